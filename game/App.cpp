#include "game/App.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/DataValue.h"
#include "engine/base/AppBase.h"
#include "engine/base/AppInitializer.h"
#include "engine/base/AppManager.h"
#include "engine/base/DebugLog.h"
#include "engine/base/DebugStringLayer3D.h"
#include "engine/base/FindFile.h"
#include "engine/base/PakFormat.h"
#include "engine/base/Utility.h"
#include "engine/base/Window.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/scenario/SaveSlot.h"
#include "engine/scenario/ScriptToolInterface.h"
#include "engine/scenario/TalkManager.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "engine/transitions/Trans3DFactory.h"
#include "game/AdvMainScene.h"
#include "game/SceneFactory.h"
#include "platform/dshow/MovieModule.h"
#include "platform/os/Clock.h"
#include "platform/os/ShiftJis.h"
#include "platform/os/StopSignal.h"
#include "platform/window/WinUser.h"
#include "platform/window/Window.h"

using TovoGameSDK4th::Base::DataValue::Mul;

using namespace TovoGameSDK4th::Base;
using TovoGameSDK4th::Base::Auxiliary::GetUserDataDirectory;
using TovoGameSDK4th::Base::Auxiliary::IsSJISLeadByte;
using TovoGameSDK4th::Base::AppFrame::GetInitializerScript;

namespace {

std::atomic<IFrameObserver*> g_FrameObserver{nullptr};

// Virtual keys of the game.
enum { kKeyDecide = 0, kKeyCancel = 1, kKeyPageUp = 2, kKeyPageDown = 3, kKeyControl = 4 };
constexpr int kMouseLeft = 1;
constexpr int kMouseRight = 2;

constexpr D3DCOLOR kOpaqueBlack = 0xff000000;

// Scenes the loop starts with.
constexpr int kLogoScene = 2;
constexpr int kScriptToolScene = 28;
// The first command-line word that starts the game on the script frame's
// start script (outside tool mode) instead of the logo.
constexpr const char* kScriptFrameWord = "SCRIPT_FRAME_EXECUTE";
constexpr int kRestoreScene = 25;

// Comments longer than this are cut to kCommentCut bytes plus an ellipsis.
constexpr size_t kCommentLimit = 48;
constexpr size_t kCommentCut = 46;
// How long after the frames start the movie decoder starts loading.
constexpr os::Millis kMovieCodecDelay = 500;

}  // namespace

void CApp::SetFrameObserver(IFrameObserver* observer) { g_FrameObserver = observer; }
IFrameObserver* CApp::GetFrameObserver() { return g_FrameObserver.load(); }

CApp::CApp() {
    m_FPSTimer.SetFPS(m_ConfigData.GetFrameRate());
    m_VirtualKey.Bind(kKeyDecide, &m_Mouse, kMouseLeft);
    m_VirtualKey.Bind(kKeyDecide, &m_Keyboard, VK_SPACE);
    m_VirtualKey.Bind(kKeyCancel, &m_Mouse, kMouseRight);
    m_VirtualKey.Bind(kKeyCancel, &m_Keyboard, VK_RETURN);
    m_VirtualKey.Bind(kKeyCancel, &m_Keyboard, VK_ESCAPE);
    m_VirtualKey.Bind(kKeyControl, &m_Keyboard, VK_CONTROL);
    m_VirtualKey.Bind(kKeyPageUp, &m_Keyboard, VK_PRIOR);
    m_VirtualKey.Bind(kKeyPageDown, &m_Keyboard, VK_NEXT);
    DuruZudo::CSaveSlot::Tidy(GetUserDataDirectory() + "\\save");
    m_ConfigData.Load();
    if (const int newest = _NewestQuickSave(); newest >= 0) m_ConfigData.SetGlobalData(5, newest);
    m_TalkManager = std::make_unique<DuruZudo::CTalkManager>(&m_ConfigData, &m_TexturePool, &m_VirtualKey, &m_Mouse,
                                                             false);
    AppFrame::AddWinMsgHook(this);
    m_EditText.GetFont().SetSize(16, 0);
    m_EditText.GetCompositionFont().SetSize(16, 0);
    m_EditText.SetCaretWidth(16);
    m_EditText.SetCaretColor(0xffffffff);
    m_ConfigData.SetImageVariant(1);
}

CApp::~CApp() {
    AppFrame::RemoveWinMsgHook(this);
    // Before the texture pool and the system data it uses.
    m_ReplayTalkManager.reset();
    m_TalkManager.reset();
    _TakeScriptFrameSettings();
    m_ConfigData.Save();
}

