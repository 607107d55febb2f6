/*
 * Keeps tasks under integer ids and exchanges the running set through timed transitions. m_Master
 * holds the registered entries, while m_Current, m_Next, m_Outgoing and m_Remove say what each is
 * needed for; an entry in none of these four is destroyed by _Collect. BeginTransition builds the
 * new m_Current, Update runs old and new tasks and advances the counter, Draw captures both
 * pictures, and EndTransition applies the ids and sleeps requested beforehand. Walks work on
 * copies of the lists, and WalkScope keeps destroyed entries in memory until the outermost walk
 * ends, so tasks may change the lists while they run.
 */
#include "engine/tasks/TaskControlWithTrans.h"

#include <algorithm>

#include "engine/base/DataValue.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceReference.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference;
namespace DataValue = TovoGameSDK4th::Base::DataValue;

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000;

// The sleep count after a delta: a wake-up without a matching sleep leaves
// the count at 0, never below.
int32_t AddSleep(int32_t count, int32_t delta) { return std::max(0, count + delta); }

}  // namespace

// Counts one walk; the outermost one frees the entries destroyed meanwhile.
class CTaskControlWithTrans::WalkScope {
public:
    explicit WalkScope(CTaskControlWithTrans* control) : m_Control(control) { m_Control->_EnterWalk(); }
    ~WalkScope() { m_Control->_LeaveWalk(); }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

private:
    CTaskControlWithTrans* m_Control;
};

void CTaskControlWithTrans::_LeaveWalk() {
    // Only the outermost walk frees memory. An outer loop may still hold pointers to entries that
    // a nested _Collect destroyed; it finds their task null and moves on.
    if (--m_WalkDepth > 0) return;
    for (TransTaskInfo* entry : m_Graveyard) delete entry;
    m_Graveyard.clear();
}

CTaskControlWithTrans::~CTaskControlWithTrans() {
    ReleaseAllTask();
    // ReleaseAllTask reaches m_Transiter only if a transition is running; this covers the other
    // case.
    m_Transiter.Release();
}

// ---- lists ----

bool CTaskControlWithTrans::_Holds(const EntryList& list, const TransTaskInfo* entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// The counter is what keeps an entry alive, so the four lists must change only through these
// helpers. An entry put twice into one list counts twice.
void CTaskControlWithTrans::_Append(EntryList& list, TransTaskInfo* entry) {
    list.push_back(entry);
    ++entry->lists;
}

template <class Match>
bool CTaskControlWithTrans::_TakeOut(EntryList& list, Match match) {
    const auto it = std::find_if(list.begin(), list.end(), match);
    if (it == list.end()) return false;
    // Must come before the erase, which makes the iterator invalid.
    --(*it)->lists;
    list.erase(it);
    return true;
}

void CTaskControlWithTrans::_Empty(EntryList& list) {
    for (TransTaskInfo* entry : list) --entry->lists;
    list.clear();
}

// Marking does not stop a task. It stays in m_Current, updated and drawn, until the next
// transition leaves it out, and its place in m_Remove keeps it from being collected.
void CTaskControlWithTrans::_MarkRemoved(TransTaskInfo* entry) {
    _Append(m_Remove, entry);
    ++entry->removals;
}

void CTaskControlWithTrans::_EmptyRemoved() {
    // Lowered once per place in the list, so an entry that was marked twice comes back to 0.
    // _Empty has to follow, as it clears the list.
    for (TransTaskInfo* entry : m_Remove) --entry->removals;
    _Empty(m_Remove);
}

TransTaskInfo* CTaskControlWithTrans::_Find(Key key) {
    for (const EntryList* list : {&m_Current, &m_Next}) {
        for (TransTaskInfo* entry : *list) {
            if (key(entry) && !_IsRemoved(entry)) return entry;
        }
    }
    return nullptr;
}

// Unlike _Find this returns every match: the id setters do not check whether the new id is taken,
// so several entries can share one.
CTaskControlWithTrans::EntryList CTaskControlWithTrans::_FindAll(Key key) {
    EntryList found;
    for (const EntryList* list : {&m_Current, &m_Next}) {
        for (TransTaskInfo* entry : *list) {
            if (key(entry) && !_IsRemoved(entry)) found.push_back(entry);
        }
    }
    return found;
}

CTaskControlWithTrans::EntryList CTaskControlWithTrans::_LiveEntries() {
    // A separate list, so callers can run tasks that add or remove entries while they go through
    // it.
    EntryList live;
    for (const EntryList* list : {&m_Current, &m_Next}) {
        for (TransTaskInfo* entry : *list) {
            if (!_IsRemoved(entry)) live.push_back(entry);
        }
    }
    return live;
}

void CTaskControlWithTrans::_SortById(EntryList& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const TransTaskInfo* a, const TransTaskInfo* b) { return a->id > b->id; });
}

