/*
 * Draws shapes and captions into an array of straight-alpha pixels. The anti-aliased shapes work
 * out how much of a pixel they cover from the distance between its centre and their edge, and hand
 * that to Blend, which clips and composites; plain fills and gradients overwrite pixels instead.
 * Captions are converted to Shift-JIS, rendered on a temporary canvas by the text layer, then
 * composited like any other picture. Along the way, per-thread lists collect the captions drawn,
 * cut or not encodable, until the matching Take call empties them.
 */
#include "tools/demo/Canvas.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/gdi/Gdi.h"
#include "platform/os/ShiftJis.h"

namespace demo {

namespace {

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xffu; }

// Clamping comes first, so a slight overshoot cannot spill into the neighbouring channel once the
// result is shifted; adding 0.5 makes the cast round.
uint32_t Round255(double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0) + 0.5); }

// 0 outside, 1 inside, a linear ramp one pixel wide across the edge.
double EdgeCoverage(double signedDistanceInside) { return std::clamp(signedDistanceInside + 0.5, 0.0, 1.0); }

// The return after the switch is reached only by a value outside the enumerators.
const char* FaceName(Face face) {
    switch (face) {
    case Face::Gothic: return SJIS("ＭＳ ゴシック");
    case Face::PGothic: return SJIS("ＭＳ Ｐゴシック");
    case Face::Mincho: return SJIS("ＭＳ 明朝");
    case Face::PMincho: return SJIS("ＭＳ Ｐ明朝");
    }
    return "";
}

// The captions of this thread that Shift-JIS cannot hold.
thread_local std::vector<std::string> t_Unencodable;
// The captions of this thread whose ink the picture cut.
thread_local std::vector<std::string> t_Cut;
// The captions of this thread as drawn.
thread_local std::vector<Canvas::DrawnCaption> t_Drawn;

// The smallest box holding both (an empty box holds nothing).
Rect Union(const Rect& a, const Rect& b) {
    // Returning the other box lets a caller start from a default Rect and add layers one by one.
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return Rect{x, y, std::max(a.Right(), b.Right()) - x, std::max(a.Bottom(), b.Bottom()) - y};
}

// The box of the pixels with any alpha (empty without any).
Rect InkBox(const Canvas& layer) {
    // The box starts inside out, with right and bottom exclusive. A layer without ink leaves right
    // at 0, so the final test yields an empty Rect.
    int left = layer.Width(), top = layer.Height(), right = 0, bottom = 0;
    for (int y = 0; y < layer.Height(); ++y) {
        for (int x = 0; x < layer.Width(); ++x) {
            if (layer.Get(x, y) >> 24 == 0) continue;
            left = std::min(left, x), right = std::max(right, x + 1);
            top = std::min(top, y), bottom = std::max(bottom, y + 1);
        }
    }
    return right > left ? Rect{left, top, right - left, bottom - top} : Rect{};
}

// A caption's bytes for the text layer; an unencodable one is noted.
std::string CaptionBytes(std::string_view utf8) {
    std::string sjis;
    // Text comes here directly and again through TextWidth, so one caption can be listed more than
    // once.
    if (os::Utf8ToSjisExact(utf8, &sjis)) return sjis;
    t_Unencodable.emplace_back(utf8);
    return os::Utf8ToSjis(utf8);
}

// The colour's alpha has no place in a GDI colour and is dropped here; Glyphs applies it to the
// finished layer.
gdi::TextStyle GdiStyle(const TextStyle& style, uint32_t color) {
    gdi::TextStyle s;
    s.sjisFace = FaceName(style.face);
    s.height = style.height;
    s.weight = style.bold ? FW_BOLD : FW_NORMAL;
    s.color = RGB(static_cast<BYTE>(Channel(color, 16)), static_cast<BYTE>(Channel(color, 8)),
                  static_cast<BYTE>(Channel(color, 0)));
    return s;
}

}  // namespace

// Alpha is mixed like the other channels. Halfway from 0xff000000 to 0xffffffff each colour
// channel is 127.5, which rounds to 128 and gives 0xff808080.
uint32_t Mix(uint32_t a, uint32_t b, double t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double ca = Channel(a, shift), cb = Channel(b, shift);
        out |= Round255(ca + (cb - ca) * t) << shift;
    }
    return out;
}

