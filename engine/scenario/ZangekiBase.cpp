/*
 * Plays full-screen slash effects as numbered sequences of states on an 800 by 600 canvas. Begin
 * loads the sounds and sets m_State to 1; from then on an Update without a pending wait lets
 * Advance call the effect's _Act, and the Step it returns decides whether the state stays, moves
 * on or ends at 0. Flash and shake run on beside the waits. The actions set counters, alphas and
 * sprite rectangles, and Draw paints the result, choosing the background from m_State, which by
 * then already names the state that acts next.
 */
#include "engine/scenario/ZangekiBase.h"

#include <algorithm>

#include "engine/base/DataValue.h"
#include "engine/base/SinTable.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/scenario/ConfigData.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference;
using TovoGameSDK4th::Base::DataValue::Mul;

namespace {

constexpr int kVolumeIndex = 9;
constexpr D3DCOLOR kWhite = 0xffffffffu;
constexpr D3DCOLOR kBlack = 0xff000000u;
const char* const kSlashSound[2] = {"se\\se_bun02.ogg", "se\\se_nuke25.ogg"};

// The slash variants: image and wipe direction.
struct SlashVariant {
    const char* image;
    int direction;
};
// The position in the table is the variant number. Directions must stay within 0 to 3, because
// SetSlash uses them as an index into its start and end edges.
constexpr SlashVariant kSlashes[] = {
    {"zan\\zan000-000.bmp", 0}, {"zan\\zan000-001.bmp", 0}, {"zan\\zan000-002.bmp", 0}, {"zan\\zan000-003.bmp", 0},
    {"zan\\zan000-004.bmp", 1}, {"zan\\zan000-005.bmp", 1}, {"zan\\zan000-006.bmp", 0}, {"zan\\zan000-007.bmp", 0},
    {"zan\\zan000-008.bmp", 2}, {"zan\\zan000-009.bmp", 3}, {"zan\\zan004-000.bmp", 2}, {"zan\\zan004-001.bmp", 3},
};

void Place(CSpriteTexture& sprite, const char* image, int x, int y, int alpha) {
    sprite.Load(image);
    sprite.SetPos(x, y);
    sprite.SetAlpha(alpha);
}

// Giving both rectangles the same values uncovers the picture in place; changing only one of them
// would stretch or shift it.
void Reveal(CSpriteTexture& sprite, RECT r) {
    sprite.SetDestRect(r.left, r.top, r.right, r.bottom);
    sprite.SetSrcRect(r.left, r.top, r.right, r.bottom);
}

}  // namespace

// ---- the frame ----

void CZangekiBase::Update() {
    // The parts run before the sequence and the shake, so a newly computed shake offset reaches
    // the sprites one update later.
    UpdateParts();
    if (m_Wait > 0) {
        // _SetWait(6) is counted down by the next six updates, and the following action runs in
        // the seventh.
        --m_Wait;
    } else {
        Advance();
    }
    // This countdown also runs in the update that set the flash: _SetFlash(2) stands at 1 for the
    // next draw and at 0 after the following update. At one draw per update, a flash of n
    // therefore shows n - 1 white frames.
    if (m_Flash > 0) --m_Flash;
    _StepShake();
}

void CZangekiBase::Draw() {
    if (m_Flash > 0) {
        FillScreen(kWhite);
        return;
    }
    DrawParts();
}

// Runs actions until one of them ends the turn. Only kThenOn loops, letting the following state
// act in the same update; kNext and kGoto store the new state and leave it for a later one. A
// chain of kThenOn has to reach another kind, or this would not return.
void CZangekiBase::Advance() {
    while (m_State != 0) {
        const int state = m_State;
        const Step step = _Act(state);
        switch (step.kind) {
            case Step::kStay: return;
            case Step::kEnd: End(); return;
            case Step::kGoto: m_State = step.target; return;
            case Step::kNext: m_State = state + 1; return;
            case Step::kThenOn: m_State = state + 1; break;
        }
    }
}