// ---- registration ----

bool CTaskControlWithTrans::_Register(TransTaskInfo* entry, EntryList& list) {
    m_Master.push_back(entry);
    // Listed only once it is ready, but never collected before: its
    // Initialize may draw the snapshot, which collects.
    entry->initializing = true;
    // The entry is in m_Master only at this point, so a task that looks up its own id during
    // Initialize does not find itself.
    entry->task->Initialize();
    entry->initializing = false;
    _Append(list, entry);
    return true;
}

bool CTaskControlWithTrans::_Add(ITask* task, int id, bool owned, EntryList& list) {
    // Both lists are searched, so a waiting task blocks an id just as a running one does. An entry
    // marked for removal does not, so its successor can be registered under the same id.
    if (task == nullptr || _Find(ById(id)) != nullptr) return false;
    return _Register(new TransTaskInfo{task, nullptr, id, false, false, 0, owned, 0}, list);
}

bool CTaskControlWithTrans::_Create(int createId, int id, ITaskFactory* factory, EntryList& list) {
    if (factory == nullptr || _Find(ById(id)) != nullptr) return false;
    ITask* task = factory->CreateTask(createId);
    if (task == nullptr) return false;
    return _Register(new TransTaskInfo{task, factory, id, false, false, 0, true, 0}, list);
}

// A task in m_Next is initialized at once but neither updated nor drawn until BeginTransition
// moves it to m_Current. CreateTask and AddTask put theirs into m_Current directly.
bool CTaskControlWithTrans::CreateNextTask(int createId, int id, ITaskFactory* factory) {
    return _Create(createId, id, factory, m_Next);
}
bool CTaskControlWithTrans::AddNextTask(ITask* task, int id, bool owned) { return _Add(task, id, owned, m_Next); }
bool CTaskControlWithTrans::CreateTask(int createId, int id, ITaskFactory* factory) {
    return _Create(createId, id, factory, m_Current);
}
bool CTaskControlWithTrans::AddTask(ITask* task, int id, bool owned) { return _Add(task, id, owned, m_Current); }

// ---- removal ----

void CTaskControlWithTrans::_Remove(Key key) {
    // An entry already leaving is not matched again: a later task under the
    // same id or pointer is the one meant.
    const auto live = [&key](const TransTaskInfo* e) { return key(e) && !_IsRemoved(e); };
    // The first live match only is marked, and it goes on running until the next transition, so
    // the old picture can still show it.
    if (const auto it = std::find_if(m_Current.begin(), m_Current.end(), live); it != m_Current.end()) {
        _MarkRemoved(*it);
    }
    // A task still waiting for the next transition has never been shown:
    // the transition would leave it out, so it leaves its list now and is
    // collected, rather than every lookup passing over it until then.
    _TakeOut(m_Next, live);
}

void CTaskControlWithTrans::_Erase(Key key) {
    // Takes effect without a transition: the entry stops running and is destroyed by a later
    // _Collect. While m_Outgoing or m_Remove still holds it, it lives on until that list is
    // emptied.
    _TakeOut(m_Current, key);
    _TakeOut(m_Next, key);
}

void CTaskControlWithTrans::RemoveTask(ITask* task) { _Remove(ByTask(task)); }
void CTaskControlWithTrans::RemoveTaskById(int id) { _Remove(ById(id)); }
void CTaskControlWithTrans::EraseTask(ITask* task) { _Erase(ByTask(task)); }
void CTaskControlWithTrans::EraseTaskById(int id) { _Erase(ById(id)); }

void CTaskControlWithTrans::RemoveAllTask() {
    const EntryList leaving = [&] {
        EntryList all = m_Current;
        all.insert(all.end(), m_Next.begin(), m_Next.end());
        return all;
    }();
    // Waiting tasks are marked as well and stay in m_Next until the next transition drops them.
    // Entries marked earlier are marked again, which _EmptyRemoved undoes in full.
    for (TransTaskInfo* entry : leaving) _MarkRemoved(entry);
}

