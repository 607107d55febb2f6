/*
 * Runs the playing of the game around one inner scene at a time. Initialize fills the game data
 * and the talk manager for one of five kinds of start. Update then lets the inner scene work and,
 * when there is none and no transition runs, asks the story chart for the next step. The chart
 * answers through PlayScript, ChangeInnerScene, SetStep and the flag methods of this class.
 * Progress is kept in numbered slots of the app's game data, so a save or a snapshot carries it. A
 * replay uses the same game data, which _EndReplay loads back from files.
 */
#include "game/AdvMainScene.h"

#include <algorithm>
#include <cstdio>

#include "engine/base/DataValue.h"
#include "engine/base/DebugLog.h"
#include "engine/base/Utility.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DSurface.h"
#include "engine/scenario/TalkManager.h"
#include "game/AdvSelectionScene.h"
#include "game/AdvStaffrollScene.h"
#include "game/AdvTalkScene.h"
#include "game/App.h"
#include "game/SceneFactory.h"
#include "platform/os/ShiftJis.h"

using TovoGameSDK4th::Base::DebugLogInDebugMode;
namespace DataValue = TovoGameSDK4th::Base::DataValue;

namespace {

// Both are slots of the config's global data, not of the game data: the first is set to 0 when a
// replay's scene is destroyed, the second holds the step at which a replay begins.
constexpr int kReplaySlot = 201;
constexpr int kReplayStartSlot = 202;
constexpr int kHiddenAnswers = 3;
constexpr int kPlateRows = 3;
constexpr int kThumbnailWidth = 100;
constexpr int kThumbnailHeight = 75;

using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DSurface;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture;
using TovoGameSDK4th::Base::Graphics::Graphics3D::kBackBufferFormat;

}  // namespace

// ---- the inner scenes ----

DuruZudo::ITask* CInnerSceneFactory::CreateTask(int id) {
    // Stays null for an id without a scene, such as 0 or 14, and for talk and choice ids without a
    // talk manager. Update looks for that case and goes on to the chart.
    IInnerGameTask* scene = nullptr;
    // The talk and choice scenes play a talk manager: none without it.
    const bool talking = Get() != nullptr && Get()->GetApp()->GetTalkManager() != nullptr;
    if ((id == kTalk || id == kReplayTalk) && talking) scene = new CAdvTalkScene(id == kReplayTalk);
    if ((id == kChoice || id == kReplayChoice) && talking) scene = new CAdvSelectionScene(id == kReplayChoice);
    // The staff roll gets its number counted from zero: id 5 makes roll 0 and id 13 makes roll 8.
    // It is made even without a talk manager.
    if (id >= kFirstStaffroll && id <= kLastStaffroll) scene = new CAdvStaffrollScene(id - kFirstStaffroll);
    // The link is set after construction, so a scene's constructor cannot reach the main scene
    // yet; work that needs it belongs in Initialize.
    if (scene != nullptr) scene->Set(Get());
    return scene;
}

// ---- the main scene ----

CAdvMainScene::CAdvMainScene(bool restore, bool restoreSnapshot, bool titleSkip, bool loadStart, int startNumber,
                             bool replay)
    : m_RestoreGame(restore),
      m_RestoreSnapshot(restoreSnapshot),
      m_TitleSkip(titleSkip),
      m_LoadStart(loadStart),
      m_StartNumber(startNumber),
      m_Replay(replay),
      m_DataPlate(std::make_unique<CDataPlate>()),
      m_InnerFactory(std::make_unique<CInnerSceneFactory>()),
      m_InnerControl(std::make_unique<DuruZudo::CSceneTaskControl>()) {
    m_InnerFactory->Set(this);
    m_InnerControl->SetTaskFactory(m_InnerFactory.get());
    m_InnerControl->SetTransFactory(&m_Transitions);
}