// Negative sizes become 0. The pixel array is sized from m_Width and m_Height, so these must stay
// declared before it in the class.
Canvas::Canvas(int width, int height, uint32_t argb)
    : m_Width(std::max(width, 0)),
      m_Height(std::max(height, 0)),
      m_Pixels(static_cast<size_t>(m_Width) * m_Height, argb) {}

void Canvas::Blend(int x, int y, uint32_t argb, double coverage) {
    if (!Inside(x, y)) return;
    const double sa = Channel(argb, 24) / 255.0 * std::clamp(coverage, 0.0, 1.0);
    // Leaving here keeps oa above 0 for the division below, and leaves the pixel untouched when
    // the source adds nothing.
    if (sa <= 0.0) return;
    uint32_t& dst = m_Pixels[Index(x, y)];
    const double da = Channel(dst, 24) / 255.0;
    const double oa = sa + da * (1.0 - sa);
    uint32_t out = Round255(oa * 255.0) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        // The destination's colour counts by its own alpha, so a fully transparent pixel takes the
        // source colour unchanged. Opaque white at coverage 0.5 over opaque black gives 127.5,
        // stored as 128, with alpha 255.
        const double c = (Channel(argb, shift) * sa + Channel(dst, shift) * da * (1.0 - sa)) / oa;
        out |= Round255(c) << shift;
    }
    dst = out;
}

void Canvas::Fill(const Rect& r, uint32_t argb) {
    // Set does no bounds check, so the rectangle is clipped here; BlendRect can skip this because
    // Blend ignores outside pixels.
    for (int y = std::max(r.y, 0); y < std::min(r.Bottom(), m_Height); ++y) {
        for (int x = std::max(r.x, 0); x < std::min(r.Right(), m_Width); ++x) Set(x, y, argb);
    }
}

void Canvas::BlendRect(const Rect& r, uint32_t argb) {
    for (int y = r.y; y < r.Bottom(); ++y) {
        for (int x = r.x; x < r.Right(); ++x) Blend(x, y, argb);
    }
}

namespace {

// Position t in 0..1 of step i of n, banded into `steps` flat steps.
double GradePosition(int i, int n, int steps) {
    if (n <= 1) return 0.0;
    const double t = static_cast<double>(i) / (n - 1);
    if (steps <= 1) return t;
    // The last pixel has t = 1 and would land one step too far, hence the min. With n = 5 and 2
    // steps the positions are 0, 0, 1, 1, 1, so both end colours appear in full.
    return std::min(std::floor(t * steps), steps - 1.0) / (steps - 1);
}

}  // namespace

void Canvas::VerticalGradient(const Rect& r, uint32_t top, uint32_t bottom, int steps) {
    for (int y = r.y; y < r.Bottom(); ++y) {
        // The position is taken from the unclipped rectangle, so one hanging over the canvas edge
        // shows its part of the grade, not a squeezed one.
        Fill(Rect{r.x, y, r.w, 1}, Mix(top, bottom, GradePosition(y - r.y, r.h, steps)));
    }
}

void Canvas::HorizontalGradient(const Rect& r, uint32_t left, uint32_t right, int steps) {
    for (int x = r.x; x < r.Right(); ++x) {
        Fill(Rect{x, r.y, 1, r.h}, Mix(left, right, GradePosition(x - r.x, r.w, steps)));
    }
}

void Canvas::Frame(const Rect& r, int thickness, uint32_t argb) {
    BlendRect(Rect{r.x, r.y, r.w, thickness}, argb);
    BlendRect(Rect{r.x, r.Bottom() - thickness, r.w, thickness}, argb);
    // The side strips leave out the rows of the top and bottom strips, so a translucent colour is
    // not blended twice in the corners. For a 10 x 10 box and thickness 2 they are 6 high. This
    // needs a height of at least twice the thickness.
    BlendRect(Rect{r.x, r.y + thickness, thickness, r.h - 2 * thickness}, argb);
    BlendRect(Rect{r.Right() - thickness, r.y + thickness, thickness, r.h - 2 * thickness}, argb);
}

void Canvas::Disc(double cx, double cy, double radius, uint32_t argb) {
    // A negative inner radius means no hole. With 0, a pixel right at the centre would get a hole
    // coverage of 0.5 and leave a faint dot.
    Ring(cx, cy, -1.0, radius, argb);
}

