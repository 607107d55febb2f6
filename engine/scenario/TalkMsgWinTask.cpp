/*
 * Runs the message window with its frame, sub image and buttons, and the plate, a second panel
 * with buttons of its own that opens and closes under the pointer. Window and plate are each a
 * Part, whose state, offset and alpha are set going by the open, close, show and hide calls,
 * stepped in Update and read when drawing. HitTest feeds the pointer to the buttons, opens or
 * closes the plate and then picks the hover picture. Buttons are addressed by number in groups of
 * kGroupSize, and group 1 belongs to the window itself.
 */
#include "engine/scenario/TalkMsgWinTask.h"

#include <algorithm>

#include "engine/base/DebugLog.h"
#include "engine/base/Matrix.h"
#include "engine/tasks/ZoomMotionTexture.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::DebugLog;
namespace Math = TovoGameSDK4th::Base::Math;

namespace {

constexpr int kOffScreen = -9999;
constexpr int kGroupSize = MsgButtonRecord::kGroupSize;

D3DCOLOR WithAlpha(int alpha) {
    // The clamp keeps a value above 255 from spilling out of the alpha byte: 128 gives 0x80ffffff,
    // 300 gives 0xffffffff.
    return (static_cast<D3DCOLOR>(std::clamp(alpha, 0, 255)) << 24) | 0x00ffffffu;
}

// The hover motion of a kind of the button file, null for an unknown kind.
std::unique_ptr<CMotionTextureBase> MakeHoverMotion(int kind) {
    switch (kind) {
        case 0: return std::make_unique<CNullMotionTexture>();
        case 1: return std::make_unique<CFadeMotionTexture>();
        case 2: return std::make_unique<CZoomFade10MotionTexture>();
        case 3: return std::make_unique<CZoomFade9MotionTexture>();
        case 4: return std::make_unique<CZoomFade12MotionTexture>();
        case 5: return std::make_unique<CZoomFade11MotionTexture>();
        default: return nullptr;
    }
}

}  // namespace

// ---- one animated part ----

void CTalkMsgWinTask::Part::Start(int newState) {
    // Drops any running motion but leaves x, y and alpha where they are, so a motion started next
    // can go on from the present place.
    state = newState;
    fades = movesX = movesY = false;
}

void CTalkMsgWinTask::Part::FadeTo(int to) {
    // Starts from the present alpha: a window closed when its opening fade has reached 100 fades
    // from 100 to 0, without a jump.
    alphaCounter.Set(alpha, to, kAnimationFrames);
    fades = true;
}

void CTalkMsgWinTask::Part::SlideY(int from, int to, int steps) {
    yCounter.Set(from, to, steps);
    y = from;
    movesY = true;
}

void CTalkMsgWinTask::Part::SlideX(int from, int to, int steps) {
    xCounter.Set(from, to, steps);
    x = from;
    movesX = true;
}

bool CTalkMsgWinTask::Part::Step() {
    // Stays true when no motion is running, so a part started without one ends at its first step.
    // Otherwise every running motion must have ended.
    bool ended = true;
    if (fades) {
        alphaCounter.Next();
        alpha = alphaCounter.GetValue();
        ended = ended && alphaCounter.IsEnd();
    }
    if (movesX) {
        xCounter.Next();
        x = xCounter.GetValue();
        ended = ended && xCounter.IsEnd();
    }
    if (movesY) {
        yCounter.Next();
        y = yCounter.GetValue();
        ended = ended && yCounter.IsEnd();
    }
    return ended;
}

void CTalkMsgWinTask::Part::Set(int newState, int newX, int newY, int newAlpha) {
    // Start comes first to stop the counters; a motion left running would overwrite these values
    // at the next Step.
    Start(newState);
    x = newX;
    y = newY;
    alpha = newAlpha;
}

// ---- set-up ----

CTalkMsgWinTask::CTalkMsgWinTask(CConfigData* config, ITexturePool* pictures)
    : m_Config(config),
      m_Pictures(pictures != nullptr ? pictures : &m_Pool),
      m_FrameImage(pictures),
      m_SubImage(pictures),
      m_PlateImage(pictures) {
    // -1 means that the button borrows no other button's hover.
    std::fill(std::begin(m_SharedHover), std::end(m_SharedHover), -1);
}