// Takes back the counts added at the start, the replay count or the game start count, so the kind
// of scene must not change during its life.
CAdvMainScene::~CAdvMainScene() {
    if (CApp* app = GetApp()) {
        if (m_Replay) {
            app->AddReplayCount(-1);
            app->GetConfigData()->SetGlobalData(kReplaySlot, 0);
        } else {
            app->AddGameStartCount(-1);
            app->ClearAdvMainScene(this);
        }
    }
    // The control was given a bare pointer to the factory, so it goes first, while the factory
    // still exists. The plate goes last because inner scenes use it through GetDataPlate.
    m_InnerControl.reset();
    m_InnerFactory.reset();
    m_DataPlate.reset();
}

DuruZudo::CGameData* CAdvMainScene::GetStoryData() { return GetApp()->GetGameData(); }
DuruZudo::CConfigData* CAdvMainScene::GetStoryConfig() { return GetApp()->GetConfigData(); }

void CAdvMainScene::Initialize() {
    CApp* app = GetApp();
    m_DataPlate->Set(app);
    m_DataPlate->Load();
    m_Chart.Load(kChartFile);
    if (!m_Replay) {
        app->SetAdvMainScene(this);
        app->AddGameStartCount(1);
    }
    // The order decides when several flags are set: replay wins over snapshot, snapshot over
    // restored game, and that over a numbered start file.
    if (m_Replay) {
        _StartReplay();
    } else if (m_RestoreSnapshot) {
        _RestoreSnapshot();
    } else if (m_RestoreGame) {
        _RestoreGame();
    } else if (m_LoadStart) {
        app->GetGameData()->Clear();
        app->GetSnapshotGameData()->Clear();
        _Talk()->Reset();
        _Talk()->SetData(*app->GetGameData()->GetTalkData());
        _LoadStartData(m_StartNumber);
        _Talk()->SetSkipMode(false);
        _Talk()->SetAutoMode(false);
    } else {
        _StartNewGame();
    }
    // Runs after every kind of start, because only then do the game data hold the values the plate
    // has to begin with.
    _SeedPlate();
}

// The plate counts changes onto the values it holds: it starts from the
// game's values, those of a loaded game too.
void CAdvMainScene::_SeedPlate() {
    const DuruZudo::CGameData* data = GetApp()->GetGameData();
    for (int row = 0; row < kPlateRows; ++row) m_DataPlate->SetValue(row, data->GetLocalSystemData(kPlateValueSlot + row));
}

DuruZudo::CTalkManager* CAdvMainScene::_Talk() { return GetApp()->GetTalkManager(); }

void CAdvMainScene::_StartNewGame() {
    CApp* app = GetApp();
    app->GetGameData()->Clear();
    app->GetSnapshotGameData()->Clear();
    _Talk()->Reset();
    _Talk()->SetSkipMode(false);
    _Talk()->SetAutoMode(false);
    // Written after the game data has been cleared. A title skip begins the chart at step 1
    // instead of 0.
    SetStep(m_TitleSkip ? 1 : 0);
    app->GetGameData()->SetLocalSystemData(kVariantSlot, 1);
    app->GetConfigData()->SetImageVariant(1);
}

void CAdvMainScene::_StartReplay() {
    CApp* app = GetApp();
    _Talk()->Reset();
    _Talk()->SetSkipMode(false);
    _Talk()->SetAutoMode(false);
    _Talk()->SetMsgLayerShown(false);
    if (DuruZudo::CTalkManager* replay = app->GetReplayTalkManager()) {
        replay->Reset();
        replay->SetSkipMode(false);
        replay->SetAutoMode(false);
        replay->ClearMessage();
    }
    // The running game is given up here. _EndReplay reads it back from playview.sav and
    // playview2.sav, so both must have been written before a replay starts.
    app->GetGameData()->Clear();
    app->GetSnapshotGameData()->Clear();
    SetStep(app->GetConfigData()->GetGlobalData(kReplayStartSlot));
    app->AddReplayCount(1);
    app->GetGameData()->SetLocalSystemData(kVariantSlot, 1);
}