void CTaskControlWithTrans::EraseAllTask() {
    // No task is finalized here; that is left to the next _Collect, so this may be called from a
    // running task.
    _Empty(m_Current);
    _Empty(m_Next);
}

void CTaskControlWithTrans::_ReleaseTask(TransTaskInfo* entry) {
    if (entry->task == nullptr || !entry->owned) return;
    if (entry->factory != nullptr) entry->factory->ReleaseTask(entry->task);
    else delete entry->task;
}

void CTaskControlWithTrans::_Destroy(TransTaskInfo* entry) {
    const auto sameEntry = [entry](const PendingTaskInfo& request) { return request.entry == entry; };
    // Requests hold a plain pointer to the entry, so they have to go before it does.
    std::erase_if(m_Requested, sameEntry);
    std::erase_if(m_Applying, sameEntry);
    {
        // Opened before the entry enters the graveyard: without an outer walk it is freed at the
        // end of this block, otherwise when the outermost walk ends.
        WalkScope walk(this);
        if (entry->task != nullptr) entry->task->Finalize();
        _ReleaseTask(entry);
        // Tells loops that still hold this entry to skip it.
        entry->task = nullptr;
        m_Graveyard.push_back(entry);
    }
}

void CTaskControlWithTrans::_Collect() {
    // Id changes and new entries leave the lists unsorted; the walks after this rely on largest id
    // first.
    _SortById(m_Outgoing);
    _SortById(m_Current);
    EntryList garbage;
    std::erase_if(m_Master, [&](TransTaskInfo* entry) {
        if (entry->lists != 0 || entry->initializing) return false;
        garbage.push_back(entry);
        return true;
    });
    // Destroyed only after m_Master is settled, because a Finalize may register a task and so
    // change that list.
    for (TransTaskInfo* entry : garbage) _Destroy(entry);
}

void CTaskControlWithTrans::ReleaseAllTask() {
    // The transition is ended while the tasks still exist, since EndTransition may call Sleep on
    // them.
    StopMotionBlur();
    EndTransition();
    for (EntryList* list : {&m_Current, &m_Outgoing, &m_Next}) _Empty(*list);
    _EmptyRemoved();
    m_Requested.clear();
    m_Applying.clear();
    // A task's Finalize may register another task: give those a few rounds.
    for (int round = 0; round < 4 && !m_Master.empty(); ++round) {
        EntryList all;
        all.swap(m_Master);
        for (TransTaskInfo* entry : all) _Destroy(entry);
    }
}

// ---- lookups ----

bool CTaskControlWithTrans::IsExistTask(ITask* task) { return task != nullptr && _Find(ByTask(task)) != nullptr; }
bool CTaskControlWithTrans::IsExistTaskById(int id) { return _Find(ById(id)) != nullptr; }

ITask* CTaskControlWithTrans::GetTask(int id) {
    TransTaskInfo* entry = _Find(ById(id));
    return entry != nullptr ? entry->task : nullptr;
}

int CTaskControlWithTrans::GetTaskId(ITask* task) {
    TransTaskInfo* entry = task != nullptr ? _Find(ByTask(task)) : nullptr;
    return entry != nullptr ? entry->id : kNoTaskId;
}

bool CTaskControlWithTrans::IsEmpty() { return GetTaskCount() == 0; }
int CTaskControlWithTrans::GetTaskCount() { return static_cast<int>(_LiveEntries().size()); }

int CTaskControlWithTrans::GetTaskIdByIndex(int index) {
    // Counts m_Current first, then m_Next: with 30 and 10 running and 20 waiting, index 2 answers
    // 20.
    const EntryList live = _LiveEntries();
    if (index < 0 || index >= static_cast<int>(live.size())) return kNoTaskId;
    return live[static_cast<size_t>(index)]->id;
}

void CTaskControlWithTrans::ForEachTask(const std::function<void(ITask*)>& visit) {
    WalkScope walk(this);
    // m_Master also covers tasks that are waiting, leaving or marked, which the lookups may not
    // show. The copy allows visit to register tasks.
    for (TransTaskInfo* entry : EntryList(m_Master)) {
        if (entry->task != nullptr) visit(entry->task);
    }
}

