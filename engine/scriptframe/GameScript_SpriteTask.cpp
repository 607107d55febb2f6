/*
 * Draws the pictures of a scene script as a whole image, as one cell of a grid or as a button. All
 * of them share one transform, which supplies a matrix for scale and rotation and a colour whose
 * alpha is the brightness. Load takes a texture from the pool and resets the transform, so
 * settings made earlier are lost; Release gives the texture back. Cells and buttons can also take
 * a parent's matrix and alpha, which lets them move and fade with it.
 */
#include "engine/scriptframe/GameScript_SpriteTask.h"

#include <algorithm>
#include <optional>

#include "engine/base/Matrix.h"
#include "engine/tasks/MotionTextureBase.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;

namespace {

// A full turn is 1024 units, so 256 is a quarter turn.
constexpr float kAngleToRadians = 6.2831855f / 1024.0f;
// A pointer position off any button, given to a button that should get no input.
constexpr int kFarAway = -9999;

D3DMATRIX Translation(float x, float y) {
    D3DMATRIX m;
    Math::MatrixTranslation(&m, x, y, 0.0f);
    return m;
}

// out := out x right
void Then(D3DMATRIX* out, const D3DMATRIX& right) { Math::MatrixMultiply(out, out, &right); }

}  // namespace

// ---- transform ----

void GameScriptSpriteTransform::Reset(SIZE size) {
    *this = GameScriptSpriteTransform{};
    // The centres start in the middle of the picture, in whole pixels: a width of 101 gives 50.
    scaleCenterX = rotateCenterX = size.cx / 2;
    scaleCenterY = rotateCenterY = size.cy / 2;
}

void GameScriptSpriteTransform::SetBright(int value) { bright = std::clamp(value, 0, 255); }

// Steps apply in the order written: scale about its centre, then rotate about its own. With scale
// 2 and centre 50, x = 0 goes to -50, -100 and back to -50, while x = 100 ends at 150. The
// position is left out; callers add it afterwards.
D3DMATRIX GameScriptSpriteTransform::LocalMatrix() const {
    // Centres may be any int: negated as floats, where the most negative has
    // a positive.
    D3DMATRIX m = Translation(-float(scaleCenterX), -float(scaleCenterY));
    D3DMATRIX step;
    Then(&m, *Math::MatrixScaling(&step, scaleX, scaleY, 0.0f));
    Then(&m, Translation(float(scaleCenterX), float(scaleCenterY)));
    // The rotation centre is a point of the already scaled picture, so swapping the two blocks
    // would change the result when the centres differ or the scale is uneven.
    Then(&m, Translation(-float(rotateCenterX), -float(rotateCenterY)));
    Then(&m, *Math::MatrixRotationYawPitchRoll(&step, rotateX * kAngleToRadians, rotateY * kAngleToRadians,
                                                rotateZ * kAngleToRadians));
    Then(&m, Translation(float(rotateCenterX), float(rotateCenterY)));
    return m;
}

// Multiplies brightness and the given alpha as parts of 255: 128 and 128 give 64, so the colour is
// 0x40FFFFFF. The alpha is held to 0..255 so that it can't spill over the top byte.
D3DCOLOR GameScriptSpriteTransform::Color(int alpha) const {
    const uint32_t a = uint32_t(bright * std::clamp(alpha, 0, 255) / 255);
    return (a << 24) | 0xFFFFFFu;
}

void CGameScript_SpriteBase::SetScale(float x, float y, int centerX, int centerY) {
    m_Transform.scaleX = x;
    m_Transform.scaleY = y;
    m_Transform.scaleCenterX = centerX;
    m_Transform.scaleCenterY = centerY;
}

void CGameScript_SpriteBase::GetScale(float* x, float* y, int* centerX, int* centerY) const {
    *x = m_Transform.scaleX;
    *y = m_Transform.scaleY;
    *centerX = m_Transform.scaleCenterX;
    *centerY = m_Transform.scaleCenterY;
}

// Angles are in 1024ths of a turn and are stored as given; LocalMatrix converts them.
void CGameScript_SpriteBase::SetRotate(int x, int y, int z, int centerX, int centerY) {
    m_Transform.rotateX = x;
    m_Transform.rotateY = y;
    m_Transform.rotateZ = z;
    m_Transform.rotateCenterX = centerX;
    m_Transform.rotateCenterY = centerY;
}

void CGameScript_SpriteBase::GetRotate(int* x, int* y, int* z, int* centerX, int* centerY) const {
    *x = m_Transform.rotateX;
    *y = m_Transform.rotateY;
    *z = m_Transform.rotateZ;
    *centerX = m_Transform.rotateCenterX;
    *centerY = m_Transform.rotateCenterY;
}

