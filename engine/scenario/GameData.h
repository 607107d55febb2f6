// The state of one game, what a save slot holds: scenario strings and flags,
// system values, the saved state of the scenario player and the scene stack
// of the script game frame.  Every record moves its fields in one Serialize,
// so the field order below is the save-file layout.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Archive.h"
#include "engine/scenario/SerializeHelpers.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::File::IArchive;
using TovoGameSDK4th::Base::File::ISerialize;

struct ParticleInitializeInfo : ISerialize {
    std::string textures[5];
    float speedFactor = 0.0f;
    float wobbleFactor = 0.0f;
    int32_t direction = 0;
    int32_t windowWidth = 0;
    int32_t rate = 0;
    float emitterX = 0.0f;
    float emitterY = 0.0f;
    void Serialize(IArchive& archive) override;
};

struct TalkCgImageManagerData : ISerialize {
    // The saved state of one picture.
    struct GraphicsData : ISerialize {
        int32_t reserved[10] = {};
        bool valid = false;
        bool shown = false;
        int32_t id = 0;
        int32_t kind = 0;  // request kind 0..15
        std::string fileName;
        int32_t animValue1 = 0;
        int32_t animValue2 = 0;
        bool animFlag = false;
        int32_t param = 0;
        uint32_t color = 0;
        IntPair size;
        int32_t textValues[3] = {};
        IntPair reservedPair;
        int32_t auraValue = 0;
        float scrollSpeedX = 0.0f;
        float scrollSpeedY = 0.0f;
        int32_t particleValue = 0;
        ParticleInitializeInfo particleInfo;
        float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        int32_t weatherValues[9] = {};
        IntPair weatherPair;
        IntPair position;
        int32_t rotation = 0;  // 512 a turn
        IntPair rotationCenter;
        float scaleX = 1.0f;
        float scaleY = 1.0f;
        IntPair scaleCenter;
        int32_t alpha = 256;
        bool blurOn = false;
        int32_t blurStrength = 0;
        int32_t showEffectKind = 0;
        int32_t showEffectFrames = 0;
        int32_t hideEffectKind = 0;
        int32_t hideEffectFrames = 0;
        bool waveOn = false;
        int32_t waveSpeed = 0;
        int32_t waveFrequency = 0;
        int32_t waveAmplitude = 0;
        bool motionRunning = false;
        bool motionLoop = false;
        int32_t motionTime = 0;
        std::string motionText;
        IntPair endPosition;
        int32_t endAlpha = 256;
        int32_t endBlur = 0;
        float endScaleX = 1.0f;
        float endScaleY = 1.0f;
        IntPair endScaleCenter;
        int32_t endRotation = 0;
        IntPair endRotationCenter;
        int32_t slashValues[3] = {};
        void Serialize(IArchive& archive) override;
    };

    std::vector<GraphicsData> pictures;  // in the manager's list order
    bool shakeOn = false;
    int32_t shakeKind = 0;
    bool motionBlurOn = false;
    int32_t motionBlurValue = 0;
    void Serialize(IArchive& archive) override;
};

struct MSG_INFO : ISerialize {
    int32_t voiceType = 0;
    std::string name;
    std::string text;
    std::string voiceFile;
    int32_t param[2] = {};  // the message command's p0 and p1
    void Serialize(IArchive& archive) override;
};

struct TalkMessageManagerData : ISerialize {
    static constexpr int32_t kDefaultBacklogCapacity = 60;
    bool windowShown = false;
    bool messageShown = false;
    MSG_INFO current;
    int32_t showWait = 0;
    int32_t hideWait = 0;
    int32_t showMotionKind = 0;
    int32_t showMotionFrames = 0;
    int32_t hideMotionKind = 0;
    int32_t hideMotionFrames = 0;
    int32_t backlogCapacity = kDefaultBacklogCapacity;
    std::vector<MSG_INFO> backlog;  // newest first
    void Serialize(IArchive& archive) override;
};

