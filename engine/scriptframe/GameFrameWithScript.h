// The script-driven game frame: the system data, one game state with its
// scene stack, a scene task control that switches the scene executors with
// transitions, the executor factory, the system sounds and the save
// thumbnail.  Scenes are Squirrel scene scripts, built-in scene kinds or user
// scenes of an outside factory; scripts move between them with the frame's
// script functions.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Mediator.h"
#include "engine/graphics/DIB.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/GameData.h"
#include "engine/sound/SoundEx.h"
#include "engine/tasks/SceneTaskControl.h"
#include "engine/tasks/TexturePool.h"
#include "engine/transitions/Trans3DFactory.h"

namespace TovoGameSDK4th::Base::File {
class CScriptReader;
}

namespace TovoGameSDK4th::Base::AppFrame {
class IAppBase;
}
namespace TovoGameSDK4th::Base::Graphics::Graphics3D {
class CDirect3DDrawFrame;
}
namespace TovoGameSDK4th::Base::Input {
class CKeyboard;
class CMouse;
class CVirtualKey;
}  // namespace TovoGameSDK4th::Base::Input

namespace DuruZudo {

class CGameFrameWithScript;
class CGameScript;
class CSquirrel;
class CTalkManager;

// Base of every scene executor of the frame.
class IExecuteScene : public ITask,
                      public TovoGameSDK4th::Base::Template::mediator<CGameFrameWithScript>,
                      public TovoGameSDK4th::Base::File::ISerialize {
public:
    void Initialize() override {}
    void Update() override {}
    void Draw() override {}
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}
    void Serialize(TovoGameSDK4th::Base::File::IArchive&) override {}
};

// Scene kinds 0..12 and their script names.
enum SceneKind {
    kSceneNormal = 0,
    kSceneTalk = 1,
    kSceneTalkPlayView = 2,
    kSceneConfig = 3,
    kSceneCgView = 4,
    kScenePlayView = 5,
    kSceneSoundView = 6,
    kSceneSave = 7,
    kSceneLoad = 8,
    kSceneCgViewInner = 9,
    kSceneScriptTool = 10,
    kSceneClearJumpInit = 11,
    kSceneClearJumpTitle = 12,
    kSceneKindCount = 13,
};

struct SceneKindName {
    int32_t kind;
    char name[60];
};
extern const SceneKindName SceneKindNameTable[kSceneKindCount];
// The kind of a scene name (exact, case-sensitive), or -1.
int SceneKindOfName(const std::string& name);

class CGameFrameWithScript_InnerTaskFactory : public ITaskFactory,
                                              public TovoGameSDK4th::Base::Template::mediator<CGameFrameWithScript> {
public:
    ~CGameFrameWithScript_InnerTaskFactory() override;
    ITask* CreateTask(int id) override;
    void ReleaseTask(ITask* task) override;
    size_t GetCount() const { return m_Tasks.size(); }

private:
    static IExecuteScene* _MakeExecutor(int kind);
    std::list<ITask*> m_Tasks;
};

// Kinds 11 and 12: 70 frames of black while the sounds fade, then the game
// state is cleared and the entry or title script starts.
class CExecuteClearAndJumpScene : public IExecuteScene {
public:
    static constexpr int kJumpFrame = 70;
    explicit CExecuteClearAndJumpScene(bool title) : m_Title(title) {}
    void Initialize() override;
    void Update() override;
    void Draw() override;
    int GetFrames() const { return m_Frames; }

private:
    bool m_Title;
    int m_Frames = 0;
};

class CExecuteClearAndJumpInitScene : public CExecuteClearAndJumpScene {
public:
    CExecuteClearAndJumpInitScene() : CExecuteClearAndJumpScene(false) {}
};

class CExecuteClearAndJumpTitleScene : public CExecuteClearAndJumpScene {
public:
    CExecuteClearAndJumpTitleScene() : CExecuteClearAndJumpScene(true) {}
};