// ---- one image ----

bool CGameScript_SpriteTask::Load(const std::string& fileName, bool colorKey) {
    // Gives back the earlier texture first, so a failed load leaves the sprite empty and does not
    // keep the old picture.
    Release();
    if (m_Pool == nullptr) return false;
    m_Texture = m_Pool->GetTexture(fileName, colorKey, kScriptColorKey);
    if (m_Texture == nullptr) return false;
    m_Loaded = true;
    m_Linear = true;
    m_Pos = POINT{0, 0};
    m_Transform.Reset(m_Texture->GetSize());
    return true;
}

// The pointer is nulled after its release, so repeated calls return the texture only once.
void CGameScript_SpriteTask::Release() {
    if (m_Texture != nullptr && m_Pool != nullptr) m_Pool->ReleaseTexture(m_Texture);
    m_Texture = nullptr;
    m_Loaded = false;
}

SIZE CGameScript_SpriteTask::GetSize() { return m_Texture != nullptr ? m_Texture->GetSize() : SIZE{0, 0}; }

void CGameScript_SpriteTask::Draw() {
    if (!m_Loaded) return;
    D3DMATRIX m = m_Transform.LocalMatrix();
    // Comes last, so that moving the sprite does not shift its scale and rotation centres.
    Then(&m, Translation(float(m_Pos.x), float(m_Pos.y)));
    // The optional keeps the filter scope alive until the end of the function, past the draw call.
    // A scope declared inside the if would end before it.
    std::optional<CLinearFilterScope> filter;
    if (m_Linear) filter.emplace();
    m_Texture->DrawTransformed(&m, 0.0f, 0.0f, m_Transform.Color());
}

// ---- one cell of a grid ----

bool CGameScript_DivideSpriteTask::Load(const std::string& fileName, bool colorKey, int cols, int rows) {
    Release();
    if (m_Pool == nullptr) return false;
    m_Texture = m_Pool->GetTexture(fileName, colorKey, kScriptColorKey);
    if (m_Texture == nullptr) return false;
    m_Cells.SetTexture(m_Texture, cols, rows);
    // Must come before the Reset below: GetSize returns 0 x 0 while unloaded, which would put the
    // centres in the corner.
    m_Loaded = true;
    m_Linear = true;
    m_Pos = POINT{0, 0};
    m_Cell = POINT{0, 0};
    // The size is that of one cell, so scaling and rotation centre on the cell and not on the
    // whole picture.
    m_Transform.Reset(GetSize());
    return true;
}

void CGameScript_DivideSpriteTask::Release() {
    if (m_Texture != nullptr && m_Pool != nullptr) m_Pool->ReleaseTexture(m_Texture);
    m_Texture = nullptr;
    // The grid was given the texture by Load, so it is cleared along with it.
    m_Cells.Clear();
    m_Loaded = false;
}

SIZE CGameScript_DivideSpriteTask::GetSize() const { return m_Loaded ? m_Cells.GetCellSize() : SIZE{0, 0}; }

// Draws the chosen cell. A null parent means no further transform; alpha is multiplied with the
// sprite's own brightness.
void CGameScript_DivideSpriteTask::DrawWithParent(const D3DMATRIX* parent, int alpha) {
    if (!m_Loaded || m_Transform.bright <= 0) return;
    D3DMATRIX m = m_Transform.LocalMatrix();
    Then(&m, Translation(float(m_Pos.x), float(m_Pos.y)));
    // Applied after the sprite's own position, so that position is relative to the parent: a
    // parent moved by 100 draws a sprite at 20 at 120.
    if (parent != nullptr) Then(&m, *parent);
    std::optional<CLinearFilterScope> filter;
    if (m_Linear) filter.emplace();
    m_Cells.DrawCellMatrix(m_Cell.x, m_Cell.y, &m, 0.0f, 0.0f, m_Transform.Color(alpha));
}

// ---- button ----

namespace {

struct ButtonKind {
    bool extended;
    bool autoRelease;
    bool enableDown;
};

// Indexed by the script's kind number. Kinds 3 to 5 repeat the flags of 0 to 2 with CButtonEx in
// place of CButton; kind 4, for example, is extended with auto release.
constexpr ButtonKind kButtonKinds[CGameScript_ButtonSpriteTask::kKindCount] = {
    {false, false, false}, {false, true, false}, {false, false, true},
    {true, false, false},  {true, true, false},  {true, false, true},
};

}  // namespace

