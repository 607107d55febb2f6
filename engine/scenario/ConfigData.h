// The system data: everything that outlives one game and is shared by every
// save slot.  Settings A, flags B, strings S, the gallery seen flags D, the
// replay flags E and the music-room heard flags G are saved in "cfg.sav"; the
// read checker in "read.sav"; four lists come from text files in "cfg".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Archive.h"
#include "engine/scenario/ScriptReadChecker.h"

namespace DuruZudo {

class CConfigData;

class INotifyUpdateConfig {
public:
    virtual void OnUpdateConfig(CConfigData* config) = 0;
    virtual ~INotifyUpdateConfig() = default;
};

struct CgViewImage {
    int32_t seenIndex = 0;  // into D
    std::string name;
    std::string alternateName;
};

struct CgViewEntry {
    int32_t category = 0;
    std::string thumbnail;
    std::string secondName;
    std::vector<CgViewImage> images;
};

// One scene-replay record.  The replay menus read the id as the category and
// the first value as the seen-flag index into E.
struct PlayViewEntry {
    int32_t firstValue = 0;
    int32_t id = 0;
    std::string name;
    std::string secondName;
    int32_t secondValue = 0;
    std::vector<int32_t> values;  // up to 10
};

struct SoundViewEntry {
    std::string fileName;
    std::string secondName;
    std::string title;
    int32_t values[2] = {};
    int32_t pairs[5][2] = {};
};

// The names the menus and the script frame know these records by.
using CgViewVariation = CgViewImage;
using PlayViewListEntry = PlayViewEntry;

struct VoiceType {
    int32_t id = 0;
    std::vector<std::string> prefixes;
};

class CConfigData : public TovoGameSDK4th::Base::File::ISerialize {
public:
    static constexpr int kSystemValueCount = 1000;
    static constexpr int kFlagCount = 10000;
    static constexpr int kStringCount = 1000;
    static constexpr int kCgSeenCount = 10000;
    static constexpr int kPlayViewFlagCount = 1000;
    static constexpr int kSoundHeardCount = 1000;
    static constexpr int kVoiceTypeCount = 100;
    // The prefix lines of "voice_type.ini" kept, all types together.
    static constexpr int kVoicePrefixCount = 1000;
    // Gallery categories are 0..kCgViewCategoryCount - 1; a list entry of
    // another category is damage and is left out.
    static constexpr int kCgViewCategoryCount = 1000;

    // Reads the four list files and the window size and frame rate of
    // init.ini.  Every value starts at 0 until Load or Reset.
    CConfigData();
    ~CConfigData() override = default;
    CConfigData(const CConfigData& other) = delete;
    // Copies the saved values only (A, B, S, D, E, G).
    CConfigData& operator=(const CConfigData& other);

    bool Load();
    bool Save();
    void Serialize(TovoGameSDK4th::Base::File::IArchive& archive) override;
    void ResetSystemValues();
    void Reset();

    void AddObserver(INotifyUpdateConfig* observer);
    void RemoveObserver(INotifyUpdateConfig* observer);
    void NotifyUpdate();

    int GetCgViewPageCount() const;
    int CountCgViewEntries(int category) const;
    const CgViewEntry* GetCgViewEntry(int category, int n) const;
    int CountPlayViewEntries(int id) const;
    bool IsNoSoundHeard() const;
    std::string GetSoundViewFileName(int i) const;
    std::string GetSoundViewTitle(int i) const;
    void MarkCgSeen(const std::string& fileName);
    void MarkSoundHeard(const std::string& fileName);
    bool IsCgSeen(int i) const;
    bool IsSoundHeard(int i) const;
    // E[i] of a replay entry's seen-flag index.
    bool IsPlayViewSeen(int i) const;
    CScriptReadChecker* GetReadChecker() { return &m_ReadChecker; }
    int GetVoiceType(const std::string& voiceFile) const;

    // The saved tables by index, as scripts and menus reach them: A (settings
    // and system values), B (flags and counters kept across games) and S (the
    // global strings).  An index outside a table reads 0 or "" and a write
    // there is ignored.
    int32_t GetConfigData(int index) const;
    void SetConfigData(int index, int32_t value);
    int32_t GetGlobalData(int index) const;
    void SetGlobalData(int index, int32_t value);
    const std::string& GetGlobalString(int index) const;
    void SetGlobalString(int index, const std::string& text);