// Computes the horizontal offset for the current count, then raises the count. The decaying shake
// has a strength of 29 at counts 0 and 1, 28 at count 2 and 0 from 30 on; the outer max stops it
// from turning negative and growing again. The steady shake keeps 20. The shift by 16 removes the
// fixed-point fraction of the sine.
void CZangekiBase::_StepShake() {
    const int n = m_ShakeCounter;
    int32_t x = 0;
    switch (m_ShakeMode) {
        case kShakeDecaying:
            x = static_cast<int32_t>((static_cast<int64_t>(Math::FixedSin((n + 3) * 64)) *
                                      std::max(30 - std::max(n, 1), 0)) >> 16);
            break;
        case kShakeSteady: x = static_cast<int32_t>((static_cast<int64_t>(Math::FixedSin((n + 2) * 64)) * 20) >> 16); break;
        // The offset needs no clearing here, because SetShake zeroed it when the mode changed.
        default: return;
    }
    m_ShakeOffset = POINT{x, 0};
    ++m_ShakeCounter;
}

void CZangekiBase::SetShake(int mode) {
    m_ShakeOffset = POINT{0, 0};
    m_ShakeCounter = 0;
    m_ShakeMode = mode;
    // When an action calls this, the step here uses count 0 and the one at the end of the same
    // Update uses count 1, whose offset is the first the sprites receive.
    if (mode != kShakeNone) _StepShake();
}

// ---- sounds and paint ----

void CZangekiBase::LoadSe(int slot, const std::string& fileName) {
    if (slot >= 0 && slot < kSounds) m_Sounds[slot].Open(fileName);
}

void CZangekiBase::PlaySe(int slot, int percent) {
    if (slot < 0 || slot >= kSounds) return;
    const int scale = m_Config != nullptr ? m_Config->GetConfigData(kVolumeIndex) : 100;
    // Dividing before the last multiplication drops the fraction: 50 percent at a setting of 75
    // gives 3750 / 100 = 37 and then 370. Without a configuration the setting counts as 100.
    m_Sounds[slot].SetVolumeEx(Mul(Mul(percent, scale) / 100, 10));
    m_Sounds[slot].SetPan(0);
    m_Sounds[slot].Play(false, 0.0);
}

void CZangekiBase::FillScreen(D3DCOLOR colour) {
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    if (device != nullptr) DrawFillRect(device, 0.0f, 0.0f, 800.0f, 600.0f, colour);
}

// ---- shared steps ----

CZangekiBase::Step CZangekiBase::_CountOn() {
    // All three counters move, but A alone decides the end. B and F need the same number of steps
    // as A if their end values matter.
    m_A.Next(), m_B.Next(), m_F.Next();
    return m_A.IsEnd() ? Next() : Step{Step::kStay, 0};
}

void CZangekiBase::_Grow(CSpriteTexture& sprite, bool keepBottom) {
    // A = 400 and B = 300 give (-400, -300, 1200, 900), twice the canvas in both directions. Only
    // the destination is set, so the source rectangle of an earlier reveal stays in force.
    const int a = m_A.GetValue(), b = m_B.GetValue();
    sprite.SetDestRect(-a, -b, 800 + a, keepBottom ? 600 : 600 + b);
}

void CZangekiBase::_UpdateSprites(std::initializer_list<ITask*> parts) {
    for (ITask* part : parts) {
        // The offset is handed over on each update, shake or no shake, so the parts return to
        // their place once SetShake has zeroed it.
        if (auto* sprite = dynamic_cast<CSpriteTexture*>(part)) sprite->SetOffset(m_ShakeOffset.x, m_ShakeOffset.y);
        if (auto* sparks = dynamic_cast<CSparkTexture*>(part)) sparks->SetOffset(m_ShakeOffset.x, m_ShakeOffset.y);
        part->Update();
    }
}

void CZangekiBase::_SetCounters(int a0, int a1, int b0, int b1, int f0, int f1, int steps) {
    m_A.Set(a0, a1, steps);
    m_B.Set(b0, b1, steps);
    m_F.Set(f0, f1, steps);
}

void CZangekiWipe::SetSlash(int variant) {
    if (variant >= 0 && variant < static_cast<int>(std::size(kSlashes))) {
        m_Sprite.Load(kSlashes[variant].image);
        m_Direction = kSlashes[variant].direction;
    }
    // The moving edge for each direction: the bottom from 0 to 600, the top from 600 to 0, the
    // right from 0 to 800, the left from 800 to 0.
    static constexpr int kFrom[4] = {0, 600, 0, 800}, kTo[4] = {600, 0, 800, 0};
    m_A.Set(kFrom[m_Direction], kTo[m_Direction], 10);
    m_Sprite.SetPos(0, 0);
    m_Sprite.SetAlpha(255);
}