CTalkMsgWinTask::~CTalkMsgWinTask() {
    // Hands the button and hover textures back to the pool they came from.
    for (int n = 0; n < kButtonCount; ++n) _ReleaseButton(n);
}

void CTalkMsgWinTask::SetFrame(const std::string& file, int x, int y) {
    m_FrameFile = file;
    m_FramePos = POINT{x, y};
    m_FrameImage.Load(file);
}

void CTalkMsgWinTask::SetSubImage(const std::string& file, int x, int y) {
    m_SubFile = file;
    m_SubPos = POINT{x, y};
    m_SubImage.Load(file);
}

void CTalkMsgWinTask::GetSubImage(std::string* file, int* x, int* y) const {
    if (file != nullptr) *file = m_SubFile;
    if (x != nullptr) *x = m_SubPos.x;
    if (y != nullptr) *y = m_SubPos.y;
}

void CTalkMsgWinTask::SetPlate(bool enabled, const std::string& file, int x, int y, int bottomX, int bottomY) {
    m_PlateEnabled = enabled;
    m_PlatePos = POINT{x, y};
    m_PlateBottom = POINT{bottomX, bottomY};
    m_PlateImage.Load(enabled ? file : std::string());
}

void CTalkMsgWinTask::SetShowTypes(int window, int plate) {
    m_WindowShowType = window;
    m_PlateShowType = plate;
    // The resting place of a hidden plate depends on the show type, so it is set anew here.
    HidePlateNow();
}

void CTalkMsgWinTask::CreateButton(const MsgButtonRecord& record) {
    const int n = record.number;
    if (n < 0 || n >= kButtonCount) {
        DebugLog("CTalkMsgWinTask::CreateButton() button %d out of range", n);
        return;
    }
    // Frees what the number held before, so a button can be created again under the same number.
    _ReleaseButton(n);
    if (!record.image.empty()) m_ButtonImages[n] = m_Pictures->GetTexture(record.image, true, kColorKey);
    CButtonEx& button = m_Buttons[n];
    const POINT* c = record.cells;
    if (button.Create(m_ButtonImages[n], record.cols, record.rows, c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y,
                      c[3].x, c[3].y, c[4].x, c[4].y)) {
        button.SetPos(record.pos.x, record.pos.y);
        button.SetEnableUp(true);
        // A toggle may stay down; a push button comes up by itself, counted by UpdateAutoRelease
        // in Update.
        button.SetEnableDown(record.type == MsgButtonRecord::kToggle);
        button.SetAutoRelease(record.type == MsgButtonRecord::kPush);
        button.SetAutoReleaseFrame(kAutoReleaseFrames);
    }
    if (record.hasHover) _MakeHover(n, record);
}

void CTalkMsgWinTask::_MakeHover(int n, const MsgButtonRecord& record) {
    for (int m = 0; m < kButtonCount; ++m) {
        // Only buttons that own a hover are compared, so m_SharedHover points straight at an owner
        // and GetHover needs a single step.
        if (m == n || m_Hovers[m] == nullptr) continue;
        const POINT pos = m_HoverPos[m];
        // File and position alone decide; the kind and cells of the later record are not used when
        // a hover is shared.
        if (m_HoverFiles[m] == record.hoverImage && pos.x == record.hoverPos.x && pos.y == record.hoverPos.y) {
            m_SharedHover[n] = m;
            return;
        }
    }
    std::unique_ptr<CMotionTextureBase> motion = MakeHoverMotion(record.hoverKind);
    if (motion == nullptr || record.hoverImage.empty()) return;
    m_HoverImages[n] = m_Pictures->GetTexture(record.hoverImage, true, kColorKey);
    // Up to here nothing of the hover is stored but the texture, so after a failure m_Hovers[n]
    // stays null and the button simply has no hover.
    if (m_HoverImages[n] == nullptr) return;
    motion->SetDivideImage(m_HoverImages[n], record.hoverCols, record.hoverRows, record.hoverCell.x,
                           record.hoverCell.y);
    motion->SetPos(record.hoverPos.x, record.hoverPos.y);
    motion->SetAlpha(255);
    motion->SetFrame(kAnimationFrames);
    motion->HideNow();
    m_Hovers[n] = std::move(motion);
    m_HoverFiles[n] = record.hoverImage;
    m_HoverPos[n] = record.hoverPos;
}

