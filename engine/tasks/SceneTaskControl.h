// Switches between scenes.  A scene is a task made by the task factory from
// its scene id; callers ask for a change, a call, a push or a return and for
// a transition, and the requests are applied together at the start of the
// next Update on an inner task control with transitions.  A scene stack
// remembers the scenes to return to: pushed scenes stay alive asleep,
// called ones are made again.
#pragma once

#include <deque>
#include <vector>

#include "engine/tasks/TaskControlWithTrans.h"

namespace DuruZudo {

struct SceneCommand {
    enum Kind { Change = 0, Call = 1, Push = 2, Return = 3, Clear = 4, BeginTransition = 5, EndTransition = 6 };
    int kind = Change;
    std::vector<int> ids;  // change, call and push
    int transition = 0;    // begin transition: its kind
    int frames = 0;        // and its frames
};

struct SceneStackInfo {
    int id = 0;
    bool asleep = false;  // alive and asleep in the inner control; else made again
};

class CSceneTaskControl : public ITask {
public:
    CSceneTaskControl() = default;
    ~CSceneTaskControl() override { _Clear(); }
    CSceneTaskControl(const CSceneTaskControl&) = delete;
    CSceneTaskControl& operator=(const CSceneTaskControl&) = delete;

    void Initialize() override {}
    void Update() override;
    void Draw() override { m_Tasks.Draw(); }
    void Restore() override { m_Tasks.Restore(); }
    void Sleep() override { m_Tasks.Sleep(); }
    void Wakeup() override { m_Tasks.Wakeup(); }
    void Finalize() override {}
    void DrawSnapshot() override { m_Tasks.DrawSnapshot(); }

    virtual bool BeginMotionBlur(int alpha) { return m_Tasks.BeginMotionBlur(alpha); }
    virtual void EndMotionBlur(int frames) { m_Tasks.EndMotionBlur(frames); }
    virtual void StopMotionBlur() { m_Tasks.StopMotionBlur(); }
    virtual bool IsMotionBlur() { return m_Tasks.IsMotionBlur(); }

    void SetTaskFactory(ITaskFactory* factory) { m_Factory = factory; }
    void SetTransFactory(ITrans3DFactory* factory) { m_Tasks.SetTransFactory(factory); }
    void ChangeScene(int id) { _Queue(SceneCommand::Change, {id}); }
    void CallScene(int id) { _Queue(SceneCommand::Call, {id}); }
    // One call of every id; the first given runs, the rest return in turn.
    void CallSceneList(int count, const int* ids);
    void PushScene(int id) { _Queue(SceneCommand::Push, {id}); }
    void ReturnScene() { _Queue(SceneCommand::Return, {}); }
    bool SetTransition(int kind, int frames);
    void ClearCommand() { m_Commands.clear(); }
    // Queues a command as it stands: the only way in for clear and end
    // transition.
    void QueueCommand(const SceneCommand& command) { m_Commands.push_back(command); }
    void ClearSceneStack();
    bool IsEmpty() const { return !m_HasCurrent; }
    int GetSceneId() const { return m_CurrentId; }
    bool IsTransition() { return m_Tasks.IsTransition() || m_TransitionRequested; }

    // The inner control and the stack, front first (tests and the menus).
    CTaskControlWithTrans* GetTaskControl() { return &m_Tasks; }
    const std::deque<SceneStackInfo>& GetSceneStack() const { return m_Stack; }
    size_t GetCommandCount() const { return m_Commands.size(); }

private:
    void _Queue(int kind, std::vector<int> ids);
    void _Apply(const SceneCommand& command);
    void _Leave(bool keepAsleep);
    void _Enter(const std::vector<int>& ids);
    void _Return();
    void _Clear();

    ITaskFactory* m_Factory = nullptr;
    CTaskControlWithTrans m_Tasks;
    std::vector<SceneCommand> m_Commands;
    std::deque<SceneStackInfo> m_Stack;  // the front is the top
    bool m_HasCurrent = false;
    int m_CurrentId = 0;
    bool m_TransitionRequested = false;
};

}  // namespace DuruZudo