CZangekiBase::Step CZangekiWipe::_Wipe() {
    m_A.Next();
    // The value is read after the counter has moved, so the last one is still applied in the
    // update that goes on to the next state.
    const int v = m_A.GetValue();
    switch (m_Direction) {
        case 0: Reveal(m_Sprite, RECT{0, 0, 800, v}); break;
        case 1: Reveal(m_Sprite, RECT{0, v, 800, 600}); break;
        case 2: Reveal(m_Sprite, RECT{0, 0, v, 600}); break;
        default: Reveal(m_Sprite, RECT{v, 0, 800, 600}); break;
    }
    return m_A.IsEnd() ? Next() : Step{Step::kStay, 0};
}

// ---- 1: three slashes with sparks ----

void CZangeki1::Begin(int, int) {
    m_State = 1;
    m_Sparks.SetCanvas(800, 600);
    m_Sparks.Load();
    // The three strike pictures are loaded hidden, so a strike only has to raise an alpha and
    // loads nothing in mid-sequence.
    Place(m_Sprites[0], "zanobj\\zan005-002.bmp", 39, -11, 0);
    Place(m_Sprites[1], "zanobj\\zan005-000.bmp", 139, 339, 0);
    Place(m_Sprites[2], "zanobj\\zan005-001.bmp", 513, 49, 0);
    Place(m_Sprites[3], "zanobj\\zan007-000.bmp", 0, 0, 0);
    LoadSe(0, "se\\se_kin01.ogg");
    LoadSe(1, "se\\se_kin02.ogg");
    LoadSe(2, "se\\se_bun01.ogg");
}

void CZangeki1::UpdateParts() {
    _UpdateSprites({&m_Sprites[0], &m_Sprites[1], &m_Sprites[2], &m_Sparks, &m_Sprites[3], &m_Sprites[4]});
}

// One strike is spread over three states, picked by phase: the picture appears, then come a flash
// and a wait, then sound, sparks and shake with the wait before the next strike. Each strike hides
// the picture of the one before through `hidden`; the first passes -1 because there is none. State
// 5 is phase 5 - 4 = 1 of the second strike.
CZangekiBase::Step CZangeki1::_Strike(int shown, int hidden, int sparkX, int sparkY, int wait, int phase) {
    switch (phase) {
        case 0:
            if (hidden >= 0) m_Sprites[hidden].SetAlpha(0);
            m_Sprites[shown].SetAlpha(255);
            break;
        case 1: _SetFlash(2), _SetWait(6); break;
        default:
            PlaySe(0, 50);
            m_Sparks.Spawn(sparkX, sparkY);
            SetShake(kShakeDecaying);
            _SetWait(wait);
            break;
    }
    return Next();
}

CZangekiBase::Step CZangeki1::_Act(int state) {
    switch (state) {
        case 1: case 2: case 3: return _Strike(0, -1, 200, 150, 14, state - 1);
        case 4: case 5: case 6: return _Strike(1, 0, 300, 500, 12, state - 4);
        case 7: case 8: case 9: return _Strike(2, 1, 650, 200, 14, state - 7);
        case 10:
            // No further strike follows that would hide the third picture, so it is done here.
            m_Sprites[2].SetAlpha(0);
            PlaySe(2, 100);
            SetShake(kShakeNone);
            m_A.Set(0, 600, 10);
            return ThenOn();
        case 11: {
            const Step step = _CountOn();
            Reveal(m_Sprites[3], RECT{0, 0, 800, m_A.GetValue()});
            return step;
        }
        case 12: _SetWait(4); return Next();
        case 13: _SetFlash(3), _SetWait(12); return Next();
        case 14: PlaySe(1, 100), _SetFlash(4), _SetWait(12); return Next();
        case 15:
        case 16:
            Place(m_Sprites[4], "zanobj\\zan003-000.bmp", 0, 0, 255);
            SetShake(kShakeSteady);
            _SetCounters(0, 800, 0, 600, 255, 0, 30);
            // Jumps past 16, because Next would arrive there and run this set-up a second time.
            return Goto(17);
        case 17: {
            const Step step = _CountOn();
            _Grow(m_Sprites[4], false);
            m_Sprites[4].SetAlpha(m_F.GetValue());
            return step;
        }
        default: return Finish();
    }
}

