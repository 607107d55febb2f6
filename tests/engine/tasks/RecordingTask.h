// Tasks and a factory that record every call in a shared log, for the task
// control tests.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/tasks/Task.h"
#include "engine/transitions/Trans3DBase.h"

namespace gloam::testing {

using DuruZudo::ITask;
using DuruZudo::ITaskFactory;

// A task that records every call as "<name>.<operation>" in a shared log and
// can run a hook from inside its Initialize, Update or Finalize.
class RecordingTask : public ITask {
public:
    RecordingTask(std::string name, std::vector<std::string>* log) : m_Name(std::move(name)), m_Log(log) {}
    ~RecordingTask() override { Note("delete"); }
    void Initialize() override {
        Note("init");
        if (onInitialize) onInitialize();
    }
    void Update() override {
        Note("update");
        if (onUpdate) onUpdate();
    }
    void Draw() override { Note("draw"); }
    void Restore() override { Note("restore"); }
    void Sleep() override { Note("sleep"); }
    void Wakeup() override { Note("wakeup"); }
    void Finalize() override {
        Note("final");
        if (onFinalize) onFinalize();
    }

    std::function<void()> onInitialize;
    std::function<void()> onUpdate;
    std::function<void()> onFinalize;

private:
    void Note(const char* what) { m_Log->push_back(m_Name + "." + what); }
    std::string m_Name;
    std::vector<std::string>* m_Log;
};

class Factory : public ITaskFactory {
public:
    explicit Factory(std::vector<std::string>* log) : m_Log(log) {}
    ITask* CreateTask(int id) override {
        if (id < 0) return nullptr;
        return new RecordingTask(std::string("f").append(std::to_string(id)), m_Log);
    }
    void ReleaseTask(ITask* task) override {
        m_Log->push_back("released");
        delete task;
    }

private:
    std::vector<std::string>* m_Log;
};

// An effect that needs no picture and logs the progress it is drawn at.
class LoggingEffect : public DuruZudo::ITrans3DBase {
public:
    explicit LoggingEffect(std::vector<std::string>* log) : m_Log(log) {}
    int GetDrawType() override { return DuruZudo::Trans3DDrawNone; }
    bool DrawNone(DuruZudo::CD3DDevice*, int progress) override {
        m_Log->push_back("effect@" + std::to_string(progress));
        return true;
    }

private:
    std::vector<std::string>* m_Log;
};

class LoggingEffects : public DuruZudo::ITrans3DFactory {
public:
    explicit LoggingEffects(std::vector<std::string>* log) : m_Log(log) {}
    DuruZudo::ITrans3DBase* Create(int id) override {
        m_Log->push_back("effect.create " + std::to_string(id));
        return new LoggingEffect(m_Log);
    }
    void Release(DuruZudo::ITrans3DBase* effect) override {
        if (effect != nullptr) m_Log->push_back("effect.release");
        delete effect;
    }

private:
    std::vector<std::string>* m_Log;
};

}  // namespace gloam::testing