// ---- ids ----

template <class F>
bool CTaskControlWithTrans::_ForEach(EntryList entries, F work) {
    // The result is true even for an empty list, so the setters built on this do not tell whether
    // the task exists.
    for (TransTaskInfo* entry : entries) work(entry);
    return true;
}

bool CTaskControlWithTrans::SetTaskId(ITask* task, int newId) {
    // Takes effect at once for lookups, while the running order follows at the next _Collect.
    return _ForEach(_FindAll(ByTask(task)), [newId](TransTaskInfo* e) { e->id = newId; });
}
bool CTaskControlWithTrans::ChangeTaskId(int id, int newId) {
    return _ForEach(_FindAll(ById(id)), [newId](TransTaskInfo* e) { e->id = newId; });
}

// ---- requests on transition ----

const PendingTaskInfo* CTaskControlWithTrans::_FindRequest(const RequestList& list, const TransTaskInfo* entry) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [entry](const PendingTaskInfo& request) { return request.entry == entry; });
    // Points into the vector, so it holds only until that list changes.
    return it != list.end() ? &*it : nullptr;
}

PendingTaskInfo& CTaskControlWithTrans::_Request(TransTaskInfo* entry) {
    // One request per entry, so that several calls before a transition merge into it. The returned
    // reference is good until the next request is added.
    for (PendingTaskInfo& request : m_Requested) {
        if (request.entry == entry) return request;
    }
    m_Requested.push_back(PendingTaskInfo{entry, 0, false, 0});
    return m_Requested.back();
}

bool CTaskControlWithTrans::SetTaskIdOnTrans(ITask* task, int newId) {
    return _ForEach(_FindAll(ByTask(task)), [&](TransTaskInfo* e) { _RequestId(e, newId); });
}
bool CTaskControlWithTrans::ChangeTaskIdOnTrans(int id, int newId) {
    return _ForEach(_FindAll(ById(id)), [&](TransTaskInfo* e) { _RequestId(e, newId); });
}
void CTaskControlWithTrans::_RequestId(TransTaskInfo* entry, int newId) {
    PendingTaskInfo& request = _Request(entry);
    // A later id replaces an earlier one, while sleep deltas add up: two sleeps and one wake-up
    // leave +1.
    request.hasNewId = true;
    request.newId = newId;
}
void CTaskControlWithTrans::_RequestSleep(TransTaskInfo* entry, int delta) { _Request(entry).sleepDelta += delta; }

bool CTaskControlWithTrans::SleepTaskOnTrans(ITask* task) {
    return _ForEach(_FindAll(ByTask(task)), [&](TransTaskInfo* e) { _RequestSleep(e, +1); });
}
bool CTaskControlWithTrans::SleepTaskByIdOnTrans(int id) {
    return _ForEach(_FindAll(ById(id)), [&](TransTaskInfo* e) { _RequestSleep(e, +1); });
}
bool CTaskControlWithTrans::SleepAllTaskOnTrans() {
    // Requests made while a transition runs collect in m_Requested and wait for the next one; the
    // running transition uses m_Applying.
    return _ForEach(_LiveEntries(), [&](TransTaskInfo* e) { _RequestSleep(e, +1); });
}
bool CTaskControlWithTrans::WakeupTaskOnTrans(ITask* task) {
    return _ForEach(_FindAll(ByTask(task)), [&](TransTaskInfo* e) { _RequestSleep(e, -1); });
}
bool CTaskControlWithTrans::WakeupTaskByIdOnTrans(int id) {
    return _ForEach(_FindAll(ById(id)), [&](TransTaskInfo* e) { _RequestSleep(e, -1); });
}
bool CTaskControlWithTrans::WakeupAllTaskOnTrans() {
    return _ForEach(_LiveEntries(), [&](TransTaskInfo* e) { _RequestSleep(e, -1); });
}

// ---- sleep, pause, hide ----

void CTaskControlWithTrans::_Sleep(TransTaskInfo* entry) {
    if (++entry->sleep == 1 && entry->task != nullptr) entry->task->Sleep();
}

void CTaskControlWithTrans::_Wakeup(TransTaskInfo* entry) {
    // A wake-up without a matching sleep is dropped, so it cannot cancel a later sleep.
    if (entry->sleep <= 0) return;
    if (--entry->sleep == 0 && entry->task != nullptr) entry->task->Wakeup();
}

