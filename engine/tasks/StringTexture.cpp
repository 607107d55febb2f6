/*
 * Turns Shift-JIS text into one pooled texture per character and plays each character's show and
 * hide motions over successive frames. Style and per-character overrides must be set before the
 * text, since a layout bakes them into the characters and then drops the overrides. A layout walks
 * the bytes into m_Chars, joins dashes, and places the characters once the line heights are known.
 * Show and Hide start characters and fill m_Active; Update advances the waits and the motions in
 * that list, and Draw draws the same list.
 */
#include "engine/tasks/StringTexture.h"

#include <algorithm>

#include "engine/base/Utility.h"
#include "engine/graphics/TextSurface.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::Auxiliary::IsSJISLeadByte;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureTextPool;
namespace Graphics2D = TovoGameSDK4th::Base::Graphics::Graphics2D;

namespace {

// Text-surface kinds: the plain outline and the pieces of a joined run.
constexpr int kKindOutline = Graphics2D::TextOutline;
constexpr int kKindFirstPiece = Graphics2D::TextOutlineOpenRight;
constexpr int kKindInnerPiece = Graphics2D::TextOutlineOpenSides;
constexpr int kKindLastPiece = Graphics2D::TextOutlineOpenLeft;

CTextureTextPool* Pool() { return CTextureTextPool::GetInstance(); }

bool IsDash(const std::string& character) { return character == SJIS("─") || character == SJIS("―"); }

// Calls f on each motion texture of the character that exists.
template <class F>
void ForEachMotion(StringCharInfo& info, F f) {
    for (CMotionTextureBase* motion : {info.showMotion, info.hideMotion}) {
        if (motion != nullptr) f(motion);
    }
}

// Keeps the measurements in step with the texture. Without a texture they are all zero, so the
// character takes no width and adds nothing to its line's height.
void TakeTexture(StringCharInfo& info, CTextureText* texture) {
    info.texture = texture;
    info.size = texture != nullptr ? texture->GetSize() : SIZE{0, 0};
    info.margin = texture != nullptr ? texture->GetTextSize() : SIZE{0, 0};
    info.inkBelow = texture != nullptr ? texture->GetInkBelow() : 0;
}

// The height the character takes in its line: its cell and what the style
// adds, without the rows only glyphs reaching below the cell ink.
int LineHeightOf(const StringCharInfo& info) {
    return static_cast<int>(info.size.cy - info.margin.cy) - info.inkBelow;
}

}  // namespace

CStringTexture::CStringTexture() : m_Factory(&m_OwnFactory) {
    m_Font.SetFontType(m_FontType);
    m_Font.SetColor(0xffffffff);
}

// The characters are given back while m_OwnFactory still exists: members are destroyed only after
// this body has run.
CStringTexture::~CStringTexture() {
    Clear();
    ClearCharAttribute();
}

// ---- style ----

void CStringTexture::SetFontType(int type) {
    m_Font.SetFontType(type);
    m_FontType = type;
}

void CStringTexture::GetEffectOffset(int* x, int* y) {
    if (x != nullptr) *x = m_EffectX;
    if (y != nullptr) *y = m_EffectY;
}

void CStringTexture::GetEffectExtent(int* x, int* y) {
    int ex = 0, ey = 0;
    switch (m_TextVariant / 3) {
    case 1: ex = m_EffectX, ey = m_EffectY; break;
    case 2: ex = ey = 2; break;
    default: break;
    }
    if (x != nullptr) *x = ex;
    if (y != nullptr) *y = ey;
}

// Characters already laid out are released through the factory they came from, so a factory set
// here must outlive them even after it is replaced.
void CStringTexture::SetMotionTextureFactory(IMotionTextureFactory* factory) {
    m_Factory = factory != nullptr ? factory : &m_OwnFactory;
}

// ---- attributes ----

void CStringTexture::ClearCharAttribute() { m_Attributes.clear(); }

const StringCharAttribute* CStringTexture::_FindAttribute(int line, int column) const {
    for (const StringCharAttribute& a : m_Attributes) {
        if (a.line == line && a.column == column) return &a;
    }
    return nullptr;
}

