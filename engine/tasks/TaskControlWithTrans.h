// The task control of every screen that changes through a transition.  A
// change of the task set is prepared first (new tasks in the next list,
// leaving ones in the remove list, sleep, wake-up and id changes as
// requests) and takes effect when BeginTransition starts: for a number of
// frames the outgoing tasks are drawn into one captured picture, the
// incoming ones into another, and an effect blends them by a progress from
// 0 to 1024.  Leaving tasks are finalized and released once no list holds
// them.  Walks work on copies of the lists, so tasks may change the control
// that walks them.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/Counter.h"
#include "engine/tasks/Task.h"
#include "engine/transitions/MotionBlur3D.h"
#include "engine/transitions/Transiter3D.h"

namespace DuruZudo {

// One registered task; owned by its control.
struct TransTaskInfo {
    ITask* task = nullptr;
    ITaskFactory* factory = nullptr;  // null for a task added ready-made
    int32_t id = 0;                   // also the drawing order
    bool pause = false;               // no Update
    bool hide = false;                // no Draw
    int32_t sleep = 0;                // 0 awake
    bool owned = false;               // released when collected
    int32_t lists = 0;                // entries of the four lists pointing here
    int32_t removals = 0;             // of them, entries of the remove list
    bool initializing = false;        // in its Initialize: not collected yet
};

// A request that waits for a transition.
struct PendingTaskInfo {
    TransTaskInfo* entry = nullptr;
    int32_t sleepDelta = 0;  // +1 a sleep, -1 a wake-up
    bool hasNewId = false;
    int32_t newId = 0;
};

class CTaskControlWithTrans : public ITask {
public:
    // GetTaskId's and GetTaskIdByIndex's answer for no task.
    static constexpr int32_t kNoTaskId = INT32_MIN;

    CTaskControlWithTrans() = default;
    ~CTaskControlWithTrans() override;
    CTaskControlWithTrans(const CTaskControlWithTrans&) = delete;
    CTaskControlWithTrans& operator=(const CTaskControlWithTrans&) = delete;

    void Initialize() override {}
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override { SleepAllTask(); }
    void Wakeup() override { WakeupAllTask(); }
    void Finalize() override {}
    void DrawSnapshot() override;

    virtual void SetTransFactory(ITrans3DFactory* factory) { m_Transiter.SetFactory(factory); }
    virtual void ReleaseAllTask();
    virtual bool CreateNextTask(int createId, int id, ITaskFactory* factory);
    virtual bool AddNextTask(ITask* task, int id, bool owned);
    virtual bool CreateTask(int createId, int id, ITaskFactory* factory);
    virtual bool AddTask(ITask* task, int id, bool owned);
    virtual void RemoveTask(ITask* task);
    virtual void RemoveTaskById(int id);
    virtual void EraseTask(ITask* task);
    virtual void EraseTaskById(int id);
    virtual void RemoveAllTask();
    virtual void EraseAllTask();
    virtual bool IsExistTask(ITask* task);
    virtual bool IsExistTaskById(int id);
    virtual ITask* GetTask(int id);
    virtual bool SetTaskIdOnTrans(ITask* task, int newId);
    virtual bool ChangeTaskIdOnTrans(int id, int newId);
    virtual bool SetTaskId(ITask* task, int newId);
    virtual bool ChangeTaskId(int id, int newId);
    virtual int GetTaskId(ITask* task);
    virtual bool SleepTaskOnTrans(ITask* task);
    virtual bool SleepTaskByIdOnTrans(int id);
    virtual bool SleepAllTaskOnTrans();
    virtual bool SleepTask(ITask* task);
    virtual bool SleepTaskById(int id);
    virtual bool SleepAllTask();
    virtual bool WakeupTaskOnTrans(ITask* task);
    virtual bool WakeupTaskByIdOnTrans(int id);
    virtual bool WakeupAllTaskOnTrans();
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
    virtual bool BeginTransition(int kind, int frames);
    virtual void EndTransition();
    virtual bool IsTransition() { return m_Transition; }
    virtual bool BeginMotionBlur(int alpha);
    virtual void EndMotionBlur(int frames);
    virtual void StopMotionBlur();
    virtual bool IsMotionBlur();