bool CTaskControlWithTrans::SleepTask(ITask* task) {
    return _ForEach(_FindAll(ByTask(task)), [&](TransTaskInfo* e) { _Sleep(e); });
}
bool CTaskControlWithTrans::SleepTaskById(int id) {
    return _ForEach(_FindAll(ById(id)), [&](TransTaskInfo* e) { _Sleep(e); });
}
bool CTaskControlWithTrans::SleepAllTask() {
    return _ForEach(_LiveEntries(), [&](TransTaskInfo* e) { _Sleep(e); });
}
bool CTaskControlWithTrans::WakeupTask(ITask* task) {
    return _ForEach(_FindAll(ByTask(task)), [&](TransTaskInfo* e) { _Wakeup(e); });
}
bool CTaskControlWithTrans::WakeupTaskById(int id) {
    return _ForEach(_FindAll(ById(id)), [&](TransTaskInfo* e) { _Wakeup(e); });
}
bool CTaskControlWithTrans::WakeupAllTask() {
    return _ForEach(_LiveEntries(), [&](TransTaskInfo* e) { _Wakeup(e); });
}

int CTaskControlWithTrans::_SleepWithRequests(const TransTaskInfo* entry) const {
    int count = entry->sleep;
    // Answers as if the requests had been carried out: with a count of 0 and a requested +1 the
    // task is reported asleep, although it still runs until the transition ends.
    for (const RequestList* list : {&m_Applying, &m_Requested}) {
        if (const PendingTaskInfo* request = _FindRequest(*list, entry)) count += request->sleepDelta;
    }
    return count;
}

bool CTaskControlWithTrans::IsSleepTask(ITask* task) {
    const TransTaskInfo* entry = task != nullptr ? _Find(ByTask(task)) : nullptr;
    return entry != nullptr && _SleepWithRequests(entry) > 0;
}
bool CTaskControlWithTrans::IsSleepTaskById(int id) {
    const TransTaskInfo* entry = _Find(ById(id));
    return entry != nullptr && _SleepWithRequests(entry) > 0;
}

bool CTaskControlWithTrans::PauseTask(ITask* task, bool pause) {
    return _ForEach(_FindAll(ByTask(task)), [pause](TransTaskInfo* e) { e->pause = pause; });
}
bool CTaskControlWithTrans::PauseTaskById(int id, bool pause) {
    return _ForEach(_FindAll(ById(id)), [pause](TransTaskInfo* e) { e->pause = pause; });
}
bool CTaskControlWithTrans::PauseAllTask(bool pause) {
    return _ForEach(_LiveEntries(), [pause](TransTaskInfo* e) { e->pause = pause; });
}
bool CTaskControlWithTrans::HideTask(ITask* task, bool hide) {
    return _ForEach(_FindAll(ByTask(task)), [hide](TransTaskInfo* e) { e->hide = hide; });
}
bool CTaskControlWithTrans::HideTaskById(int id, bool hide) {
    return _ForEach(_FindAll(ById(id)), [hide](TransTaskInfo* e) { e->hide = hide; });
}
bool CTaskControlWithTrans::HideAllTask(bool hide) {
    return _ForEach(_LiveEntries(), [hide](TransTaskInfo* e) { e->hide = hide; });
}

bool CTaskControlWithTrans::IsPauseTask(ITask* task) {
    const TransTaskInfo* entry = task != nullptr ? _Find(ByTask(task)) : nullptr;
    return entry != nullptr && entry->pause;
}
bool CTaskControlWithTrans::IsPauseTaskById(int id) {
    const TransTaskInfo* entry = _Find(ById(id));
    return entry != nullptr && entry->pause;
}
bool CTaskControlWithTrans::IsHideTask(ITask* task) {
    const TransTaskInfo* entry = task != nullptr ? _Find(ByTask(task)) : nullptr;
    return entry != nullptr && entry->hide;
}
bool CTaskControlWithTrans::IsHideTaskById(int id) {
    const TransTaskInfo* entry = _Find(ById(id));
    return entry != nullptr && entry->hide;
}

// ---- transitions ----

