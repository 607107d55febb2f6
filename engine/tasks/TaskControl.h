// The plain task control: tasks addressed by integer ids, updated largest id
// first and drawn smallest id first (the largest on top).  Tasks may add,
// remove, renumber, sleep and wake tasks of the control that is walking them:
// additions wait in a pending list and removals in a flag until the
// outermost walk ends.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "engine/tasks/Task.h"

namespace DuruZudo {

// One registered task; owned by its control.
struct TaskInfo {
    ITask* task = nullptr;
    ITaskFactory* factory = nullptr;  // null for a task added ready-made
    int32_t id = 0;                   // also the drawing order
    bool pause = false;               // no Update
    bool hide = false;                // no Draw
    int32_t sleep = 0;                // above 0: neither updated nor drawn
    bool removed = false;             // released at the next flush
    bool owned = false;               // released by the control
};

class CTaskControl : public ITask {
public:
    // GetTaskIdByIndex's answer for an index out of range.
    static constexpr int32_t kNoTaskId = INT32_MIN;

    CTaskControl() = default;
    ~CTaskControl() override;
    CTaskControl(const CTaskControl&) = delete;
    CTaskControl& operator=(const CTaskControl&) = delete;

    void Initialize() override {}
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override { SleepAllTask(); }
    void Wakeup() override { WakeupAllTask(); }
    void Finalize() override {}
    void DrawSnapshot() override;

    virtual void RemoveAllTask();
    virtual bool CreateTask(int createId, int id, ITaskFactory* factory);
    virtual bool AddTask(ITask* task, int id, bool owned);
    virtual void RemoveTask(ITask* task);
    virtual void RemoveTaskById(int id);
    virtual void ClearTask() { RemoveAllTask(); }
    virtual bool IsExistTask(ITask* task);
    virtual bool IsExistTaskById(int id);
    virtual ITask* GetTask(int id);
    virtual bool SetTaskId(ITask* task, int newId);
    virtual bool ChangeTaskId(int oldId, int newId);
    virtual int GetTaskId(ITask* task);
    virtual bool SleepTask(ITask* task);
    virtual bool SleepTaskById(int id);
    virtual bool SleepAllTask();
    virtual bool WakeupTask(ITask* task);
    virtual bool WakeupTaskById(int id);
    virtual bool WakeupAllTask();
    virtual bool IsSleepTask(ITask* task);
    virtual bool IsSleepTaskById(int id);
    virtual bool PauseTask(ITask* task, bool pause);
    virtual bool PauseTaskById(int id, bool pause);
    virtual bool PauseAllTask(bool pause);
    virtual bool HideTask(ITask* task, bool hide);
    virtual bool HideTaskById(int id, bool hide);
    virtual bool HideAllTask(bool hide);
    virtual bool IsPauseTask(ITask* task);
    virtual bool IsPauseTaskById(int id);
    virtual bool IsHideTask(ITask* task);
    virtual bool IsHideTaskById(int id);
    virtual bool IsEmpty();
    virtual int GetTaskCount();
    virtual int GetTaskIdByIndex(int index);
    virtual bool DetachTask(ITask* task);
    virtual bool DetachTaskById(int id);
    virtual bool IsOwnedTask(ITask* task);
    virtual bool IsOwnedTaskById(int id);

private:
    TaskInfo* _FindById(int id);
    TaskInfo* _FindByTask(ITask* task);
    TaskInfo* _AddTask(ITask* task, int id, bool owned);
    TaskInfo* _CreateTask(int createId, int id, ITaskFactory* factory);
    TaskInfo* _Insert(TaskInfo* entry);
    void _RemoveEntry(TaskInfo* entry);
    void _Flush();
    void _Sort();
    // Calls `visit` on every live entry with a task, active list then
    // pending list, as one walk.
    template <class Visit>
    void _WalkAll(Visit visit);
    // The Update / Draw / DrawSnapshot walk of the active list.
    void _WalkActive(bool backwards, bool forDraw, void (ITask::*call)());
    static void _Release(TaskInfo* entry);
    bool _Sleep(TaskInfo* entry);
    bool _Wakeup(TaskInfo* entry);

    std::vector<TaskInfo*> m_Active;   // id order, largest first
    std::vector<TaskInfo*> m_Pending;  // registered during a walk
    int m_WalkDepth = 0;
};

}  // namespace DuruZudo
