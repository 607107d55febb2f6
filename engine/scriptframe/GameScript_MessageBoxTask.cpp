/*
 * Reads the layouts of the confirmation boxes from an ini file once, then loads, animates and
 * draws one kind at a time. The constructor fills m_Layouts. Load takes the pictures of one kind
 * from the texture pool, and Show starts the opening slide. Update, called once a frame, carries
 * the state from Opening to Open and from Closing back to Closed. The end of closing also gives
 * the pictures back, so a hidden box needs a new Load before the next Show. SetInput feeds the
 * buttons, whose state callers read through IsButtonEntered and IsButtonPressed.
 */
#include "engine/scriptframe/GameScript_MessageBoxTask.h"

#include <algorithm>

#include "engine/base/DataValue.h"
#include "engine/base/Matrix.h"
#include "engine/base/ScriptReader.h"
#include "engine/base/Utility.h"
#include "engine/scriptframe/GameScript_SpriteTask.h"

namespace DuruZudo {

namespace Aux = TovoGameSDK4th::Base::Auxiliary;

namespace {

constexpr const char* kLayoutFile = "cfg\\MessageBox.ini";
// The index of a key here is the kind number passed to Load, so the order must not change.
// m_Layouts has more slots than there are keys; a slot without a key keeps an empty image name,
// and Load refuses it.
constexpr const char* kKindKeys[] = {"#msgbox_exit", "#msgbox_gototitle", "#msgbox_moresave", "#msgbox_savefailed",
                                     "#msgbox_loadfailed"};
constexpr int kBoxLines = 4;
// One button takes eight value lines: image, position, grid, then five cells.
constexpr int kButtonLines = 8;
constexpr int kFarAway = -9999;
constexpr int kAnimationSteps = 15;

// Returns the kind number of a record key, or -1 for a line that starts no known record.
int KindOfKey(const std::string& key) {
    for (int i = 0; i < int(std::size(kKindKeys)); ++i) {
        if (key == kKindKeys[i]) return i;
    }
    return -1;
}

// Converts only; Place, Grid and Cell hold the numbers in range afterwards.
POINT Pair(const std::string fields[2]) { return POINT{Aux::StringToInt(fields[0]), Aux::StringToInt(fields[1])}; }

// A place on the screen, each of its two values held where a screen can
// show it; `what` names it in the file's log line.
POINT Place(TovoGameSDK4th::Base::File::CScriptReader& reader, const std::string fields[2], const std::string& what) {
    const POINT p = Pair(fields);
    return POINT{reader.HoldPlace(p.x, what + " x"), reader.HoldPlace(p.y, what + " y")};
}

// The columns and rows a picture is divided into: at least one each, and no
// more than a picture has pixels.
SIZE Grid(TovoGameSDK4th::Base::File::CScriptReader& reader, const std::string fields[2], const std::string& what) {
    using TovoGameSDK4th::Base::DataValue::kFarthestPlace;
    const POINT p = Pair(fields);
    return SIZE{reader.Hold(p.x, 1, kFarthestPlace, what + " columns"),
                reader.Hold(p.y, 1, kFarthestPlace, what + " rows")};
}

// A cell of a grid: a column and a row of it.
POINT Cell(TovoGameSDK4th::Base::File::CScriptReader& reader, const std::string fields[2], SIZE grid,
           const std::string& what) {
    const POINT p = Pair(fields);
    // A grid of 4 columns allows columns 0 to 3. A grid still at 0 counts as 1, which leaves only
    // cell 0. The grid line must therefore come before its cell lines in the file.
    return POINT{reader.Hold(p.x, 0, std::max<LONG>(grid.cx, 1) - 1, what + " column"),
                 reader.Hold(p.y, 0, std::max<LONG>(grid.cy, 1) - 1, what + " row")};
}

// Value line `line` (0 = the line after the key) of the record of `kind`.
void StoreLine(TovoGameSDK4th::Base::File::CScriptReader& reader, int kind, int line, const std::string fields[2],
               CGameScript_MessageBoxTask::KindLayout* layout) {
    // The key also serves as the name in the reader's log lines, so kind must be a valid index, as
    // KindOfKey returns it.
    const std::string box = kKindKeys[kind];
    if (line < kBoxLines) {
        switch (line) {
            case 0: layout->image = fields[0]; break;
            case 1: layout->pos = Place(reader, fields, box); break;
            case 2: layout->grid = Grid(reader, fields, box); break;
            default: layout->cell = Cell(reader, fields, layout->grid, box + " cell"); break;
        }
        return;
    }
    const int button = (line - kBoxLines) / kButtonLines;
    const int part = (line - kBoxLines) % kButtonLines;
    // Value lines beyond the last button's are ignored instead of writing past the array.
    if (button >= CGameScript_MessageBoxTask::kButtonCount) return;
    CGameScript_MessageBoxTask::ButtonLayout& b = layout->buttons[button];
    const std::string what = box + " button " + std::to_string(button);
    switch (part) {
        case 0: b.image = fields[0]; break;
        case 1: b.pos = Place(reader, fields, what); break;
        case 2: b.grid = Grid(reader, fields, what); break;
        // Parts 3 to 7 become cells 0 to 4.
        default: b.cells[part - 3] = Cell(reader, fields, b.grid, what + " cell " + std::to_string(part - 3)); break;
    }
}

}  // namespace

CGameScript_MessageBoxTask::CGameScript_MessageBoxTask(CTexturePool* pool, int width, int height)
    : m_Pool(pool), m_Width(width), m_Height(height) {
    m_LayoutRead = _ReadLayout();
    if (m_LayoutRead) _MakeBackdrop();
}

// Returns false only when the file can't be loaded. Lines outside a known record are skipped one
// by one until a key turns up.
bool CGameScript_MessageBoxTask::_ReadLayout() {
    TovoGameSDK4th::Base::File::CScriptReader reader;
    if (!reader.Load(kLayoutFile)) return false;
    std::string fields[2];
    while (reader.Read(2, fields)) {
        const int kind = KindOfKey(fields[0]);
        if (kind < 0) continue;
        KindLayout layout;
        for (int line = 0; reader.Read(2, fields) && fields[0] != "##"; ++line) {
            StoreLine(reader, kind, line, fields, &layout);
        }
        // The layout was built from scratch, so a repeated key replaces the earlier record
        // completely and does not merge with it.
        m_Layouts[kind] = layout;
    }
    return true;
}

void CGameScript_MessageBoxTask::_MakeBackdrop() {
    // Black with alpha 0x64, which is 100 of 255; Draw stretches this small picture over the whole
    // window.
    if (m_Backdrop.Create(32, 32, 21, 1, false)) m_Backdrop.Fill(0x64000000);
}

// Loads the pictures of one kind and leaves the box Closed until Show. Only the box picture is
// required: a button without a usable picture leaves its slot empty, and the other buttons keep
// their numbers.
bool CGameScript_MessageBoxTask::Load(int kind) {
    Clear();
    if (kind < 0 || kind >= kKindCount || m_Pool == nullptr) return false;
    const KindLayout& layout = m_Layouts[kind];
    m_BoxImage = layout.image.empty() ? nullptr : m_Pool->GetTexture(layout.image, true, kScriptColorKey);
    if (m_BoxImage == nullptr) {
        Clear();
        return false;
    }
    m_Box = std::make_unique<CDivideTexture>();
    m_Box->SetTexture(m_BoxImage, layout.grid.cx, layout.grid.cy);
    for (int i = 0; i < kButtonCount; ++i) {
        const ButtonLayout& b = layout.buttons[i];
        ITexturePool::ITexture* image = b.image.empty() ? nullptr : m_Pool->GetTexture(b.image, true, kScriptColorKey);
        if (image == nullptr) continue;
        auto button = std::make_unique<CButton>();
        if (!button->Create(image, b.grid.cx, b.grid.cy, b.cells[0].x, b.cells[0].y, b.cells[1].x, b.cells[1].y,
                            b.cells[2].x, b.cells[2].y, b.cells[3].x, b.cells[3].y, b.cells[4].x, b.cells[4].y)) {
            // The image is not yet in m_ButtonImages, so Clear would not find it; it has to go
            // back to the pool here.
            m_Pool->ReleaseTexture(image);
            continue;
        }
        button->SetPos(b.pos.x, b.pos.y);
        button->SetAutoRelease(false);
        button->SetEnableUp(true);
        button->SetEnableDown(false);
        m_Buttons[i] = std::move(button);
        m_ButtonImages[i] = image;
    }
    m_Kind = kind;
    m_Loaded = true;
    return true;
}

// Drops the objects that draw from the textures first, then returns the textures to the pool.
// Every pointer is nulled, so a second call releases nothing twice. It also runs at the start of
// Load and in the destructor.
void CGameScript_MessageBoxTask::Clear() {
    m_Box.reset();
    for (int i = 0; i < kButtonCount; ++i) {
        if (m_Buttons[i]) m_Buttons[i]->Release();
        m_Buttons[i].reset();
        if (m_ButtonImages[i] != nullptr && m_Pool != nullptr) m_Pool->ReleaseTexture(m_ButtonImages[i]);
        m_ButtonImages[i] = nullptr;
    }
    if (m_BoxImage != nullptr && m_Pool != nullptr) m_Pool->ReleaseTexture(m_BoxImage);
    m_BoxImage = nullptr;
    m_Loaded = false;
    m_State = Closed;
}

// Does nothing while the box is opening or open. During closing it starts the opening again from
// its first step.
void CGameScript_MessageBoxTask::Show() {
    if (IsActive()) return;
    m_State = Opening;
    // The box starts 100 pixels above its place and moves down to it while it fades in.
    m_OffsetY.Set(-100, 0, -kAnimationSteps);
    m_Alpha.Set(0, 255, kAnimationSteps);
}

// Closing always starts from the resting place at full alpha, even if the opening was not
// finished, and moves 100 pixels further down.
void CGameScript_MessageBoxTask::Hide() {
    if (!IsActive()) return;
    m_State = Closing;
    m_OffsetY.Set(0, 100, kAnimationSteps);
    m_Alpha.Set(255, 0, kAnimationSteps);
}

void CGameScript_MessageBoxTask::SetInput(int x, int y, bool click) {
    const bool open = m_State == Open;
    for (auto& button : m_Buttons) {
        if (!button) continue;
        if (open) {
            button->Update(x, y, click);
        } else {
            // Until the box is fully open the buttons get a point far off the screen and no click,
            // so a moving button can't be chosen.
            button->Update(kFarAway, kFarAway, false);
        }
    }
}

IButton* CGameScript_MessageBoxTask::GetButton(int index) {
    return index >= 0 && index < kButtonCount ? m_Buttons[index].get() : nullptr;
}

bool CGameScript_MessageBoxTask::IsButtonEntered(int index) {
    IButton* button = GetButton(index);
    return button != nullptr && button->IsEntered();
}

bool CGameScript_MessageBoxTask::IsButtonPressed(int index) {
    IButton* button = GetButton(index);
    return button != nullptr && button->IsPressed();
}

void CGameScript_MessageBoxTask::Update() {
    if (IsAnimating()) {
        m_OffsetY.Next();
        m_Alpha.Next();
        // Both counters must have ended before the state changes, so neither the slide nor the
        // fade is cut short.
        if (m_OffsetY.IsEnd() && m_Alpha.IsEnd()) {
            if (m_State == Opening) {
                m_State = Open;
            } else {
                // Releases the pictures and sets Closed; the loop below then finds no buttons.
                Clear();
            }
        }
    }
    for (auto& button : m_Buttons) {
        if (button) button->UpdateAutoRelease();
    }
}

void CGameScript_MessageBoxTask::Draw() {
    if (!m_Loaded || m_State == Closed) return;
    const bool open = m_State == Open;
    const int offset = open ? 0 : m_OffsetY.GetValue();
    // While animating, the counter becomes the top byte: alpha 128 gives 0x80FFFFFF, white at
    // about half strength.
    const D3DCOLOR color = open ? 0xFFFFFFFFu : ((uint32_t(m_Alpha.GetValue()) << 24) | 0xFFFFFFu);
    using TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;
    if (m_Backdrop.IsCreated()) {
        // The backdrop fades with the box but does not take the offset, so it covers the window
        // throughout.
        m_Backdrop.Draw(FloatRect{0, 0, float(m_Width), float(m_Height)}, FloatRect{0, 0, 32, 32}, color);
    }
    const KindLayout& layout = m_Layouts[m_Kind];
    if (m_Box) m_Box->DrawCell(layout.cell.x, layout.cell.y, float(layout.pos.x), float(layout.pos.y + offset), color);
    D3DMATRIX shift;
    // The buttons keep their own positions, so the slide reaches them as a matrix. The box gets
    // the same offset added to its y, which keeps them together.
    TovoGameSDK4th::Base::Math::MatrixTranslation(&shift, 0.0f, float(offset), 0.0f);
    for (auto& button : m_Buttons) {
        if (!button) continue;
        if (open) {
            button->Draw(color);
        } else {
            button->DrawMatrix(color, &shift);
        }
    }
}

void CGameScript_MessageBoxTask::Restore() {
    if (m_Loaded) {
        for (auto& button : m_Buttons) {
            if (button) button->Restore();
        }
    }
    // The backdrop is made by this class and not taken from the pool, so it is created and filled
    // again here, even when no box is loaded.
    if (m_LayoutRead) _MakeBackdrop();
}

}  // namespace DuruZudo
