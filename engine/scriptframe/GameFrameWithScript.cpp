/*
 * Carries out the scene moves that scripts and native scenes ask for, by script file, scene kind,
 * user scene number or scenario. Each move is written to the scene stack of the game data, which
 * is saved and holds script names, and then requested from the scene control, which works with ids
 * and gets its executors from the factory here. The two stacks have to stay in step, so moves,
 * returns, clears and loads change both. The frame also owns the config, the settings and two talk
 * managers, which exist only once both the mouse and the keys have been set.
 */
#include "engine/scriptframe/GameFrameWithScript.h"

#include <algorithm>

#include "engine/base/AppBase.h"
#include "engine/base/AppInitializer.h"
#include "engine/base/DataValue.h"
#include "engine/base/DebugLog.h"
#include "engine/base/ScriptReader.h"
#include "engine/base/Utility.h"
#include "engine/base/Window.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DSurface.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/scenario/ScriptToolInterface.h"
#include "engine/scenario/TalkManager.h"
#include "engine/scriptframe/ExecuteCgViewInnerScene.h"
#include "engine/scriptframe/ExecuteCgViewScene.h"
#include "engine/scriptframe/ExecuteConfigScene.h"
#include "engine/scriptframe/ExecuteDataScene.h"
#include "engine/scriptframe/ExecutePlayViewScene.h"
#include "engine/scriptframe/ExecuteSoundViewScene.h"
#include "engine/scriptframe/ExecuteTalkScene.h"
#include "engine/scriptframe/ExecuteScriptScene.h"
#include "engine/scriptframe/GameScript.h"
#include "engine/scriptframe/Squirrel.h"