// The ten numbers in cells go to the button in order, with cols and rows before them. The flags
// from the kind table are set only after Create has succeeded.
bool CGameScript_ButtonSpriteTask::Load(int kind, const std::string& fileName, bool colorKey, int cols, int rows,
                                        const int cells[10]) {
    Release();
    if (m_Pool == nullptr) return false;
    m_Texture = m_Pool->GetTexture(fileName, colorKey, kScriptColorKey);
    if (m_Texture == nullptr) return false;
    // A kind outside the table creates no button, yet the load returns true. The methods below
    // then report zeros or false and draw nothing.
    if (kind >= 0 && kind < kKindCount) {
        const ButtonKind& k = kButtonKinds[kind];
        std::unique_ptr<CButton> button = k.extended ? std::make_unique<CButtonEx>() : std::make_unique<CButton>();
        if (!button->Create(m_Texture, cols, rows, cells[0], cells[1], cells[2], cells[3], cells[4], cells[5],
                            cells[6], cells[7], cells[8], cells[9])) {
            // Returns the texture taken above; the local button is destroyed on return and never
            // reaches m_Button.
            Release();
            return false;
        }
        button->SetAutoRelease(k.autoRelease);
        button->SetEnableUp(true);
        button->SetEnableDown(k.enableDown);
        m_Button = std::move(button);
    }
    m_Feed = true;
    m_Kind = kind;
    // GetSize asks the button, so this has to follow the move into m_Button.
    m_Transform.Reset(GetSize());
    return true;
}

// The button goes before the texture it was created from.
void CGameScript_ButtonSpriteTask::Release() {
    if (m_Button) m_Button->Release();
    m_Button.reset();
    if (m_Texture != nullptr && m_Pool != nullptr) m_Pool->ReleaseTexture(m_Texture);
    m_Texture = nullptr;
}

// With m_Feed off, the button is still updated, but with a point far away and no click, so it does
// not react to the real pointer.
void CGameScript_ButtonSpriteTask::SetInput(int x, int y, bool click) {
    if (!m_Button) return;
    if (m_Feed) {
        m_Button->Update(x, y, click);
    } else {
        m_Button->Update(kFarAway, kFarAway, false);
    }
}

RECT CGameScript_ButtonSpriteTask::GetRect() { return m_Button ? m_Button->GetRect() : RECT{0, 0, 0, 0}; }
SIZE CGameScript_ButtonSpriteTask::GetSize() { return m_Button ? m_Button->GetSize() : SIZE{0, 0}; }
POINT CGameScript_ButtonSpriteTask::GetPos() { return m_Button ? m_Button->GetPos() : POINT{0, 0}; }

// The position is kept by the button, not by this class, so it is dropped without a button and has
// to be set after Load.
void CGameScript_ButtonSpriteTask::SetPos(int x, int y) {
    if (m_Button) m_Button->SetPos(x, y);
}

void CGameScript_ButtonSpriteTask::PushDown() {
    if (m_Button) m_Button->SetDown();
}

void CGameScript_ButtonSpriteTask::PushUp() {
    if (m_Button) m_Button->SetUp();
}

void CGameScript_ButtonSpriteTask::Disable() {
    if (m_Button) m_Button->SetLock();
}

bool CGameScript_ButtonSpriteTask::IsHit(int x, int y) { return m_Button && m_Button->IsHit(x, y); }
bool CGameScript_ButtonSpriteTask::IsOver() { return m_Button && m_Button->IsOver(); }
bool CGameScript_ButtonSpriteTask::IsEntered() { return m_Button && m_Button->IsEntered(); }
bool CGameScript_ButtonSpriteTask::IsDown() { return m_Button && m_Button->IsDown(); }
bool CGameScript_ButtonSpriteTask::IsPressed() { return m_Button && m_Button->IsPressed(); }
bool CGameScript_ButtonSpriteTask::IsReleased() { return m_Button && m_Button->IsReleased(); }
bool CGameScript_ButtonSpriteTask::IsDisable() { return m_Button && m_Button->IsLock(); }

// Unlike the cell sprite, no position is added to the matrix here, because the button holds its
// own.
void CGameScript_ButtonSpriteTask::DrawWithParent(const D3DMATRIX* parent, int alpha) {
    if (!m_Button) return;
    D3DMATRIX m = m_Transform.LocalMatrix();
    if (parent != nullptr) Then(&m, *parent);
    m_Button->DrawMatrix(m_Transform.Color(alpha), &m);
}

// Runs apart from SetInput, so the button's auto release goes on even in frames without input.
void CGameScript_ButtonSpriteTask::Update() {
    if (m_Button) m_Button->UpdateAutoRelease();
}

void CGameScript_ButtonSpriteTask::Restore() {
    if (m_Button) m_Button->Restore();
}

}  // namespace DuruZudo