// Finds or adds the single entry for a position and gathers the mask bits on it: SetCharFont and
// then SetCharShowWait for one place leave one entry with mask 0x101. The reference points into
// m_Attributes and holds only until the next entry is added, so callers write to it at once.
StringCharAttribute& CStringTexture::_Attribute(int line, int column, int bit) {
    auto* found = const_cast<StringCharAttribute*>(_FindAttribute(line, column));
    if (found == nullptr) {
        m_Attributes.emplace_back();
        found = &m_Attributes.back();
        found->line = line, found->column = column;
    }
    found->mask |= bit;
    return *found;
}

void CStringTexture::SetCharFont(int line, int column, const CFont& font) {
    _Attribute(line, column, StringCharAttribute::kFont).font = font;
}

void CStringTexture::SetCharTextVariant(int line, int column, int variant) {
    _Attribute(line, column, StringCharAttribute::kVariant).variant = variant;
}

void CStringTexture::SetCharTextKind(int line, int column, int kind) {
    _Attribute(line, column, StringCharAttribute::kKind).kind = kind;
}

void CStringTexture::SetCharEffectOffset(int line, int column, int x, int y) {
    StringCharAttribute& a = _Attribute(line, column, StringCharAttribute::kEffectOffset);
    a.effectX = x, a.effectY = y;
}

void CStringTexture::SetCharEffectColor(int line, int column, uint32_t argb) {
    _Attribute(line, column, StringCharAttribute::kEffectColor).effectColor = argb;
}

void CStringTexture::SetCharEffectAlpha(int line, int column, int alpha) {
    _Attribute(line, column, StringCharAttribute::kEffectAlpha).effectAlpha = alpha;
}

void CStringTexture::SetCharShowMotion(int line, int column, int kind, int frames) {
    StringCharAttribute& a = _Attribute(line, column, StringCharAttribute::kShowMotion);
    a.showMotionKind = kind, a.showMotionFrames = frames;
}

void CStringTexture::SetCharHideMotion(int line, int column, int kind, int frames) {
    StringCharAttribute& a = _Attribute(line, column, StringCharAttribute::kHideMotion);
    a.hideMotionKind = kind, a.hideMotionFrames = frames;
}

void CStringTexture::SetCharShowWait(int line, int column, int frames) {
    _Attribute(line, column, StringCharAttribute::kShowWait).showWait = frames;
}

void CStringTexture::SetCharHideWait(int line, int column, int frames) {
    _Attribute(line, column, StringCharAttribute::kHideWait).hideWait = frames;
}

// ---- placement ----

void CStringTexture::_MoveMotions(StringCharInfo& info) {
    ForEachMotion(info, [&](CMotionTextureBase* m) { m->SetPos(m_X + info.x, m_Y + info.y); });
}

void CStringTexture::SetPos(int x, int y) {
    m_X = x, m_Y = y;
    for (StringCharInfo& info : m_Chars) _MoveMotions(info);
}

void CStringTexture::SetAlpha(int alpha) {
    m_Alpha = std::clamp(alpha, 0, 255);
    for (StringCharInfo& info : m_Chars) ForEachMotion(info, [&](CMotionTextureBase* m) { m->SetAlpha(m_Alpha); });
}

void CStringTexture::GetPos(int* x, int* y) {
    if (x != nullptr) *x = m_X;
    if (y != nullptr) *y = m_Y;
}

// Measured in the string's own coordinates, so that no characters measure
// (0, 0) wherever the string stands.
void CStringTexture::GetSize(int* width, int* height) {
    int right = 0, bottom = 0;
    for (const StringCharInfo& info : m_Chars) {
        right = std::max(right, info.x + static_cast<int>(info.size.cx));
        bottom = std::max(bottom, info.y + static_cast<int>(info.size.cy));
    }
    if (width != nullptr) *width = right;
    if (height != nullptr) *height = bottom;
}

// ---- layout ----

void CStringTexture::Clear() {
    HideNow();
    _ReleaseChars();
    ClearCharAttribute();
    m_PendingBreaks = 0;
    m_Text.clear();
}

// m_Active goes first because it holds bare pointers to the motions released below. Each motion
// returns to the factory that made it, which may no longer be m_Factory, and both go before the
// texture they were given.
void CStringTexture::_ReleaseChars() {
    m_Active.clear();
    for (StringCharInfo& info : m_Chars) {
        info.factory->ReleaseMotionTexture(info.showMotion);
        info.factory->ReleaseMotionTexture(info.hideMotion);
        Pool()->Release(info.texture);
    }
    m_Chars.clear();
}