void CTalkMsgWinTask::_ReleaseButton(int n) {
    // The button lets go before the texture it was created with is returned to the pool.
    m_Buttons[n].Release();
    if (m_ButtonImages[n] != nullptr) m_Pictures->ReleaseTexture(m_ButtonImages[n]);
    m_ButtonImages[n] = nullptr;
    m_SharedHover[n] = -1;
    // A button that only borrowed a hover is done here; the picture stays with its owner.
    if (m_Hovers[n] == nullptr) return;
    for (int& shared : m_SharedHover) {
        // Borrowers must not point at a hover that is gone. If button 5 borrows from 2, releasing
        // 2 leaves 5 with -1, and GetHover(5) returns null.
        if (shared == n) shared = -1;
    }
    m_Hovers[n].reset();
    if (m_HoverImages[n] != nullptr) m_Pictures->ReleaseTexture(m_HoverImages[n]);
    m_HoverImages[n] = nullptr;
    m_HoverFiles[n].clear();
}

// ---- opening and closing ----

void CTalkMsgWinTask::Open() {
    // Puts alpha back to 0 and hides the plate, so each opening starts from the same state.
    CloseNow();
    const int height = m_FrameImage.GetSize().cy;
    switch (m_WindowShowType) {
        case 0: OpenNow(); return;
        case 1: m_Window.Start(kOpening); m_Window.FadeTo(255); return;
        case 2:
            m_Window.Start(kOpening);
            m_Window.FadeTo(255);
            // The window rises into place from one frame height below it.
            m_Window.SlideY(height, 0, -kAnimationFrames);
            return;
        // No motion is set, so the next Update finds the part ended and calls OpenNow.
        default: m_Window.Start(kOpening); return;
    }
}

void CTalkMsgWinTask::OpenNow() { m_Window.Set(kShown, 0, 0, 255); }

void CTalkMsgWinTask::Close() {
    const int height = m_FrameImage.GetSize().cy;
    switch (m_WindowShowType) {
        case 0: CloseNow(); return;
        case 1: m_Window.Start(kClosing); m_Window.FadeTo(0); break;
        case 2:
            m_Window.Start(kClosing);
            m_Window.FadeTo(0);
            // Starts from the present y, so closing during the opening slide does not jump.
            m_Window.SlideY(m_Window.y, height, kAnimationFrames);
            break;
        default: m_Window.Start(kClosing); break;
    }
    // The plate leaves along with the window. Type 0 has returned already, as CloseNow hides the
    // plate itself.
    HidePlate();
}

void CTalkMsgWinTask::CloseNow() {
    m_Window.Set(kHidden, 0, 0, 0);
    HidePlateNow();
}

POINT CTalkMsgWinTask::_PlateBottomOffset() const {
    // Part offsets are added to m_PlatePos when drawing, so the bottom position is turned into
    // one: plate (0, 600) and bottom (0, 680) give (0, 80).
    return POINT{m_PlateBottom.x - m_PlatePos.x, m_PlateBottom.y - m_PlatePos.y};
}

int CTalkMsgWinTask::_PlateSlide() {
    return m_PlateImage.IsCreated() ? m_PlateImage.GetSize().cy : kPlainPlateSlide;
}

void CTalkMsgWinTask::ShowPlate() {
    // Sets the starting offset and alpha for the show type and hides the hovers before any motion
    // begins.
    HidePlateNow();
    const POINT bottom = _PlateBottomOffset();
    switch (m_PlateShowType) {
        case 0: ShowPlateNow(); return;
        case 1: m_Plate.Start(kOpening); m_Plate.FadeTo(255); return;
        case 2:
            m_Plate.Start(kOpening);
            m_Plate.SlideY(_PlateSlide(), 0, -kAnimationFrames);
            m_Plate.FadeTo(255);
            return;
        case 3:
            m_Plate.Start(kOpening);
            m_Plate.SlideX(bottom.x, 0, -kAnimationFrames);
            m_Plate.SlideY(bottom.y, 0, -kAnimationFrames);
            // Type 3 slides without a fade, so the plate has to be opaque from the first frame.
            m_Plate.alpha = 255;
            return;
        default: m_Plate.Start(kOpening); return;
    }
}