// The frame's settings of "cfg\init.ini": the entry and title scripts, the
// save thumbnail's size and the phase windows.  What the file does not give
// keeps its default.
struct CGameFrameSettings {
    static constexpr int kPhaseWindowCount = 200;
    static constexpr int kDefaultThumbnailWidth = 100;
    static constexpr int kDefaultThumbnailHeight = 75;

    // The keys of the numbers read: the thumbnail's width and height, the
    // phase window's x and y.
    static constexpr const char* kNumberKeys[] = {"SaveSmallImageSizeW", "SaveSmallImageSizeH", "PhaseWinPosX",
                                                  "PhaseWinPosY"};

    // False (and nothing changed) when the file cannot be read.  The
    // thumbnail, which shrinks the screen, is held to 1 .. the screen's size
    // (DataValue::ScreenSide of the sides given), the phase window's place
    // to where a screen can show it.
    bool Read(const std::string& file, SIZE screen);

    std::string entryFile, entryFunction;
    std::string titleFile, titleFunction;
    int thumbnailWidth = kDefaultThumbnailWidth;
    int thumbnailHeight = kDefaultThumbnailHeight;
    POINT phaseWindowPos{0, 0};
    std::vector<std::string> phaseWindows = std::vector<std::string>(kPhaseWindowCount);
    int phaseWindowCount = 0;

private:
    // The number of kNumberKeys[key], held to its range (told with the
    // settings' other held values, AppFrame::CInitializerScript::Hold).
    void _StoreNumber(int key, int value, SIZE screen);
};

class CGameFrameWithScript : public ITask {
public:
    static constexpr int kPhaseWindowCount = CGameFrameSettings::kPhaseWindowCount;
    static constexpr int kDefaultThumbnailWidth = CGameFrameSettings::kDefaultThumbnailWidth;
    static constexpr int kDefaultThumbnailHeight = CGameFrameSettings::kDefaultThumbnailHeight;
    static constexpr int kFrameFunctionCount = 24;

    using IAppBase = TovoGameSDK4th::Base::AppFrame::IAppBase;
    using CDirect3DDrawFrame = TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame;
    using CKeyboard = TovoGameSDK4th::Base::Input::CKeyboard;
    using CMouse = TovoGameSDK4th::Base::Input::CMouse;
    using CVirtualKey = TovoGameSDK4th::Base::Input::CVirtualKey;
    using CSoundEx = TovoGameSDK4th::Base::Sound::CSoundEx;

    CGameFrameWithScript();
    ~CGameFrameWithScript() override;
    CGameFrameWithScript(const CGameFrameWithScript&) = delete;
    CGameFrameWithScript& operator=(const CGameFrameWithScript&) = delete;

    // ---- set-up by the owner ----
    void SetApp(IAppBase* app) { m_App = app; }
    void SetDrawFrame(CDirect3DDrawFrame* frame) { m_DrawFrame = frame; }
    void SetKeyboard(CKeyboard* keyboard) { m_Keyboard = keyboard; }
    // The two talk managers are made once both the mouse and the virtual
    // keys are set.
    void SetMouse(CMouse* mouse);
    void SetVirtualKey(CVirtualKey* keys);
    void SetUserSceneFactory(ITaskFactory* factory) { m_UserFactory = factory; }
    ITaskFactory* GetUserSceneFactory() const { return m_UserFactory; }
    bool LoadCursorSound(const std::string& file) { return m_SystemSounds[kCursor].Open(file); }
    bool LoadDecideSound(const std::string& file) { return m_SystemSounds[kDecide].Open(file); }
    bool LoadCancelSound(const std::string& file) { return m_SystemSounds[kCancel].Open(file); }
    void SetStartScript(const std::string& file, const std::string& function);
    void Start();

    // ---- ITask ----
    void Initialize() override {}
    void Update() override;
    void Draw() override { m_SceneControl->Draw(); }
    void Restore() override { m_SceneControl->Restore(); }
    void Sleep() override { m_SceneControl->Sleep(); }
    void Wakeup() override { m_SceneControl->Wakeup(); }
    void Finalize() override {}
    void DrawSnapshot() override { m_SceneControl->DrawSnapshot(); }

