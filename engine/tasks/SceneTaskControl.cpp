/*
 * Queues scene requests and carries them out in order at the next Update, before the inner task
 * control runs its tasks. One scene is current; the stack holds those to go back to, either as
 * live sleeping tasks or as bare ids from which a task is made again. _Leave and _Enter together
 * make a call or a push, and _Return undoes one level.
 */
#include "engine/tasks/SceneTaskControl.h"

#include <utility>

namespace DuruZudo {

void CSceneTaskControl::_Queue(int kind, std::vector<int> ids) {
    SceneCommand command;
    command.kind = kind;
    command.ids = std::move(ids);
    m_Commands.push_back(std::move(command));
}

void CSceneTaskControl::CallSceneList(int count, const int* ids) {
    std::vector<int> stored;
    // Stored backwards because _Enter runs the last id: 3, 5, 8 becomes 8, 5, 3, so 3 runs and
    // returns lead to 5, then 8. A null list queues an empty call, which _Apply ignores.
    for (int i = count - 1; i >= 0 && ids != nullptr; --i) stored.push_back(ids[i]);
    _Queue(SceneCommand::Call, std::move(stored));
}

bool CSceneTaskControl::SetTransition(int kind, int frames) {
    // Lets IsTransition answer true at once, before the queued command reaches the inner control.
    m_TransitionRequested = true;
    SceneCommand command;
    command.kind = SceneCommand::BeginTransition;
    command.transition = kind;
    command.frames = frames;
    m_Commands.push_back(command);
    return true;
}

void CSceneTaskControl::ClearSceneStack() {
    for (const SceneStackInfo& entry : m_Stack) {
        // Only sleeping entries have a task to erase; the others are just ids.
        if (entry.asleep) m_Tasks.EraseTaskById(entry.id);
    }
    m_Stack.clear();
}

void CSceneTaskControl::Update() {
    // A scene may queue requests while they are applied: take the queue first.
    std::vector<SceneCommand> commands;
    // Requests made during the loop land in the emptied m_Commands and wait for the next Update.
    commands.swap(m_Commands);
    for (const SceneCommand& command : commands) _Apply(command);
    m_TransitionRequested = false;
    m_Tasks.Update();
}

// The current scene leaves: onto the stack asleep (push) or made again
// later (call).
void CSceneTaskControl::_Leave(bool keepAsleep) {
    if (!m_HasCurrent) return;
    m_Stack.push_front(SceneStackInfo{m_CurrentId, keepAsleep});
    if (keepAsleep) m_Tasks.SleepTaskByIdOnTrans(m_CurrentId);
    else m_Tasks.RemoveTaskById(m_CurrentId);
}

// Every stored id but the last onto the stack, the last made current.
void CSceneTaskControl::_Enter(const std::vector<int>& ids) {
    for (size_t i = 0; i + 1 < ids.size(); ++i) m_Stack.push_front(SceneStackInfo{ids[i], false});
    // back() needs at least one id; _Apply turns empty lists away first.
    m_CurrentId = ids.back();
    m_HasCurrent = true;
    m_Tasks.CreateNextTask(m_CurrentId, m_CurrentId, m_Factory);
}

void CSceneTaskControl::_Return() {
    if (m_HasCurrent) m_Tasks.RemoveTaskById(m_CurrentId);
    if (m_Stack.empty()) {
        // m_CurrentId keeps the old id here, so GetSceneId means something only while IsEmpty is
        // false.
        m_HasCurrent = false;
        return;
    }
    // Copied, since pop_front destroys the entry.
    const SceneStackInfo top = m_Stack.front();
    m_Stack.pop_front();
    m_CurrentId = top.id;
    m_HasCurrent = true;
    if (top.asleep) m_Tasks.WakeupTaskByIdOnTrans(top.id);
    else m_Tasks.CreateNextTask(top.id, top.id, m_Factory);
}

void CSceneTaskControl::_Apply(const SceneCommand& command) {
    switch (command.kind) {
        case SceneCommand::Change:
            if (command.ids.empty()) return;
            // A change leaves the stack alone, so a later return still reaches the scene below.
            if (m_HasCurrent) m_Tasks.RemoveTaskById(m_CurrentId);
            m_CurrentId = command.ids.front();
            m_HasCurrent = true;
            m_Tasks.CreateNextTask(m_CurrentId, m_CurrentId, m_Factory);
            return;
        case SceneCommand::Call:
        case SceneCommand::Push:
            if (command.ids.empty()) return;
            _Leave(command.kind == SceneCommand::Push);
            _Enter(command.ids);
            return;
        case SceneCommand::Return:
            _Return();
            return;
        case SceneCommand::Clear:
            m_Tasks.RemoveAllTask();
            m_Stack.clear();
            m_HasCurrent = false;
            return;
        case SceneCommand::BeginTransition:
            m_Tasks.BeginTransition(command.transition, command.frames);
            return;
        case SceneCommand::EndTransition:
            m_Tasks.EndTransition();
            return;
        default:
            return;
    }
}

void CSceneTaskControl::_Clear() {
    m_Tasks.ReleaseAllTask();
    // Pending requests are dropped too, whereas the Clear command lets the ones queued after it
    // run.
    m_Commands.clear();
    m_Stack.clear();
    m_HasCurrent = false;
    m_TransitionRequested = false;
}

}  // namespace DuruZudo