void CTalkMsgWinTask::ShowPlateNow() { m_Plate.Set(kShown, 0, 0, 255); }

void CTalkMsgWinTask::HidePlate() {
    // This covers the hovers of all buttons, those of the window's group too.
    for (auto& hover : m_Hovers) {
        if (hover != nullptr && hover->IsShow()) hover->Hide();
    }
    const POINT bottom = _PlateBottomOffset();
    switch (m_PlateShowType) {
        case 0: HidePlateNow(); return;
        case 1: m_Plate.Start(kClosing); m_Plate.FadeTo(0); return;
        case 2:
            m_Plate.Start(kClosing);
            m_Plate.SlideY(m_Plate.y, _PlateSlide(), kAnimationFrames);
            m_Plate.FadeTo(0);
            return;
        case 3:
            m_Plate.Start(kClosing);
            m_Plate.SlideX(m_Plate.x, bottom.x, kAnimationFrames);
            m_Plate.SlideY(m_Plate.y, bottom.y, kAnimationFrames);
            return;
        default: m_Plate.Start(kClosing); return;
    }
}

void CTalkMsgWinTask::HidePlateNow() {
    for (auto& hover : m_Hovers) {
        if (hover != nullptr) hover->HideNow();
    }
    if (m_PlateShowType == 3) {
        // The plate waits, visible, at its bottom position.
        const POINT bottom = _PlateBottomOffset();
        // The state is kHidden although the plate is visible; DrawPlate makes an exception for
        // type 3.
        m_Plate.Set(kHidden, bottom.x, bottom.y, 255);
    } else {
        m_Plate.Set(kHidden, 0, 0, 0);
    }
}

// ---- each frame ----

void CTalkMsgWinTask::_StepWindow() {
    if (!IsMoving() || !m_Window.Step()) return;
    if (m_Window.state == kOpening) {
        OpenNow();
    } else {
        // CloseNow also hides the plate at once, even when its own closing motion has steps left.
        CloseNow();
    }
}

void CTalkMsgWinTask::_StepPlate() {
    // A settled plate is left alone: Step would report an end at once and the branch below would
    // hide a shown plate.
    if (m_Plate.state != kOpening && m_Plate.state != kClosing) return;
    if (!m_Plate.Step()) return;
    if (m_Plate.state == kOpening) {
        ShowPlateNow();
    } else {
        HidePlateNow();
    }
}

void CTalkMsgWinTask::Update() {
    for (auto& hover : m_Hovers) {
        if (hover != nullptr) hover->Update();
    }
    // The window goes first, so a plate hidden by the end of its closing is not stepped again.
    _StepWindow();
    _StepPlate();
    for (CButtonEx& button : m_Buttons) button.UpdateAutoRelease();
}

void CTalkMsgWinTask::_DrawButtons(int first, int alpha, int dx, int dy) {
    D3DMATRIX move;
    // The offset goes into a matrix and not into the buttons, so their own positions stay as
    // CreateButton set them.
    Math::MatrixTranslation(&move, static_cast<float>(dx), static_cast<float>(dy), 0.0f);
    for (int n = first; n < first + kGroupSize; ++n) m_Buttons[n].DrawMatrix(WithAlpha(alpha), &move);
}

void CTalkMsgWinTask::Draw() {
    if (m_Window.state == kHidden) return;
    const int bright = m_Config != nullptr ? m_Config->GetWindowBright() : 100;
    // Brightness is a percentage: 50 with a full window gives 50 * 255 / 100 = 127. It dims the
    // frame and sub image, while the buttons below take the plain window alpha.
    const D3DCOLOR colour = WithAlpha(bright * m_Window.alpha / 100);
    const int dx = m_Window.x, dy = m_Window.y;
    m_FrameImage.Draw(static_cast<float>(m_FramePos.x + dx), static_cast<float>(m_FramePos.y + dy), colour);
    m_SubImage.Draw(static_cast<float>(m_SubPos.x + dx), static_cast<float>(m_SubPos.y + dy), colour);
    _DrawButtons(kGroupSize, m_Window.alpha, dx, dy);
}