    bool IsEffectOn() const { return m_ConfigValues[1] != 0; }
    void SetEffect(bool on) { m_ConfigValues[1] = on ? 1 : 0; }
    bool IsWaitEnabled() const { return m_ConfigValues[2] != 0; }
    void SetWaitEnabled(bool on) { m_ConfigValues[2] = on ? 1 : 0; }
    int GetMessageSpeed() const { return m_ConfigValues[4]; }
    void SetMessageSpeed(int value) { m_ConfigValues[4] = value; }
    int GetAutoSpeed() const { return m_ConfigValues[5]; }
    void SetAutoSpeed(int value) { m_ConfigValues[5] = value; }
    int GetWindowBright() const { return m_ConfigValues[6]; }
    void SetWindowBright(int value) { m_ConfigValues[6] = value; }
    bool IsSkipReadOnly() const { return m_ConfigValues[7] != 0; }
    void SetSkipReadOnly(bool on) { m_ConfigValues[7] = on ? 1 : 0; }
    int GetBgmVolume() const { return m_ConfigValues[8]; }
    void SetBgmVolume(int value) { m_ConfigValues[8] = value; }
    int GetSeVolume() const { return m_ConfigValues[9]; }
    void SetSeVolume(int value) { m_ConfigValues[9] = value; }
    int GetVoiceVolume() const { return m_ConfigValues[10]; }
    void SetVoiceVolume(int value) { m_ConfigValues[10] = value; }
    int GetRightClickMode() const { return m_ConfigValues[11]; }
    void SetRightClickMode(int value) { m_ConfigValues[11] = value; }
    int GetWaitSpeed() const { return m_ConfigValues[12]; }
    void SetWaitSpeed(int value) { m_ConfigValues[12] = value; }
    bool IsTutorialOn() const { return m_ConfigValues[13] != 0; }
    void SetTutorial(bool on) { m_ConfigValues[13] = on ? 1 : 0; }
    bool IsConfirmWindowOn() const { return m_ConfigValues[14] != 0; }
    void SetConfirmWindow(bool on) { m_ConfigValues[14] = on ? 1 : 0; }
    int GetImageVariant() const { return m_ConfigValues[16]; }
    void SetImageVariant(int value) { m_ConfigValues[16] = value; }
    // Voice type t of 0..99; others read 0 and are not written.
    int GetCharacterVoiceVolume(int type) const;
    void SetCharacterVoiceVolume(int type, int volume);

    int GetWindowWidth() const { return m_WindowWidth; }
    int GetWindowHeight() const { return m_WindowHeight; }
    int GetFrameRate() const { return m_FrameRate; }

    const std::vector<CgViewEntry>& GetCgViewList() const { return m_CgView; }
    const std::vector<PlayViewEntry>& GetPlayViewList() const { return m_PlayView; }
    const std::vector<SoundViewEntry>& GetSoundViewList() const { return m_SoundView; }
    const std::vector<VoiceType>& GetVoiceTypeList() const { return m_VoiceTypes; }

private:
    void _CopyValues(const CConfigData& other);
    void _ReadCgView();
    void _ReadPlayView();
    void _ReadSoundView();
    void _ReadVoiceTypes();

    int m_WindowWidth = 0;
    int m_WindowHeight = 0;
    int m_FrameRate = 0;
    std::vector<INotifyUpdateConfig*> m_Observers;
    CScriptReadChecker m_ReadChecker;
    std::vector<CgViewEntry> m_CgView;
    std::vector<PlayViewEntry> m_PlayView;
    std::vector<SoundViewEntry> m_SoundView;
    std::vector<VoiceType> m_VoiceTypes;

    // The saved values, in their stream order.
    std::array<int32_t, kSystemValueCount> m_ConfigValues{};  // A
    std::array<int32_t, kFlagCount> m_GlobalData{};           // B
    std::array<std::string, kStringCount> m_GlobalStrings;    // S
    std::array<int32_t, kCgSeenCount> m_CgSeen{};             // D
    std::array<int32_t, kPlayViewFlagCount> m_PlayViewSeen{}; // E
    std::array<int32_t, kSoundHeardCount> m_SoundHeard{};     // G
};

}  // namespace DuruZudo