void Canvas::Ring(double cx, double cy, double inner, double outer, uint32_t argb) {
    // The extra pixel on each side leaves room for the soft edge, which reaches half a pixel
    // beyond the radius.
    const int x0 = static_cast<int>(std::floor(cx - outer - 1)), x1 = static_cast<int>(std::ceil(cx + outer + 1));
    const int y0 = static_cast<int>(std::floor(cy - outer - 1)), y1 = static_cast<int>(std::ceil(cy + outer + 1));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // Distances are measured from pixel centres. With an outer radius of 5, coverage is 1
            // at distance 4.5, 0.5 at 5 and 0 from 5.5 on.
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            const double coverage = EdgeCoverage(outer - d) * (inner < 0 ? 1.0 : EdgeCoverage(d - inner));
            if (coverage > 0) Blend(x, y, argb, coverage);
        }
    }
}

void Canvas::Triangle(double x0, double y0, double x1, double y1, double x2, double y2, uint32_t argb) {
    const double px[3] = {x0, x1, x2}, py[3] = {y0, y1, y2};
    // Each edge's direction scaled to unit length, turned so that the
    // signed distance below is positive inside whichever way round.
    const double turn = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0) < 0 ? -1.0 : 1.0;
    double ex[3], ey[3];
    for (int e = 0; e < 3; ++e) {
        const int n = (e + 1) % 3;
        const double length = std::hypot(px[n] - px[e], py[n] - py[e]);
        // Two equal corners give an edge without direction; nothing is drawn rather than dividing
        // by zero.
        if (length <= 0) return;
        ex[e] = turn * (px[n] - px[e]) / length, ey[e] = turn * (py[n] - py[e]) / length;
    }
    const int left = static_cast<int>(std::floor(std::min({x0, x1, x2}))) - 1;
    const int right = static_cast<int>(std::ceil(std::max({x0, x1, x2}))) + 1;
    const int top = static_cast<int>(std::floor(std::min({y0, y1, y2}))) - 1;
    const int bottom = static_cast<int>(std::ceil(std::max({y0, y1, y2}))) + 1;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            double inside = 1e9;
            for (int e = 0; e < 3; ++e) {
                // The cross product of a unit edge with the vector from its corner is the distance
                // to that edge's line. The smallest of the three decides, as a pixel is inside
                // only when it is inside each edge.
                inside = std::min(inside, ex[e] * (y + 0.5 - py[e]) - ey[e] * (x + 0.5 - px[e]));
            }
            const double coverage = EdgeCoverage(inside);
            if (coverage > 0) Blend(x, y, argb, coverage);
        }
    }
}

void Canvas::Crescent(double cx, double cy, double radius, double cutX, double cutY, double cutRadius,
                      uint32_t argb) {
    for (int y = static_cast<int>(cy - radius - 1); y <= static_cast<int>(cy + radius + 1); ++y) {
        for (int x = static_cast<int>(cx - radius - 1); x <= static_cast<int>(cx + radius + 1); ++x) {
            const double disc = EdgeCoverage(radius - std::hypot(x + 0.5 - cx, y + 0.5 - cy));
            const double cut = EdgeCoverage(cutRadius - std::hypot(x + 0.5 - cutX, y + 0.5 - cutY));
            // Subtracting softens both edges: a pixel fully in the disc and a quarter in the cut
            // gets 0.75.
            if (disc > cut) Blend(x, y, argb, disc - cut);
        }
    }
}

void Canvas::Glow(double cx, double cy, double radius, uint32_t argb) {
    const int x0 = std::max(static_cast<int>(cx - radius), 0), x1 = std::min(static_cast<int>(cx + radius) + 1, m_Width);
    const int y0 = std::max(static_cast<int>(cy - radius), 0), y1 = std::min(static_cast<int>(cy + radius) + 1, m_Height);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const double falloff = 1.0 - std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
            // Squaring makes the light fade quickly near the centre and gently at the rim: halfway
            // out the coverage is 0.25.
            if (falloff > 0) Blend(x, y, argb, falloff * falloff);
        }
    }
}

namespace {

// How much of pixel (x, y) the rounded box covers, 0..1.
double RoundBoxCoverage(const Rect& r, double radius, int x, int y) {
    // RoundFrame can pass an inner box that its thickness has used up; it must count as covering
    // nothing.
    if (r.w <= 0 || r.h <= 0) return 0.0;
    // Distance into the corner circles; 0 along the straight edges.
    const double px = x + 0.5, py = y + 0.5;
    const double dx = std::max({r.x + radius - px, px - (r.Right() - radius), 0.0});
    const double dy = std::max({r.y + radius - py, py - (r.Bottom() - radius), 0.0});
    const double inside = std::min({px - r.x, r.Right() - px, py - r.y, r.Bottom() - py});
    // The first term rounds the corners, the second bounds the straight sides. For radius 8 the
    // corner pixel is 7.5 off both ways, about 10.6 from the circle's centre, so it gets 0; a
    // pixel midway along the top row gets 1.
    return std::min(EdgeCoverage(radius - std::hypot(dx, dy)), EdgeCoverage(inside));
}

}  // namespace