void CApp::CreateReplayTalkManager() {
    m_ReplayTalkManager.reset();
    m_ReplayTalkManager =
        std::make_unique<DuruZudo::CTalkManager>(&m_ConfigData, &m_TexturePool, &m_VirtualKey, &m_Mouse, true);
}

void CApp::DeleteReplayTalkManager() { m_ReplayTalkManager.reset(); }

// ---- scene moves ----

void CApp::ChangeScene(int id, int kind, int frames) {
    if (!m_SceneControl) return;
    m_SceneControl->ChangeScene(id);
    m_SceneControl->SetTransition(kind, frames);
}

void CApp::PushScene(int id, int kind, int frames) {
    if (!m_SceneControl) return;
    m_SceneControl->PushScene(id);
    m_SceneControl->SetTransition(kind, frames);
}

void CApp::ReturnScene(int kind, int frames) {
    if (!m_SceneControl) return;
    m_SceneControl->ReturnScene();
    m_SceneControl->SetTransition(kind, frames);
}

bool CApp::IsTransition() { return m_SceneControl && m_SceneControl->IsTransition(); }

bool CApp::StartsOnScriptFrame() {
    return DuruZudo::CScriptToolHelper::GetInstance()->IsToolMode() ||
           AppFrame::GetCommandLineArg(1) == kScriptFrameWord;
}

void CApp::ClearScriptFrame(DuruZudo::CGameFrameWithScript* frame) {
    if (m_ScriptFrame != frame || frame == nullptr) return;
    _TakeScriptFrameSettings();
    m_ScriptFrame = nullptr;
}

// The script frame keeps a system data of its own while it runs; both are
// saved into cfg.sav, the game's last, so the game's takes the frame's
// values before that.
void CApp::_TakeScriptFrameSettings() {
    if (m_ScriptFrame != nullptr) m_ConfigData = *m_ScriptFrame->GetConfigData();
}

void CApp::ClearAdvMainScene(CAdvMainScene* scene) {
    if (m_AdvMainScene == scene) m_AdvMainScene = nullptr;
}

// As the system data took it from the settings: held to what the display shows.
SIZE CApp::GetWindowSize() { return SIZE{m_ConfigData.GetWindowWidth(), m_ConfigData.GetWindowHeight()}; }

void CApp::_PlaySystemSound(int which) {
    Sound::CSoundEx& sound = m_SystemSounds[which];
    sound.SetVolumeEx(Mul(m_ConfigData.GetSeVolume(), 500) / 100);
    sound.Play(false, 0.0);
}

void CApp::ApplyConfig() {
    m_Music.SetVolumeEx(Mul(m_ConfigData.GetBgmVolume(), m_BgmVolumeScale) / 100);
    m_ConfigData.NotifyUpdate();
    const int wanted = m_ConfigData.GetConfigData(0);
    if (GetFullScreenBpp() == wanted) return;
    os::Sleep(100);
    SetFullScreen(wanted);
}

// ---- the frame loop ----

bool CApp::_IsActive() {
    AppFrame::IAppBase* app = GetApp();
    AppFrame::IWindow* window = app != nullptr ? app->GetWindow() : nullptr;
    return window != nullptr && window->IsActive() && !window->IsIconic();
}

void CApp::MainLoop() {
    const bool debug = GetInitializerScript().GetInt("DebugMode") != 0;
    m_SystemSounds[kDecideSound].Open("sys\\001.ogg");
    m_SystemSounds[kCancelSound].Open("sys\\002.ogg");
    m_SystemSounds[kCursorSound].Open("sys\\004.ogg");
    ApplyConfig();
    if (debug) m_DebugLayer = std::make_unique<CDebugStringLayer3D>();
    CSceneFactory scenes;
    scenes.Set(this);
    DuruZudo::CTrans3DFactory transitions;
    m_SceneControl = std::make_unique<DuruZudo::CSceneTaskControl>();
    m_SceneControl->SetTaskFactory(&scenes);
    m_SceneControl->SetTransFactory(&transitions);
    ChangeScene(StartsOnScriptFrame() ? kScriptToolScene : kLogoScene, 0, 0);
    _FrameLoop();
    if (IFrameObserver* observer = g_FrameObserver.load()) observer->OnLoopEnd();
    m_SceneControl.reset();
    m_DebugLayer.reset();
}

