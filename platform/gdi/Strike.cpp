/*
 * Turns a font description into cell metrics and rendered glyphs with FreeType. Strike::Get looks
 * the description up in a cache and builds a strike when there is none; GlyphOf then renders
 * characters on first use and keeps them. Strikes of one font file share a face but own separate
 * sizes, so a strike must activate its size before loading a glyph. That sharing, and the caches,
 * depend on TextLock being held. When no face can be opened, a strike still has usable metrics and
 * its glyphs are blank.
 */
#include "platform/gdi/Strike.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "platform/gdi/Gdi.h"
#include "platform/os/ShiftJis.h"

namespace gdi::detail {
namespace {

// Cell height of CreateFontA's height 0.
constexpr int kDefaultHeight = 12;
// Strikes kept alive after their last font is gone, for the next font of the
// same description.
constexpr size_t kKeptStrikes = 32;
// Rendered glyphs a strike keeps (large supersampled glyphs are ~10 KiB).
constexpr size_t kKeptGlyphs = 1024;
// The slant of a synthesised italic (x += 0.2 y).
constexpr FT_Fixed kItalicShear = 0x3333;

int Round(double v) { return static_cast<int>(std::lround(v)); }

FT_Library Library() {
    // The static runs its initialiser once, so a failed start is remembered as null and not tried
    // again.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) {
            std::fprintf(stderr, "gdi: FreeType failed to start; text stays blank\n");
            return static_cast<FT_Library>(nullptr);
        }
        return l;
    }();
    return library;
}

// Faces are opened once and shared by every strike (under TextLock).
FT_Face OpenFace(const std::string& file) {
    // Never destroyed, so the faces stay valid for strikes released during program exit.
    static auto& faces = *new std::unordered_map<std::string, FT_Face>;
    auto it = faces.find(file);
    if (it != faces.end()) return it->second;
    FT_Face face = nullptr;
    if (!Library() || FT_New_Face(Library(), file.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "gdi: cannot open font file %s; text stays blank\n", file.c_str());
        face = nullptr;
    }
    // A failure is stored as null too, which keeps the message to one per file.
    faces.emplace(file, face);
    return face;
}

// Half-width forms (U+FF61..U+FF9F) and the Latin range take one column.
bool IsNarrow(char32_t c) { return c < 0x100 || (c >= 0xFF61 && c <= 0xFF9F); }