    // ---- services ----
    IAppBase* GetApp() const { return m_App; }
    CDirect3DDrawFrame* GetDrawFrame() const { return m_DrawFrame; }
    CKeyboard* GetKeyboard() const { return m_Keyboard; }
    CMouse* GetMouse() const { return m_Mouse; }
    CVirtualKey* GetVirtualKey() const { return m_VirtualKey; }
    CTexturePool* GetTexturePool() { return &m_TexturePool; }
    CConfigData* GetConfigData() { return &m_ConfigData; }
    CGameData* GetGameData() { return &m_GameData; }
    CSceneTaskControl* GetSceneTaskControl() { return m_SceneControl.get(); }
    CGameFrameWithScript_InnerTaskFactory* GetTaskFactory() { return m_Factory.get(); }
    CTalkManager* GetTalkManager() { return m_TalkManager.get(); }
    CTalkManager* GetPlayViewTalkManager() { return m_PlayViewTalkManager.get(); }
    void PlayTalkScript(bool playView, const std::string& scenario);
    void _UpdatePhaseWindow();
    void AddConfigObserver(INotifyUpdateConfig* observer) { m_ConfigData.AddObserver(observer); }
    void RemoveConfigObserver(INotifyUpdateConfig* observer) { m_ConfigData.RemoveObserver(observer); }
    void PlayCursorSound() { _PlaySystemSound(kCursor); }
    void PlayDecideSound() { _PlaySystemSound(kDecide); }
    void PlayCancelSound() { _PlaySystemSound(kCancel); }
    bool IsSceneTransition() { return m_SceneControl->IsTransition(); }
    void ApplyConfig();
    void StopTalkSounds();
    void ClearSceneStack();
    bool SaveSmallImage(const std::string& file);
    // A game that cannot be read leaves the running game as it is.
    bool LoadGame(const std::string& file);
    bool SaveGame(const std::string& file);
    void JumpToTitle() { _JumpSceneKind(kSceneClearJumpTitle, 1, 60); }

    // ---- what the construction read from "cfg\init.ini" ----
    const CGameFrameSettings& GetSettings() const { return m_Settings; }
    // Settings given anew to a frame already made (the phase window shown
    // follows at the next phase change or _UpdatePhaseWindow).
    void SetSettings(const CGameFrameSettings& settings) { m_Settings = settings; }
    const std::string& GetStartScriptFile() const { return m_StartFile; }
    const std::string& GetStartScriptFunction() const { return m_StartFunction; }
    const std::string& GetSceneScriptFile() const { return m_SceneFile; }
    const std::string& GetSceneScriptFunction() const { return m_SceneFunction; }
    const std::string& GetEntryScriptFile() const { return m_Settings.entryFile; }
    const std::string& GetEntryScriptFunction() const { return m_Settings.entryFunction; }
    const std::string& GetTitleScriptFile() const { return m_Settings.titleFile; }
    const std::string& GetTitleScriptFunction() const { return m_Settings.titleFunction; }
    SIZE GetThumbnailSize() const { return SIZE{m_Settings.thumbnailWidth, m_Settings.thumbnailHeight}; }
    POINT GetPhaseWindowPos() const { return m_Settings.phaseWindowPos; }
    int GetPhaseWindowCount() const { return m_Settings.phaseWindowCount; }
    // The phase window picture of phase value p; "" for a phase outside the
    // table, which shows no picture.
    std::string GetPhaseWindowPicture(int phase) const;
    // The picture of the current phase (the game state's system value 6).
    std::string GetCurrentPhaseWindowPicture() const;
    int GetCaptureCount() const { return m_CaptureCount; }
    TovoGameSDK4th::Base::Graphics::Graphics2D::CDIB* GetThumbnail() { return &m_Thumbnail; }