void CApp::_FrameLoop() {
    AppFrame::IWindow* window = GetApp() != nullptr ? GetApp()->GetWindow() : nullptr;
    const os::Millis loopStarted = os::Now();
    bool movieCodecLoading = false;
    for (;;) {
        if (IFrameObserver* observer = g_FrameObserver.load()) observer->OnFrame(this);
        // The system asks the game to end: as the exit question's yes, unasked.
        if (const int signal = os::TakeStopSignal()) {
            DebugLog(SJIS("CApp::_FrameLoop() 終了のシグナルを受けました[%d]"), signal);
            CloseNoConfirm();
        }
        if (!Update()) return;
        if (window == nullptr) return;
        // The movie decoder loads beside the game a little after the first
        // frames: its libraries would only slow the start down.
        if (!movieCodecLoading && os::Now() - loopStarted > kMovieCodecDelay) {
            dshow::PreloadMovieCodec();
            movieCodecLoading = true;
        }
        if (window->GetFullScreenBpp() != m_ConfigData.GetConfigData(0)) {
            m_ConfigData.SetConfigData(0, window->GetFullScreenBpp());
            ApplyConfig();
        }
        if (!window->IsIconic()) {
            int width = 0, height = 0;
            window->GetClientSize(&width, &height);
            const SIZE wanted = GetWindowSize();
            if (width != wanted.cx || height != wanted.cy) {
                window->Move(0, 0);
                window->SetClientSize(wanted.cx, wanted.cy);
                _RestoreDevice();
            }
        }
        const bool active = _IsActive();
        if (active) {
            m_Keyboard.Update();
            m_Mouse.Update();
        } else {
            m_Keyboard.LockFrames(2);
            m_Mouse.LockFrames(2);
        }
        if (m_DrawFrame.IsDeviceLost()) _RestoreDevice();
        if (active) _UpdateFrame();
        _DrawFrame();
        _TellDamagedArchives();
        Graphics::Graphics3D::CD3DDevice* device = m_DrawFrame.GetDevice();
        if (device == nullptr || !device->IsVSync()) m_FPSTimer.Wait();
        if (!active) ApplyConfig();
    }
}

void CApp::_UpdateFrame() {
    if (m_DebugLayer) m_DebugLayer->StartMeasure();
    m_EditText.Update();
    if (m_EditText.IsEnable()) m_EditText.UpdateCursor(false);
    m_FPSTimer.BeginFrame();
    m_SceneControl->Update();
    m_FPSTimer.GetFrameTime();
}

// An archive that cannot be read leaves out every picture or sound it holds
// (the screens stay black where they should show): the player is told which
// one as soon as it is found, once, its path below the game's folder.
void CApp::_TellDamagedArchives() {
    const std::string folder = Auxiliary::GetProgramDirectory() + "\\";
    for (std::string archive : TovoGameSDK4th::Base::File::Pak::TakeDamagedArchives()) {
        if (archive.compare(0, folder.size(), folder) == 0) archive.erase(0, folder.size());
        const std::string text = window::BoxText(
            archive + SJIS(" が壊れているため読み込めません。\n中の画像や音は出ません。ゲームを入れ直してください。"),
            archive + " is damaged and cannot be read: the pictures and sounds it holds will be missing.\n"
                      "Install the game again to mend it.");
        const std::string caption = window::BoxText(SJIS("読み込みエラー"), "Damaged file", " / ");
        MessageBoxA(GetHWnd(), text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    }
}

void CApp::_DrawFrame() {
    if (m_FPSTimer.IsSkipFrame() || m_DrawFrame.IsDeviceLost() || !m_DrawFrame.BeginScene()) return;
    m_DrawFrame.Clear(kOpaqueBlack);
    m_SceneControl->Draw();
    if (m_DebugLayer) m_DebugLayer->Draw();
    m_DrawFrame.EndScene();
    m_DrawFrame.Present();
    if (m_DebugLayer) m_DebugLayer->EndMeasure();
}

bool CApp::_RestoreDevice() {
    if (!m_DrawFrame.Restore()) return false;
    if (m_SceneControl) m_SceneControl->Restore();
    if (m_TalkManager) m_TalkManager->Restore();
    return true;
}

LRESULT CApp::OnMessage(HWND window, UINT message, WPARAM, LPARAM) {
    if (message != WM_PAINT) return 0;
    PAINTSTRUCT paint{};
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    if (!m_DrawFrame.IsDeviceLost()) m_DrawFrame.PresentRect(paint.rcPaint);
    return 1;
}

// ---- quick save and load ----

std::string CApp::SavePath(int number, const char* suffix, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "\\save\\save%03d%s.%s", number, suffix, extension);
    return GetUserDataDirectory() + name;
}