bool CTaskControlWithTrans::BeginTransition(int kind, int frames) {
    // Finishes the running transition first, so its ids and sleeps are applied before the lists
    // are rebuilt.
    if (m_Transition) EndTransition();
    _Empty(m_Outgoing);
    for (TransTaskInfo* entry : m_Current) _Append(m_Outgoing, entry);
    _Empty(m_Current);
    for (const EntryList* list : {&m_Outgoing, &m_Next}) {
        for (TransTaskInfo* entry : *list) {
            // Example: with 30 and a marked 20 running and 10 waiting, m_Outgoing becomes 30, 20
            // and m_Current 30, 10. Task 30 is in both and so appears in both pictures.
            if (!_IsRemoved(entry)) _Append(m_Current, entry);
        }
    }
    _Empty(m_Next);
    // Only now, as the loop above needs the marks. A leaving task stays alive through its place in
    // m_Outgoing.
    _EmptyRemoved();
    // Fixes the requests for this transition; those made from here on belong to the next.
    m_Applying.swap(m_Requested);
    m_Requested.clear();
    // Tasks woken by this transition wake before it begins.
    for (TransTaskInfo* entry : EntryList(m_Current)) {
        const PendingTaskInfo* request = _FindRequest(m_Applying, entry);
        if (request == nullptr || request->sleepDelta == 0) continue;
        // A count of 1 with a delta of -1 gives 0, so Wakeup is called now. The count itself stays
        // 1 until EndTransition, which keeps the task out of the old picture.
        if (entry->sleep > 0 && entry->sleep + request->sleepDelta <= 0 && entry->task != nullptr) {
            entry->task->Wakeup();
        }
    }
    // Set before Create, because EndTransition returns at once without it and the failure path
    // below depends on that call. A length of 0 frames counts as 1.
    m_Transition = true;
    // A script may ask for any length: the most negative counts as the
    // longest.
    m_Counter.Set(0, kTrans3DProgressEnd, std::max(1, frames < 0 ? DataValue::Neg(frames) : frames));
    if (m_Transiter.Create(kind)) return true;
    // The exchange of tasks stands even so: the new set runs at once with its requests applied,
    // and false means only that no transition is shown.
    EndTransition();
    return false;
}

void CTaskControlWithTrans::EndTransition() {
    if (!m_Transition) return;
    m_Transition = false;
    m_Transiter.Release();
    // Tasks that were only leaving are now in no list, and the next _Collect destroys them.
    _Empty(m_Outgoing);
    for (TransTaskInfo* entry : EntryList(m_Current)) {
        const PendingTaskInfo* found = _FindRequest(m_Applying, entry);
        if (found == nullptr) continue;
        // Copied, because the Sleep call below may change the list that found points into.
        const PendingTaskInfo request = *found;
        if (request.hasNewId) entry->id = request.newId;
        if (request.sleepDelta == 0) continue;
        const int32_t before = entry->sleep;
        entry->sleep = AddSleep(before, request.sleepDelta);
        // Only falling asleep is reported here; BeginTransition has already called Wakeup on the
        // tasks that this transition wakes.
        if (before <= 0 && entry->sleep > 0 && entry->task != nullptr) entry->task->Sleep();
    }
    m_Applying.clear();
}

// ---- walks ----

template <class Awake>
void CTaskControlWithTrans::_Walk(EntryList list, bool forDraw, void (ITask::*call)(), Awake awake) {
    WalkScope walk(this);
    // The list comes in with the largest id first. Drawing turns it round so that the largest id
    // is painted last, on top.
    if (forDraw) std::reverse(list.begin(), list.end());
    for (TransTaskInfo* entry : list) {
        // Checked just before each call, so a pause, hide or sleep set by an earlier task in this
        // walk already counts.
        if (entry->task == nullptr || (forDraw ? entry->hide : entry->pause) || !awake(entry)) continue;
        (entry->task->*call)();
    }
}

namespace {
bool CountIsZero(const TransTaskInfo* entry) { return entry->sleep == 0; }
}  // namespace

void CTaskControlWithTrans::Update() {
    _Collect();
    m_MotionBlur.Update();
    if (m_Transition) _UpdateInTransition();
    else _Walk(m_Current, false, &ITask::Update, CountIsZero);
    // Destroys what this frame let go, such as the leaving tasks of a transition that has just
    // ended.
    _Collect();
}