    // Calls visit once for every task the control holds, whatever its list:
    // current, next, leaving and outgoing ones alike.
    void ForEachTask(const std::function<void(ITask*)>& visit);

    // The progress the effect is drawn at this frame (0..1024).
    int GetProgress() const { return m_Counter.GetValue(); }
    ITransiter3D* GetTransiter() { return &m_Transiter; }

private:
    using EntryList = std::vector<TransTaskInfo*>;
    using RequestList = std::vector<PendingTaskInfo>;
    // Matches an entry: by task or by id.
    struct Key {
        ITask* task;
        int32_t id;
        bool byTask;
        bool operator()(const TransTaskInfo* e) const { return byTask ? e->task == task : e->id == id; }
    };
    static Key ByTask(ITask* task) { return Key{task, 0, true}; }
    static Key ById(int id) { return Key{nullptr, id, false}; }

    static bool _Holds(const EntryList& list, const TransTaskInfo* entry);
    // The first live match, current list then next list.
    TransTaskInfo* _Find(Key key);
    // Every live match, current list then next list.
    EntryList _FindAll(Key key);
    EntryList _LiveEntries();
    bool _Register(TransTaskInfo* entry, EntryList& list);
    bool _Add(ITask* task, int id, bool owned, EntryList& list);
    bool _Create(int createId, int id, ITaskFactory* factory, EntryList& list);
    static void _Append(EntryList& list, TransTaskInfo* entry);
    template <class Match>
    static bool _TakeOut(EntryList& list, Match match);
    static void _Empty(EntryList& list);
    // The remove list, whose entries each count on their own, so that
    // whether an entry is leaving is known without a search.
    void _MarkRemoved(TransTaskInfo* entry);
    void _EmptyRemoved();
    static bool _IsRemoved(const TransTaskInfo* entry) { return entry->removals > 0; }
    void _Remove(Key key);
    void _Erase(Key key);
    template <class F>
    static bool _ForEach(EntryList entries, F work);
    PendingTaskInfo& _Request(TransTaskInfo* entry);
    static const PendingTaskInfo* _FindRequest(const RequestList& list, const TransTaskInfo* entry);
    void _RequestId(TransTaskInfo* entry, int newId);
    void _RequestSleep(TransTaskInfo* entry, int delta);
    void _Sleep(TransTaskInfo* entry);
    void _Wakeup(TransTaskInfo* entry);
    int _SleepWithRequests(const TransTaskInfo* entry) const;
    static void _SortById(EntryList& list);
    void _Collect();
    void _Destroy(TransTaskInfo* entry);
    static void _ReleaseTask(TransTaskInfo* entry);
    void _DrawInTransition();
    // Calls `call` on every entry of the copy that is awake and neither
    // paused (Update) nor hidden (the draws); awake(entry) decides the sleep.
    template <class Awake>
    void _Walk(EntryList list, bool forDraw, void (ITask::*call)(), Awake awake);
    void _UpdateInTransition();
    void _ClearTarget();
    void _EnterWalk() { ++m_WalkDepth; }
    void _LeaveWalk();

    class WalkScope;

    EntryList m_Master;
    EntryList m_Outgoing;
    EntryList m_Current;
    EntryList m_Next;
    EntryList m_Remove;
    RequestList m_Requested;
    RequestList m_Applying;
    CTransiter3D m_Transiter;
    bool m_Transition = false;
    TovoGameSDK4th::Base::Math::CLinearCounter m_Counter;
    CMotionBlur3D m_MotionBlur;
    // Entries destroyed while a walk may still hold them: freed when the
    // outermost walk ends.
    EntryList m_Graveyard;
    int m_WalkDepth = 0;
};

}  // namespace DuruZudo