DuruZudo::CSaveSlot CApp::Slot(int number) {
    const std::string record = SavePath(number, "", "sav");
    return DuruZudo::CSaveSlot(record.substr(0, record.size() - 4));
}

// The thumbnail is only the save's picture: a save without one loads.
CApp::QuickSaveMark CApp::_QuickSaveMark(int number) {
    DuruZudo::CSaveSlot slot = Slot(number);
    if (!File::FileExists(SavePath(number, "", "sav")) || !slot.Settle()) return {};
    return {true, slot.Order(), slot.SaveTime()};
}

bool CApp::QuickSaveMark::IsNewerThan(const QuickSaveMark& other, bool named) const {
    if (order != other.order) return order > other.order;
    // Saves without an order (from before the saves had one) by their save
    // times, and saves of one moment (the file system's clock is coarse) go
    // to the one the settings name; so do saves of one order, which only a
    // marker made by hand or the last order of all can give.
    if (order == 0 && time != other.time) return time > other.time;
    return named;
}

int CApp::_NewestQuickSave() {
    const int named = m_ConfigData.GetGlobalData(5);
    int newest = -1;
    QuickSaveMark newestMark;
    for (int number = kFirstQuickSave; number <= kLastQuickSave; ++number) {
        const QuickSaveMark mark = _QuickSaveMark(number);
        if (!mark.whole || (newest >= 0 && !mark.IsNewerThan(newestMark, number == named))) continue;
        newest = number;
        newestMark = mark;
    }
    return newest;
}

uint32_t CApp::_NextQuickSaveOrder() {
    uint32_t last = 0;
    for (int number = kFirstQuickSave; number <= kLastQuickSave; ++number) last = std::max(last, Slot(number).Order());
    // At the last order of all the next save takes it too: the settings'
    // name, written right after, tells the two apart.
    return last == UINT32_MAX ? last : last + 1;
}

bool CApp::HasQuickSave() {
    const int named = m_ConfigData.GetGlobalData(5);
    if (named >= kFirstQuickSave && named <= kLastQuickSave && _QuickSaveMark(named).whole) return true;
    const int newest = _NewestQuickSave();
    m_ConfigData.SetGlobalData(5, newest);
    return newest >= 0;
}

std::string CApp::MakeQuickSaveComment(const std::string& message) {
    std::string text;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message.compare(i, 2, "\r\n") == 0) {
            ++i;
            continue;
        }
        text += message[i];
    }
    return CutComment(text);
}

std::string CApp::CutComment(const std::string& text) {
    if (text.size() <= kCommentLimit) return text;
    // Cut before a lead byte whose trail byte would fall past the cut.
    size_t cut = 0;
    while (cut < kCommentCut) {
        const size_t width = IsSJISLeadByte(static_cast<unsigned char>(text[cut])) ? 2 : 1;
        if (cut + width > kCommentCut) break;
        cut += width;
    }
    return text.substr(0, cut) + SJIS("…");
}

bool CApp::SaveRunningGame(int number, const std::string& comment, uint32_t order) {
    const auto snapshot = [this](const std::string& path) { return m_SnapshotData.Save(path); };
    if (m_AdvMainScene == nullptr) return Slot(number).Save({nullptr, nullptr, snapshot}, order);
    // Both picture sets wave in the saved state.
    _SetPairedWaves(true, true);
    m_AdvMainScene->StoreTalkData();
    m_GameData.comment = comment;
    CAdvMainScene* scene = m_AdvMainScene;
    const std::array<DuruZudo::CSaveSlot::Writer, DuruZudo::SlotMarker::kPartCount> writers = {
        [this](const std::string& path) { return m_GameData.Save(path); },
        [scene](const std::string& path) { return scene->SaveThumbnail(path); },
        snapshot,
    };
    const bool saved = Slot(number).Save(writers, order);
    // Back to the wave of the picture set shown.
    const bool first = m_ConfigData.GetImageVariant() != 0;
    _SetPairedWaves(first, !first);
    return saved;
}

void CApp::_SetPairedWaves(bool first, bool second) {
    if (!m_TalkManager) return;
    m_TalkManager->SetImageWave(160, first);
    m_TalkManager->SetImageWave(161, second);
}