// Clear is not used here because it would drop the attributes set for this very text; _Append
// drops them after the layout has read them.
void CStringTexture::SetString(const std::string& text) {
    HideNow();
    _ReleaseChars();
    if (m_MaxLineNum <= 0) return;
    m_Text = text;
    m_LineHeights.assign(m_MaxLineNum, 0);
    m_PendingBreaks = 0;
    _Append(text, Cursor{});
}

void CStringTexture::AddString(const std::string& text) {
    if (m_MaxLineNum <= 0) return;
    m_Text += text;
    // The line limit may have been lowered since the last layout, so the table also covers every
    // line in use. The heights are rebuilt because new characters may join a line that already
    // holds some.
    m_LineHeights.assign(std::max(m_MaxLineNum, GetLineNum()), 0);
    for (const StringCharInfo& info : m_Chars) {
        int& height = m_LineHeights[info.line];
        height = std::max(height, LineHeightOf(info));
    }
    Cursor at;
    if (!m_Chars.empty()) {
        const int last = m_Chars.back().line;
        at = m_PendingBreaks > 0 ? Cursor{last + m_PendingBreaks, 0, 0}
                                 : Cursor{last, GetLineWidth(last), GetCharNum(last)};
    }
    _Append(text, at);
}

// The order matters: joining needs all neighbours present and can change picture sizes, so placing
// comes after it. Dropping the attributes at the end makes them count for one layout only.
void CStringTexture::_Append(const std::string& text, Cursor at) {
    _Layout(text, at);
    _JoinDashes();
    _Place();
    ClearCharAttribute();
}

void CStringTexture::_Layout(const std::string& text, Cursor at) {
    if (at.line >= m_MaxLineNum) return;
    for (size_t i = 0; i < text.size();) {
        bool wrapped = false;
        // The limit is tested before a character is placed: with 40 columns, a double-byte
        // character starting at column 39 stays on the line and takes it to 41. A full line wraps
        // only when more text follows.
        if (at.column >= m_MaxCharNum) {
            at = Cursor{at.line + 1, 0, 0};
            if (at.line >= m_MaxLineNum) return;
            wrapped = true;
        }
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte == '\n') {
            // A line feed right after a wrap ends the line the wrap ended.
            if (!wrapped && ++at.line >= m_MaxLineNum) return;
            ++m_PendingBreaks;
            at.column = at.charColumn = 0;
            ++i;
            continue;
        }
        // A trail byte can have the value of a single-byte character, so the walk must step over
        // both bytes at once.
        const size_t length = IsSJISLeadByte(byte) ? 2 : 1;
        if (i + length > text.size()) return;
        m_PendingBreaks = 0;
        _AddChar(text.substr(i, length), at.line, at.charColumn);
        at.column += static_cast<int>(length);
        ++at.charColumn;
        i += length;
    }
}

// Each value comes from the attribute when its mask bit is set, otherwise from the string's style.
// The caller keeps line below m_MaxLineNum, which m_LineHeights is sized to cover.
void CStringTexture::_AddChar(const std::string& character, int line, int charColumn) {
    const StringCharAttribute* a = _FindAttribute(line, charColumn);
    auto has = [&](int bit) { return a != nullptr && (a->mask & bit) != 0; };
    const CFont& font = has(StringCharAttribute::kFont) ? a->font : m_Font;
    const bool ownOffset = !has(StringCharAttribute::kEffectOffset);
    const int effectX = ownOffset ? m_EffectX : a->effectX, effectY = ownOffset ? m_EffectY : a->effectY;
    const uint32_t effectColor = has(StringCharAttribute::kEffectColor) ? a->effectColor : m_EffectColor;
    const int effectAlpha = has(StringCharAttribute::kEffectAlpha) ? a->effectAlpha : m_EffectAlpha;
    const bool ownShow = !has(StringCharAttribute::kShowMotion), ownHide = !has(StringCharAttribute::kHideMotion);

    StringCharInfo info;
    info.character = character;
    info.line = line;
    info.showWait = has(StringCharAttribute::kShowWait) ? a->showWait : m_ShowWait;
    info.hideWait = has(StringCharAttribute::kHideWait) ? a->hideWait : m_HideWait;
    info.variant = has(StringCharAttribute::kVariant) ? a->variant : m_TextVariant;
    info.kind = has(StringCharAttribute::kKind) ? a->kind : m_TextKind;
    TakeTexture(info, Pool()->Get(character, font, info.kind, info.variant, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                  font.GetColor(), effectX, effectY, effectColor, effectAlpha));
    info.factory = m_Factory;
    info.showMotion = m_Factory->CreateMotionTexture(ownShow ? m_ShowMotionKind : a->showMotionKind);
    info.hideMotion = m_Factory->CreateMotionTexture(ownHide ? m_HideMotionKind : a->hideMotionKind);
    const int showFrames = ownShow ? m_ShowMotionFrames : a->showMotionFrames;
    const int hideFrames = ownHide ? m_HideMotionFrames : a->hideMotionFrames;
    ForEachMotion(info, [&](CMotionTextureBase* m) {
        m->SetTexture(info.texture);
        m->SetFrame(m == info.showMotion ? showFrames : hideFrames);
        m->SetAlpha(m_Alpha);
    });
    m_Chars.push_back(info);
    int& height = m_LineHeights[line];
    height = std::max(height, LineHeightOf(info));
}

