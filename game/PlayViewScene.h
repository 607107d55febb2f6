// Scene 11: the scene replay menu.  The story scenes whose scenario files
// were played to their end can be watched again: the running game is put
// aside in two save files, and the adventure scene plays the chosen scene
// in replay mode, then reads the files back and returns here.
#pragma once

#include <string>
#include <vector>

#include "engine/base/ScriptReader.h"
#include "engine/scenario/GameData.h"
#include "game/ThumbnailMenuScene.h"

// One line of the replay list.
struct PlayViewListLine {
    std::string thumbnail;
    std::string secondName;
    int startStep = 0;
    std::string scenarios[3];
};

class CPlayViewScene : public CThumbnailMenuScene {
public:
    static constexpr int kCategoryCount = CThumbnailGrid::kCategoryCount;
    static constexpr int kPageButtons = 7;
    // The entries the pages of a category show.
    static constexpr int kEntriesPerCategory = kPageButtons * CThumbnailGrid::kSlotCount;
    using Lists = std::vector<PlayViewListLine>[kCategoryCount];

    ~CPlayViewScene() override;

    void Initialize() override;
    void Update() override;
    void Draw() override;

    void SelectPage(int page) override;
    // Puts the running game aside and starts the replay of slot s; false
    // (one log line, the menu stays) when the files could not be written.
    bool StartReplay(int s);
    const std::vector<PlayViewListLine>& GetList(int category) const { return m_Lists[category]; }
    // Replaces a category's entries (Initialize reads them from the list file).
    void SetList(int category, std::vector<PlayViewListLine> list) { m_Lists[category] = std::move(list); }

    // Appends every line of the list to the list of its category (0..7), up
    // to what the category's pages show; the lines of another category and
    // those past the pages are left out, told in one log line.
    static void ReadList(TovoGameSDK4th::Base::File::CScriptReader& reader, Lists& lists);
    static std::string ReplayPath(const char* name);

private:
    bool _IsUnlocked(const PlayViewListLine& line) const;
    void _RestartMusic();

    Lists m_Lists;
    DuruZudo::CGameData m_Record;
    bool m_MusicWasPlaying = false;
};