void CAdvMainScene::Update() {
    m_InnerControl->Update();
    // No inner scene: none asked for, scene 0, or an id the factory makes
    // nothing for (a save's inner id may name no scene of this program).
    const int id = m_InnerControl->GetSceneId();
    const bool noScene = m_InnerControl->IsEmpty() || id == 0 || !m_InnerControl->GetTaskControl()->IsExistTaskById(id);
    // A scene that still exists keeps the chart from running here, which is why the choice scene
    // calls RunStoryChart itself once its panel is gone.
    if (noScene && !IsBusy()) RunStoryChart();
}

void CAdvMainScene::Draw() {
    GetApp()->GetDrawFrame()->Clear(0xff000000);
    m_InnerControl->Draw();
}

void CAdvMainScene::Restore() {
    m_InnerControl->Restore();
    m_DataPlate->Restore();
}

bool CAdvMainScene::IsBusy() { return m_InnerControl->IsTransition() || GetApp()->IsTransition(); }

void CAdvMainScene::ChangeInnerScene(int id, int kind, int frames) {
    // The id is noted in the game data so that a save or a snapshot can reopen the same inner
    // scene; _RestoreGame, _RestoreSnapshot and _LoadStartData read it from there.
    GetApp()->GetGameData()->SetLocalSystemData(kInnerSceneSlot, id);
    m_InnerControl->ChangeScene(id);
    m_InnerControl->SetTransition(kind, frames);
}

void CAdvMainScene::PlayScript(const std::string& file, int kind, int frames) {
    // A replay plays its script on its own talk manager and leaves the main one alone. The script
    // is started before the scene that shows it is asked for.
    DuruZudo::CTalkManager* talk = m_Replay ? GetApp()->GetReplayTalkManager() : _Talk();
    if (talk != nullptr) talk->PlayScript(file);
    ChangeInnerScene(m_Replay ? CInnerSceneFactory::kReplayTalk : CInnerSceneFactory::kTalk, kind, frames);
}

// The game data hold only a copy of the talk state. Without this call a save would carry the state
// of the last copy, not the current one.
void CAdvMainScene::StoreTalkData() { *GetApp()->GetGameData()->GetTalkData() = _Talk()->GetData(); }

void CAdvMainScene::TakeSnapshot() {
    DuruZudo::CGameData* snapshot = GetApp()->GetSnapshotGameData();
    // The talk state inside the game data may be out of date, so after the copy it is replaced by
    // the live one from the talk manager.
    snapshot->CopyFrom(*GetApp()->GetGameData());
    *snapshot->GetTalkData() = _Talk()->GetData();
    // The marks come after the copy, which would otherwise overwrite them with the game's own
    // values.
    snapshot->status = true;
    snapshot->SetLocalSystemData(kSnapshotSlot, 1);
}

// Once the game is on its way to the title the chart stays still.
void CAdvMainScene::RunStoryChart() {
    if (!m_Leaving) m_Chart.Run(*this);
}

void CAdvMainScene::NextStep() {
    // Once a replay has ended, the game data are the player's own again. The chart may still be in
    // the middle of a run, and its steps must not move that game on.
    if (!m_ReplayEnded) SetStep(GetStep() + 1);
}

void CAdvMainScene::SetStep(int step) {
    if (!m_ReplayEnded) GetApp()->GetGameData()->SetLocalSystemData(kStepSlot, step);
}

int CAdvMainScene::GetStep() { return GetApp()->GetGameData()->GetLocalSystemData(kStepSlot); }

void CAdvMainScene::SetFlag(int index, int value) {
    DuruZudo::CGameData* data = GetApp()->GetGameData();
    // The old value is read for the log before the new one is stored.
    DebugLogInDebugMode(SJIS("シナリオフラグ(%d) %d → %d"), index, data->GetLocalSenarioData(index), value);
    data->SetLocalSenarioData(index, value);
}