// Goes over all the characters, not just new ones: a dash ending the old text may become a first
// or inner piece when AddString puts another dash behind it. Neighbours must be on the same line,
// so a wrap splits a run.
void CStringTexture::_JoinDashes() {
    const size_t count = m_Chars.size();
    auto dashOnLine = [&](size_t i, int line) { return i < count && m_Chars[i].line == line && IsDash(m_Chars[i].character); };
    for (size_t i = 0; i < count; ++i) {
        StringCharInfo& info = m_Chars[i];
        if (!IsDash(info.character)) continue;
        const bool before = i > 0 && dashOnLine(i - 1, info.line);
        const bool after = dashOnLine(i + 1, info.line);
        if (!before && !after) continue;
        const int piece = before && after ? kKindInnerPiece : before ? kKindLastPiece : kKindFirstPiece;
        const bool outline = info.kind == kKindOutline;
        // info.kind keeps the laid-out kind instead of the piece, so this test still holds when a
        // later AddString runs the joining again.
        info.extraAdvance = outline && piece == kKindFirstPiece ? 1 : 0;
        _Rerender(info, outline ? piece : info.kind);
    }
}

void CStringTexture::_Rerender(StringCharInfo& info, int kind) {
    CTextureText* old = info.texture;
    if (old == nullptr) return;
    // The style is read back from the old texture because the attributes of an earlier layout are
    // gone and the string's style may have changed since. The old texture is released only after
    // the call that still reads its values.
    const CFont font = old->GetFont();
    const POINT offset = old->GetEffectOffset();
    CTextureText* fresh = Pool()->Get(info.character, font, kind, info.variant, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                      font.GetColor(), offset.x, offset.y, old->GetEffectColor(),
                                      old->GetEffectAlpha());
    Pool()->Release(old);
    TakeTexture(info, fresh);
    if (fresh == old) return;
    // A new picture puts a motion texture back to hidden: a character already
    // on screen goes on as it was.
    ForEachMotion(info, [&](CMotionTextureBase* m) { m->SetTexture(fresh); });
    switch (info.state) {
    case kShowing: info.showMotion->Show(); break;
    case kShown: info.showMotion->ShowNow(); break;
    // SetTexture left the motion hidden, so it is first shown in full and then made to hide again.
    case kHiding:
        info.hideMotion->ShowNow();
        info.hideMotion->Hide();
        break;
    default: break;
    }
}

// The characters of a line stand on a common bottom edge, that of their
// cells and styles: ink reaching below a cell hangs under it.
void CStringTexture::_Place() {
    int x = 0, top = 0, line = 0;
    for (StringCharInfo& info : m_Chars) {
        if (info.line != line) {
            x = 0;
            top += m_LineHeights[line] + m_LineInterval;
            line = info.line;
        }
        info.x = x;
        // Makes y + size.cy - inkBelow equal to the line's bottom edge. With top 0, a line height
        // of 24, size.cy 30 and inkBelow 2, y is -4: a picture may begin above its line.
        info.y = top + m_LineHeights[line] - static_cast<int>(info.size.cy) + info.inkBelow;
        _MoveMotions(info);
        // Margins overlap the neighbour: a picture 28 wide with a margin of 4 moves x by 24, or by
        // 25 after the first piece of a dash run.
        x += info.extraAdvance + static_cast<int>(info.size.cx - info.margin.cx);
    }
}