void Canvas::RoundBox(const Rect& r, double radius, uint32_t top, uint32_t bottom) {
    for (int y = r.y; y < r.Bottom(); ++y) {
        // A box one row high has no grade and takes the top colour; the test also avoids dividing
        // by zero.
        const uint32_t color = Mix(top, bottom, r.h > 1 ? static_cast<double>(y - r.y) / (r.h - 1) : 0.0);
        for (int x = r.x; x < r.Right(); ++x) Blend(x, y, color, RoundBoxCoverage(r, radius, x, y));
    }
}

void Canvas::RoundFrame(const Rect& r, double radius, int thickness, uint32_t argb) {
    const Rect inner = r.Inset(thickness);
    const double innerRadius = std::max(radius - thickness, 0.0);
    for (int y = r.y; y < r.Bottom(); ++y) {
        for (int x = r.x; x < r.Right(); ++x) {
            // The border is the outer box with the inner one taken out. When the thickness leaves
            // no inner area, the second factor is 1 and the whole box is painted.
            const double coverage =
                RoundBoxCoverage(r, radius, x, y) * (1.0 - RoundBoxCoverage(inner, innerRadius, x, y));
            Blend(x, y, argb, coverage);
        }
    }
}

void Canvas::Draw(const Canvas& source, int x, int y) {
    for (int sy = 0; sy < source.Height(); ++sy) {
        // Going through Blend lets the source hang over any side, negative positions included, and
        // its transparent pixels change nothing.
        for (int sx = 0; sx < source.Width(); ++sx) Blend(x + sx, y + sy, source.Get(sx, sy));
    }
}

Canvas Canvas::Reduced(int width, int height) const {
    Canvas out(width, height);
    if (out.m_Width == 0 || out.m_Height == 0 || m_Width == 0 || m_Height == 0) return out;
    for (int y = 0; y < out.m_Height; ++y) {
        // Each span ends where the next begins, so shrinking neither skips nor repeats a row: 10
        // rows into 4 give 0-2, 2-5, 5-7 and 7-10, ends excluded. When enlarging, the max keeps a
        // span at one row at least, which repeats source rows.
        const int y0 = y * m_Height / out.m_Height, y1 = std::max((y + 1) * m_Height / out.m_Height, y0 + 1);
        for (int x = 0; x < out.m_Width; ++x) {
            const int x0 = x * m_Width / out.m_Width, x1 = std::max((x + 1) * m_Width / out.m_Width, x0 + 1);
            double sum[4] = {}, alpha = 0;
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    const uint32_t p = Get(sx, sy);
                    const double a = Channel(p, 24);
                    for (int c = 0; c < 3; ++c) sum[c] += Channel(p, 8 * c) * a;
                    alpha += a;
                }
            }
            const double count = static_cast<double>((x1 - x0) * (y1 - y0));
            uint32_t pixel = Round255(alpha / count) << 24;
            // Colour is divided by the alpha sum, not the pixel count: an opaque red pixel
            // averaged with a transparent one stays pure red at alpha 128. Without any alpha the
            // pixel stays 0.
            for (int c = 0; c < 3 && alpha > 0; ++c) pixel |= Round255(sum[c] / alpha) << (8 * c);
            out.Set(x, y, pixel);
        }
    }
    return out;
}