void CTalkMsgWinTask::DrawPlate() {
    if (m_Plate.state == kHidden && m_PlateShowType != 3) return;
    // Scaled by the window's alpha so that the plate fades with it: 128 and 128 give 64.
    const int alpha = m_Plate.alpha * m_Window.alpha / 255;
    const int dx = m_Plate.x + m_Window.x, dy = m_Plate.y + m_Window.y;
    if (m_PlateEnabled) {
        m_PlateImage.Draw(static_cast<float>(m_PlatePos.x + dx), static_cast<float>(m_PlatePos.y + dy),
                          WithAlpha(alpha));
    }
    _DrawButtons(_FirstPlateButton(), alpha, dx, dy);
    // Hovers appear only with the tutorial setting on, and they do not follow the plate's or
    // window's offset.
    if (m_Config == nullptr || !m_Config->IsTutorialOn()) return;
    for (auto& hover : m_Hovers) {
        if (hover != nullptr) hover->Draw();
    }
}

// ---- the pointer ----

RECT CTalkMsgWinTask::_PlateArea() {
    POINT origin = m_PlatePos;
    // Only type 3 moves the area with the plate. For the other types it stays put, so a slide
    // cannot carry the plate away from the pointer.
    if (m_PlateShowType == 3) origin.x += m_Plate.x, origin.y += m_Plate.y;
    const int screenW = m_Config != nullptr ? m_Config->GetWindowWidth() : 0;
    const int screenH = m_Config != nullptr ? m_Config->GetWindowHeight() : 0;
    const LONG right = m_PlateImage.IsCreated() ? origin.x + m_PlateImage.GetSize().cx : screenW;
    // The area reaches down to the screen's bottom edge. On a 720 high screen a plate at y 600
    // covers 600 to 719; a type 3 plate waiting 80 lower covers 680 to 719.
    return RECT{origin.x, origin.y, right, screenH};
}