// Decodes the first character and ignores the rest. Bytes past the end count as 0, so a cut
// sequence cannot read out of bounds. Example: E3 81 82 gives 3 << 12 | 1 << 6 | 2 = U+3042.
char32_t DecodeUtf8(const std::string& s) {
    if (s.empty()) return U'?';
    const auto b = [&](size_t i) { return static_cast<uint8_t>(i < s.size() ? s[i] : 0); };
    const uint8_t c = b(0);
    if (c < 0x80) return c;
    if ((c & 0xE0) == 0xC0) return ((c & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    if ((c & 0xF0) == 0xE0) return ((c & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    return ((c & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
}

// Copies FreeType's bitmap as 0-255 coverage, rows top first.
void CopyBitmap(const FT_Bitmap& bm, Glyph* glyph) {
    glyph->width = static_cast<int>(bm.width);
    glyph->rows = static_cast<int>(bm.rows);
    glyph->coverage.assign(static_cast<size_t>(glyph->width) * glyph->rows, 0);
    const int pitch = std::abs(bm.pitch);
    for (int y = 0; y < glyph->rows; ++y) {
        // With a negative pitch the rows are stored bottom first, so they are taken in reverse.
        const uint8_t* row = bm.buffer + (bm.pitch >= 0 ? y : glyph->rows - 1 - y) * pitch;
        uint8_t* out = glyph->coverage.data() + static_cast<size_t>(y) * glyph->width;
        for (int x = 0; x < glyph->width; ++x) {
            // Monochrome rows hold eight pixels a byte, leftmost in the high bit: x = 10 reads bit
            // 5 of byte 1.
            out[x] = bm.pixel_mode == FT_PIXEL_MODE_MONO
                         ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0)
                         : row[x];
        }
    }
}

// Synthesised bold: the glyph drawn again `shift` pixels to the right.
void Embolden(Glyph* glyph, int shift) {
    if (shift <= 0 || glyph->coverage.empty()) return;
    const int width = glyph->width + shift;
    std::vector<uint8_t> out(static_cast<size_t>(width) * glyph->rows, 0);
    for (int y = 0; y < glyph->rows; ++y) {
        const uint8_t* in = glyph->coverage.data() + static_cast<size_t>(y) * glyph->width;
        uint8_t* o = out.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < glyph->width; ++x) {
            // The maximum keeps overlapping soft edges from adding up: with a shift of 1 the row
            // 0, 200, 80 becomes 0, 200, 200, 80.
            for (int k = 0; k <= shift; ++k) o[x + k] = std::max(o[x + k], in[x]);
        }
    }
    glyph->width = width;
    glyph->coverage = std::move(out);
}

}  // namespace

// Recursive because Strike::Get holds it while evicting a strike, whose destructor locks it again.
std::recursive_mutex& TextLock() {
    static auto& mutex = *new std::recursive_mutex;
    return mutex;
}

// Call under TextLock, as the cache has no lock of its own. A two-byte code is split lead byte
// first: 0x82A0 becomes 82 A0.
char32_t DecodeSjis(uint16_t code) {
    static auto& cache = *new std::unordered_map<uint16_t, char32_t>;
    auto it = cache.find(code);
    if (it != cache.end()) return it->second;
    std::string bytes;
    if (code > 0xFF) bytes.push_back(static_cast<char>(code >> 8));
    bytes.push_back(static_cast<char>(code & 0xFF));
    const char32_t c = DecodeUtf8(os::SjisToUtf8(bytes));
    cache.emplace(code, c);
    return c;
}

std::shared_ptr<Strike> Strike::Get(const FontSpec& spec) {
    std::lock_guard lock(TextLock());
    struct Entry {
        std::shared_ptr<Strike> strike;
        uint64_t lastUse = 0;
    };
    static auto& cache = *new std::map<FontSpec, Entry>;
    static uint64_t clock = 0;
    Entry& entry = cache[spec];
    entry.lastUse = ++clock;
    if (!entry.strike) entry.strike.reset(new Strike(spec));
    // This second reference raises the use count above 1, so the eviction below cannot pick the
    // strike about to be returned.
    std::shared_ptr<Strike> result = entry.strike;
    if (cache.size() > kKeptStrikes) {
        auto oldest = cache.end();
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            // Still held by a font or a caller. If all are, nothing is evicted and the cache grows
            // past its limit.
            if (it->second.strike.use_count() > 1) continue;
            if (oldest == cache.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
        }
        if (oldest != cache.end()) cache.erase(oldest);
    }
    return result;
}

Strike::Strike(const FontSpec& spec) : spec_(spec) {
    const bool bold = spec.weight >= FW_SEMIBOLD;
    const FaceInfo info = LookUpFace(spec.face, bold);
    fixedPitch_ = info.fixedPitch;
    face_ = info.file.empty() ? nullptr : OpenFace(info.file);

    // Metrics in font units; without a face, those of a Japanese face.
    double upem = 1000, ascender = 880, descender = 120;
    double ulPos = -100, ulSize = 50, soPos = 300, soSize = 50;
    // The cell is the horizontal header's ascender and descender: for the
    // Japanese faces that is the em, so a 12-pixel font has 6-pixel
    // single-byte columns.
    if (face_ && face_->ascender - face_->descender > 0) {
        upem = face_->units_per_EM;
        ascender = face_->ascender;
        // FreeType gives the descender as a negative number below the baseline; here it is a
        // positive depth.
        descender = -face_->descender;
        ulPos = face_->underline_position;
        ulSize = face_->underline_thickness;
        soPos = upem * 0.3;
        soSize = ulSize;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        // FreeType marks an absent OS/2 table with version 0xFFFF; the estimates above then stand.
        if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
            soPos = os2->yStrikeoutPosition;
            soSize = os2->yStrikeoutSize;
        }
    }
    const int cell = spec.height > 0 ? spec.height : kDefaultHeight;
    // A positive height covers ascent plus descent, so it is scaled down to the em: 28 pixels with
    // 1100 + 300 units and 1000 to the em gives 20.
    const double ppem = spec.height < 0 ? -spec.height : cell * upem / (ascender + descender);
    const double scale = ppem / upem;
    ascent_ = Round(ascender * scale);
    // Taken as the remainder, so that ascent and descent add up to exactly the requested cell;
    // rounding both could miss it by a pixel.
    descent_ = spec.height < 0 ? Round(descender * scale) : cell - ascent_;
    // The em is two single-byte columns wide, so a width of 6 asks for 12 pixels horizontally.
    const double xppem = spec.width > 0 ? 2.0 * spec.width : ppem;
    halfWidth_ = spec.width > 0 ? spec.width : std::max(1, Round(ppem / 2));
    syntheticBold_ = bold && !info.boldFace;
    boldShift_ = syntheticBold_ ? std::max(1, Round(ppem / 24)) : 0;

    const int cellHeight = CellHeight();
    underlineSize_ = std::max(1, Round(ulSize * scale));
    // The font's position is the middle of the line, hence the half thickness. With the default
    // metrics at 12 pixels the ascent is 11 and the offset 1, and the clamp pulls row 12 back to
    // 11, the last row of the cell.
    underlineTop_ = std::clamp(ascent_ + std::max(1, Round(-ulPos * scale - ulSize * scale / 2)), 0,
                               std::max(0, cellHeight - underlineSize_));
    strikeSize_ = std::max(1, Round(soSize * scale));
    strikeTop_ = std::clamp(ascent_ - Round(soPos * scale), 0, std::max(0, cellHeight - strikeSize_));

    if (!face_ || FT_New_Size(face_, &size_) != 0) {
        size_ = nullptr;
        return;
    }
    FT_Activate_Size(size_);
    // Sets the size activated just above. Units are 1/64 point, and at 72 dpi a point is a pixel,
    // so 12 pixels is 768; the floor of 64 is one pixel.
    if (FT_Set_Char_Size(face_, std::max<FT_F26Dot6>(64, std::lround(xppem * 64)),
                         std::max<FT_F26Dot6>(64, std::lround(ppem * 64)), 72, 72) != 0) {
        FT_Done_Size(size_);
        size_ = nullptr;
    }
}

// FT_Done_Size changes the shared face, hence the lock. The face itself stays open for other
// strikes.
Strike::~Strike() {
    if (!size_) return;
    std::lock_guard lock(TextLock());
    FT_Done_Size(size_);
}

const Glyph& Strike::GlyphOf(char32_t code) {
    auto it = glyphs_.find(code);
    if (it != glyphs_.end()) return it->second;
    // Drops every glyph at once, which is what ends the life of references handed out earlier.
    if (glyphs_.size() >= kKeptGlyphs) glyphs_.clear();
    Glyph& glyph = glyphs_[code];
    // Set before rendering, so a glyph that fails to render still moves the pen by its one or two
    // columns.
    glyph.advance = halfWidth_ * (IsNarrow(code) ? 1 : 2);
    if (size_ && code != 0) Render(code, &glyph);
    return glyph;
}

void Strike::Render(char32_t code, Glyph* glyph) {
    // Another strike on the same face may have activated its own size since the last call.
    FT_Activate_Size(size_);
    const FT_UInt index = FT_Get_Char_Index(face_, code);
    FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
    if (spec_.italic) FT_Set_Transform(face_, &shear, nullptr);
    const FT_Int32 flags =
        FT_LOAD_NO_BITMAP | (spec_.antialias ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO);
    FT_Error error = FT_Load_Glyph(face_, index, flags);
    // The transform belongs to the shared face; it is reset before the error check so that upright
    // strikes are not slanted.
    if (spec_.italic) FT_Set_Transform(face_, nullptr, nullptr);
    if (error == 0) {
        error = FT_Render_Glyph(face_->glyph,
                                spec_.antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
    }
    if (error != 0) return;
    const FT_GlyphSlot slot = face_->glyph;
    CopyBitmap(slot->bitmap, glyph);
    glyph->left = slot->bitmap_left;
    glyph->top = slot->bitmap_top;
    // Rounds 26.6 fixed point to whole pixels: 416 (6.5 pixels) gives 448 >> 6 = 7. Embolden
    // leaves the advance alone, and Overhang reports the extra width.
    glyph->advance = static_cast<int>((slot->advance.x + 32) >> 6);
    Embolden(glyph, boldShift_);
}

}  // namespace gdi::detail
