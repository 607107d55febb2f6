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
    CScriptReadChecker* GetReadChecker() { return &m_ReadChecker; }
    int GetVoiceType(const std::string& voiceFile) const;

    bool IsEffectOn() const { return A[1] != 0; }
    void SetEffect(bool on) { A[1] = on ? 1 : 0; }
    bool IsWaitEnabled() const { return A[2] != 0; }
    void SetWaitEnabled(bool on) { A[2] = on ? 1 : 0; }
    int GetMessageSpeed() const { return A[4]; }
    void SetMessageSpeed(int value) { A[4] = value; }
    int GetAutoSpeed() const { return A[5]; }
    void SetAutoSpeed(int value) { A[5] = value; }
    int GetWindowBright() const { return A[6]; }
    void SetWindowBright(int value) { A[6] = value; }
    bool IsSkipReadOnly() const { return A[7] != 0; }
    void SetSkipReadOnly(bool on) { A[7] = on ? 1 : 0; }
    int GetBgmVolume() const { return A[8]; }
    void SetBgmVolume(int value) { A[8] = value; }
    int GetSeVolume() const { return A[9]; }
    void SetSeVolume(int value) { A[9] = value; }
    int GetVoiceVolume() const { return A[10]; }
    void SetVoiceVolume(int value) { A[10] = value; }
    int GetRightClickMode() const { return A[11]; }
    void SetRightClickMode(int value) { A[11] = value; }
    int GetWaitSpeed() const { return A[12]; }
    void SetWaitSpeed(int value) { A[12] = value; }
    bool IsTutorialOn() const { return A[13] != 0; }
    void SetTutorial(bool on) { A[13] = on ? 1 : 0; }
    bool IsConfirmWindowOn() const { return A[14] != 0; }
    void SetConfirmWindow(bool on) { A[14] = on ? 1 : 0; }
    int GetImageVariant() const { return A[16]; }
    void SetImageVariant(int value) { A[16] = value; }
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

    // The saved values, read and written directly by their users.
    std::array<int32_t, kSystemValueCount> A{};
    std::array<int32_t, kFlagCount> B{};
    std::array<std::string, kStringCount> S;
    std::array<int32_t, kCgSeenCount> D{};
    std::array<int32_t, kPlayViewFlagCount> E{};
    std::array<int32_t, kSoundHeardCount> G{};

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
};

}  // namespace DuruZudo