bool CTalkMsgWinTask::_InPlateArea(int x, int y) {
    const RECT area = _PlateArea();
    return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

bool CTalkMsgWinTask::_TakesPointer(int number, bool taken, bool inPlate) const {
    if (taken) return false;
    const int group = number / kGroupSize;
    // The window's buttons give way where the pointer is over a plate at rest.
    if (group == 1) return m_Window.state == kShown && !(inPlate && _IsPlateStill());
    // Of the plate's groups only the one for the current mode answers: group 0 in mode 0, the
    // later ones in mode 1.
    const int mode = group == 0 ? 0 : 1;
    return m_Window.state == kShown && _IsPlateStill() && m_ButtonMode == mode;
}

CMotionTextureBase* CTalkMsgWinTask::GetHover(int number) {
    if (number < 0 || number >= kButtonCount) return nullptr;
    const int owner = m_SharedHover[number] >= 0 ? m_SharedHover[number] : number;
    return m_Hovers[owner].get();
}

void CTalkMsgWinTask::_UpdateHovers() {
    int entered = -1;
    bool anyOver = false;
    for (int n = 0; n < kButtonCount; ++n) {
        anyOver = anyOver || m_Buttons[n].IsOver();
        // The lowest number wins when several buttons report an entry.
        if (entered < 0 && m_Buttons[n].IsEntered()) entered = n;
    }
    // The pointer stays on the button it was on: nothing changes.
    if (entered < 0 && anyOver) return;
    // Null when the pointer has left all buttons; the loop below then hides whatever is still
    // showing.
    CMotionTextureBase* shown = entered >= 0 ? GetHover(entered) : nullptr;
    for (auto& hover : m_Hovers) {
        if (hover != nullptr && hover.get() != shown && hover->IsShow() && !hover->IsHiding()) hover->Hide();
    }
    // A hover already on its way out is shown again, while one in full show is not restarted.
    if (shown != nullptr && (!shown->IsShow() || shown->IsHiding())) shown->Show();
}

bool CTalkMsgWinTask::_InActiveButton(int x, int y) {
    if (m_Window.state == kHidden) return false;
    auto inside = [&](int first) {
        for (int n = first; n < first + kGroupSize; ++n) {
            CButtonEx& b = m_Buttons[n];
            // Locked buttons do not count, so the pointer passes through them here.
            if (b.IsValid() && !b.IsLock() && b.IsIntersect(x, y)) return true;
        }
        return false;
    };
    return inside(_FirstPlateButton()) || inside(kGroupSize);
}

bool CTalkMsgWinTask::HitTest(int x, int y, bool click) {
    const bool inPlate = _InPlateArea(x, y);
    // Only a settled plate is turned round: one still opening finishes first, even if the pointer
    // has left. A moving window starts no plate motion.
    if (m_Window.state != kHidden && !IsMoving()) {
        if (m_Plate.state == kHidden && inPlate) {
            ShowPlate();
        } else if (m_Plate.state == kShown && !inPlate) {
            HidePlate();
        }
    }
    // At most one button gets the pointer: once a lower number has taken it, the rest are refused
    // by _TakesPointer.
    bool taken = false;
    for (int n = 0; n < kButtonCount; ++n) {
        CButtonEx& b = m_Buttons[n];
        if (!_TakesPointer(n, taken, inPlate)) {
            // Refused buttons are still updated, with a point off the screen, so that they drop an
            // over state from an earlier call.
            b.Update(kOffScreen, kOffScreen, false);
            continue;
        }
        b.Update(x, y, click);
        // A button that is down and can neither release itself nor be toggled does not take the
        // pointer, so a later one beneath it can.
        if (b.IsIntersect(x, y) && !b.IsLock() && (b.IsAutoRelease() || b.IsEnableDown() || !b.IsDown())) {
            taken = true;
        }
    }
    // Has to follow the loop, as it reads the over and entered states just updated.
    _UpdateHovers();
    const bool over = std::any_of(std::begin(m_Buttons), std::end(m_Buttons), [](CButtonEx& b) { return b.IsOver(); });
    // The pointer also counts as on the window over a resting plate with no button there, and over
    // an unlocked button that was refused it above.
    return over || (inPlate && _IsPlateStill()) || _InActiveButton(x, y);
}

// ---- buttons by number ----

CButtonEx* CTalkMsgWinTask::GetButton(int number) {
    // Null outside the range; the calls below turn that into false or do nothing.
    return number >= 0 && number < kButtonCount ? &m_Buttons[number] : nullptr;
}

bool CTalkMsgWinTask::IsButtonHover(int number) {
    CButtonEx* b = GetButton(number);
    return b != nullptr && b->IsEntered();
}

bool CTalkMsgWinTask::IsButtonDown(int number) {
    CButtonEx* b = GetButton(number);
    return b != nullptr && b->IsDown();
}

bool CTalkMsgWinTask::IsButtonPressed(int number) {
    CButtonEx* b = GetButton(number);
    return b != nullptr && b->IsPressed();
}

bool CTalkMsgWinTask::IsButtonReleased(int number) {
    CButtonEx* b = GetButton(number);
    return b != nullptr && b->IsReleased();
}

bool CTalkMsgWinTask::IsButtonLocked(int number) {
    CButtonEx* b = GetButton(number);
    return b != nullptr && b->IsLock();
}

void CTalkMsgWinTask::SetButtonDown(int number) {
    if (CButtonEx* b = GetButton(number)) b->SetDown();
}

void CTalkMsgWinTask::SetButtonUp(int number) {
    if (CButtonEx* b = GetButton(number)) b->SetUp();
}

void CTalkMsgWinTask::SetButtonLock(int number) {
    if (CButtonEx* b = GetButton(number)) b->SetLock();
}

// ---- device and sleep ----

void CTalkMsgWinTask::Restore() {
    for (CButtonEx& button : m_Buttons) button.Restore();
    for (auto& hover : m_Hovers) {
        if (hover != nullptr) hover->Restore();
    }
}

void CTalkMsgWinTask::Sleep() {
    for (CPoolPicture* image : {&m_FrameImage, &m_SubImage, &m_PlateImage}) image->Sleep();
    // Only the task's own pool is emptied. When the caller gave a pool, m_Pool holds nothing and
    // the caller's is left alone.
    m_Pool.ReleaseAllTexture();
    for (auto& hover : m_Hovers) {
        if (hover != nullptr) hover->Sleep();
    }
}

void CTalkMsgWinTask::Wakeup() {
    for (CPoolPicture* image : {&m_FrameImage, &m_SubImage, &m_PlateImage}) image->Wakeup();
    // The textures come back before the hovers that use them are woken and restored.
    m_Pool.RestoreAllTexture();
    for (auto& hover : m_Hovers) {
        if (hover == nullptr) continue;
        hover->Wakeup();
        hover->Restore();
    }
}

}  // namespace DuruZudo
