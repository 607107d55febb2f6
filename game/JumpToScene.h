// The transit scenes between two real scenes: each fades out sound, resets
// the scenario players where needed, waits for the running transition to
// end and then asks for the next scene.
#pragma once

#include "game/GameTask.h"

class CJumpToSceneBase : public IGameTask {
public:
    void Initialize() override = 0;
    void Update() override;
    void Draw() override;
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

protected:
    // Once no transition runs: the move this scene stands for.
    virtual void _Leave() = 0;
    // Music fades, pushed scenes go and the talk sounds stop.
    void _StopAll();
    void _FadeOutMusic();
    void _ResetTalkManagers();

private:
    bool m_Left = false;
};

class CJumpToExitScene : public CJumpToSceneBase {
public:
    void Initialize() override { _FadeOutMusic(); }

protected:
    void _Leave() override;
};

class CJumpToTitleScene : public CJumpToSceneBase {
public:
    void Initialize() override { _StopAll(); }

protected:
    void _Leave() override;
};

class CJumpToGameMainBeginScene : public CJumpToSceneBase {
public:
    void Initialize() override { _StopAll(); }

protected:
    void _Leave() override;
};

class CJumpToGameMainMainScene : public CJumpToSceneBase {
public:
    void Initialize() override { _FadeOutMusic(); }

protected:
    void _Leave() override;
};

class CJumpToGameMainPlayViewScene : public CJumpToSceneBase {
public:
    void Initialize() override;

protected:
    void _Leave() override;
};

class CJumpToGameMainSkipTitleScene : public CJumpToSceneBase {
public:
    void Initialize() override { _FadeOutMusic(); }

protected:
    void _Leave() override;
};

// Into the restored game: a loaded one, or the one before the last choice.
class CJumpToGameMainRestoreScene : public CJumpToSceneBase {
public:
    explicit CJumpToGameMainRestoreScene(int target) : m_Target(target) {}
    void Initialize() override { _StopAll(); }

protected:
    void _Leave() override;

private:
    int m_Target;
};