void CZangeki1::DrawParts() {
    // The last step of state 17 has already moved m_State to 18 when its frame is drawn, so both
    // numbers are needed to keep white behind the burst to its end.
    if (m_State == 17 || m_State == 18) FillScreen(kWhite);
    for (int i = 0; i < 3; ++i) m_Sprites[i].Draw();
    m_Sparks.Draw();
    m_Sprites[3].Draw();
    m_Sprites[4].Draw();
}

// ---- 2: one slash on black ----

void CZangeki2::Begin(int valueA, int valueB) {
    m_State = 1;
    // valueA picks the sound and valueB the slash variant. The wipe is armed here already, so
    // state 1 can start it in the same update as the sound.
    LoadSe(0, kSlashSound[valueA != 0 ? 1 : 0]);
    SetSlash(valueB);
}

CZangekiBase::Step CZangeki2::_Act(int state) {
    switch (state) {
        case 1: PlaySe(0, 100), SetShake(kShakeDecaying); return ThenOn();
        case 2: return _Wipe();
        case 3: _SetFlash(4), _SetWait(6); return Next();
        default: return Finish();
    }
}

void CZangeki2::DrawParts() {
    FillScreen(kBlack);
    m_Sprite.Draw();
}

// ---- 3: three slashes ----

void CZangeki3::Begin(int valueA, int) {
    m_State = 1;
    LoadSe(0, kSlashSound[valueA != 0 ? 1 : 0]);
}

CZangekiBase::Step CZangeki3::_Act(int state) {
    switch (state) {
        // Three rounds of arming, wiping and flashing. Variants 3, 4 and 2 wipe top down, bottom
        // up and top down. SetSlash has to precede each wipe, since it rearms counter A, which the
        // previous wipe ran to its end. The third shake is steady and lasts through the burst, as
        // no later state changes it.
        case 1: PlaySe(0, 100), SetSlash(3), SetShake(kShakeDecaying); return Next();
        case 4: PlaySe(0, 100), SetSlash(4), SetShake(kShakeDecaying); return Next();
        case 7: PlaySe(0, 100), SetSlash(2), SetShake(kShakeSteady); return Next();
        case 2: case 5: case 8: return _Wipe();
        case 3: case 6: case 9: _SetFlash(4), _SetWait(12); return Next();
        case 10: _SetCounters(0, 400, 0, 300, 255, 0, 30); return Next();
        case 11: {
            const Step step = _CountOn();
            // What grows is the third slash, left fully revealed by state 8.
            _Grow(m_Sprite, false);
            m_Sprite.SetAlpha(m_F.GetValue());
            return step;
        }
        default: return Finish();
    }
}

void CZangeki3::DrawParts() {
    // m_State is 10 as soon as state 9 has acted, so white already stands behind the slash during
    // that state's wait, once the flash is over.
    FillScreen(m_State == 10 || m_State == 11 ? kWhite : kBlack);
    m_Sprite.Draw();
}

// ---- 4: a slash and a blow ----

void CZangeki4::Begin(int, int) {
    m_State = 1;
    LoadSe(0, "se\\se_bun02.ogg");
    LoadSe(1, "se\\se_gusya.ogg");
}

// Swaps in the next picture and restarts the shake at full strength. The wait of 10 brings the
// next action before the decay reaches zero at count 30.
CZangekiBase::Step CZangeki4::_Blow(const char* image) {
    Place(m_P, image, 0, 0, 255);
    _SetWait(10);
    SetShake(kShakeDecaying);
    return Next();
}

