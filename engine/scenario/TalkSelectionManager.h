// The choice layer of a scenario player: a plate over a darkened screen with
// up to 20 answer buttons, each an image named by a choice text.  Only a
// restored talk state that had it shown opens it (SetData); the game's own
// choices are a scene of their own.
//
// Answers 1 to 9 stand where "SelectButton<n>PosX/Y" of init.ini put them;
// answers from the tenth on continue the column with the step between the
// eighth and the ninth.
#pragma once

#include <string>

#include "engine/graphics/TextureMulti.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/GameData.h"
#include "engine/tasks/Button.h"
#include "engine/tasks/PoolPicture.h"
#include "engine/tasks/Task.h"
#include "engine/tasks/TexturePool.h"

namespace DuruZudo {

class CTalkSelectionManager : public ITask {
public:
    static constexpr int kMaxChoices = TalkSelectionManagerData::kMaxChoices;
    static constexpr int kConfiguredPositions = 9;
    static constexpr uint32_t kDimColor = 0xa0000000;
    static constexpr uint32_t kColorKey = 0xff00ff00;
    enum State { kClosed = 0, kOpen = 2 };

    // Reads the plate and answer positions of init.ini.  The pictures come
    // from `pictures` when one is given (it must outlive the manager).
    explicit CTalkSelectionManager(CConfigData* config, ITexturePool* pictures = nullptr);
    ~CTalkSelectionManager() override;
    CTalkSelectionManager(const CTalkSelectionManager&) = delete;
    CTalkSelectionManager& operator=(const CTalkSelectionManager&) = delete;

    void Initialize() override {}
    // The answer buttons' auto release.
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override {}

    // Closes and takes the answers; a count outside 0..20 is held to it.
    void SetChoices(int count, const std::string* texts);
    void Open();
    void Close();
    // The pointer for the answers: true when an answer was clicked or the
    // pointer rests on one (the input is used).
    bool HitTest(int x, int y, bool click);
    TalkSelectionManagerData GetData() const { return m_Data; }
    void SetData(const TalkSelectionManagerData& data);

    int GetState() const { return m_State; }
    int GetCount() const { return m_Count; }
    // The answer button i (0..19), null outside.
    CButton* GetButton(int i);
    // Where answer i (0..19) stands.
    POINT GetAnswerPos(int i) const;
    // The answer pressed by the last hit test (0..count - 1), or -1.
    int GetPressedAnswer();

private:
    void _BuildPlates();
    void _ReleasePlates();

    CConfigData* m_Config;
    std::string m_PlateFile;
    POINT m_PlatePos{0, 0};
    POINT m_AnswerPos[kConfiguredPositions]{};
    CPoolPicture m_Plate;
    int m_State = kClosed;
    int m_Count = 0;
    std::string m_Texts[kMaxChoices];
    CButton m_Buttons[kMaxChoices];
    CTexturePool::ITexture* m_Textures[kMaxChoices] = {};
    CTexturePool m_Pool;
    // m_Pool or the owner's.
    ITexturePool* m_Pictures;
    TalkSelectionManagerData m_Data;
};

}  // namespace DuruZudo
