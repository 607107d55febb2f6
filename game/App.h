// The game's frame object: owns every long-lived service of the game (input,
// frame timer, system and game data, texture pool, system sounds, music,
// draw frame, the top-level scene control) and runs the frame loop on the
// application thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/AppFrame.h"
#include "engine/base/FPSTimer.h"
#include "engine/base/Keyboard.h"
#include "engine/base/Mouse.h"
#include "engine/base/VirtualKey.h"
#include "engine/base/WinMsgHook.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/GameData.h"
#include "engine/scenario/SaveSlot.h"
#include "engine/sound/SoundEx.h"
#include "engine/tasks/EditTextTexture.h"
#include "engine/tasks/SceneTaskControl.h"
#include "engine/tasks/TexturePool.h"

namespace TovoGameSDK4th::Base {
class CDebugStringLayer3D;
}
namespace DuruZudo {
class CTalkManager;
class CGameFrameWithScript;
}
class CAdvMainScene;

// Told at the start of every frame of the loop (the automatic player).
class IFrameObserver {
public:
    // On the application thread, before the frame object is built.
    virtual void OnAppThread() = 0;
    virtual void OnFrame(class CApp* app) = 0;
    // The frame loop has ended; the program tears down.
    virtual void OnLoopEnd() = 0;
    virtual ~IFrameObserver() = default;
};

class CApp : public TovoGameSDK4th::Base::AppFrame::CAppFrame, public TovoGameSDK4th::Base::AppFrame::IWinMsgHook {
public:
    // System sounds.
    enum { kDecideSound, kCancelSound, kCursorSound, kSystemSoundCount };
    // Quick saves are numbers kFirstQuickSave..kLastQuickSave.
    static constexpr int kFirstQuickSave = 121;
    static constexpr int kLastQuickSave = 140;

    CApp();
    ~CApp() override;

    void MainLoop() override;
    LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

    // Scene moves with a transition (kind of the transition factory, frames).
    void ChangeScene(int id, int kind, int frames);
    void PushScene(int id, int kind, int frames);
    void ReturnScene(int kind, int frames);
    bool IsTransition();
    void PlayDecideSound() { _PlaySystemSound(kDecideSound); }
    void PlayCancelSound() { _PlaySystemSound(kCancelSound); }
    void PlayCursorSound() { _PlaySystemSound(kCursorSound); }
    void ApplyConfig();
    // Whether a whole quick save exists (its thumbnail, only its picture,
    // may be missing); B[5] then names the newest (the one the settings
    // name while it stays whole, else the newest on the disk), -1 without
    // one.  The next quick save goes into the slot after it.
    bool HasQuickSave();
    bool QuickSave();
    bool QuickLoad();
    // A loaded game and its snapshot become the running game and the
    // restore scene rebuilds it; false (the cancel sound, the running game
    // kept) when the story cannot go on from the saved step.
    bool RestoreGame(const DuruZudo::CGameData& game, const DuruZudo::CGameData& snapshot);
    void DumpFlags();
    bool IsPushDecide() { return m_VirtualKey.IsPush(0); }
    bool IsPushCancel() { return m_VirtualKey.IsPush(1); }
    bool IsPressDecide() { return m_VirtualKey.IsPress(0); }
    SIZE GetWindowSize();

    // The adventure scene registers itself while it runs and clears the
    // link when it ends.
    void SetAdvMainScene(CAdvMainScene* scene) { m_AdvMainScene = scene; }
    void ClearAdvMainScene(CAdvMainScene* scene);
    CAdvMainScene* GetAdvMainScene() const { return m_AdvMainScene; }
    // The script frame's start scene registers its frame likewise.
    void SetScriptFrame(DuruZudo::CGameFrameWithScript* frame) { m_ScriptFrame = frame; }
    // The frame is going: the game's system data takes the frame's values.
    void ClearScriptFrame(DuruZudo::CGameFrameWithScript* frame);
    DuruZudo::CGameFrameWithScript* GetScriptFrame() const { return m_ScriptFrame; }
    // The loop starts on the script frame's scene: in scenario-tool mode, or
    // when the first command-line word is "SCRIPT_FRAME_EXECUTE".
    static bool StartsOnScriptFrame();

    TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame* GetDrawFrame() { return &m_DrawFrame; }
    DuruZudo::CSceneTaskControl* GetSceneTaskControl() { return m_SceneControl.get(); }
    TovoGameSDK4th::Base::Timer::CFPSTimer* GetFPSTimer() { return &m_FPSTimer; }
    TovoGameSDK4th::Base::Input::CKeyboard* GetKeyboard() { return &m_Keyboard; }
    TovoGameSDK4th::Base::Input::CMouse* GetMouse() { return &m_Mouse; }
    TovoGameSDK4th::Base::Input::CVirtualKey* GetVirtualKey() { return &m_VirtualKey; }
    DuruZudo::CConfigData* GetConfigData() { return &m_ConfigData; }
    DuruZudo::CGameData* GetGameData() { return &m_GameData; }
    DuruZudo::CGameData* GetSnapshotGameData() { return &m_SnapshotData; }
    DuruZudo::CTexturePool* GetTexturePool() { return &m_TexturePool; }
    DuruZudo::CTalkManager* GetTalkManager() { return m_TalkManager.get(); }
    DuruZudo::CTalkManager* GetReplayTalkManager() { return m_ReplayTalkManager.get(); }
    // The scene replay's own scenario player (play-view mode), made anew
    // for each replay and deleted when it ends.
    void CreateReplayTalkManager();
    void DeleteReplayTalkManager();
    TovoGameSDK4th::Base::CDebugStringLayer3D* GetDebugLayer() { return m_DebugLayer.get(); }
    DuruZudo::CEditTextTexture* GetEditTextTexture() { return &m_EditText; }
    TovoGameSDK4th::Base::Sound::CSoundEx* GetMusic() { return &m_Music; }
    TovoGameSDK4th::Base::Sound::CSoundEx* GetSystemSound(int i) { return &m_SystemSounds[i]; }