struct TalkSoundManagerData : ISerialize {
    static constexpr int kChannels = 3;
    static constexpr int kSlots = 30;
    struct SOUND_DATA : ISerialize {
        bool playing = false;  // endlessly looping sounds only
        std::string fileName;
        int32_t volume = 0;    // percent
        int32_t pan = 0;       // -100..100
        double position = 0.0; // seconds
        void Serialize(IArchive& archive) override;
    };
    SOUND_DATA sounds[kChannels][kSlots];  // channel-major
    void Serialize(IArchive& archive) override;
};

struct TalkSelectionManagerData : ISerialize {
    static constexpr int kMaxChoices = 20;
    bool shown = false;
    int32_t count = 0;
    std::string texts[kMaxChoices];
    void Serialize(IArchive& archive) override;
};

struct TalkManagerData : ISerialize {
    TalkCgImageManagerData pictures;
    TalkMessageManagerData messages;
    TalkSoundManagerData sounds;
    TalkSelectionManagerData choices;
    std::string scriptName;
    uint32_t serial = 0;
    bool waitFixed = false;
    bool waitHold = false;
    bool waitClickEnds = false;
    bool waitRightClickEnds = false;
    int32_t waitFrames = 0;
    bool skipMode = false;
    bool slashWait = false;
    int32_t values[200] = {};  // [0] backlog open, [1] backlog position, [2] auto mode
    void Serialize(IArchive& archive) override;
};

class CGameData : public ISerialize {
public:
    static constexpr int kScenarioStringCount = 1000;
    static constexpr int kSystemStringCount = 10000;
    static constexpr int kValueCount = 10000;

    struct SceneStackEntry : ISerialize {
        int32_t kind = 0;
        std::string name;   // script file
        std::string label;  // script function
        void Serialize(IArchive& archive) override;
    };

    CGameData();
    ~CGameData() override;
    CGameData(const CGameData& other);
    CGameData& operator=(const CGameData& other);
    void CopyFrom(const CGameData& other) { *this = other; }

    void Clear();
    // Creates the folders of the path, stamps status 1 and the local time in
    // V[0..5] and writes the record.
    bool Save(const std::string& path);
    // On failure the record is cleared.
    bool Load(const std::string& path);
    void Serialize(IArchive& archive) override;

    void PushScene(int kind, const std::string& name, const std::string& label);
    void PopScene();
    void JumpScene(int kind, const std::string& name, const std::string& label);
    const SceneStackEntry* GetSceneStackTop() const;
    const std::vector<SceneStackEntry>& GetSceneStack() const { return m_SceneStack; }

    TalkManagerData* GetTalkData() { return m_TalkData.get(); }

    // The tables by index, as scripts, scenario commands and scenes reach
    // them: V (system values of the game, V[0..5] the save time), F (the
    // scenario flags), T (system strings) and S (scenario strings).  An index
    // outside a table reads 0 or "" and a write there is ignored.
    int32_t GetLocalSystemData(int index) const;
    void SetLocalSystemData(int index, int32_t value);
    int32_t GetLocalSenarioData(int index) const;
    void SetLocalSenarioData(int index, int32_t value);
    const std::string& GetLocalSystemString(int index) const;
    void SetLocalSystemString(int index, const std::string& text);
    const std::string& GetLocalSenarioString(int index) const;
    void SetLocalSenarioString(int index, const std::string& text);

    bool status = false;
    std::string comment;

private:
    // Exchanges every field with `other` (a loaded record takes its place).
    void Swap(CGameData& other) noexcept;
    // The record a file is read into before it replaces the game.
    static CGameData& ReadingRecord();

    // In their stream order: S, T, V, F.
    std::vector<std::string> m_ScenarioStrings;  // S, kScenarioStringCount
    std::vector<std::string> m_SystemStrings;    // T, kSystemStringCount
    std::vector<int32_t> m_SystemValues;         // V, kValueCount
    std::vector<int32_t> m_ScenarioFlags;        // F, kValueCount
    std::unique_ptr<TalkManagerData> m_TalkData;
    std::vector<SceneStackEntry> m_SceneStack;  // the top is the last entry
};

}  // namespace DuruZudo