bool CApp::QuickSave() {
    const bool any = HasQuickSave();
    const int newest = m_ConfigData.GetGlobalData(5);
    const int number = any && newest < kLastQuickSave ? newest + 1 : kFirstQuickSave;
    std::string comment;
    if (m_TalkManager) comment = MakeQuickSaveComment(m_TalkManager->GetMessageManager()->GetData().current.text);
    // The ring's order is kept in the saves themselves: the settings may
    // not have been written after the last one, and file times follow the
    // clock and copies, not the order of saving.
    const bool saved = SaveRunningGame(number, comment, _NextQuickSaveOrder());
    // The ring names its newest save only once that save is on the disk, and
    // the settings keep that name at once.
    if (saved) {
        m_ConfigData.SetGlobalData(5, number);
        m_ConfigData.Save();
    }
    PlayDecideSound();
    return saved;
}

bool CApp::QuickLoad() {
    if (!HasQuickSave()) {
        PlayCancelSound();
        return false;
    }
    const int number = m_ConfigData.GetGlobalData(5);
    if (!Slot(number).Settle()) {
        PlayCancelSound();
        return false;
    }
    // Into copies first: a save that does not load keeps the running game.
    DuruZudo::CGameData game, snapshot;
    if (!game.Load(SavePath(number, "", "sav")) || !snapshot.Load(SavePath(number, "s", "sav"))) {
        DebugLog(SJIS("CApp::QuickLoad() セーブデータの読み込みに失敗[%d]"), number);
        PlayCancelSound();
        return false;
    }
    if (!RestoreGame(game, snapshot)) return false;
    PlayDecideSound();
    return true;
}

bool CApp::RestoreGame(const DuruZudo::CGameData& game, const DuruZudo::CGameData& snapshot) {
    if (!_CanResume(game)) {
        PlayCancelSound();
        return false;
    }
    m_GameData = game;
    m_SnapshotData = snapshot;
    ChangeScene(kRestoreScene, 1, 60);
    m_GameData.SetLocalSystemData(CAdvMainScene::kVariantSlot, 1);
    m_ConfigData.SetImageVariant(1);
    FixPairedLayers(m_GameData);
    return true;
}

// The story chart must hold the saved step, or the restored game could not
// go on.  Without a chart nothing is judged: the adventure then goes back
// to the title by itself.
bool CApp::_CanResume(const DuruZudo::CGameData& game) {
    CStoryChart chart;
    if (!chart.Load(CAdvMainScene::kChartFile)) return true;
    const int step = game.GetLocalSystemData(CAdvMainScene::kStepSlot);
    if (chart.Find(step) != nullptr) return true;
    DebugLog(SJIS("CApp::RestoreGame() セーブのステップがチャートにありません : %d"), step);
    return false;
}

namespace {

using Picture = DuruZudo::TalkCgImageManagerData::GraphicsData;

// The partner of a scene layer: the next id, and for the "sc9" pictures the
// file of the paired costume ("sc\sc9_001_002.bmp" -> "sc_h\sc9_000_002.bmp").
Picture PairedLayer(Picture picture) {
    ++picture.id;
    std::string& name = picture.fileName;
    if (name.size() >= 10 && name.compare(3, 3, "sc9") == 0) {
        name.replace(7, 3, "000");
        name.insert(2, "_h");
    }
    return picture;
}

}  // namespace

void CApp::FixPairedLayers(DuruZudo::CGameData& data) {
    std::vector<Picture>& pictures = data.GetTalkData()->pictures.pictures;
    constexpr int kLayers[] = {200, 400, 300, 160};
    const Picture* found[4] = {};
    for (const Picture& picture : pictures) {
        const int id = picture.id;
        if (id == 201 || id == 401 || id == 301 || id == 161) return;
        for (int i = 0; i < 4; ++i) {
            if (id == kLayers[i]) found[i] = &picture;
        }
    }
    std::vector<Picture> partners;
    for (const Picture* picture : found) {
        if (picture != nullptr) partners.push_back(PairedLayer(*picture));
    }
    pictures.insert(pictures.end(), partners.begin(), partners.end());
}

void CApp::DumpFlags() {
    if (!m_DebugLayer) return;
    const auto line = [&](int flag) { DebugLogInDebugMode("F[%d] = %d", flag, m_GameData.GetLocalSenarioData(flag)); };
    DebugLogInDebugMode("FLAG_CHECK!!");
    for (int f = 0; f <= 5; ++f) line(f);
    DebugLogInDebugMode(" ");
    DebugLogInDebugMode("%s", SJIS("ROOT_CHECK!!(閉鎖=1)"));
    for (int f = 10; f <= 15; ++f) line(f);
    DebugLogInDebugMode(" ");
    DebugLogInDebugMode("SWITCH_CHECK!!");
    for (int f = 50; f <= 55; ++f) line(f);
    line(57);
    line(58);
}
