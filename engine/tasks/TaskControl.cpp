/*
 * Runs a set of tasks addressed by integer ids and lets those tasks change the set while it is
 * being run. The operations work on entries in two lists, m_Active and m_Pending, and pass over
 * entries flagged as removed. m_WalkDepth ties them together: while it is above 0, new entries go
 * to m_Pending and removed ones keep their place with a flag. _Flush, which works only at depth 0,
 * merges the pending entries, releases the flagged ones and sorts again. The frame walks flush
 * before and after, so changes made by a task settle once the outermost walk has ended.
 */
#include "engine/tasks/TaskControl.h"

#include <algorithm>

namespace DuruZudo {

namespace {

// A removed entry stays in its list until a flush, so the lookups ask this first; its id is
// thereby free for a new task at once.
bool IsLive(const TaskInfo* entry) { return entry != nullptr && !entry->removed; }

// Counts one walk for the lifetime of the guard.
class WalkGuard {
public:
    explicit WalkGuard(int& depth) : m_Depth(depth) { ++m_Depth; }
    ~WalkGuard() { --m_Depth; }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

private:
    int& m_Depth;
};

}  // namespace

CTaskControl::~CTaskControl() {
    // A task's Finalize may register another task; give such late arrivals a
    // few rounds, then let go of whatever is left without finalizing it.
    for (int round = 0; round < 4 && !(m_Active.empty() && m_Pending.empty()); ++round) {
        _Flush();
        // Finalizes the active list only. Its last flush moves tasks registered by a Finalize into
        // that list, so each round catches the arrivals of the one before.
        RemoveAllTask();
    }
    for (auto* list : {&m_Active, &m_Pending}) {
        for (TaskInfo* entry : *list) {
            if (!entry->removed) _Release(entry);
            delete entry;
        }
        list->clear();
    }
}

// --- walks ---

template <class Visit>
void CTaskControl::_WalkAll(Visit visit) {
    // The guard keeps m_Active from growing or shrinking under the loop. No flush follows here, so
    // what the visited tasks add or remove waits for the next one.
    WalkGuard walk(m_WalkDepth);
    for (auto* list : {&m_Active, &m_Pending}) {
        // By index: entries registered meanwhile are appended to the pending
        // list and are visited too.
        for (size_t i = 0; i < list->size(); ++i) {
            TaskInfo* entry = (*list)[i];
            if (IsLive(entry) && entry->task != nullptr) visit(entry);
        }
    }
}

void CTaskControl::_WalkActive(bool backwards, bool forDraw, void (ITask::*call)()) {
    // Takes in entries that are still pending. Inside another walk both flushes do nothing, and
    // the nested walk sees the active list only.
    _Flush();
    {
        WalkGuard walk(m_WalkDepth);
        // The active list does not change while a walk runs.
        const size_t count = m_Active.size();
        // With ids 30, 20, 10 in the list, Update runs 30, 20, 10; the drawing walks go backwards
        // as 10, 20, 30, which puts 30 on top.
        for (size_t n = 0; n < count; ++n) {
            TaskInfo* entry = m_Active[backwards ? count - 1 - n : n];
            // Read anew at each step, so a task that an earlier one removed or put to sleep in
            // this same walk is left out.
            if (!IsLive(entry) || entry->task == nullptr || entry->sleep != 0) continue;
            if (forDraw ? entry->hide : entry->pause) continue;
            (entry->task->*call)();
        }
    }
    _Flush();
}

void CTaskControl::Update() { _WalkActive(false, false, &ITask::Update); }
void CTaskControl::Draw() { _WalkActive(true, true, &ITask::Draw); }
void CTaskControl::DrawSnapshot() { _WalkActive(true, true, &ITask::DrawSnapshot); }

void CTaskControl::Restore() {
    // Sleep, pause and hide are not looked at: such a task may be shown again later without
    // another device reset.
    _WalkAll([](TaskInfo* entry) { entry->task->Restore(); });
    _Flush();
}

// --- lookups ---

TaskInfo* CTaskControl::_FindById(int id) {
    // Pending entries are searched as well, so a task registered during a walk can be found, and
    // its id counts as taken, before the flush.
    for (auto* list : {&m_Active, &m_Pending}) {
        for (TaskInfo* entry : *list) {
            if (IsLive(entry) && entry->id == id) return entry;
        }
    }
    return nullptr;
}

TaskInfo* CTaskControl::_FindByTask(ITask* task) {
    if (task == nullptr) return nullptr;
    for (auto* list : {&m_Active, &m_Pending}) {
        for (TaskInfo* entry : *list) {
            if (IsLive(entry) && entry->task == task) return entry;
        }
    }
    return nullptr;
}

bool CTaskControl::IsExistTask(ITask* task) { return _FindByTask(task) != nullptr; }
bool CTaskControl::IsExistTaskById(int id) { return _FindById(id) != nullptr; }

ITask* CTaskControl::GetTask(int id) {
    TaskInfo* entry = _FindById(id);
    return entry ? entry->task : nullptr;
}

int CTaskControl::GetTaskId(ITask* task) {
    TaskInfo* entry = _FindByTask(task);
    return entry ? entry->id : 0;
}

int CTaskControl::GetTaskCount() {
    int count = 0;
    for (auto* list : {&m_Active, &m_Pending}) {
        count += static_cast<int>(std::count_if(list->begin(), list->end(), IsLive));
    }
    return count;
}

bool CTaskControl::IsEmpty() { return GetTaskCount() == 0; }

int CTaskControl::GetTaskIdByIndex(int index) {
    if (index < 0) return kNoTaskId;
    for (auto* list : {&m_Active, &m_Pending}) {
        for (TaskInfo* entry : *list) {
            // Only live entries use up the index. With 30, a removed 20, and 10, index 1 passes
            // 30, skips 20 and answers 10.
            if (IsLive(entry) && index-- == 0) return entry->id;
        }
    }
    return kNoTaskId;
}

// --- registration ---

TaskInfo* CTaskControl::_Insert(TaskInfo* entry) {
    if (m_WalkDepth > 0) {
        m_Pending.push_back(entry);
    } else {
        m_Active.push_back(entry);
        _Sort();
    }
    // The entry is listed before this call, so Initialize can already find its own task through
    // the lookups.
    entry->task->Initialize();
    return entry;
}

TaskInfo* CTaskControl::_AddTask(ITask* task, int id, bool owned) {
    auto* entry = new TaskInfo;
    entry->task = task;
    entry->id = id;
    entry->owned = owned;
    return _Insert(entry);
}

TaskInfo* CTaskControl::_CreateTask(int createId, int id, ITaskFactory* factory) {
    if (factory == nullptr) return nullptr;
    // createId tells the factory what to make, while id is the address within this control.
    ITask* task = factory->CreateTask(createId);
    if (task == nullptr) return nullptr;
    auto* entry = new TaskInfo;
    entry->task = task;
    entry->factory = factory;
    entry->id = id;
    entry->owned = true;
    return _Insert(entry);
}

bool CTaskControl::AddTask(ITask* task, int id, bool owned) {
    // On false nothing was registered, and the task stays with the caller even when owned is true.
    if (task == nullptr || _FindById(id) != nullptr) return false;
    _AddTask(task, id, owned);
    return true;
}

bool CTaskControl::CreateTask(int createId, int id, ITaskFactory* factory) {
    // Asked before the factory runs, so a taken id does not produce a task that would have to be
    // released again.
    if (_FindById(id) != nullptr) return false;
    return _CreateTask(createId, id, factory) != nullptr;
}

// --- removal ---

void CTaskControl::_Release(TaskInfo* entry) {
    // A task that is not owned is only forgotten; whoever owns it must destroy it.
    if (!entry->owned || entry->task == nullptr) return;
    if (entry->factory != nullptr) {
        entry->factory->ReleaseTask(entry->task);
    } else {
        delete entry->task;
    }
    // RemoveAllTask can release an entry that _Flush then passes here again; the null pointer
    // makes that second call return early.
    entry->task = nullptr;
}

void CTaskControl::_RemoveEntry(TaskInfo* entry) {
    if (entry == nullptr) return;
    _Flush();
    // The flush may have run a destructor that removed this same entry. It is then only flagged,
    // as the sweep was already over, so it can still be read here.
    if (entry->removed) return;
    // Finalize runs as a walk so that whatever it registers or removes waits
    // for the flush; the entry is released by that flush.
    {
        WalkGuard walk(m_WalkDepth);
        if (entry->task != nullptr) entry->task->Finalize();
        entry->removed = true;
    }
    _Flush();
}

void CTaskControl::RemoveTask(ITask* task) { _RemoveEntry(_FindByTask(task)); }
void CTaskControl::RemoveTaskById(int id) { _RemoveEntry(_FindById(id)); }

void CTaskControl::RemoveAllTask() {
    _Flush();
    // Without a running walk each task is released right after its Finalize;
    // inside one it is only flagged.  Only the active list: entries
    // registered during a running walk stay.
    const bool releaseNow = m_WalkDepth == 0;
    {
        WalkGuard walk(m_WalkDepth);
        for (size_t i = 0; i < m_Active.size(); ++i) {
            TaskInfo* entry = m_Active[i];
            if (entry->removed) continue;
            if (entry->task != nullptr) entry->task->Finalize();
            entry->removed = true;
            if (releaseNow) _Release(entry);
        }
    }
    // Deletes the flagged entries and takes in tasks that a Finalize registered, so the control
    // need not be empty afterwards.
    _Flush();
}

void CTaskControl::_Flush() {
    if (m_WalkDepth > 0) return;
    // Also stops a nested flush: a destructor that calls this control finds the depth above 0 and
    // changes no list that is in use.
    m_WalkDepth = 1;
    // Merged before the sweep, so that a pending entry removed during the walk goes in this same
    // flush.
    m_Active.insert(m_Active.end(), m_Pending.begin(), m_Pending.end());
    m_Pending.clear();
    // Releasing may run a task's destructor, which may call this control:
    // whatever it registers waits in the pending list.
    std::vector<TaskInfo*> gone;
    // Entries leave the list before any is released, so lookups made from a destructor do not meet
    // them.
    std::erase_if(m_Active, [&gone](TaskInfo* entry) {
        if (!entry->removed) return false;
        gone.push_back(entry);
        return true;
    });
    for (TaskInfo* entry : gone) {
        _Release(entry);
        delete entry;
    }
    m_WalkDepth = 0;
    // Has to follow the reset of the depth, because _Sort does nothing during a walk.
    _Sort();
}

void CTaskControl::_Sort() {
    // The walks go by position, so reordering would skip or repeat tasks; the flush catches up.
    // Equal ids keep their order.
    if (m_WalkDepth > 0) return;
    std::stable_sort(m_Active.begin(), m_Active.end(),
                     [](const TaskInfo* a, const TaskInfo* b) { return a->id > b->id; });
}

// --- ids ---

bool CTaskControl::ChangeTaskId(int oldId, int newId) {
    // This also refuses a change to the id the task already has, since the lookup finds the task
    // itself.
    if (_FindById(newId) != nullptr) return false;
    TaskInfo* entry = _FindById(oldId);
    if (entry == nullptr) return false;
    entry->id = newId;
    _Sort();
    return true;
}

bool CTaskControl::SetTaskId(ITask* task, int newId) {
    TaskInfo* entry = _FindByTask(task);
    return entry != nullptr && ChangeTaskId(entry->id, newId);
}

// --- sleep ---

bool CTaskControl::_Sleep(TaskInfo* entry) {
    if (entry == nullptr || entry->task == nullptr) return false;
    // Sleeps nest: after two calls the count is 2 and it takes two wake-ups to run again, but the
    // task hears of the first sleep and the last wake-up only.
    if (++entry->sleep == 1) entry->task->Sleep();
    return true;
}

bool CTaskControl::_Wakeup(TaskInfo* entry) {
    if (entry == nullptr || entry->task == nullptr || entry->sleep <= 0) return false;
    if (--entry->sleep == 0) entry->task->Wakeup();
    return true;
}

bool CTaskControl::SleepTask(ITask* task) { return _Sleep(_FindByTask(task)); }
bool CTaskControl::SleepTaskById(int id) { return _Sleep(_FindById(id)); }
bool CTaskControl::WakeupTask(ITask* task) { return _Wakeup(_FindByTask(task)); }
bool CTaskControl::WakeupTaskById(int id) { return _Wakeup(_FindById(id)); }

bool CTaskControl::SleepAllTask() {
    // Tasks already asleep are counted up too, so a matching WakeupAllTask returns each to the
    // state it had before.
    _WalkAll([this](TaskInfo* entry) { _Sleep(entry); });
    return true;
}

bool CTaskControl::WakeupAllTask() {
    _WalkAll([this](TaskInfo* entry) { _Wakeup(entry); });
    return true;
}

bool CTaskControl::IsSleepTask(ITask* task) {
    TaskInfo* entry = _FindByTask(task);
    return entry != nullptr && entry->sleep != 0;
}

bool CTaskControl::IsSleepTaskById(int id) {
    TaskInfo* entry = _FindById(id);
    return entry != nullptr && entry->sleep != 0;
}

// --- flags ---

namespace {

// The member pointer picks the flag, so pause, hide and owned share one rule: an entry that was
// not found gives false and changes nothing.
bool SetFlag(TaskInfo* entry, bool TaskInfo::*flag, bool value) {
    if (entry == nullptr) return false;
    entry->*flag = value;
    return true;
}

bool GetFlag(const TaskInfo* entry, bool TaskInfo::*flag) { return entry != nullptr && entry->*flag; }

}  // namespace

bool CTaskControl::PauseTask(ITask* task, bool pause) { return SetFlag(_FindByTask(task), &TaskInfo::pause, pause); }
bool CTaskControl::PauseTaskById(int id, bool pause) { return SetFlag(_FindById(id), &TaskInfo::pause, pause); }
bool CTaskControl::HideTask(ITask* task, bool hide) { return SetFlag(_FindByTask(task), &TaskInfo::hide, hide); }
bool CTaskControl::HideTaskById(int id, bool hide) { return SetFlag(_FindById(id), &TaskInfo::hide, hide); }
// The control goes on running a detached task and still calls its Finalize on removal, but no
// longer destroys it.
bool CTaskControl::DetachTask(ITask* task) { return SetFlag(_FindByTask(task), &TaskInfo::owned, false); }
bool CTaskControl::DetachTaskById(int id) { return SetFlag(_FindById(id), &TaskInfo::owned, false); }
bool CTaskControl::IsPauseTask(ITask* task) { return GetFlag(_FindByTask(task), &TaskInfo::pause); }
bool CTaskControl::IsPauseTaskById(int id) { return GetFlag(_FindById(id), &TaskInfo::pause); }
bool CTaskControl::IsHideTask(ITask* task) { return GetFlag(_FindByTask(task), &TaskInfo::hide); }
bool CTaskControl::IsHideTaskById(int id) { return GetFlag(_FindById(id), &TaskInfo::hide); }
bool CTaskControl::IsOwnedTask(ITask* task) { return GetFlag(_FindByTask(task), &TaskInfo::owned); }
bool CTaskControl::IsOwnedTaskById(int id) { return GetFlag(_FindById(id), &TaskInfo::owned); }

bool CTaskControl::PauseAllTask(bool pause) {
    _WalkAll([pause](TaskInfo* entry) { entry->pause = pause; });
    return true;
}

bool CTaskControl::HideAllTask(bool hide) {
    _WalkAll([hide](TaskInfo* entry) { entry->hide = hide; });
    return true;
}

}  // namespace DuruZudo