void CAdvMainScene::IncFlag(int index) { SetFlag(index, DataValue::Add(GetFlag(index), 1)); }

int CAdvMainScene::GetFlag(int index) { return GetApp()->GetGameData()->GetLocalSenarioData(index); }

// The index of the answer counted from zero, as the choice scene stored it: 0 is the first answer.
int CAdvMainScene::GetChoice() { return GetApp()->GetGameData()->GetLocalSystemData(kChoiceSlot); }

void CAdvMainScene::_ClearHiddenAnswers() {
    // Clears slots 110 to 112. The choice scene of a replay hides an answer whose slot holds 1.
    for (int i = 0; i < kHiddenAnswers; ++i) GetApp()->GetGameData()->SetLocalSystemData(kHiddenAnswerSlot + i, 0);
}

// A replay whose chart has no way on goes back to its menu instead.
void CAdvMainScene::ReturnToTitle() {
    // Set before either way out, so RunStoryChart does nothing in the frames until this scene is
    // replaced.
    m_Leaving = true;
    if (m_Replay) {
        _EndReplay();
        return;
    }
    GetApp()->ChangeScene(CSceneFactory::kJumpToTitle, 1, 60);
}

void CAdvMainScene::UpdatePlateValues() {
    // The values now belong to the game loaded back after the replay, so they are left alone.
    if (m_ReplayEnded) return;
    DuruZudo::CGameData* data = GetApp()->GetGameData();
    const auto value = [&](int slot) { return data->GetLocalSystemData(slot); };
    const auto clamp = [&](int slot) {
        data->SetLocalSystemData(slot, std::clamp(value(slot), 0, static_cast<int>(CDataPlate::kMaxValue)));
    };
    // Two groups of values: V[120..122] changed by V[125..127], and
    // V[123..124] changed by V[128..129] (shown on the plate's rows 0 and 1).
    const auto feed = [&](int first, int count) {
        // A group without a change does nothing, so the plate is not shown anew each time this is
        // called.
        bool any = false;
        for (int i = 0; i < count; ++i) any = any || value(kPlateChangeSlot + first + i) != 0;
        if (!any) return;
        for (int i = 0; i < count; ++i) {
            const int change = value(kPlateChangeSlot + first + i);
            data->SetLocalSystemData(kPlateValueSlot + first + i, DataValue::Add(value(kPlateValueSlot + first + i), change));
            // The plate is told the full change, while the stored value is clamped afterwards: a
            // value of 3 with a change of -5 sends -5 to the plate and ends as 0.
            m_DataPlate->SetPendingChange(i, change);
            // Emptied so that the same change is not counted again on the next call.
            data->SetLocalSystemData(kPlateChangeSlot + first + i, 0);
        }
        m_DataPlate->StartShow();
        for (int i = 0; i < count; ++i) clamp(kPlateValueSlot + first + i);
    };
    feed(0, kPlateRows);
    feed(kPlateRows, 2);
}

void CAdvMainScene::_RestoreGame() {
    // The game data must already hold the loaded game when this scene starts; nothing is read from
    // a file here. The talk state goes in before the inner scene is asked for.
    _Talk()->SetData(*GetApp()->GetGameData()->GetTalkData());
    ChangeInnerScene(GetApp()->GetGameData()->GetLocalSystemData(kInnerSceneSlot), 0, 0);
}

void CAdvMainScene::_RestoreSnapshot() {
    CApp* app = GetApp();
    DuruZudo::CGameData* snapshot = app->GetSnapshotGameData();
    app->GetGameData()->CopyFrom(*snapshot);
    _Talk()->SetData(*snapshot->GetTalkData());
    ChangeInnerScene(snapshot->GetLocalSystemData(kInnerSceneSlot), 0, 0);
    // ChangeInnerScene writes into the game data, so they are copied again to match the snapshot.
    // Only then are the snapshot's marks cleared.
    app->GetGameData()->CopyFrom(*snapshot);
    snapshot->status = false;
    snapshot->SetLocalSystemData(kSnapshotSlot, 0);
}

