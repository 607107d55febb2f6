/*
 * Shows two logos in turn and then hands over to the title. Update is a state machine on m_Step:
 * steps 0 to 4 fade the first logo in, hold it, fade it out and pause, 5 to 7 do the same for the
 * second, and 8 asks for the title. Draw reads the same step and the alpha counter to choose the
 * picture.
 */
#include "game/LogoScene.h"

#include "game/App.h"
#include "game/SceneFactory.h"
#include "game/TitleScene.h"

namespace {

constexpr POINT kPartPos[3] = {{0, 0}, {296, 256}, {136, 464}};

}  // namespace

void CLogoScene::Initialize() {
    LoadSceneImage(m_Parts[0], "obj\\a_000_000.bmp");
    LoadSceneImage(m_Parts[1], "obj\\a_000_001.bmp");
    LoadSceneImage(m_Parts[2], "obj\\a_000_002.bmp");
    LoadSceneImage(m_Second, "obj\\a_000_003.bmp");
}

// Read in the hold steps 2 and 6 only, so the fades cannot be cut short.
bool CLogoScene::_Skipped() { return Get()->IsPushDecide() || Get()->IsPushCancel(); }

void CLogoScene::Update() {
    CApp* app = Get();
    switch (m_Step) {
        case 0:
            m_Alpha.Set(0, 255, 30);
            m_Step = 1;
            return;
        case 1:
        case 5:
            // Shared by both fade-ins: ++m_Step leads from 1 to 2 and from 5 to 6.
            m_Alpha.Next();
            if (!m_Alpha.IsEnd()) return;
            m_Wait.Set(0, 0, 300);
            ++m_Step;
            return;
        case 2:
            m_Wait.Next();
            if (!m_Wait.IsEnd() && !_Skipped()) return;
            m_Alpha.Set(255, 0, 30);
            m_Step = 3;
            return;
        case 3:
            m_Alpha.Next();
            if (!m_Alpha.IsEnd()) return;
            m_Wait.Set(0, 0, 20);
            m_Step = 4;
            return;
        case 4:
            m_Wait.Next();
            if (!m_Wait.IsEnd()) return;
            m_Alpha.Set(0, 255, 30);
            m_Step = 5;
            return;
        case 6: {
            m_Wait.Next();
            // The second logo can be skipped once the game has started before.
            const bool skippable = app->GetConfigData()->GetGlobalData(1) != 0;
            // With global value 1 still 0, only the end of the wait leads on; step 8 sets it to 1.
            if (!m_Wait.IsEnd() && !(skippable && _Skipped())) return;
            m_Alpha.Set(255, 0, 30);
            m_Step = 7;
            return;
        }
        case 7:
            m_Alpha.Next();
            if (!m_Alpha.IsEnd()) return;
            m_Wait.Set(0, 0, 10);
            m_Step = 8;
            return;
        case 8:
            app->ChangeScene(CSceneFactory::kTitle, 0, 0);
            app->GetConfigData()->SetGlobalData(1, 1);
            CTitleScene::StartMusic(app);
            // Step 9 falls to the default case, so the scene change is asked for once.
            m_Step = 9;
            return;
        default:
            return;
    }
}

void CLogoScene::Draw() {
    Get()->GetDrawFrame()->Clear(0xff000000);
    const int alpha = m_Alpha.GetValue();
    // Steps 0 and 4 show plain black; in step 0 m_Alpha has not been set yet.
    if (m_Step >= 1 && m_Step <= 3) {
        for (int i = 0; i < 3; ++i) DrawSceneImage(m_Parts[i], kPartPos[i].x, kPartPos[i].y, alpha);
    } else if (m_Step >= 5) {
        DrawSceneImage(m_Second, 0, 0, alpha);
    }
}