// ---- reveal and hide ----

void CStringTexture::_ResetCounters() { m_NextIndex = m_WaitCounter = m_CurrentWait = 0; }

// A motion is listed once, else it would be updated and drawn twice a frame. Hide counts on this:
// it lists every hide motion, and _StartHide then lists some of them again.
void CStringTexture::_Activate(CMotionTextureBase* motion) {
    if (motion == nullptr || std::find(m_Active.begin(), m_Active.end(), motion) != m_Active.end()) return;
    m_Active.push_back(motion);
}

int CStringTexture::_FirstCharNotIn(int stateA, int stateB) const {
    const auto it = std::find_if(m_Chars.begin(), m_Chars.end(),
                                 [&](const StringCharInfo& c) { return c.state != stateA && c.state != stateB; });
    return static_cast<int>(it - m_Chars.begin());
}

void CStringTexture::_StartShow(StringCharInfo& info) {
    _Activate(info.showMotion);
    if (info.showMotion != nullptr) info.showMotion->Show();
    info.state = kShowing;
}

void CStringTexture::_StartHide(StringCharInfo& info) {
    _Activate(info.hideMotion);
    if (info.hideMotion != nullptr) info.hideMotion->Hide();
    info.state = kHiding;
}

// Characters already shown keep their state, so after AddString just the new ones are revealed. A
// hide under way is cut off first, which puts every character back to hidden and starts the reveal
// from the beginning.
void CStringTexture::Show() {
    if (m_State == kShowing) return;
    if (m_State == kHiding) HideNow();
    m_State = kShowing;
    _ResetCounters();
    m_NextIndex = _FirstCharNotIn(kShowing, kShown);
    int waiting = -1;
    for (size_t i = 0; i < m_Chars.size(); ++i) {
        StringCharInfo& info = m_Chars[i];
        if (info.state == kShowing || info.state == kShown) continue;
        if (info.showMotion != nullptr) {
            info.showMotion->HideNow();
            info.showMotion->SetAlpha(m_Alpha);
        }
        // Characters without a wait start here together, and _Step passes over them. For waits 0,
        // 0, 2 on a hidden text the first two start now and m_NextIndex becomes 2.
        if (info.showWait == 0) _StartShow(info);
        else if (waiting < 0) waiting = static_cast<int>(i);
    }
    if (m_NextIndex == 0 && waiting >= 0) m_NextIndex = waiting;
    Update();
}

void CStringTexture::Hide() {
    if (m_State == kNone || m_State == kHiding) return;
    if (m_State == kShowing) ShowNow();
    m_State = kHiding;
    _ResetCounters();
    m_Active.clear();
    m_NextIndex = _FirstCharNotIn(kHiding, kNone);
    for (StringCharInfo& info : m_Chars) {
        if (info.hideMotion != nullptr) {
            info.hideMotion->ShowNow();
            info.hideMotion->SetAlpha(m_Alpha);
        }
        // The hide motions take the place of the show motions in the list now, even those whose
        // turn comes later: they stand fully shown until then and keep the character on screen.
        _Activate(info.hideMotion);
        if (info.hideWait == 0) _StartHide(info);
    }
    Update();
}

void CStringTexture::ShowNow() {
    if (m_State == kShown) return;
    m_State = kShown;
    _ResetCounters();
    m_Active.clear();
    for (StringCharInfo& info : m_Chars) {
        if (info.showMotion != nullptr) {
            info.showMotion->SetAlpha(m_Alpha);
            info.showMotion->ShowNow();
        }
        _Activate(info.showMotion);
        info.state = kShown;
    }
}

// Emptying m_Active is what takes the text off the screen. The motions keep their own state, which
// Show and Hide set afresh before using them.
void CStringTexture::HideNow() {
    if (m_State == kNone) return;
    m_State = kNone;
    _ResetCounters();
    m_Active.clear();
    for (StringCharInfo& info : m_Chars) info.state = kNone;
}

