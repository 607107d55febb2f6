// One face at one size and style: metrics and rendered glyphs (FreeType).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/WinGdi.h"

struct FT_FaceRec_;
struct FT_SizeRec_;

namespace gdi::detail {

// What CreateFontA was asked for.
struct FontSpec {
    std::string face;  // Shift-JIS
    int height = 0;
    int width = 0;
    int weight = 0;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool antialias = true;

    auto operator<=>(const FontSpec&) const = default;
};

// A glyph's coverage (0-255, rows top first) placed relative to the pen on
// the baseline.
struct Glyph {
    int left = 0;
    int top = 0;  // rows above the baseline
    int width = 0;
    int rows = 0;
    int advance = 0;
    std::vector<uint8_t> coverage;
};

// The lock of everything FreeType (faces are shared by strikes).
std::recursive_mutex& TextLock();

class Strike {
public:
    // The strike for a font (shared between fonts of the same description).
    static std::shared_ptr<Strike> Get(const FontSpec& spec);
    ~Strike();

    const FontSpec& Spec() const { return spec_; }
    bool HasFace() const { return size_ != nullptr; }
    bool FixedPitch() const { return fixedPitch_; }
    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int CellHeight() const { return ascent_ + descent_; }
    int HalfWidth() const { return halfWidth_; }  // a single-byte column
    int MaxWidth() const { return 2 * halfWidth_ + boldShift_; }
    int Weight() const { return spec_.weight >= FW_SEMIBOLD ? FW_BOLD : FW_NORMAL; }
    int Overhang() const { return boldShift_; }
    // Rows below the top of the cell and thickness of the lines.
    int UnderlineTop() const { return underlineTop_; }
    int UnderlineSize() const { return underlineSize_; }
    int StrikeOutTop() const { return strikeTop_; }
    int StrikeOutSize() const { return strikeSize_; }

    // Under TextLock.  The reference is valid until the next call.
    const Glyph& GlyphOf(char32_t code);

private:
    explicit Strike(const FontSpec& spec);
    void Render(char32_t code, Glyph* glyph);

    FontSpec spec_;
    FT_FaceRec_* face_ = nullptr;  // shared, owned by the face cache
    FT_SizeRec_* size_ = nullptr;
    bool fixedPitch_ = false;
    bool syntheticBold_ = false;
    int boldShift_ = 0;
    int ascent_ = 0;
    int descent_ = 0;
    int halfWidth_ = 1;
    int underlineTop_ = 0;
    int underlineSize_ = 1;
    int strikeTop_ = 0;
    int strikeSize_ = 1;
    std::map<char32_t, Glyph> glyphs_;
};

// The Unicode character of a Shift-JIS code (one byte, or lead << 8 | trail).
char32_t DecodeSjis(uint16_t code);

}  // namespace gdi::detail
