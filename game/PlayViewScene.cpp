/*
 * Shows the replay menu's entries by category and page, and puts the running game aside when one
 * is chosen. Initialize reads the list file into m_Lists, and SelectPage fills the thumbnail slots
 * from the list of the current category. Update hands a picked slot to StartReplay, which writes
 * two save files, sets global data 201 and 202 and pushes the jump scene. The destructor removes
 * the replay talk manager that Initialize made and sets 201 back to 0.
 */
#include "game/PlayViewScene.h"

#include <cstdio>

#include "engine/base/DataValue.h"
#include "engine/base/DebugLog.h"
#include "engine/base/Utility.h"
#include "engine/scenario/TalkManager.h"
#include "game/App.h"
#include "game/SceneFactory.h"
#include "platform/os/ShiftJis.h"

using TovoGameSDK4th::Base::DataValue::Mul;

using TovoGameSDK4th::Base::DebugLog;

namespace {

constexpr int kFieldCount = 10;
constexpr uint32_t kReadToTheEnd = 0xFFFFFFFEu;
constexpr char kMenuMusic[] = "bgm\\bgm_009.ogg";

// "%d": an empty field reads 0; false for a field that is no number.
bool ReadNumber(const std::string& field, int* value) {
    *value = 0;
    return field.empty() || std::sscanf(field.c_str(), "%d", value) == 1;
}

}  // namespace

CPlayViewScene::~CPlayViewScene() {
    // Without an application link there is no talk manager or config data to reach, so nothing is
    // undone.
    if (Get() == nullptr) return;
    Get()->DeleteReplayTalkManager();
    Get()->GetConfigData()->SetGlobalData(201, 0);
}

std::string CPlayViewScene::ReplayPath(const char* name) {
    return TovoGameSDK4th::Base::Auxiliary::GetUserDataDirectory() + "\\save\\" + name;
}

void CPlayViewScene::ReadList(TovoGameSDK4th::Base::File::CScriptReader& reader, Lists& lists) {
    std::string f[kFieldCount];
    while (reader.Read(kFieldCount, f)) {
        // An empty first field has to be skipped here, because ReadNumber would turn it into
        // category 0.
        if (f[0].empty()) continue;
        int category = -1;
        if (!ReadNumber(f[0], &category) || category < 0 || category >= kCategoryCount) {
            reader.LeaveOut("lines of no category 0..7");
            continue;
        }
        if (!reader.Take("lines of category " + std::to_string(category), kEntriesPerCategory)) continue;
        PlayViewListLine line;
        line.thumbnail = f[1];
        line.secondName = f[2];
        // The result can be ignored: ReadNumber writes 0 first, so a field that is no number
        // leaves step 0.
        ReadNumber(f[3], &line.startStep);
        for (int i = 0; i < 3; ++i) line.scenarios[i] = f[4 + i];
        lists[category].push_back(std::move(line));
    }
    reader.ReportLeftOut();
}

void CPlayViewScene::Initialize() {
    CApp* app = Get();
    m_MusicWasPlaying = app->GetMusic()->IsPlay();
    app->CreateReplayTalkManager();
    TovoGameSDK4th::Base::File::CScriptReader reader;
    if (reader.Load("cfg\\play_view2.ini")) ReadList(reader, m_Lists);
    _Build("obj\\c_000_021.bmp", CMenuBar::kReplay, kPageButtons);
}

bool CPlayViewScene::_IsUnlocked(const PlayViewListLine& line) const {
    DuruZudo::CScriptReadChecker* checker = Get()->GetConfigData()->GetReadChecker();
    // One scenario read to its end is enough to unlock the entry; an entry with three empty names
    // stays locked.
    for (const std::string& name : line.scenarios) {
        if (!name.empty() && checker->IsRead(name, kReadToTheEnd)) return true;
    }
    return false;
}

void CPlayViewScene::SelectPage(int page) {
    m_Page = page;
    const std::vector<PlayViewListLine>& list = m_Lists[m_Category];
    const int entries = static_cast<int>(list.size());
    m_Grid.ShowPageButtons(page, entries);
    for (int s = 0; s < CThumbnailGrid::kSlotCount; ++s) {
        const int i = CThumbnailGrid::kSlotCount * page + s;
        // Released before the checks, so a locked or empty slot does not keep the picture of the
        // page shown before.
        m_Grid.m_Thumbnails[s].Release();
        if (i >= entries) {
            m_Grid.HideSlot(s);
            continue;
        }
        const bool unlocked = _IsUnlocked(list[static_cast<size_t>(i)]);
        if (unlocked) LoadSceneImage(m_Grid.m_Thumbnails[s], list[static_cast<size_t>(i)].thumbnail);
        m_Grid.ShowSlot(s, unlocked);
    }
}

bool CPlayViewScene::StartReplay(int s) {
    CApp* app = Get();
    app->PlayDecideSound();
    const size_t i = static_cast<size_t>(CThumbnailGrid::kSlotCount * m_Page + s);
    // An empty slot leaves here before anything is saved or any flag is set.
    if (i >= m_Lists[m_Category].size()) return false;
    // The current talk state goes into the game data first, so that the record copied next
    // includes it.
    if (DuruZudo::CTalkManager* talk = app->GetTalkManager()) *app->GetGameData()->GetTalkData() = talk->GetData();
    m_Record.CopyFrom(*app->GetGameData());
    // Both records must be on the disk: the replay's end reads them back in
    // place of the running game.
    if (!m_Record.Save(ReplayPath("playview.sav")) || !app->GetSnapshotGameData()->Save(ReplayPath("playview2.sav"))) {
        DebugLog("%s", SJIS("CPlayViewScene::StartReplay() 回想用のセーブに失敗したので再生しない"));
        return false;
    }
    DuruZudo::CConfigData* config = app->GetConfigData();
    // Set only after both saves succeeded; a failed save leaves 201 and 202 as they were.
    config->SetGlobalData(201, 1);
    config->SetGlobalData(202, m_Lists[m_Category][i].startStep);
    app->PushScene(CSceneFactory::kJumpToPlayView, 1, 30);
    return true;
}

void CPlayViewScene::_RestartMusic() {
    CApp* app = Get();
    TovoGameSDK4th::Base::Sound::CSoundEx* music = app->GetMusic();
    // Runs on each update outside a transition, but starts the music only if it played when the
    // menu opened and is silent now.
    if (!m_MusicWasPlaying || music->IsPlay()) return;
    app->GetConfigData()->MarkSoundHeard(kMenuMusic);
    music->Open(kMenuMusic);
    app->SetBgmVolumeScale(500);
    music->SetVolumeEx(Mul(app->GetConfigData()->GetBgmVolume(), 500) / 100);
    music->FadeIn(0, 500, 0.0);
}

void CPlayViewScene::Update() {
    CApp* app = Get();
    if (app->IsTransition()) return;
    _RestartMusic();
    const int slot = _UpdateGrid(false);
    if (slot >= 0) StartReplay(slot);
}

void CPlayViewScene::Draw() { _DrawGrid(100, 75); }