// Starts at most one character a call and then counts its wait. With a wait of 3 the start sets
// the counter to 1, the next call makes it 2, the one after reaches 3 and resets it to 0, and the
// third starts the next character.
bool CStringTexture::_Step(CMotionTextureBase* StringCharInfo::*motion, int StringCharInfo::*wait, int doneA,
                           int doneB, void (CStringTexture::*start)(StringCharInfo&)) {
    if (m_WaitCounter == -1) {
        return std::none_of(m_Chars.begin(), m_Chars.end(), [&](const StringCharInfo& c) {
            return c.*motion != nullptr && (c.*motion)->IsMotion();
        });
    }
    if (m_WaitCounter > 0) {
        if (++m_WaitCounter >= m_CurrentWait) m_WaitCounter = 0;
        return false;
    }
    m_CurrentWait = 0;
    const int count = static_cast<int>(m_Chars.size());
    while (m_NextIndex < count) {
        StringCharInfo& info = m_Chars[m_NextIndex++];
        if (info.*wait == 0 || info.state == doneA || info.state == doneB) continue;
        (this->*start)(info);
        m_CurrentWait = info.*wait;
        break;
    }
    // The wait of the last character is not counted, since none follows it: the next call goes
    // straight to checking whether the motions have ended.
    if (m_NextIndex >= count) m_WaitCounter = -1;
    else if (++m_WaitCounter >= m_CurrentWait) m_WaitCounter = 0;
    return false;
}

void CStringTexture::Update() {
    if (m_State == kShowing &&
        _Step(&StringCharInfo::showMotion, &StringCharInfo::showWait, kShowing, kShown, &CStringTexture::_StartShow)) {
        ShowNow();
    } else if (m_State == kHiding &&
               _Step(&StringCharInfo::hideMotion, &StringCharInfo::hideWait, kHiding, kNone,
                     &CStringTexture::_StartHide)) {
        HideNow();
    }
    // A copy is walked so that the loop stays valid should a motion's update change m_Active.
    const std::vector<CMotionTextureBase*> active = m_Active;
    for (CMotionTextureBase* motion : active) motion->Update();
}

void CStringTexture::Draw() {
    for (CMotionTextureBase* motion : m_Active) motion->Draw();
}

// ---- queries ----

StringCharInfo* CStringTexture::_FindChar(int line, int index) {
    if (index < 0) return nullptr;
    int seen = 0;
    for (StringCharInfo& info : m_Chars) {
        // The line test comes first, so seen counts just the characters of that line: index 2
        // finds its third one. The pointer reaches into m_Chars and must not be kept across a
        // layout.
        if (info.line == line && seen++ == index) return &info;
    }
    return nullptr;
}

bool CStringTexture::GetCharPos(int line, int index, int* x, int* y) {
    const StringCharInfo* info = _FindChar(line, index);
    if (x != nullptr) *x = info != nullptr ? m_X + info->x : 0;
    if (y != nullptr) *y = info != nullptr ? m_Y + info->y : 0;
    return info != nullptr;
}

bool CStringTexture::GetCharSize(int line, int index, int* width, int* height) {
    const StringCharInfo* info = _FindChar(line, index);
    if (width != nullptr) *width = info != nullptr ? info->size.cx : 0;
    if (height != nullptr) *height = info != nullptr ? info->size.cy : 0;
    return info != nullptr;
}

bool CStringTexture::GetCharOffset(int line, int index, int* width, int* height) {
    const StringCharInfo* info = _FindChar(line, index);
    if (width != nullptr) *width = info != nullptr ? info->margin.cx : 0;
    if (height != nullptr) *height = info != nullptr ? info->margin.cy : 0;
    return info != nullptr;
}

bool CStringTexture::GetCharString(int line, int index, std::string* text) {
    const StringCharInfo* info = _FindChar(line, index);
    if (text != nullptr) *text = info != nullptr ? info->character : std::string();
    return info != nullptr;
}

int CStringTexture::GetLineNum() {
    int lines = 0;
    for (const StringCharInfo& info : m_Chars) lines = std::max(lines, info.line + 1);
    return lines;
}

int CStringTexture::GetCharNum(int line) {
    return static_cast<int>(
        std::count_if(m_Chars.begin(), m_Chars.end(), [&](const StringCharInfo& c) { return c.line == line; }));
}

// Counts bytes to match Cursor::column, which AddString fills from it: a double-byte character and
// a single-byte one make 3.
int CStringTexture::GetLineWidth(int line) {
    int width = 0;
    for (const StringCharInfo& info : m_Chars) {
        if (info.line == line) width += static_cast<int>(info.character.size());
    }
    return width;
}

}  // namespace DuruZudo