Rect Canvas::Glyphs(int x, int y, std::string_view sjis, const TextStyle& style, uint32_t color,
                    int spread) {
    const gdi::TextStyle gdiStyle = GdiStyle(style, color);
    const SIZE size = gdi::MeasureText(sjis, gdiStyle);
    // A layer of the caption's colour, transparent: the text layer moves the
    // alpha of each pixel toward opaque by the glyph coverage.  Its margin
    // holds what glyphs ink outside their cells (the Latin descenders of the
    // Japanese faces reach a tenth of the height below).
    const int margin = spread + 2 + size.cy / 4;
    Canvas layer(size.cx + 2 * margin, size.cy + 2 * margin, color & 0x00ffffffu);
    const int pitch = layer.Width() * 4;
    for (int dy = -spread; dy <= spread; ++dy) {
        for (int dx = -spread; dx <= spread; ++dx) {
            // Stamping the text at each offset in a rough disc thickens it into an outline. The +
            // 1 keeps the diagonals at spread 1, so 9 stamps are made; at spread 2 the four
            // corners drop out, leaving 21. Spread 0 stamps once.
            if (dx * dx + dy * dy > spread * spread + 1) continue;
            gdi::DrawText(layer.m_Pixels.data(), layer.Width(), layer.Height(), pitch, margin + dx, margin + dy,
                          sjis, gdiStyle);
        }
    }
    const double alpha = Channel(color, 24) / 255.0;
    // The colour's alpha is applied after the stamping, so overlapping stamps do not build up and
    // a translucent shadow gets its strength once.
    for (uint32_t& p : layer.m_Pixels) p = (p & 0x00ffffffu) | (Round255(Channel(p, 24) * alpha) << 24);
    // The check runs for each layer, so a caption whose shadow and face are both cut is listed
    // twice.
    if (!HoldsInk(layer, x - margin, y - margin)) t_Cut.push_back(os::SjisToUtf8(sjis));
    Draw(layer, x - margin, y - margin);
    Rect ink = InkBox(layer);
    // The box moves from layer to canvas coordinates; it is not clipped, so it can reach outside
    // the picture.
    if (ink.w > 0) ink.x += x - margin, ink.y += y - margin;
    return ink;
}

bool Canvas::HoldsInk(const Canvas& layer, int x, int y) const {
    for (int ly = 0; ly < layer.Height(); ++ly) {
        for (int lx = 0; lx < layer.Width(); ++lx) {
            if (layer.Get(lx, ly) >> 24 == 0) continue;
            // Ink on the layer's outermost pixels counts as cut, since the glyph may have
            // continued beyond them.
            const bool edge = lx == 0 || ly == 0 || lx == layer.Width() - 1 || ly == layer.Height() - 1;
            if (edge || !Inside(x + lx, y + ly)) return false;
        }
    }
    return true;
}

int Canvas::Text(int x, int y, std::string_view utf8, const TextStyle& style) {
    const std::string sjis = CaptionBytes(utf8);
    // Layers go from back to front, shadow, outline, then face, because each is composited over
    // the last. The shadow takes the outline's spread, so it matches the outlined shape.
    Rect ink;
    if (style.shadow > 0)
        ink = Glyphs(x + style.shadow, y + style.shadow, sjis, style, style.shadowColor, style.outline);
    if (style.outline > 0) ink = Union(ink, Glyphs(x, y, sjis, style, style.outlineColor, style.outline));
    ink = Union(ink, Glyphs(x, y, sjis, style, style.color, 0));
    t_Drawn.push_back({std::string(utf8), style, ink});
    // The width is that of the face's text cells; outline and shadow are not counted.
    return TextWidth(utf8, style);
}

void Canvas::TextCentred(const Rect& r, std::string_view utf8, const TextStyle& style) {
    const int width = TextWidth(utf8, style);
    // Centring goes by text width and cell height, not by ink. A caption wider than the rectangle
    // sticks out on both sides: 120 in 100 starts 10 pixels to the left.
    Text(r.x + (r.w - width) / 2, r.y + (r.h - style.height) / 2, utf8, style);
}

int Canvas::TextWidth(std::string_view utf8, const TextStyle& style) {
    return gdi::MeasureText(CaptionBytes(utf8), GdiStyle(style, style.color)).cx;
}

// The list is handed over and left empty. It belongs to the calling thread, so take it on the
// thread that did the drawing or measuring.
std::vector<std::string> Canvas::TakeUnencodableCaptions() { return std::exchange(t_Unencodable, {}); }

std::vector<std::string> Canvas::TakeCutCaptions() { return std::exchange(t_Cut, {}); }

std::vector<Canvas::DrawnCaption> Canvas::TakeDrawnCaptions() { return std::exchange(t_Drawn, {}); }

TextStyle Canvas::Fit(std::string_view utf8, TextStyle style, int width) {
    // The outline is counted on both sides. At height 8 the search stops even if the caption is
    // still too wide, and a style that starts at 8 or less comes back unchanged. Each try measures
    // the text, so an unencodable caption is noted again each time.
    constexpr int kSmallest = 8;
    while (style.height > kSmallest && TextWidth(utf8, style) + 2 * style.outline > width) --style.height;
    return style;
}

}  // namespace demo
