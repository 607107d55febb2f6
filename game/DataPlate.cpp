/*
 * Draws a plate of rows, each with a bar and a three-digit value, that slides in from the right,
 * and plays a show in which pending changes are counted into those values. The caller sets the
 * pending changes and calls StartShow; Update then takes the plate through fading in, counting,
 * holding and fading out, back to idle. While idle, the plate slides in or out by what SetCursor
 * finds under the cursor. Draw advances none of this, so the pace depends on the calls to Update
 * alone.
 */
#include "game/DataPlate.h"

#include <algorithm>

#include "engine/base/SinTable.h"
#include "engine/graphics/D3DDevice.h"
#include "game/App.h"

namespace {

using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;

constexpr int kSlideSteps = 20;
constexpr int kHiddenOffset = 280;
constexpr int kPlateX = 488;
constexpr int kRowX = 528;
constexpr int kRowStep = 61;
constexpr int kBarX = 575;
constexpr int kBarY = 16;
constexpr int kDigitX[3] = {696, 726, 756};
// One pixel more than kRowStep, so the digits sink slightly against their row: 26 below the row's
// top in row 0, 28 in row 2 (2 * 62 + 26 = 150 against 2 * 61 = 122).
constexpr int kDigitRowStep = 62;
constexpr int kDigitY = 26;
constexpr int kHoldFrames = 120;
constexpr int kFadeSteps = 10;
constexpr int kNumberSteps = 15;
// The plate is not drawn beyond the story's steps (replays, the title step).
constexpr int kLastStoryStep = 600;
// Row 1 waits for this step when the option is 1.
constexpr int kRowOneStep = 410;
constexpr int kRowGateSlot = 6;
constexpr int kStepSlot = 101;
// The digits of the change: a fixed place under each row's bar.
constexpr int kChangeX[3] = {575, 597, 619};
constexpr int kChangeY = 30;
// Cells of the digit grid.
constexpr int kDigitCols = 12;
constexpr int kDigitRows = 3;
constexpr int kPlusCol = 10;
constexpr int kMinusCol = 11;
constexpr int kNegativeRow = 1;
constexpr int kPositiveRow = 2;

// The plate's pictures, in the order of m_Owned.
constexpr const char* kFiles[8] = {"obj\\g_000_000.bmp", "obj\\g_000_001.bmp", "obj\\g_000_002.bmp",
                                   "obj\\g_000_003.bmp", "obj\\g_000_004.bmp", "obj\\g_000_005.bmp",
                                   "obj\\g_000_006.bmp", "obj\\g_000_007.bmp"};

// The clamp keeps an alpha outside 0 to 255 from spilling out of the top byte.
D3DCOLOR White(int alpha) { return (static_cast<D3DCOLOR>(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFFu; }

void SetFilter(CApp* app, DWORD filter) {
    if (app == nullptr) return;
    if (CD3DDevice* device = app->GetDrawFrame()->GetDevice()) device->SetTextureFilter(0, filter, filter);
}

}  // namespace

// One counter for all plates, and no count resets it, so the first point of a count may fall on
// its first, second or third call.
int CDataPlate::s_Divider = 0;

// ---- the number of a row ----

void CNumberAnime::SetPosition(int which, int x, int y) { m_Positions[which] = POINT{x, y}; }

// Ignored while a number is appearing or shown, which keeps its value and fade; a number that is
// disappearing starts again from alpha 0.
void CNumberAnime::Start(int value) {
    if (m_State == kAppearing || m_State == kShown) return;
    m_State = kAppearing;
    m_Value = value;
    m_Alpha.Set(0, 255, kNumberSteps);
}

void CNumberAnime::Hide() {
    if (m_State == kDisappearing || m_State == kHidden) return;
    m_State = kDisappearing;
    m_Alpha.Set(255, 0, kNumberSteps);
}

void CNumberAnime::Update() {
    if (m_State != kAppearing && m_State != kDisappearing) return;
    m_Alpha.Next();
    if (!m_Alpha.IsEnd()) return;
    m_State = m_State == kAppearing ? kShown : kHidden;
}

void CNumberAnime::Draw(int alpha, int x) {
    if (m_Digits == nullptr || m_State == kHidden || m_Value == 0) return;
    // During a fade the plate's alpha and the number's own are multiplied: 128 with the fade at
    // 127 gives 63.
    const int shown = m_State == kShown ? alpha : alpha * m_Alpha.GetValue() / 255;
    const D3DCOLOR colour = White(shown);
    const bool negative = m_Value < 0;
    const int size = negative ? -m_Value : m_Value;
    const int row = negative ? kNegativeRow : kPositiveRow;
    const int sign = negative ? kMinusCol : kPlusCol;
    const auto cell = [&](int col, int position) {
        const POINT& p = m_Positions[position];
        m_Digits->DrawCell(col, row, static_cast<float>(x + p.x), static_cast<float>(p.y), colour);
    };
    // The sign stands directly before the first digit: +12 fills places 0, 1 and 2, while -7
    // leaves place 0 empty and puts the minus in 1 and the 7 in 2.
    if (size >= 10) {
        cell(sign, 0);
        cell(size / 10 % 10, 1);
    } else {
        cell(sign, 1);
    }
    cell(size % 10, 2);
}

// ---- the plate ----

CDataPlate::CDataPlate() {
    _Release();
    m_Slide.Set(0, 0, kSlideSteps);
    m_SlideCurve.Set(kHiddenOffset, 0, -kSlideSteps);
    for (int row = 0; row < kRows; ++row) {
        for (int i = 0; i < 3; ++i) m_Numbers[row].SetPosition(i, kChangeX[i], kRowStep * row + kChangeY);
    }
}

CDataPlate::~CDataPlate() { _Release(); }

// The constructor runs this too, so a new plate and a released one both begin hidden with nothing
// pending. m_Images must be emptied here because its pointers may lead to the m_Owned pictures
// just released.
void CDataPlate::_Release() {
    for (CNumberAnime& number : m_Numbers) number.Clear();
    for (auto& image : m_Owned) image.Release();
    m_Digits.Clear();
    m_Images = Images{};
    m_SlideState = kSlideHidden;
    m_Slide.Set(0, 0, kSlideSteps);
    m_SlideCurve.Set(kHiddenOffset, 0, -kSlideSteps);
    std::fill(std::begin(m_Pending), std::end(m_Pending), 0);
}

void CDataPlate::Load() {
    for (int i = 0; i < 8; ++i) m_Owned[i].Load(kFiles[i], 21, 1, false);
    Images images;
    images.background = &m_Owned[0];
    for (int row = 0; row < kRows; ++row) images.labels[row] = &m_Owned[1 + row];
    images.frame = &m_Owned[4];
    images.bar = &m_Owned[5];
    images.glow = &m_Owned[6];
    images.digits = &m_Owned[7];
    SetImages(images);
}

// The pictures are only pointed to, so they must outlive their use here. Without a digit picture
// the numbers get null and draw nothing.
void CDataPlate::SetImages(const Images& images) {
    m_Images = images;
    m_Digits.SetTexture(images.digits, kDigitCols, kDigitRows);
    for (CNumberAnime& number : m_Numbers) number.SetDigits(images.digits != nullptr ? &m_Digits : nullptr);
}

void CDataPlate::SetBaseAlpha(int alpha) { m_BaseAlpha = std::clamp(alpha, 0, 255); }

// Takes effect only in a show. Set it before the fade-in ends, since the row's change number is
// started at that moment.
void CDataPlate::SetPendingChange(int row, int value) {
    if (row >= 0 && row < kRows) m_Pending[row] = value;
}

void CDataPlate::SetValue(int row, int value) {
    if (row >= 0 && row < kRows) m_Values[row] = std::clamp(value, 0, static_cast<int>(kMaxValue));
}

void CDataPlate::StartShow() {
    _SlideIn();
    m_DisplayState = kFadingIn;
    m_Fade.Set(m_BaseAlpha, 255, kFadeSteps);
}

// m_Slide runs evenly from 0 (hidden) to 20 (shown) and the curve turns that count into pixels.
// Both directions read the same curve, so turning round midway causes no jump.
int CDataPlate::GetOffset() {
    m_SlideCurve.SetCount(m_Slide.GetValue());
    return m_SlideCurve.GetValue();
}

void CDataPlate::_SlideIn() {
    if (m_SlideState == kSlidingIn || m_SlideState == kSlideShown) return;
    m_SlideState = kSlidingIn;
    const int at = m_Slide.GetValue();
    // Goes on from the present count with one step for each unit left: a slide turned round at 5
    // takes 15 steps to reach 20.
    m_Slide.Set(at, kSlideSteps, kSlideSteps - at);
}

void CDataPlate::_SlideInDone() {
    if (m_SlideState == kSlideShown) return;
    m_SlideState = kSlideShown;
    m_Slide.Set(kSlideSteps, kSlideSteps, kSlideSteps);
}

void CDataPlate::_SlideOut() {
    if (m_SlideState == kSlidingOut || m_SlideState == kSlideHidden) return;
    m_SlideState = kSlidingOut;
    const int at = m_Slide.GetValue();
    m_Slide.Set(at, 0, at);
}

void CDataPlate::_SlideOutDone() {
    if (m_SlideState == kSlideHidden) return;
    m_SlideState = kSlideHidden;
    m_Slide.Set(0, 0, kSlideSteps);
}

void CDataPlate::SetCursor(int x, int y, bool) {
    const int offset = GetOffset();
    // A running show keeps the plate out wherever the cursor is.
    if (m_DisplayState != kIdle) return;
    const int height = m_Images.background != nullptr ? m_Images.background->GetSize().cy : 0;
    // The area moves with the plate. Hidden at offset 280, its left edge is 768, so the cursor at
    // x 768 to 799 calls it in; without a background the height is 0 and nothing is hit.
    const bool over = x >= offset + kPlateX && x < 800 && y >= 0 && y < height;
    if (over && m_BaseAlpha != 0) {
        _SlideIn();
    } else {
        _SlideOut();
    }
}

void CDataPlate::_Count() {
    // Points move on every third call: with 3 pending and the divider at 0, the value changes on
    // calls 1, 4 and 7, and call 7 also begins the hold if no other row is pending.
    if (s_Divider == 0) {
        for (int row = 0; row < kRows; ++row) {
            int& pending = m_Pending[row];
            if (pending == 0) continue;
            const int step = pending > 0 ? 1 : -1;
            pending -= step;
            // At either limit the value stays put while the pending change still drains, so the
            // count always ends.
            m_Values[row] = std::clamp(m_Values[row] + step, 0, static_cast<int>(kMaxValue));
        }
    }
    s_Divider = (s_Divider + 1) % 3;
    if (std::all_of(std::begin(m_Pending), std::end(m_Pending), [](int p) { return p == 0; })) {
        m_Hold = 0;
        m_DisplayState = kHolding;
    }
}

void CDataPlate::Update() {
    // The phase comes round after 64 updates (64 * 16 = 1024), and the level swings between 1 and
    // 255, so the glow never goes out fully.
    m_GlowPhase = (m_GlowPhase + 16) % 1024;
    m_GlowLevel = static_cast<int>(TovoGameSDK4th::Base::Math::FloatSin(m_GlowPhase) * 127) + 128;
    for (CNumberAnime& number : m_Numbers) number.Update();
    m_Slide.Next();
    if (m_SlideState == kSlidingIn && m_Slide.IsEnd()) _SlideInDone();
    if (m_SlideState == kSlidingOut && m_Slide.IsEnd()) _SlideOutDone();
    m_Fade.Next();
    switch (m_DisplayState) {
        case kFadingIn:
            if (!m_Fade.IsEnd() || !m_Slide.IsEnd()) return;
            for (int row = 0; row < kRows; ++row) {
                // Start copies the change before counting drains it, so the number keeps showing
                // the whole change.
                if (m_Pending[row] != 0) m_Numbers[row].Start(m_Pending[row]);
            }
            m_DisplayState = kCounting;
            return;
        case kCounting:
            _Count();
            return;
        case kHolding:
            // The hold ends on the 121st update.
            if (++m_Hold <= kHoldFrames) return;
            for (CNumberAnime& number : m_Numbers) number.Hide();
            m_Fade.Set(255, m_BaseAlpha, kFadeSteps);
            m_DisplayState = kFadingOut;
            return;
        case kFadingOut:
            m_Fade.Next();
            if (!m_Fade.IsEnd()) return;
            _SlideOut();
            m_DisplayState = kIdle;
            return;
        default:
            return;
    }
}

bool CDataPlate::_RowShown(int row) {
    ITexture* label = m_Images.labels[row];
    if (label == nullptr || !label->IsCreated()) return false;
    CApp* app = Get();
    if (app == nullptr || row == 0) return true;
    const DuruZudo::CGameData* data = app->GetGameData();
    // Row 1 needs at least 2 in this slot and row 2 at least 3; row 0 has returned already.
    if (data->GetLocalSystemData(kRowGateSlot) < row + 1) return false;
    return !(row == 1 && m_Option == 1 && data->GetLocalSystemData(kStepSlot) < kRowOneStep);
}

// Call only after _RowShown has accepted the row, because the label is used here without a null
// check.
void CDataPlate::_DrawRow(int row, int x, int alpha, D3DCOLOR colour) {
    const float top = static_cast<float>(kRowStep * row);
    const int value = m_Values[row];
    if (m_Images.frame != nullptr) m_Images.frame->Draw(static_cast<float>(x + kRowX), top, colour);
    // This filter is for the bars alone; the label and digits below rely on the second call
    // setting 1 again.
    SetFilter(Get(), 2);
    for (ITexture* bar : {m_Images.bar, m_Images.glow}) {
        if (bar == nullptr) continue;
        // The range test depends on the order of the display states. A row's glow stops once its
        // own change is used up, even while other rows still count.
        const bool glowing = m_DisplayState >= kFadingIn && m_DisplayState <= kHolding && m_Pending[row] != 0;
        if (bar == m_Images.glow && !glowing) continue;
        const SIZE size = bar->GetSize();
        const float width = static_cast<float>(size.cx * value / kMaxValue);
        const float left = static_cast<float>(x + kBarX), y = top + kBarY;
        const D3DCOLOR c = bar == m_Images.bar ? colour : White(alpha * m_GlowLevel / 255);
        // Source and target have the same width, so a lower value cuts the bar off at the right
        // instead of squeezing it.
        bar->Draw({left, y, left + width, y + static_cast<float>(size.cy)}, {0, 0, width, static_cast<float>(size.cy)}, c);
    }
    SetFilter(Get(), 1);
    m_Images.labels[row]->Draw(static_cast<float>(x + kRowX), top, colour);
    if (m_Digits.IsValid()) {
        const float y = static_cast<float>(kDigitRowStep * row + kDigitY);
        const int digits[3] = {value / 100 % 10, value / 10 % 10, value % 10};
        for (int i = 0; i < 3; ++i) m_Digits.DrawCell(digits[i], 0, static_cast<float>(x + kDigitX[i]), y, colour);
    }
    m_Numbers[row].Draw(alpha, x);
}

void CDataPlate::Draw() {
    CApp* app = Get();
    // Only the drawing stops here; Update still runs a show to its end.
    if (app != nullptr && app->GetGameData()->GetLocalSystemData(kStepSlot) > kLastStoryStep) return;
    int alpha = m_BaseAlpha;
    if (m_DisplayState == kFadingIn || m_DisplayState == kFadingOut) alpha = m_Fade.GetValue();
    if (m_DisplayState == kCounting || m_DisplayState == kHolding) alpha = 255;
    const D3DCOLOR colour = White(alpha);
    const int x = GetOffset();
    if (m_Images.background != nullptr) m_Images.background->Draw(static_cast<float>(x + kPlateX), 0.0f, colour);
    for (int row = 0; row < kRows; ++row) {
        if (_RowShown(row)) _DrawRow(row, x, alpha, colour);
    }
}