std::string CAdvMainScene::_SaveFolder() {
    return TovoGameSDK4th::Base::Auxiliary::RemoveDoubleBackslash(TovoGameSDK4th::Base::Auxiliary::GetUserDataDirectory() +
                                                                  "\\save");
}

void CAdvMainScene::_LoadStartData(int number) {
    char name[32];
    // Number 7 gives "\num007.sav". The width is a minimum, and even the longest int fits the
    // buffer.
    std::snprintf(name, sizeof name, "\\num%03d.sav", number);
    CApp* app = GetApp();
    // A snapshot from an earlier game must not be offered as a way back in the loaded one.
    app->GetSnapshotGameData()->Clear();
    app->GetGameData()->Load(_SaveFolder() + name);
    _Talk()->SetData(*app->GetGameData()->GetTalkData());
    ChangeInnerScene(app->GetGameData()->GetLocalSystemData(kInnerSceneSlot), 0, 0);
}

void CAdvMainScene::_EndReplay() {
    // Set before the player's game is loaded, so that SetStep, NextStep and UpdatePlateValues
    // leave it untouched from here on.
    m_ReplayEnded = true;
    CApp* app = GetApp();
    app->GetGameData()->Load(_SaveFolder() + "\\playview.sav");
    app->GetSnapshotGameData()->Load(_SaveFolder() + "\\playview2.sav");
    _Talk()->SetData(*app->GetGameData()->GetTalkData());
    if (DuruZudo::CTalkManager* replay = app->GetReplayTalkManager()) replay->Reset();
    app->ReturnScene(1, 30);
}

// Draws the scene at full size, copies it to a texture, draws that texture reduced into the top
// left corner of the same target and saves the corner. The target's picture is overwritten, so the
// frame has to be drawn again afterwards.
bool CAdvMainScene::SaveThumbnail(const std::string& path) {
    // The device of this thread's window.
    CD3DDevice* device = TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference::GetDevice();
    if (device == nullptr) return false;
    // Begins a scene only when none is open, and the end below closes only what was begun here, so
    // this works both inside and outside a frame's drawing.
    const bool began = !device->IsInScene() && device->BeginScene();
    CD3DSurface target;
    if (!target.Attach(device->GetRenderTargetSurface())) target.Attach(device->GetBackBuffer());
    bool saved = false;
    const SIZE screen = device->GetScreenSize();
    CD3DTexture* copy = target.IsCreated() ? device->CreatePoolTexture(screen.cx, screen.cy,
                                                                       static_cast<D3DFORMAT>(kBackBufferFormat), false)
                                           : nullptr;
    if (copy != nullptr) {
        GetApp()->GetDrawFrame()->Clear(0xff000000);
        // The scenes have a separate drawing for this: the choice scene leaves the yes/no window
        // out of it.
        m_InnerControl->DrawSnapshot();
        const SIZE size = target.GetSize();
        copy->CopyFromSurface(&target, 0, 0, 0, 0, size.cx, size.cy);
        device->SetTextureFilter(0, 1, 1);
        const float w = static_cast<float>(size.cx), h = static_cast<float>(size.cy);
        // An 800 by 600 target shrinks to an eighth each way. The texture is needed because the
        // target cannot be its own source.
        copy->Draw({0, 0, kThumbnailWidth, kThumbnailHeight}, {0, 0, w, h}, 0xffffffff);
        CD3DSurface small;
        if (small.Create(kThumbnailWidth, kThumbnailHeight, target.GetFormat()) &&
            small.CopyFrom(&target, 0, 0, 0, 0, kThumbnailWidth, kThumbnailHeight)) {
            saved = small.SaveBMP(path);
        }
        // Reached also when the small surface or the file failed, so the pool gets its texture
        // back in each case.
        device->ReleasePoolTexture(copy);
    }
    if (began) device->EndScene();
    return saved;
}