void CTaskControlWithTrans::_UpdateInTransition() {
    EntryList all = m_Current;
    for (TransTaskInfo* entry : m_Outgoing) {
        // A task that stays is in both lists and must be updated once per frame, not twice.
        if (!_Holds(m_Current, entry)) all.push_back(entry);
    }
    _SortById(all);
    // A task woken by this transition runs as awake already.
    _Walk(all, false, &ITask::Update, [this](const TransTaskInfo* entry) {
        const PendingTaskInfo* request = _FindRequest(m_Applying, entry);
        // With a count of 2, a delta of -2 gives 0 and the task runs; a delta of -1 leaves 1 and
        // it does not. A requested sleep takes no effect here, so that task runs until the end.
        if (request != nullptr && request->sleepDelta < 0) return AddSleep(entry->sleep, request->sleepDelta) == 0;
        return entry->sleep == 0;
    });
    // A task may have ended the transition during its Update; the counter is then left alone.
    if (!m_Transition) return;
    m_Counter.Next();
    if (m_Counter.IsEnd()) EndTransition();
}

void CTaskControlWithTrans::_ClearTarget() {
    if (auto* device = CD3DDeviceReference::GetDevice()) device->ClearTarget(kOpaqueBlack);
}

void CTaskControlWithTrans::Draw() {
    // Brings the lists into id order first, since the drawing walk only reverses what it is given.
    _Collect();
    _ClearTarget();
    if (m_Transition) _DrawInTransition();
    else _Walk(m_Current, true, &ITask::Draw, CountIsZero);
    m_MotionBlur.Draw();
    _Collect();
}

void CTaskControlWithTrans::_DrawInTransition() {
    m_Transiter.BeginCaptureOld();
    _ClearTarget();
    // Ids and sleep counts are still the old ones, so this picture matches what was shown before
    // the transition.
    _Walk(m_Outgoing, true, &ITask::Draw, CountIsZero);
    m_Transiter.EndCaptureOld();
    m_Transiter.BeginCaptureNew();
    _ClearTarget();
    // The incoming picture shows the tasks as they will be after the
    // transition: requested ids and sleeps applied for this draw only.
    struct Saved {
        TransTaskInfo* entry;
        int32_t id, sleep;
    };
    std::vector<Saved> saved;
    for (TransTaskInfo* entry : m_Current) {
        const PendingTaskInfo* request = _FindRequest(m_Applying, entry);
        if (request == nullptr) continue;
        saved.push_back(Saved{entry, entry->id, entry->sleep});
        // Changing the id matters for the order alone: a task going from 10 to 40 is drawn above
        // 30 in the new picture.
        if (request->hasNewId) entry->id = request->newId;
        entry->sleep = AddSleep(entry->sleep, request->sleepDelta);
    }
    if (!saved.empty()) _SortById(m_Current);
    _Walk(m_Current, true, &ITask::Draw, CountIsZero);
    // Put back because the changes become real only in EndTransition. m_Current keeps the new
    // order until the _Collect at the end of Draw sorts it again.
    for (const Saved& s : saved) {
        s.entry->id = s.id;
        s.entry->sleep = s.sleep;
    }
    m_Transiter.EndCaptureNew();
    m_Transiter.Draw(m_Counter.GetValue());
}

void CTaskControlWithTrans::DrawSnapshot() {
    _Collect();
    // Leaves out transition and motion blur: even during a transition this shows m_Current alone,
    // with the present ids and sleep counts.
    _Walk(m_Current, true, &ITask::DrawSnapshot, CountIsZero);
    _Collect();
}

void CTaskControlWithTrans::Restore() {
    WalkScope walk(this);
    // Goes through m_Master, so that waiting and leaving tasks get their video resources back too.
    for (TransTaskInfo* entry : EntryList(m_Master)) {
        if (entry->task != nullptr) entry->task->Restore();
    }
}

// ---- motion blur ----

bool CTaskControlWithTrans::BeginMotionBlur(int alpha) {
    // The blur runs independently of transitions; Update and Draw serve it in either case, and
    // ReleaseAllTask ends it.
    m_MotionBlur.Begin(alpha);
    return true;
}
void CTaskControlWithTrans::EndMotionBlur(int frames) { m_MotionBlur.FadeOut(frames); }
void CTaskControlWithTrans::StopMotionBlur() { m_MotionBlur.End(); }
bool CTaskControlWithTrans::IsMotionBlur() { return m_MotionBlur.IsActive(); }

}  // namespace DuruZudo