    // ---- scene moves ----
    void _JumpScriptScene(const std::string& file, const std::string& function, int transition, int frames);
    void _CallScriptScene(const std::string& file, const std::string& function, int transition, int frames);
    void _PushScriptScene(const std::string& file, const std::string& function, int transition, int frames);
    void _JumpSceneKind(int kind, int transition, int frames);
    void _CallSceneKind(int kind, int transition, int frames);
    void _PushSceneKind(int kind, int transition, int frames);
    void _JumpUserScene(int user, int transition, int frames);
    void _CallUserScene(int user, int transition, int frames);
    void _PushUserScene(int user, int transition, int frames);
    void _CallTalkScene(const std::string& scenario, bool playView, int transition, int frames);
    void _PushTalkScene(const std::string& scenario, bool playView, int transition, int frames);
    void _ReturnScene(int transition, int frames);
    void _CaptureSaveImage();

    // Binds the 24 frame functions into a scene script's machine.
    void RegisterFunctions(CGameScript* script);

private:
    enum { kCursor = 0, kDecide = 1, kCancel = 2 };
    enum class Move { Jump, Call, Push };

    void _MakeTalkManagers();
    void _PlaySystemSound(int which);
    void _MoveScript(Move move, const std::string& file, const std::string& function, int transition, int frames);
    void _MoveId(Move move, int id, int transition, int frames);
    void _MoveTalk(Move move, const std::string& scenario, bool playView, int transition, int frames);
    void _MoveByName(Move move, CSquirrel& sq);
    void _Request(Move move, int id, int transition, int frames);
    void _ThumbnailRule(int id);
    static int _TransitionOf(const std::string& name);

    // ---- the 24 script functions ----
    int JumpScene(CSquirrel& sq);
    int JumpUserScene(CSquirrel& sq);
    int CallScene(CSquirrel& sq);
    int CallUserScene(CSquirrel& sq);
    int CallTalkScene(CSquirrel& sq);
    int CallFastScene(CSquirrel& sq);
    int CallFastUserScene(CSquirrel& sq);
    int CallFastTalkScene(CSquirrel& sq);
    int ReturnScene(CSquirrel& sq);
    int IsTransition(CSquirrel& sq);
    int SetGlobalData(CSquirrel& sq);
    int GetGlobalData(CSquirrel& sq);
    int SetGlobalString(CSquirrel& sq);
    int GetGlobalString(CSquirrel& sq);
    int SetConfigData(CSquirrel& sq);
    int GetConfigData(CSquirrel& sq);
    int SetLocalSystemData(CSquirrel& sq);
    int GetLocalSystemData(CSquirrel& sq);
    int SetLocalSenarioData(CSquirrel& sq);
    int GetLocalSenarioData(CSquirrel& sq);
    int SetLocalSystemString(CSquirrel& sq);
    int GetLocalSystemString(CSquirrel& sq);
    int SetLocalSenarioString(CSquirrel& sq);
    int GetLocalSenarioString(CSquirrel& sq);

    std::string m_StartFile = "scene\\main.txt";
    std::string m_StartFunction = "main";
    std::unique_ptr<CGameFrameWithScript_InnerTaskFactory> m_Factory;
    ITaskFactory* m_UserFactory = nullptr;
    std::string m_SceneFile, m_SceneFunction;
    CGameFrameSettings m_Settings;
    std::unique_ptr<CSceneTaskControl> m_SceneControl;
    std::unique_ptr<CTrans3DFactory> m_Transitions;
    CConfigData m_ConfigData;
    CGameData m_GameData;
    IAppBase* m_App = nullptr;
    CDirect3DDrawFrame* m_DrawFrame = nullptr;
    CKeyboard* m_Keyboard = nullptr;
    CMouse* m_Mouse = nullptr;
    CVirtualKey* m_VirtualKey = nullptr;
    CTexturePool m_TexturePool;
    TovoGameSDK4th::Base::Graphics::Graphics2D::CDIB m_Thumbnail;
    CSoundEx m_SystemSounds[3];
    int m_CaptureCount = 0;
    std::unique_ptr<CTalkManager> m_TalkManager;
    std::unique_ptr<CTalkManager> m_PlayViewTalkManager;
};

}  // namespace DuruZudo