CZangekiBase::Step CZangeki4::_Act(int state) {
    switch (state) {
        case 1:
            PlaySe(0, 100);
            Place(m_P, "zanobj\\zan007-000.bmp", 0, 0, 255);
            m_A.Set(0, 600, 10);
            return ThenOn();
        case 2: {
            const Step step = _CountOn();
            Reveal(m_P, RECT{0, 0, 800, m_A.GetValue()});
            return step;
        }
        case 3: _SetWait(4), m_P.SetAlpha(0); return Next();
        // The same action runs in two states for two separate flashes. At one draw per update,
        // each gives three white frames and then four without flash before the next action.
        case 4: case 5: _SetFlash(4), _SetWait(6); return Next();
        case 6: return ThenOn();
        case 7: PlaySe(1, 100); return _Blow("zanobj\\zan002-000.bmp");
        case 8: return _Blow("zanobj\\zan002-001.bmp");
        case 9: return _Blow("zanobj\\zan002-002.bmp");
        case 10:
            SetShake(kShakeNone);
            Place(m_P, "zanobj\\zan002-003.bmp", 0, 0, 255);
            // Both zoom pictures are loaded now, so the later states only switch alphas. Q is
            // drawn after P and lies on top until state 11 hides it.
            Place(m_Q, "zanobj\\zan001-003.bmp", 0, 0, 255);
            return Next();
        case 11: m_Q.SetAlpha(0), m_A.Set(0, 50, 84), m_B.Set(0, 75, 84); return Next();
        case 12: {
            const Step step = _CountOn();
            _Grow(m_P, true);
            return step;
        }
        case 13:
            m_P.SetAlpha(0), m_Q.SetAlpha(255);
            // Starts from the rectangle where P's zoom ended, (-50, -75, 850, 600), so the change
            // of picture brings no jump in size, and runs to (-210, -200, 1010, 600).
            _SetCounters(50, 210, 75, 200, 256, 0, 20);
            return ThenOn();
        case 14: {
            const Step step = _CountOn();
            _Grow(m_Q, true);
            m_Q.SetAlpha(m_F.GetValue());
            return step;
        }
        default: return Finish();
    }
}

void CZangeki4::DrawParts() {
    // A draw sees the state that acts next: 8 stands during the wait after the first blow and 12
    // during P's zoom, so those are on white. The second and third blows are drawn with 9 and 10,
    // on black.
    FillScreen(m_State == 7 || m_State == 8 || m_State == 12 ? kWhite : kBlack);
    m_P.Draw();
    m_Q.Draw();
}

// ---- 5: a slash and a clash ----

void CZangeki5::Begin(int, int valueB) {
    m_State = 1;
    LoadSe(0, "se\\se_bun01.ogg");
    LoadSe(1, "se\\se_bun02.ogg");
    LoadSe(2, "se\\se_bakin.ogg");
    // Kept for state 1, because SetSlash is called there and not here.
    m_Variant = valueB;
}

CZangekiBase::Step CZangeki5::_Act(int state) {
    switch (state) {
        case 1: PlaySe(0, 100), SetSlash(m_Variant), SetShake(kShakeDecaying); return ThenOn();
        case 2: return _Wipe();
        case 3: m_Sprite.SetAlpha(0), _SetFlash(4), _SetWait(6); return Next();
        case 4: PlaySe(2, 100), _SetWait(6); return Next();
        // No wait goes with this flash, so the following states run beneath it. At one draw per
        // update, the first nine of the burst's 30 steps stay hidden in white and the tenth is the
        // first one seen.
        case 5: _SetFlash(12); return Next();
        case 6: return ThenOn();
        case 7:
            SetShake(kShakeSteady);
            // Brings back the slash that state 3 hid; its wipe left it fully revealed, so it can
            // grow from the whole canvas.
            m_Sprite.SetAlpha(255);
            _SetCounters(0, 400, 0, 300, 255, 0, 30);
            return Next();
        case 8: {
            const Step step = _CountOn();
            _Grow(m_Sprite, false);
            m_Sprite.SetAlpha(m_F.GetValue());
            return step;
        }
        default: return Finish();
    }
}

void CZangeki5::DrawParts() {
    // The last step of state 8 moves on to 9, so the closing frame is drawn on black, with the
    // slash's alpha run down by then.
    FillScreen(m_State == 7 || m_State == 8 ? kWhite : kBlack);
    m_Sprite.Draw();
}

// Kinds count from 0 and the class numbers from 1: kind 2 makes CZangeki3. The new effect stands
// at state 0, which also means ended, so its sequence does nothing until Begin is called. It keeps
// the bare config pointer and reads it at each PlaySe, so the configuration has to outlive the
// effect; null is accepted.
std::unique_ptr<CZangekiBase> MakeZangeki(int kind, CConfigData* config) {
    switch (kind) {
        case 0: return std::make_unique<CZangeki1>(config);
        case 1: return std::make_unique<CZangeki2>(config);
        case 2: return std::make_unique<CZangeki3>(config);
        case 3: return std::make_unique<CZangeki4>(config);
        case 4: return std::make_unique<CZangeki5>(config);
        default: return nullptr;
    }
}

}  // namespace DuruZudo
