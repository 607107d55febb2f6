/*
 * Keeps the player's settings, global values and seen or heard marks, together with the gallery,
 * sound and voice lists these refer to. The lists are read from text files in the constructor; the
 * saved tables come from Load or Reset and go out through Save, with one Serialize for both
 * directions. Marks are tied to the lists by index, so list and save file must fit together.
 * Setters do not tell observers: a caller changes what it wants, then calls NotifyUpdate once.
 */
#include "engine/scenario/ConfigData.h"

#include <algorithm>

#include "engine/base/AppInitializer.h"
#include "engine/base/ScriptReader.h"
#include "engine/base/Window.h"
#include "engine/base/Utility.h"
#include "engine/scenario/ArchiveFile.h"
#include "engine/scenario/SerializeHelpers.h"
#include "engine/scenario/TableSlot.h"

namespace DuruZudo {

namespace Aux = TovoGameSDK4th::Base::Auxiliary;
using TovoGameSDK4th::Base::File::CArchive;
using TovoGameSDK4th::Base::File::CScriptReader;
using TovoGameSDK4th::Base::File::IArchive;

namespace {

std::string SaveFolder() { return Aux::GetUserDataDirectory() + "\\save"; }

int ToInt(const std::string& field) { return Aux::StringToInt(field); }

// A list file line split into at most N fields.
template <int N>
struct Line {
    std::string f[N];
    bool Read(CScriptReader& reader) { return reader.Read(N, f); }
};

// The records of a list file: a line whose first field is `key` opens one
// (read with HeadFields fields), the lines up to "##" or the end belong to it
// (LineFields fields each); other lines are skipped, and so are the lines of
// a record that `open` refuses.  Both are given the reader, to bound what
// they keep.
template <int HeadFields, int LineFields, class Open, class Add>
void ReadKeyedRecords(const char* path, const char* key, Open open, Add add) {
    CScriptReader reader;
    if (!reader.Load(path)) return;
    Line<HeadFields> head;
    while (head.Read(reader)) {
        if (head.f[0] != key) continue;
        const bool opened = open(head.f, reader);
        Line<LineFields> line;
        // The lines of a refused record are still read but kept from add, which appends to the
        // last record: without the check they would land in the record before it. Until "##" even
        // another key line counts as content of the open record.
        while (line.Read(reader) && line.f[0] != "##") {
            if (opened) add(line.f, reader);
        }
    }
}

}  // namespace

CConfigData::CConfigData() {
    _ReadCgView();
    _ReadPlayView();
    _ReadSoundView();
    _ReadVoiceTypes();
    namespace AppFrame = TovoGameSDK4th::Base::AppFrame;
    const SIZE window = AppFrame::GetWindowSizeSetting();
    m_WindowWidth = window.cx;
    m_WindowHeight = window.cy;
    m_FrameRate = AppFrame::GetInitializerScript().GetFPS();
}

CConfigData& CConfigData::operator=(const CConfigData& other) {
    if (this != &other) _CopyValues(other);
    return *this;
}

// Copies the same six tables that Serialize handles; a new saved table has to be added here, there
// and in Reset. The lists, observers, window size and read checker of the target stay as they are.
void CConfigData::_CopyValues(const CConfigData& other) {
    m_ConfigValues = other.m_ConfigValues;
    m_GlobalData = other.m_GlobalData;
    m_GlobalStrings = other.m_GlobalStrings;
    m_CgSeen = other.m_CgSeen;
    m_PlayViewSeen = other.m_PlayViewSeen;
    m_SoundHeard = other.m_SoundHeard;
}

// --- saving ---

bool CConfigData::Load() {
    CArchive archive(false);
    const std::string path = SaveFolder() + "\\cfg.sav";
    if (!LoadArchiveFile(archive, path)) {
        // Without a usable cfg.sav, read.sav is not tried either, so settings and read marks start
        // afresh together.
        Reset();
        m_ReadChecker.Clear();
        return false;
    }
    Serialize(archive);
    // A stream that ends early is only logged; the load still counts as successful.
    ReportShortStream(archive, path);
    m_ReadChecker.Load(SaveFolder() + "\\read.sav");
    return true;
}

bool CConfigData::Save() {
    // The folder has to exist before read.sav is written, which happens ahead of cfg.sav. The
    // result speaks for cfg.sav only.
    Aux::CreateDirectoryTree(SaveFolder());
    CArchive archive(true);
    Serialize(archive);
    m_ReadChecker.Save(SaveFolder() + "\\read.sav");
    return SaveArchiveFile(archive, SaveFolder() + "\\cfg.sav");
}

// The order of the arguments is the layout of the file: reordering them would make existing saves
// load into the wrong tables.
void CConfigData::Serialize(IArchive& archive) {
    SerializeFields(archive, m_ConfigValues, m_GlobalData, m_GlobalStrings, m_CgSeen, m_PlayViewSeen,
                    m_SoundHeard);
}

void CConfigData::ResetSystemValues() {
    // Slots that are not in the table below end up 0, for example slot 3, while slot 4 gets 50.
    m_ConfigValues.fill(0);
    static constexpr std::pair<int, int32_t> kDefaults[] = {
        {1, 1}, {2, 1}, {4, 50}, {5, 50}, {6, 100}, {8, 80}, {9, 100},
        {10, 80}, {12, 100}, {13, 1}, {14, 1}, {15, 2},
    };
    for (const auto& [index, value] : kDefaults) m_ConfigValues[static_cast<size_t>(index)] = value;
    // Slots from 100 on hold one volume for each voice type, full by default.
    std::fill(m_ConfigValues.begin() + 100, m_ConfigValues.begin() + 100 + kVoiceTypeCount, 100);
}

void CConfigData::Reset() {
    ResetSystemValues();
    m_GlobalData.fill(0);
    m_CgSeen.fill(0);
    m_PlayViewSeen.fill(0);
    m_SoundHeard.fill(0);
    m_GlobalStrings.fill(std::string());
}

// --- the saved tables ---

int32_t CConfigData::GetConfigData(int index) const {
    return ReadSlot(m_ConfigValues, index, "CConfigData::GetConfigData()");
}

void CConfigData::SetConfigData(int index, int32_t value) {
    WriteSlot(m_ConfigValues, index, value, "CConfigData::SetConfigData()");
}

int32_t CConfigData::GetGlobalData(int index) const {
    return ReadSlot(m_GlobalData, index, "CConfigData::GetGlobalData()");
}

void CConfigData::SetGlobalData(int index, int32_t value) {
    WriteSlot(m_GlobalData, index, value, "CConfigData::SetGlobalData()");
}

const std::string& CConfigData::GetGlobalString(int index) const {
    return ReadSlot(m_GlobalStrings, index, "CConfigData::GetGlobalString()");
}

void CConfigData::SetGlobalString(int index, const std::string& text) {
    WriteSlot(m_GlobalStrings, index, text, "CConfigData::SetGlobalString()");
}

// --- observers ---

void CConfigData::AddObserver(INotifyUpdateConfig* observer) {
    // Null and repeated observers are ignored, so each is told once per update. The list holds
    // plain pointers: an observer has to be removed before it is destroyed.
    if (observer == nullptr) return;
    if (std::find(m_Observers.begin(), m_Observers.end(), observer) == m_Observers.end()) {
        m_Observers.push_back(observer);
    }
}

void CConfigData::RemoveObserver(INotifyUpdateConfig* observer) {
    std::erase(m_Observers, observer);
}

void CConfigData::NotifyUpdate() {
    // An observer may add or remove observers while it is told.
    const std::vector<INotifyUpdateConfig*> observers = m_Observers;
    for (INotifyUpdateConfig* observer : observers) {
        // Looking it up again skips an observer that an earlier one removed in this round and that
        // may no longer exist. One added during the round is told from the next update on.
        if (std::find(m_Observers.begin(), m_Observers.end(), observer) != m_Observers.end()) {
            observer->OnUpdateConfig(this);
        }
    }
}

// --- queries ---

int CConfigData::GetCgViewPageCount() const {
    int32_t largest = 0;
    for (const CgViewEntry& entry : m_CgView) largest = std::max(largest, entry.category);
    // Gaps count as pages: categories 0 and 4 give 5. An empty list gives 1.
    return largest + 1;
}

int CConfigData::CountCgViewEntries(int category) const {
    return static_cast<int>(std::count_if(m_CgView.begin(), m_CgView.end(),
                                          [category](const CgViewEntry& e) { return e.category == category; }));
}

const CgViewEntry* CConfigData::GetCgViewEntry(int category, int n) const {
    if (n < 0) return nullptr;
    for (const CgViewEntry& entry : m_CgView) {
        // The countdown runs only for entries of the category, since && stops before it for
        // others; n = 1 thus finds the second match. The pointer refers into m_CgView and holds as
        // long as that list is unchanged.
        if (entry.category == category && n-- == 0) return &entry;
    }
    return nullptr;
}

int CConfigData::CountPlayViewEntries(int id) const {
    return static_cast<int>(std::count_if(m_PlayView.begin(), m_PlayView.end(),
                                          [id](const PlayViewEntry& e) { return e.id == id; }));
}

bool CConfigData::IsNoSoundHeard() const {
    // Only marks that belong to a listed track count, and with an empty list the answer is true.
    for (size_t i = 0; i < m_SoundView.size() && i < m_SoundHeard.size(); ++i) {
        if (m_SoundHeard[i] != 0) return false;
    }
    return true;
}

std::string CConfigData::GetSoundViewFileName(int i) const {
    // An index outside the list gives an empty string.
    return IsSlotIndex(m_SoundView, i) ? m_SoundView[static_cast<size_t>(i)].fileName : std::string();
}

std::string CConfigData::GetSoundViewTitle(int i) const {
    return IsSlotIndex(m_SoundView, i) ? m_SoundView[static_cast<size_t>(i)].title : std::string();
}

void CConfigData::MarkCgSeen(const std::string& fileName) {
    for (const CgViewEntry& entry : m_CgView) {
        for (const CgViewImage& image : entry.images) {
            // An alternate name replaces the plain one for the comparison, so showing the plain
            // file then marks nothing. The search does not stop at a match: a file listed in
            // several entries sets each of their marks.
            const std::string& name = image.alternateName.empty() ? image.name : image.alternateName;
            // A seen index outside D comes from a damaged list and marks nothing.
            if (name == fileName && IsSlotIndex(m_CgSeen, image.seenIndex)) {
                m_CgSeen[static_cast<size_t>(image.seenIndex)] = 1;
            }
        }
    }
}

void CConfigData::MarkSoundHeard(const std::string& fileName) {
    for (size_t i = 0; i < m_SoundView.size() && i < m_SoundHeard.size(); ++i) {
        if (m_SoundView[i].fileName == fileName) m_SoundHeard[i] = 1;
    }
}

bool CConfigData::IsCgSeen(int i) const { return ReadSlot(m_CgSeen, i, "CConfigData::IsCgSeen()") != 0; }

bool CConfigData::IsSoundHeard(int i) const {
    return ReadSlot(m_SoundHeard, i, "CConfigData::IsSoundHeard()") != 0;
}

bool CConfigData::IsPlayViewSeen(int i) const {
    return ReadSlot(m_PlayViewSeen, i, "CConfigData::IsPlayViewSeen()") != 0;
}

// Finds the type whose prefix begins the file name, after dropping a leading voice folder. The
// first match in list order wins, so a longer prefix such as "ab" must be listed before "a". The
// result is 0 when nothing matches.
int CConfigData::GetVoiceType(const std::string& voiceFile) const {
    std::string name = voiceFile;
    if (name.compare(0, 6, "voice\\") == 0) name.erase(0, 6);
    for (const VoiceType& type : m_VoiceTypes) {
        for (const std::string& prefix : type.prefixes) {
            if (name.compare(0, prefix.size(), prefix) == 0) return type.id;
        }
    }
    return 0;
}

// Type 3 reads slot 103, the same value that GetConfigData(103) returns. A type out of range reads
// as 0, and setting it does nothing.
int CConfigData::GetCharacterVoiceVolume(int type) const {
    if (type < 0 || type >= kVoiceTypeCount) return 0;
    return m_ConfigValues[static_cast<size_t>(100 + type)];
}

void CConfigData::SetCharacterVoiceVolume(int type, int volume) {
    if (type < 0 || type >= kVoiceTypeCount) return;
    m_ConfigValues[static_cast<size_t>(100 + type)] = volume;
}

// --- list files ---

void CConfigData::_ReadCgView() {
    ReadKeyedRecords<4, 3>(
        "cfg\\cg_view.ini", "#p",
        [this](const std::string* f, CScriptReader& reader) {
            // The page count is the largest category + 1: a category is
            // bounded before any arithmetic is done with it.
            const int category = ToInt(f[1]);
            if (category < 0 || category >= kCgViewCategoryCount) {
                reader.LeaveOut("\"#p\" records of a category outside 0..999");
                return false;
            }
            if (!reader.Take("\"#p\" records", kCgSeenCount)) return false;
            m_CgView.push_back({category, f[2], f[3], {}});
            return true;
        },
        [this](const std::string* f, CScriptReader& reader) {
            // Each picture has its seen mark in D: no gallery shows more.
            if (reader.Take("picture lines", kCgSeenCount)) m_CgView.back().images.push_back({ToInt(f[0]), f[1], f[2]});
        });
}

void CConfigData::_ReadPlayView() {
    CScriptReader reader;
    if (!reader.Load("cfg\\play_view.ini")) return;
    Line<10> line;
    // Lines outside an entry are passed over here, and with them the value lines of a refused
    // entry.
    while (line.Read(reader)) {
        // An entry has its seen mark in E.
        if (line.f[0] != "#p" || !reader.Take("\"#p\" records", kPlayViewFlagCount)) continue;
        PlayViewEntry entry;
        entry.id = ToInt(line.f[1]);
        entry.name = line.f[2];
        entry.secondName = line.f[3];
        // Up to three value lines; a "##" or the end closes the entry early.
        const auto next = [&] { return line.Read(reader) && line.f[0] != "##"; };
        // The calls are nested so that nothing more is read once "##" or the end was met. All of
        // them reuse the same line, so its fields must be taken before the next call. An entry
        // with fewer than three value lines needs its "##", or the following "#p" line is consumed
        // as values.
        if (next()) {
            entry.firstValue = ToInt(line.f[0]);
            if (next()) {
                entry.secondValue = ToInt(line.f[0]);
                if (next()) {
                    for (const std::string& field : line.f) {
                        // The third line holds up to ten values and ends at its first empty field.
                        if (field.empty()) break;
                        entry.values.push_back(ToInt(field));
                    }
                }
            }
        }
        m_PlayView.push_back(std::move(entry));
    }
}

void CConfigData::_ReadSoundView() {
    CScriptReader reader;
    if (!reader.Load("cfg\\sound_view.ini")) return;
    Line<15> line;
    // Every line is a track, without a key. Its place in the list is the index of its heard mark,
    // so reordering the file would move the marks of existing saves to other tracks.
    while (line.Read(reader)) {
        // A track has its heard mark in G.
        if (!reader.Take("lines", kSoundHeardCount)) continue;
        SoundViewEntry entry{line.f[0], line.f[1], line.f[2], {ToInt(line.f[3]), ToInt(line.f[4])}, {}};
        // Pair 0 takes fields 5 and 6, pair 4 fields 13 and 14, the last of the 15.
        for (int p = 0; p < 5; ++p) {
            entry.pairs[p][0] = ToInt(line.f[5 + 2 * p]);
            entry.pairs[p][1] = ToInt(line.f[6 + 2 * p]);
        }
        m_SoundView.push_back(std::move(entry));
    }
}

void CConfigData::_ReadVoiceTypes() {
    // Types and prefixes keep the order of the file, on which the first-match search of
    // GetVoiceType depends. The id is stored unchecked; the volume functions check its range.
    ReadKeyedRecords<2, 1>(
        "cfg\\voice_type.ini", "#type",
        [this](const std::string* f, CScriptReader& reader) {
            if (!reader.Take("\"#type\" records", kVoiceTypeCount)) return false;
            m_VoiceTypes.push_back({ToInt(f[1]), {}});
            return true;
        },
        [this](const std::string* f, CScriptReader& reader) {
            if (reader.Take("prefix lines", kVoicePrefixCount)) m_VoiceTypes.back().prefixes.push_back(f[0]);
        });
}

}  // namespace DuruZudo