namespace DuruZudo {

namespace Aux = TovoGameSDK4th::Base::Auxiliary;
using TovoGameSDK4th::Base::DebugLog;

// Scripts may give these names where a script file is expected. The comparison is exact, so a
// script file cannot be reached under one of these names.
const SceneKindName SceneKindNameTable[kSceneKindCount] = {
    {0, "Normal"},   {1, "Talk"},  {2, "Talk_PlayView"}, {3, "Config"},     {4, "CgView"},
    {5, "PlayView"}, {6, "SoundView"}, {7, "Save"},      {8, "Load"},       {9, "CgView_Inner"},
    {10, "ScriptTool"}, {11, "Clear_JumpInitScene"}, {12, "Clear_JumpTitleScene"},
};

int SceneKindOfName(const std::string& name) {
    for (const SceneKindName& entry : SceneKindNameTable) {
        if (name == entry.name) return entry.kind;
    }
    // Makes _MoveByName take the name for a script file.
    return -1;
}

// ---- executor factory ----

CGameFrameWithScript_InnerTaskFactory::~CGameFrameWithScript_InnerTaskFactory() {
    // Deletes the executors that were not released before. User scenes are not on this list and
    // stay with their own factory.
    for (ITask* task : m_Tasks) delete task;
}

// The caller takes over the new object; CreateTask does so by putting it on m_Tasks.
IExecuteScene* CGameFrameWithScript_InnerTaskFactory::_MakeExecutor(int kind) {
    switch (kind) {
        case kSceneNormal: return new CExecuteScriptScene;
        case kSceneTalk: return new CExecuteTalkScene(false);
        case kSceneTalkPlayView: return new CExecuteTalkScene(true);
        case kSceneCgView: return new CExecuteCgViewScene;
        case kScenePlayView: return new CExecutePlayViewScene;
        case kSceneCgViewInner: return new CExecuteCgViewInnerScene;
        case kSceneConfig: return new CExecuteConfigScene;
        case kSceneSoundView: return new CExecuteSoundViewScene;
        case kSceneSave: return new CExecuteDataScene(false);
        case kSceneLoad: return new CExecuteDataScene(true);
        case kSceneScriptTool: return new CExecuteScriptToolScene;
        case kSceneClearJumpInit: return new CExecuteClearAndJumpInitScene;
        case kSceneClearJumpTitle: return new CExecuteClearAndJumpTitleScene;
        default: break;
    }
    DebugLog("CGameFrameWithScript: scene kind %d is not available", kind);
    return nullptr;
}

ITask* CGameFrameWithScript_InnerTaskFactory::CreateTask(int id) {
    CGameFrameWithScript* frame = Get();
    // Negative ids are user scenes: -3 asks the user factory for its scene 3. Without such a
    // factory the result is null.
    if (id < 0) {
        ITaskFactory* user = frame != nullptr ? frame->GetUserSceneFactory() : nullptr;
        return user != nullptr ? user->CreateTask(-id) : nullptr;
    }
    if (id >= kSceneKindCount) return nullptr;
    IExecuteScene* executor = _MakeExecutor(id);
    if (executor == nullptr) return nullptr;
    if (id == kSceneNormal && frame != nullptr) {
        // The script's file and function are read from the frame when the executor is made, so the
        // move, return or load that asked for it must have stored them by then. The cast holds
        // because _MakeExecutor gives this class for the normal kind.
        static_cast<CExecuteScriptScene*>(executor)->SetScript(frame->GetSceneScriptFile(),
                                                               frame->GetSceneScriptFunction());
    }
    // The executors reach everything through Get(), so the frame is set before the task is handed
    // out.
    executor->Set(frame);
    m_Tasks.push_back(executor);
    return executor;
}

void CGameFrameWithScript_InnerTaskFactory::ReleaseTask(ITask* task) {
    for (auto it = m_Tasks.begin(); it != m_Tasks.end(); ++it) {
        if (*it != task) continue;
        // Taken off the list before the delete so that the destructor cannot delete it again. The
        // loop has to end here, since the erase makes its iterator invalid.
        m_Tasks.erase(it);
        delete task;
        return;
    }
    // A task that is not on the list was made by the user factory and goes back there.
    ITaskFactory* user = Get() != nullptr ? Get()->GetUserSceneFactory() : nullptr;
    if (user != nullptr) user->ReleaseTask(task);
}

// ---- clear-and-jump executors ----

void CExecuteClearAndJumpScene::Initialize() {
    if (Get() != nullptr) Get()->StopTalkSounds();
}

void CExecuteClearAndJumpScene::Update() {
    // Acts on the one update in which the count reaches kJumpFrame. Later updates count past it,
    // so the jump is requested once even though this scene goes on running during the transition.
    if (++m_Frames != kJumpFrame || Get() == nullptr) return;
    CGameFrameWithScript* frame = Get();
    if (frame->GetTalkManager() != nullptr) frame->GetTalkManager()->Reset();
    if (frame->GetPlayViewTalkManager() != nullptr) frame->GetPlayViewTalkManager()->Reset();
    // The stacks and the game data are emptied before the jump, because the jump writes its own
    // entry into them and would lose it if the order were turned round.
    frame->ClearSceneStack();
    frame->GetGameData()->Clear();
    if (m_Title) {
        frame->_JumpScriptScene(frame->GetTitleScriptFile(), frame->GetTitleScriptFunction(), 1, 20);
    } else {
        frame->_JumpScriptScene(frame->GetEntryScriptFile(), frame->GetEntryScriptFunction(), 1, 20);
    }
}

void CExecuteClearAndJumpScene::Draw() {
    if (Get() != nullptr && Get()->GetDrawFrame() != nullptr) Get()->GetDrawFrame()->Clear(0xff000000);
}

// ---- the frame ----

CGameFrameWithScript::CGameFrameWithScript() {
    // A missing file leaves every value at its default.
    const SIZE screen{m_ConfigData.GetWindowWidth(), m_ConfigData.GetWindowHeight()};
    if (!m_Settings.Read("cfg\\init.ini", screen)) DebugLog("CGameFrameWithScript: cfg\\init.ini not found");
    m_Factory = std::make_unique<CGameFrameWithScript_InnerTaskFactory>();
    m_Factory->Set(this);
    m_SceneControl = std::make_unique<CSceneTaskControl>();
    m_Transitions = std::make_unique<CTrans3DFactory>();
    // The control gets plain pointers to both factories, while the frame keeps owning them.
    m_SceneControl->SetTaskFactory(m_Factory.get());
    m_SceneControl->SetTransFactory(m_Transitions.get());
    m_ConfigData.Load();
}

CGameFrameWithScript::~CGameFrameWithScript() {
    m_ConfigData.Save();
    // The control goes before the factories it points to. The talk managers go last because scenes
    // still use them while they live.
    m_SceneControl.reset();
    m_Factory.reset();
    m_Transitions.reset();
    m_TalkManager.reset();
    m_PlayViewTalkManager.reset();
}

void CGameFrameWithScript::SetMouse(CMouse* mouse) {
    m_Mouse = mouse;
    _MakeTalkManagers();
}

void CGameFrameWithScript::SetVirtualKey(CVirtualKey* keys) {
    m_VirtualKey = keys;
    _MakeTalkManagers();
}

void CGameFrameWithScript::_MakeTalkManagers() {
    // The mouse and the keys may be set in either order; the second call makes the managers.
    // Setting one of them again later replaces both managers, along with whatever they were
    // playing.
    if (m_Mouse == nullptr || m_VirtualKey == nullptr) return;
    m_TalkManager = std::make_unique<CTalkManager>(&m_ConfigData, &m_TexturePool, m_VirtualKey, m_Mouse, false);
    m_PlayViewTalkManager = std::make_unique<CTalkManager>(&m_ConfigData, &m_TexturePool, m_VirtualKey, m_Mouse, true);
    // New managers have not been given a window picture yet.
    _UpdatePhaseWindow();
}

void CGameFrameWithScript::_UpdatePhaseWindow() {
    const std::string name = GetCurrentPhaseWindowPicture();
    for (CTalkManager* talk : {m_TalkManager.get(), m_PlayViewTalkManager.get()}) {
        // An unchanged name is skipped, so scenes may call this freely without the picture being
        // set again.
        if (talk != nullptr && talk->GetMsgWindowFrame() != name) {
            talk->SetMsgWindowFrame(name, m_Settings.phaseWindowPos.x, m_Settings.phaseWindowPos.y);
        }
    }
}

void CGameFrameWithScript::PlayTalkScript(bool playView, const std::string& scenario) {
    CTalkManager* talk = playView ? m_PlayViewTalkManager.get() : m_TalkManager.get();
    // Before the managers exist the scenario is dropped without a message, and the scene move in
    // _MoveTalk still goes on.
    if (talk != nullptr) talk->PlayScript(scenario);
}

// Held and told as the settings' other readers hold and tell theirs: with
// the talk managers' values, each key once however often a frame is made.
void CGameFrameSettings::_StoreNumber(int key, int value, SIZE screen) {
    using TovoGameSDK4th::Base::DataValue::kFarthestPlace;
    using TovoGameSDK4th::Base::DataValue::ScreenSide;
    auto& init = TovoGameSDK4th::Base::AppFrame::GetInitializerScript();
    const char* name = kNumberKeys[key];
    // The case numbers are positions in kNumberKeys, so the table and this switch have to be
    // changed together.
    switch (key) {
        // A thumbnail side has the limits 1 and the screen's side, since _CaptureSaveImage draws
        // the thumbnail into a corner of the screen. The window's place may be negative.
        case 0: thumbnailWidth = init.Hold(name, value, 1, ScreenSide(screen.cx)); break;
        case 1: thumbnailHeight = init.Hold(name, value, 1, ScreenSide(screen.cy)); break;
        case 2: phaseWindowPos.x = init.Hold(name, value, -kFarthestPlace, kFarthestPlace); break;
        default: phaseWindowPos.y = init.Hold(name, value, -kFarthestPlace, kFarthestPlace); break;
    }
}

bool CGameFrameSettings::Read(const std::string& file, SIZE screen) {
    TovoGameSDK4th::Base::File::CScriptReader reader;
    // On failure nothing has been touched, so the values from before the call stand.
    if (!reader.Load(file)) return false;
    std::string f[2];
    while (reader.Read(2, f)) {
        if (f[0] == "EntryPointScriptFilename") {
            entryFile = f[1];
            // The function is fixed to "scene", the same name _MoveByName uses for script files.
            entryFunction = "scene";
        } else if (f[0] == "TitleSceneScriptFilename") {
            titleFile = f[1];
            titleFunction = "scene";
        } else if (const auto* key = std::find(std::begin(kNumberKeys), std::end(kNumberKeys), f[0]);
                   key != std::end(kNumberKeys)) {
            // The distance from the table's start is the case number that _StoreNumber expects.
            _StoreNumber(int(key - std::begin(kNumberKeys)), Aux::StringToInt(f[1]), screen);
        } else if (f[0] == "#PhaseWinFilename") {
            // Lines past the table's end are read and not stored.
            int slot = 0;
            // The block runs to a line starting with "##" or to the end of the file. Its lines are
            // read as two fields like the others, but only the first is kept.
            while (reader.Read(2, f) && f[0] != "##") {
                if (slot < kPhaseWindowCount) phaseWindows[slot++] = f[0];
            }
            // Counts the names stored, not the lines read, so it never exceeds kPhaseWindowCount.
            phaseWindowCount = slot;
        }
    }
    return true;
}

std::string CGameFrameWithScript::GetPhaseWindowPicture(int phase) const {
    // Tested against the size of the table and not the number of names read, so a phase without a
    // name gives what its slot holds.
    if (phase < 0 || phase >= kPhaseWindowCount) return {};
    return m_Settings.phaseWindows[phase];
}

std::string CGameFrameWithScript::GetCurrentPhaseWindowPicture() const {
    // The phase is local system value 6, which scripts can set to any number; one outside the
    // table gives an empty name.
    return GetPhaseWindowPicture(m_GameData.GetLocalSystemData(6));
}

void CGameFrameWithScript::SetStartScript(const std::string& file, const std::string& function) {
    m_StartFile = file;
    m_StartFunction = function;
}

void CGameFrameWithScript::Start() {
    // In tool mode the start script is not used: the tool's scene becomes the first scene and
    // plays the scenarios.
    if (CScriptToolHelper::GetInstance()->IsToolMode()) {
        _JumpSceneKind(kSceneScriptTool, 0, 0);
        return;
    }
    _JumpScriptScene(m_StartFile, m_StartFunction, 0, 0);
}

void CGameFrameWithScript::Update() {
    // Scenes run before the window is compared with the config. A scene that changes setting 0
    // therefore has to call ApplyConfig in the same update, or the window's present value is
    // written back over it.
    m_SceneControl->Update();
    if (m_App == nullptr || m_App->GetWindow() == nullptr) return;
    const int bpp = m_App->GetWindow()->GetFullScreenBpp();
    if (bpp == m_ConfigData.GetConfigData(0)) return;
    m_ConfigData.SetConfigData(0, bpp);
    // The window and setting 0 agree by now, so this only tells the observers.
    ApplyConfig();
}

void CGameFrameWithScript::ApplyConfig() {
    if (m_App != nullptr && m_App->GetWindow() != nullptr) {
        TovoGameSDK4th::Base::AppFrame::IWindow* window = m_App->GetWindow();
        // The window is switched only on a real difference; the observers below are told either
        // way.
        if (window->GetFullScreenBpp() != m_ConfigData.GetConfigData(0)) {
            window->SetFullScreen(m_ConfigData.GetConfigData(0));
        }
    }
    m_ConfigData.NotifyUpdate();
}

// The volume is setting 9 times 500, divided by 100: a setting of 80 gives 40000 / 100 = 400. It
// is worked out at each play, so a changed setting is heard from the next sound on.
void CGameFrameWithScript::_PlaySystemSound(int which) {
    CSoundEx& sound = m_SystemSounds[which];
    // The effects volume A[9] is a setting a script may write anything into.
    sound.SetVolumeEx(TovoGameSDK4th::Base::DataValue::Mul(m_ConfigData.GetConfigData(9), 500) / 100);
    sound.SetPanEx(0);
    sound.Play(false, 0.0);
}

void CGameFrameWithScript::StopTalkSounds() {
    for (CTalkManager* talk : {m_TalkManager.get(), m_PlayViewTalkManager.get()}) {
        if (talk == nullptr) continue;
        // Everything is faded, and the voices are then stopped outright.
        talk->FadeOutAllSounds(1000);
        talk->StopVoice();
        talk->StopMultiVoice();
    }
}

void CGameFrameWithScript::ClearSceneStack() {
    while (m_GameData.GetSceneStackTop() != nullptr) m_GameData.PopScene();
    // Emptying only one of the two stacks would make a later return pop entries that no longer
    // belong together.
    m_SceneControl->ClearSceneStack();
}

bool CGameFrameWithScript::SaveSmallImage(const std::string& file) { return m_Thumbnail.SaveBMP(file); }

bool CGameFrameWithScript::SaveGame(const std::string& file) {
    // The game data does not follow the running scenario by itself, so the manager's state is
    // copied in just before writing.
    if (m_TalkManager != nullptr && m_GameData.GetTalkData() != nullptr) *m_GameData.GetTalkData() = m_TalkManager->GetData();
    return m_GameData.Save(file);
}

bool CGameFrameWithScript::LoadGame(const std::string& file) {
    // Read into a separate object first, so that an unreadable file leaves the running game as it
    // was.
    CGameData loaded;
    if (!loaded.Load(file)) {
        DebugLog("CGameFrameWithScript::LoadGame: %s cannot be read; the running game stays", file.c_str());
        return false;
    }
    m_GameData = loaded;
    // The reverse of the copy in SaveGame; it has to follow the assignment above, which brings in
    // the loaded talk data.
    if (m_TalkManager != nullptr && m_GameData.GetTalkData() != nullptr) m_TalkManager->SetData(*m_GameData.GetTalkData());
    const CGameData::SceneStackEntry* top = m_GameData.GetSceneStackTop();
    // A save made from the save scene has that scene on top of its stack. It is taken off so that
    // the game resumes below it: Normal, Talk, Save becomes Normal, Talk.
    if (top != nullptr && (top->kind == kSceneSave || top->kind == kSceneLoad)) m_GameData.PopScene();
    // Read again, because the entry the old pointer referred to may just have been popped.
    top = m_GameData.GetSceneStackTop();
    // With no scene stored the data still counts as loaded, but no move is requested.
    if (top == nullptr) return true;
    // Needed by CreateTask when the scene on top is a script scene.
    m_SceneFile = top->name;
    m_SceneFunction = top->label;
    std::vector<int> kinds;
    for (const CGameData::SceneStackEntry& entry : m_GameData.GetSceneStack()) kinds.push_back(entry.kind);
    // Requests still waiting and the ids of the game being left are dropped before the saved list
    // of kinds is called.
    m_SceneControl->ClearCommand();
    m_SceneControl->ClearSceneStack();
    m_SceneControl->CallSceneList(int(kinds.size()), kinds.data());
    m_SceneControl->SetTransition(1, 40);
    return true;
}

// ---- scene moves ----

// The current scene drawn once more into the render target, shrunk into its
// top-left corner and kept as the thumbnail the next save writes.
void CGameFrameWithScript::_CaptureSaveImage() {
    using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;
    using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DSurface;
    using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture;
    constexpr int kThumbnailFormat = TovoGameSDK4th::Base::Graphics::Graphics3D::kBackBufferFormat;
    // Counted ahead of the early return, so it tells how often a capture was asked for, not how
    // often one succeeded.
    ++m_CaptureCount;
    CD3DDevice* device = m_DrawFrame != nullptr ? m_DrawFrame->GetDevice() : nullptr;
    if (device == nullptr) {
        // A thumbnail of the right size is created even without a device, so that a later save has
        // an image to write.
        m_Thumbnail.Create(m_Settings.thumbnailWidth, m_Settings.thumbnailHeight, false, false, kThumbnailFormat, false);
        return;
    }
    // Opens a device scene only if none is open, and remembers it so that the end of the method
    // closes only what was opened here.
    const bool began = !device->IsInScene() && device->BeginScene();
    CD3DSurface target;
    // The current render target is preferred; the back buffer is used when the target cannot be
    // attached.
    if (!target.Attach(device->GetRenderTargetSurface())) target.Attach(device->GetBackBuffer());
    const SIZE screen = device->GetScreenSize();
    CD3DTexture* copy = target.IsCreated() ? device->CreatePoolTexture(screen.cx, screen.cy,
                                                                       static_cast<D3DFORMAT>(kThumbnailFormat), true)
                                           : nullptr;
    if (copy != nullptr) {
        // This overwrites what the target held, so the capture costs the picture drawn there so
        // far.
        m_DrawFrame->Clear(0xff000000);
        DrawSnapshot();
        const SIZE size = target.GetSize();
        // The full-size picture goes into a texture first, so that it can be drawn back onto the
        // same target at another size.
        copy->CopyFromSurface(&target, 0, 0, 0, 0, size.cx, size.cy);
        device->SetTextureFilter(0, 1, 1);
        // The first rectangle is the destination, the second the source. A 1280 by 720 screen with
        // a 320 by 180 thumbnail, for example, is shrunk to a quarter on each side.
        copy->Draw({0, 0, static_cast<float>(m_Settings.thumbnailWidth), static_cast<float>(m_Settings.thumbnailHeight)},
                   {0, 0, static_cast<float>(screen.cx), static_cast<float>(screen.cy)}, 0xffffffff);
        CD3DSurface small;
        // The shrunken corner is taken into a surface of the target's own format, from which the
        // thumbnail is then filled.
        const bool shrunk = small.Create(m_Settings.thumbnailWidth, m_Settings.thumbnailHeight, target.GetFormat()) &&
                            small.CopyFrom(&target, 0, 0, 0, 0, m_Settings.thumbnailWidth, m_Settings.thumbnailHeight);
        m_Thumbnail.Create(m_Settings.thumbnailWidth, m_Settings.thumbnailHeight, false, false, kThumbnailFormat, false);
        // If the shrinking failed, the thumbnail keeps its size but gets no picture.
        if (shrunk) m_Thumbnail.BlendBlit(&small, 0, 0, 255);
        // The texture came from the device's pool and has to go back there, not be deleted.
        device->ReleasePoolTexture(copy);
    } else {
        DebugLog("CGameFrameWithScript: no texture for the save thumbnail");
        m_Thumbnail.Create(m_Settings.thumbnailWidth, m_Settings.thumbnailHeight, false, false, kThumbnailFormat, false);
    }
    if (began) device->EndScene();
}

void CGameFrameWithScript::_ThumbnailRule(int id) {
    // Relies on the menu kinds being numbered without a gap, Config to CgView_Inner or 3 to 9 in
    // the table above. A new kind placed between them would count as a menu.
    auto isMenu = [](int scene) { return scene >= kSceneConfig && scene <= kSceneCgViewInner; };
    // An empty control has no scene id to ask for and counts as not being in a menu.
    const bool fromMenu = !m_SceneControl->IsEmpty() && isMenu(m_SceneControl->GetSceneId());
    // Captured only on the way from the game into a menu. Going from Talk to Config takes the
    // picture and going on from Config to Save does not, so the save shows the game and not the
    // config menu.
    if (isMenu(id) && !fromMenu) _CaptureSaveImage();
}

void CGameFrameWithScript::_Request(Move move, int id, int transition, int frames) {
    switch (move) {
        case Move::Jump: m_SceneControl->ChangeScene(id); break;
        case Move::Call: m_SceneControl->CallScene(id); break;
        case Move::Push: m_SceneControl->PushScene(id); break;
    }
    // The transition is set after the request, the same order _ReturnScene and LoadGame use.
    m_SceneControl->SetTransition(transition, frames);
}

void CGameFrameWithScript::_MoveScript(Move move, const std::string& file, const std::string& function,
                                       int transition, int frames) {
    // A jump replaces the top entry's place in the game data, while Call and Push both add one.
    // Those two differ only in the request made to the scene control.
    if (move == Move::Jump) {
        m_GameData.JumpScene(kSceneNormal, file, function);
    } else {
        m_GameData.PushScene(kSceneNormal, file, function);
    }
    // Stored before the request, because the factory reads them when it makes the executor.
    m_SceneFile = file;
    m_SceneFunction = function;
    _Request(move, kSceneNormal, transition, frames);
}

void CGameFrameWithScript::_MoveId(Move move, int id, int transition, int frames) {
    // Has to come first: the picture is drawn from the scene that is still current.
    _ThumbnailRule(id);
    if (move == Move::Jump) {
        // Scene kinds have no script, so their entries hold empty names.
        m_GameData.JumpScene(id, "", "");
    } else {
        m_GameData.PushScene(id, "", "");
    }
    _Request(move, id, transition, frames);
}

void CGameFrameWithScript::_MoveTalk(Move move, const std::string& scenario, bool playView, int transition,
                                     int frames) {
    const int kind = playView ? kSceneTalkPlayView : kSceneTalk;
    // Adding an entry is right for both moves that lead here, Call and Push; there is no jump to a
    // talk scene.
    m_GameData.PushScene(kind, "", "");
    // The scenario starts at the request, before the talk scene exists. That scene is never told
    // the file name and just goes on with what its manager is playing.
    PlayTalkScript(playView, scenario);
    _Request(move, kind, transition, frames);
}

namespace {

// A script's user scene u stands under the scene id -u (the negation
// saturating: the script may pass any int).
int UserSceneId(int user) { return TovoGameSDK4th::Base::DataValue::Neg(user); }

}  // namespace

void CGameFrameWithScript::_JumpScriptScene(const std::string& file, const std::string& function, int t, int n) {
    _MoveScript(Move::Jump, file, function, t, n);
}
void CGameFrameWithScript::_CallScriptScene(const std::string& file, const std::string& function, int t, int n) {
    _MoveScript(Move::Call, file, function, t, n);
}
void CGameFrameWithScript::_PushScriptScene(const std::string& file, const std::string& function, int t, int n) {
    _MoveScript(Move::Push, file, function, t, n);
}
void CGameFrameWithScript::_JumpSceneKind(int kind, int t, int n) { _MoveId(Move::Jump, kind, t, n); }
void CGameFrameWithScript::_CallSceneKind(int kind, int t, int n) { _MoveId(Move::Call, kind, t, n); }
void CGameFrameWithScript::_PushSceneKind(int kind, int t, int n) { _MoveId(Move::Push, kind, t, n); }
// User scene 5 is moved to as id -5, which CreateTask turns back into 5. The number has to be
// positive, as 0 stays 0 and means the Normal kind.
void CGameFrameWithScript::_JumpUserScene(int user, int t, int n) { _MoveId(Move::Jump, UserSceneId(user), t, n); }
void CGameFrameWithScript::_CallUserScene(int user, int t, int n) { _MoveId(Move::Call, UserSceneId(user), t, n); }
void CGameFrameWithScript::_PushUserScene(int user, int t, int n) { _MoveId(Move::Push, UserSceneId(user), t, n); }
void CGameFrameWithScript::_CallTalkScene(const std::string& scenario, bool playView, int t, int n) {
    _MoveTalk(Move::Call, scenario, playView, t, n);
}
void CGameFrameWithScript::_PushTalkScene(const std::string& scenario, bool playView, int t, int n) {
    _MoveTalk(Move::Push, scenario, playView, t, n);
}

void CGameFrameWithScript::_ReturnScene(int transition, int frames) {
    m_GameData.PopScene();
    // The scene underneath may be a script scene that has to be made again, so its file and
    // function are put back before the return is requested. With an empty stack the old names
    // remain.
    if (const CGameData::SceneStackEntry* top = m_GameData.GetSceneStackTop()) {
        m_SceneFile = top->name;
        m_SceneFunction = top->label;
    }
    m_SceneControl->ReturnScene();
    m_SceneControl->SetTransition(transition, frames);
}

// ---- the 24 script functions ----

int CGameFrameWithScript::_TransitionOf(const std::string& name) { return Trans3DIdFromName(name); }

void CGameFrameWithScript::_MoveByName(Move move, CSquirrel& sq) {
    const std::string name = sq.GetString(0);
    // Scripts name the transition, and the number after it is its length in frames.
    const int transition = _TransitionOf(sq.GetString(1)), frames = sq.GetInteger(2);
    const int kind = SceneKindOfName(name);
    // "Save" is found in the table and moves to kind 7; a name that is not there is taken as a
    // script file whose function "scene" is run.
    if (kind >= 0) {
        _MoveId(move, kind, transition, frames);
    } else {
        _MoveScript(move, name, "scene", transition, frames);
    }
}

int CGameFrameWithScript::JumpScene(CSquirrel& sq) {
    _MoveByName(Move::Jump, sq);
    // The number returned to Squirrel is how many results were pushed: 0 here, 1 in the functions
    // that give a value.
    return 0;
}

int CGameFrameWithScript::CallScene(CSquirrel& sq) {
    _MoveByName(Move::Call, sq);
    return 0;
}

int CGameFrameWithScript::CallFastScene(CSquirrel& sq) {
    // The script's "Fast" calls are the Push moves; the plain calls are Call.
    _MoveByName(Move::Push, sq);
    return 0;
}

int CGameFrameWithScript::JumpUserScene(CSquirrel& sq) {
    _JumpUserScene(sq.GetInteger(0), _TransitionOf(sq.GetString(1)), sq.GetInteger(2));
    return 0;
}

int CGameFrameWithScript::CallUserScene(CSquirrel& sq) {
    _CallUserScene(sq.GetInteger(0), _TransitionOf(sq.GetString(1)), sq.GetInteger(2));
    return 0;
}

int CGameFrameWithScript::CallFastUserScene(CSquirrel& sq) {
    _PushUserScene(sq.GetInteger(0), _TransitionOf(sq.GetString(1)), sq.GetInteger(2));
    return 0;
}

int CGameFrameWithScript::CallTalkScene(CSquirrel& sq) {
    // The flag in second place chooses the play-view manager and shifts the transition and the
    // frames one place back compared with the other moves.
    _CallTalkScene(sq.GetString(0), sq.GetBool(1), _TransitionOf(sq.GetString(2)), sq.GetInteger(3));
    return 0;
}

int CGameFrameWithScript::CallFastTalkScene(CSquirrel& sq) {
    _PushTalkScene(sq.GetString(0), sq.GetBool(1), _TransitionOf(sq.GetString(2)), sq.GetInteger(3));
    return 0;
}

int CGameFrameWithScript::ReturnScene(CSquirrel& sq) {
    // A return names no scene, so the transition comes first.
    _ReturnScene(_TransitionOf(sq.GetString(0)), sq.GetInteger(1));
    return 0;
}

int CGameFrameWithScript::IsTransition(CSquirrel& sq) {
    sq.PushBool(IsSceneTransition());
    return 1;
}

// The tables' own accessors check every index: a write outside does nothing,
// a read there gives 0 or "".
int CGameFrameWithScript::SetGlobalData(CSquirrel& sq) {
    // Global values belong to the config data, which the frame saves when it is destroyed. Loading
    // a game or clearing it for the title does not change them.
    m_ConfigData.SetGlobalData(sq.GetInteger(0), sq.GetInteger(1));
    return 0;
}

int CGameFrameWithScript::GetGlobalData(CSquirrel& sq) {
    sq.PushInteger(m_ConfigData.GetGlobalData(sq.GetInteger(0)));
    return 1;
}

int CGameFrameWithScript::SetGlobalString(CSquirrel& sq) {
    m_ConfigData.SetGlobalString(sq.GetInteger(0), sq.GetString(1));
    return 0;
}

int CGameFrameWithScript::GetGlobalString(CSquirrel& sq) {
    sq.PushString(m_ConfigData.GetGlobalString(sq.GetInteger(0)));
    return 1;
}

int CGameFrameWithScript::SetConfigData(CSquirrel& sq) {
    // Only the value changes here. The window and the observers learn of it through ApplyConfig.
    m_ConfigData.SetConfigData(sq.GetInteger(0), sq.GetInteger(1));
    return 0;
}

int CGameFrameWithScript::GetConfigData(CSquirrel& sq) {
    sq.PushInteger(m_ConfigData.GetConfigData(sq.GetInteger(0)));
    return 1;
}

int CGameFrameWithScript::SetLocalSystemData(CSquirrel& sq) {
    // Local values belong to the running game: LoadGame replaces them and the clear-and-jump
    // scenes clear them. A new value 6 shows in the message window only at the next
    // _UpdatePhaseWindow.
    m_GameData.SetLocalSystemData(sq.GetInteger(0), sq.GetInteger(1));
    return 0;
}

int CGameFrameWithScript::GetLocalSystemData(CSquirrel& sq) {
    sq.PushInteger(m_GameData.GetLocalSystemData(sq.GetInteger(0)));
    return 1;
}

int CGameFrameWithScript::SetLocalSenarioData(CSquirrel& sq) {
    // Kept in a table of its own, so the same index in the system data is another value.
    m_GameData.SetLocalSenarioData(sq.GetInteger(0), sq.GetInteger(1));
    return 0;
}

int CGameFrameWithScript::GetLocalSenarioData(CSquirrel& sq) {
    sq.PushInteger(m_GameData.GetLocalSenarioData(sq.GetInteger(0)));
    return 1;
}

int CGameFrameWithScript::SetLocalSystemString(CSquirrel& sq) {
    m_GameData.SetLocalSystemString(sq.GetInteger(0), sq.GetString(1));
    return 0;
}

int CGameFrameWithScript::GetLocalSystemString(CSquirrel& sq) {
    sq.PushString(m_GameData.GetLocalSystemString(sq.GetInteger(0)));
    return 1;
}

int CGameFrameWithScript::SetLocalSenarioString(CSquirrel& sq) {
    m_GameData.SetLocalSenarioString(sq.GetInteger(0), sq.GetString(1));
    return 0;
}

int CGameFrameWithScript::GetLocalSenarioString(CSquirrel& sq) {
    sq.PushString(m_GameData.GetLocalSenarioString(sq.GetInteger(0)));
    return 1;
}

void CGameFrameWithScript::RegisterFunctions(CGameScript* script) {
    using Function = int (CGameFrameWithScript::*)(CSquirrel&);
    struct Binding {
        const char* name;
        Function function;
    };
    // The size is fixed by kFrameFunctionCount: a row too many does not compile, while one too few
    // would leave an entry with a null name for the loop below to register. The names are what
    // scripts call, so changing one breaks the scripts using it.
    static const Binding kBindings[kFrameFunctionCount] = {
        {"JumpScene", &CGameFrameWithScript::JumpScene},
        {"JumpUserScene", &CGameFrameWithScript::JumpUserScene},
        {"CallScene", &CGameFrameWithScript::CallScene},
        {"CallUserScene", &CGameFrameWithScript::CallUserScene},
        {"CallTalkScene", &CGameFrameWithScript::CallTalkScene},
        {"CallFastScene", &CGameFrameWithScript::CallFastScene},
        {"CallFastUserScene", &CGameFrameWithScript::CallFastUserScene},
        {"CallFastTalkScene", &CGameFrameWithScript::CallFastTalkScene},
        {"ReturnScene", &CGameFrameWithScript::ReturnScene},
        {"IsTransition", &CGameFrameWithScript::IsTransition},
        {"SetGlobalData", &CGameFrameWithScript::SetGlobalData},
        {"GetGlobalData", &CGameFrameWithScript::GetGlobalData},
        {"SetGlobalString", &CGameFrameWithScript::SetGlobalString},
        {"GetGlobalString", &CGameFrameWithScript::GetGlobalString},
        {"SetConfigData", &CGameFrameWithScript::SetConfigData},
        {"GetConfigData", &CGameFrameWithScript::GetConfigData},
        {"SetLocalSystemData", &CGameFrameWithScript::SetLocalSystemData},
        {"GetLocalSystemData", &CGameFrameWithScript::GetLocalSystemData},
        {"SetLocalSenarioData", &CGameFrameWithScript::SetLocalSenarioData},
        {"GetLocalSenarioData", &CGameFrameWithScript::GetLocalSenarioData},
        {"SetLocalSystemString", &CGameFrameWithScript::SetLocalSystemString},
        {"GetLocalSystemString", &CGameFrameWithScript::GetLocalSystemString},
        {"SetLocalSenarioString", &CGameFrameWithScript::SetLocalSenarioString},
        {"GetLocalSenarioString", &CGameFrameWithScript::GetLocalSenarioString},
    };
    for (const Binding& b : kBindings) {
        // The functions are bound to this very frame, so the script must not call them once the
        // frame is gone.
        script->GetSquirrel()->RegisterFunction<CGameFrameWithScript>(b.name, b.function, this);
    }
}

}  // namespace DuruZudo