    int GetBgmVolumeScale() const { return m_BgmVolumeScale; }
    void SetBgmVolumeScale(int scale) { m_BgmVolumeScale = scale; }
    int GetGameStartCount() const { return m_GameStartCount; }
    void AddGameStartCount(int delta = 1) { m_GameStartCount += delta; }
    int GetReplayCount() const { return m_ReplayCount; }
    void AddReplayCount(int delta = 1) { m_ReplayCount += delta; }

    // The quick-save comment of a message: line breaks removed, then cut.
    static std::string MakeQuickSaveComment(const std::string& message);
    // A comment over 48 bytes cut on a character boundary at or below 46
    // bytes, with the ellipsis added.
    static std::string CutComment(const std::string& text);
    // The running game into slot `number` with the comment: its record,
    // thumbnail and snapshot as one set (without an adventure scene the
    // snapshot alone), in the place `order` of the saves that count theirs
    // (the quick saves; 0 for the others); false, the slot as it was, when
    // a file was not written.
    bool SaveRunningGame(int number, const std::string& comment, uint32_t order = 0);
    // "<user data>\save\save%03d<suffix>.<ext>".
    static std::string SavePath(int number, const char* suffix, const char* extension);
    // The files of slot `number` as one set.
    static DuruZudo::CSaveSlot Slot(int number);
    // Saves from before the paired scene layers: pictures 200, 400, 300 and
    // 160 without any of 201, 401, 301, 161 get their partners added.
    static void FixPairedLayers(DuruZudo::CGameData& data);

    static void SetFrameObserver(IFrameObserver* observer);
    static IFrameObserver* GetFrameObserver();

private:
    void _TakeScriptFrameSettings();
    void _PlaySystemSound(int which);
    // The waves of the paired pictures 160 and 161.
    void _SetPairedWaves(bool first, bool second);
    void _UpdateFrame();
    void _DrawFrame();
    // Tells the player of each archive found damaged since the last frame.
    void _TellDamagedArchives();
    bool _RestoreDevice();
    void _FrameLoop();
    bool _IsActive();
    // Where a quick save stands in the ring.
    struct QuickSaveMark {
        bool whole = false;  // its files belong together and it has its record
        uint32_t order = 0;  // its place in the order of saving, 0 for none
        int64_t time = -1;   // when its files were saved (CSaveSlot::SaveTime)
        // `named`: the settings name this save.
        bool IsNewerThan(const QuickSaveMark& other, bool named) const;
    };
    static QuickSaveMark _QuickSaveMark(int number);
    // The newest whole quick save on the disk, whatever the settings name (a
    // program ended between a quick save and the write of the settings
    // leaves them naming an older one); -1 for none.  By the saves' order;
    // saves from before the saves had one come before those that have one,
    // and go by their save times.
    int _NewestQuickSave();
    // The order of the next quick save: after every order in the ring.
    static uint32_t _NextQuickSaveOrder();
    bool _CanResume(const DuruZudo::CGameData& game);

    TovoGameSDK4th::Base::Timer::CFPSTimer m_FPSTimer;
    TovoGameSDK4th::Base::Input::CKeyboard m_Keyboard;
    TovoGameSDK4th::Base::Input::CMouse m_Mouse;
    TovoGameSDK4th::Base::Input::CVirtualKey m_VirtualKey;
    std::unique_ptr<DuruZudo::CSceneTaskControl> m_SceneControl;
    DuruZudo::CConfigData m_ConfigData;
    DuruZudo::CGameData m_GameData;
    DuruZudo::CGameData m_SnapshotData;
    std::unique_ptr<DuruZudo::CTalkManager> m_TalkManager;
    std::unique_ptr<DuruZudo::CTalkManager> m_ReplayTalkManager;
    DuruZudo::CTexturePool m_TexturePool;
    TovoGameSDK4th::Base::Sound::CSoundEx m_SystemSounds[kSystemSoundCount];
    std::unique_ptr<TovoGameSDK4th::Base::CDebugStringLayer3D> m_DebugLayer;
    CAdvMainScene* m_AdvMainScene = nullptr;
    DuruZudo::CGameFrameWithScript* m_ScriptFrame = nullptr;
    DuruZudo::CEditTextTexture m_EditText;
    TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame m_DrawFrame;
    TovoGameSDK4th::Base::Sound::CSoundEx m_Music;
    int m_BgmVolumeScale = 0;
    int m_GameStartCount = 0;
    int m_ReplayCount = 0;
};
