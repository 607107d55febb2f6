// The task contract: everything that runs once a frame is a task, and task
// controls make tasks from integer ids through a factory.
#pragma once

namespace DuruZudo {

class ITask {
public:
    // Once, right after the owning control registered the task.
    virtual void Initialize() = 0;
    // One frame of logic; not while asleep or paused.
    virtual void Update() = 0;
    // The task's picture for this frame; not while asleep or hidden.
    virtual void Draw() = 0;
    // Rebuilds video resources after the device was reset.
    virtual void Restore() = 0;
    // The sleep count went from 0 to 1.
    virtual void Sleep() = 0;
    // The sleep count returned to 0.
    virtual void Wakeup() = 0;
    // The task leaves its control; it is released or deleted afterwards.
    virtual void Finalize() = 0;
    // The picture of a screen snapshot (the save thumbnail).
    virtual void DrawSnapshot() { Draw(); }
    virtual ~ITask() = default;
};

class ITaskFactory {
public:
    // A new task for the id; null when the id is unknown.
    virtual ITask* CreateTask(int id) = 0;
    // Destroys a task that this factory made.
    virtual void ReleaseTask(ITask* task) = 0;
    virtual ~ITaskFactory() = default;
};

}  // namespace DuruZudo
