/*
 * Holds the state of one game in memory and moves it to and from a save file. Saving and loading
 * run through the same Serialize chain: the game passes its tables and the nested player state to
 * the archive, and each nested record passes on its own fields. Save stamps the game before
 * writing it, while Load reads into a separate record for the thread and exchanges it with this
 * game once the whole stream has been read. Scripts and scenes reach the tables by index and use
 * the scene stack through push, pop and jump.
 */
#include "engine/scenario/GameData.h"

#include <utility>

#include "engine/base/Utility.h"
#include "engine/scenario/ArchiveFile.h"
#include "engine/scenario/TableSlot.h"

namespace DuruZudo {

namespace Aux = TovoGameSDK4th::Base::Auxiliary;
using TovoGameSDK4th::Base::File::CArchive;

void ParticleInitializeInfo::Serialize(IArchive& archive) {
    SerializeFields(archive, textures, speedFactor, wobbleFactor, direction, windowWidth, rate,
                    emitterX, emitterY);
}

// One field list serves both directions, so a field added, dropped or moved here shifts everything
// after it in existing saves.
void TalkCgImageManagerData::GraphicsData::Serialize(IArchive& archive) {
    SerializeFields(archive, reserved, valid, shown, id, kind, fileName, animValue1, animValue2,
                    animFlag, param, color, size, textValues, reservedPair, auraValue, scrollSpeedX,
                    scrollSpeedY, particleValue, particleInfo, matrix, weatherValues, weatherPair,
                    position, rotation, rotationCenter, scaleX, scaleY, scaleCenter, alpha, blurOn,
                    blurStrength, showEffectKind, showEffectFrames, hideEffectKind, hideEffectFrames,
                    waveOn, waveSpeed, waveFrequency, waveAmplitude, motionRunning, motionLoop,
                    motionTime, motionText, endPosition, endAlpha, endBlur, endScaleX, endScaleY,
                    endScaleCenter, endRotation, endRotationCenter, slashValues);
}

void TalkCgImageManagerData::Serialize(IArchive& archive) {
    SerializeList(archive, pictures);
    SerializeFields(archive, shakeOn, shakeKind, motionBlurOn, motionBlurValue);
}

void MSG_INFO::Serialize(IArchive& archive) {
    SerializeFields(archive, voiceType, name, text, voiceFile, param);
}

void TalkMessageManagerData::Serialize(IArchive& archive) {
    // The capacity is an ordinary number in the stream; the backlog itself varies in length and so
    // goes through SerializeList after the fixed fields.
    SerializeFields(archive, windowShown, messageShown, current, showWait, hideWait, showMotionKind,
                    showMotionFrames, hideMotionKind, hideMotionFrames, backlogCapacity);
    SerializeList(archive, backlog);
}

void TalkSoundManagerData::SOUND_DATA::Serialize(IArchive& archive) {
    SerializeFields(archive, playing, fileName, volume, pan, position);
}

// The whole 3 by 30 table is passed, 90 records, whether or not a slot is playing.
void TalkSoundManagerData::Serialize(IArchive& archive) { SerializeFields(archive, sounds); }

void TalkSelectionManagerData::Serialize(IArchive& archive) {
    // The texts array is passed whole and not cut to count, so the record keeps its shape for any
    // number of choices.
    SerializeFields(archive, shown, count, texts);
}

void TalkManagerData::Serialize(IArchive& archive) {
    // The skip mode comes before the slash wait.
    SerializeFields(archive, pictures, messages, sounds, choices, scriptName, serial, waitFixed,
                    waitHold, waitClickEnds, waitRightClickEnds, waitFrames, skipMode, slashWait,
                    values);
}

void CGameData::SceneStackEntry::Serialize(IArchive& archive) {
    SerializeFields(archive, kind, name, label);
}

// --- CGameData ---

CGameData::CGameData()
    : m_ScenarioStrings(kScenarioStringCount),
      m_SystemStrings(kSystemStringCount),
      m_SystemValues(kValueCount),
      m_ScenarioFlags(kValueCount),
      m_TalkData(std::make_unique<TalkManagerData>()) {}

CGameData::~CGameData() = default;

// The talk data must exist before the assignment, which writes through that pointer; the tables
// start empty and take their sizes from the other game.
CGameData::CGameData(const CGameData& other) : m_TalkData(std::make_unique<TalkManagerData>()) {
    *this = other;
}

// The talk data is copied into the object already owned, so a pointer from GetTalkData stays good
// across an assignment, as it does across Clear.
CGameData& CGameData::operator=(const CGameData& other) {
    if (this == &other) return *this;
    status = other.status;
    comment = other.comment;
    m_ScenarioStrings = other.m_ScenarioStrings;
    m_SystemStrings = other.m_SystemStrings;
    m_SystemValues = other.m_SystemValues;
    m_ScenarioFlags = other.m_ScenarioFlags;
    *m_TalkData = *other.m_TalkData;
    m_SceneStack = other.m_SceneStack;
    return *this;
}

void CGameData::Clear() {
    status = false;
    comment.clear();
    // Each string is emptied in place; clearing the vector would drop its slots, and the tables
    // must keep their fixed sizes.
    for (std::string& s : m_ScenarioStrings) s.clear();
    for (std::string& t : m_SystemStrings) t.clear();
    std::fill(m_SystemValues.begin(), m_SystemValues.end(), 0);
    std::fill(m_ScenarioFlags.begin(), m_ScenarioFlags.end(), 0);
    *m_TalkData = TalkManagerData();
    m_SceneStack.clear();
}

bool CGameData::Save(const std::string& path) {
    std::string folder, name;
    Aux::SplitPath(path, &folder, &name);
    // A bare file name has no folder part, so there is nothing to create.
    if (!folder.empty()) Aux::CreateDirectoryTree(folder);
    status = true;
    int stamp[6] = {};
    // The stamp goes into the live game before Serialize so that the file carries it. When the
    // local time can't be had, V[0..5] keep their former values.
    if (Aux::GetLocalDateTime(&stamp[0], &stamp[1], &stamp[2], &stamp[3], &stamp[4], &stamp[5])) {
        std::copy(std::begin(stamp), std::end(stamp), m_SystemValues.begin());
    }
    CArchive archive(true);
    Serialize(archive);
    return SaveArchiveFile(archive, path);
}

bool CGameData::Load(const std::string& path) {
    CArchive archive(false);
    // A file that can't be loaded at all leaves an empty game, unlike a stream that fails part
    // way, which returns false further down with the game unchanged.
    if (!LoadArchiveFile(archive, path)) {
        Clear();
        return false;
    }
    // Read apart, so that a stream that ends early leaves this game as it was.
    CGameData& loaded = ReadingRecord();
    loaded.Serialize(archive);
    ReportShortStream(archive, path);
    if (archive.IsFailed()) return false;
    // The game that was replaced now sits in the thread's record until the next load overwrites
    // it.
    Swap(loaded);
    return true;
}

void CGameData::Swap(CGameData& other) noexcept {
    std::swap(status, other.status);
    comment.swap(other.comment);
    m_ScenarioStrings.swap(other.m_ScenarioStrings);
    m_SystemStrings.swap(other.m_SystemStrings);
    m_SystemValues.swap(other.m_SystemValues);
    m_ScenarioFlags.swap(other.m_ScenarioFlags);
    // The owning pointers trade places, so a pointer taken from GetTalkData before a load no
    // longer belongs to this game; fetch it again afterwards.
    m_TalkData.swap(other.m_TalkData);
    m_SceneStack.swap(other.m_SceneStack);
}

// A whole stream sets every field, so what the record held before a load
// never shows through; kept for the thread, as making one (tens of thousands
// of table entries) costs more than reading most saves.
CGameData& CGameData::ReadingRecord() {
    thread_local CGameData record;
    return record;
}

void CGameData::Serialize(IArchive& archive) {
    // The fixed tables keep their sizes: a stream never resizes them.
    SerializeFields(archive, status, comment, m_ScenarioStrings, m_SystemStrings, m_SystemValues,
                    m_ScenarioFlags, *m_TalkData);
    SerializeList(archive, m_SceneStack);
}

int32_t CGameData::GetLocalSystemData(int index) const {
    return ReadSlot(m_SystemValues, index, "CGameData::GetLocalSystemData()");
}

void CGameData::SetLocalSystemData(int index, int32_t value) {
    WriteSlot(m_SystemValues, index, value, "CGameData::SetLocalSystemData()");
}

int32_t CGameData::GetLocalSenarioData(int index) const {
    return ReadSlot(m_ScenarioFlags, index, "CGameData::GetLocalSenarioData()");
}

void CGameData::SetLocalSenarioData(int index, int32_t value) {
    WriteSlot(m_ScenarioFlags, index, value, "CGameData::SetLocalSenarioData()");
}

// For a valid index the reference points into the table, so copy the text if it must outlive a
// later write, Clear or Load.
const std::string& CGameData::GetLocalSystemString(int index) const {
    return ReadSlot(m_SystemStrings, index, "CGameData::GetLocalSystemString()");
}

void CGameData::SetLocalSystemString(int index, const std::string& text) {
    WriteSlot(m_SystemStrings, index, text, "CGameData::SetLocalSystemString()");
}

// S has 1000 slots where T has 10000, so index 1000 is the first one outside this table but an
// ordinary one in T.
const std::string& CGameData::GetLocalSenarioString(int index) const {
    return ReadSlot(m_ScenarioStrings, index, "CGameData::GetLocalSenarioString()");
}

void CGameData::SetLocalSenarioString(int index, const std::string& text) {
    WriteSlot(m_ScenarioStrings, index, text, "CGameData::SetLocalSenarioString()");
}

// The strings are copied into the entry before the vector can grow, so they may refer to entries
// already on the stack.
void CGameData::PushScene(int kind, const std::string& name, const std::string& label) {
    SceneStackEntry entry;
    entry.kind = kind;
    entry.name = name;
    entry.label = label;
    m_SceneStack.push_back(std::move(entry));
}

void CGameData::PopScene() {
    if (!m_SceneStack.empty()) m_SceneStack.pop_back();
}

// Replaces the top and leaves the scenes below alone: A, B becomes A, C after a jump to C. On an
// empty stack it acts as a plain push. Name and label must not refer to the top entry's own
// strings, as that entry is gone before they are copied.
void CGameData::JumpScene(int kind, const std::string& name, const std::string& label) {
    PopScene();
    PushScene(kind, name, label);
}

// Null on an empty stack. The pointer holds only until the stack next changes, since a push may
// move the entries.
const CGameData::SceneStackEntry* CGameData::GetSceneStackTop() const {
    return m_SceneStack.empty() ? nullptr : &m_SceneStack.back();
}

}  // namespace DuruZudo
