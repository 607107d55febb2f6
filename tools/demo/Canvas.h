// The demo generator's drawing surface: 0xAARRGGBB pixels, top row first,
// with the few shapes the demo pictures are made of (flat and graded fills,
// frames, anti-aliased discs, rings and rounded boxes) and captions drawn
// through the text layer with the game's own system faces.
//
// Shapes are composited "over" with straight (not premultiplied) alpha, so a
// picture drawn on a transparent canvas keeps clean edge colours and its
// alpha becomes the picture's .alp plane.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
    Rect Inset(int d) const { return Rect{x + d, y + d, w - 2 * d, h - 2 * d}; }
};

// 0xAARRGGBB helpers.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
constexpr uint32_t Rgb(uint32_t rgb) { return 0xff000000u | rgb; }
constexpr uint32_t WithAlpha(uint32_t argb, uint32_t a) { return (argb & 0x00ffffffu) | (a << 24); }
// Channel-wise mix of two colours, t = 0 gives a, 1 gives b.
uint32_t Mix(uint32_t a, uint32_t b, double t);

// The system faces a caption can use (the game's font types 0..3).
enum class Face { Gothic, PGothic, Mincho, PMincho };

struct TextStyle {
    Face face = Face::PGothic;
    int height = 16;  // cell height in pixels
    bool bold = false;
    uint32_t color = 0xffffffff;
    // An outline of `outline` pixels in outlineColor around the glyphs (0: none).
    int outline = 0;
    uint32_t outlineColor = 0xff000000;
    // A drop shadow offset by (shadow, shadow) (0: none).
    int shadow = 0;
    uint32_t shadowColor = 0x80000000;
};

class Canvas {
public:
    Canvas(int width, int height, uint32_t argb = 0x00000000);

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    Rect Bounds() const { return Rect{0, 0, m_Width, m_Height}; }
    uint32_t Get(int x, int y) const { return m_Pixels[Index(x, y)]; }
    void Set(int x, int y, uint32_t argb) { m_Pixels[Index(x, y)] = argb; }
    const std::vector<uint32_t>& Pixels() const { return m_Pixels; }

    // Composites one pixel "over" (ignored outside the canvas), with the
    // source alpha scaled by coverage 0..1.
    void Blend(int x, int y, uint32_t argb, double coverage = 1.0);

    // Replaces every pixel of the rectangle (alpha included).
    void Fill(const Rect& r, uint32_t argb);
    void Fill(uint32_t argb) { Fill(Bounds(), argb); }
    // Composites a flat rectangle.
    void BlendRect(const Rect& r, uint32_t argb);
    // Graded fills from the first colour to the second, replacing the pixels;
    // `steps` > 1 bands the grade into that many flat steps.
    void VerticalGradient(const Rect& r, uint32_t top, uint32_t bottom, int steps = 0);
    void HorizontalGradient(const Rect& r, uint32_t left, uint32_t right, int steps = 0);
    // A border of `thickness` pixels inside the rectangle.
    void Frame(const Rect& r, int thickness, uint32_t argb);
    // Anti-aliased shapes, composited.
    void Disc(double cx, double cy, double radius, uint32_t argb);
    void Ring(double cx, double cy, double inner, double outer, uint32_t argb);
    // A triangle through three corners (either winding).
    void Triangle(double x0, double y0, double x1, double y1, double x2, double y2, uint32_t argb);
    // The disc minus a second disc of radius `cutRadius` at (cutX, cutY).
    void Crescent(double cx, double cy, double radius, double cutX, double cutY, double cutRadius,
                  uint32_t argb);
    // A soft glow: the colour composited with its alpha falling from the
    // centre to nothing at `radius`.
    void Glow(double cx, double cy, double radius, uint32_t argb);
    void RoundBox(const Rect& r, double radius, uint32_t argb) { RoundBox(r, radius, argb, argb); }
    // A rounded box graded from top to bottom.
    void RoundBox(const Rect& r, double radius, uint32_t top, uint32_t bottom);
    // The rounded box's border, `thickness` pixels inside its edge.
    void RoundFrame(const Rect& r, double radius, int thickness, uint32_t argb);
    // Composites another canvas with its top-left corner at (x, y).
    void Draw(const Canvas& source, int x, int y);
    // The picture reduced to width x height: each new pixel averages the
    // area it covers, colours weighted by their alpha (transparent pixels
    // lend no colour to an edge).
    Canvas Reduced(int width, int height) const;

    // Draws a UTF-8 caption with the top-left corner of its first cell at
    // (x, y) and gives its width.  A caption with a character Shift-JIS
    // cannot hold (the text layer's faces are reached in Shift-JIS) is kept
    // for TakeUnencodableCaptions, and the character shows as '?'.
    int Text(int x, int y, std::string_view utf8, const TextStyle& style);
    // The same, centred in the rectangle.
    void TextCentred(const Rect& r, std::string_view utf8, const TextStyle& style);
    static int TextWidth(std::string_view utf8, const TextStyle& style);
    // The style with its height lowered (not below 8) until the caption fits
    // in `width` pixels.
    static TextStyle Fit(std::string_view utf8, TextStyle style, int width);
    // The captions drawn or measured on the calling thread since the last
    // call that Shift-JIS cannot hold, in order.
    static std::vector<std::string> TakeUnencodableCaptions();
    // The captions drawn on the calling thread since the last call whose ink
    // fell outside the picture they were drawn on, in order.
    static std::vector<std::string> TakeCutCaptions();
    // A caption as drawn: its text (UTF-8), its style and the box its ink
    // covers on the picture (shadow and outline with it).
    struct DrawnCaption {
        std::string text;
        TextStyle style;
        Rect ink;
    };
    // The captions drawn on the calling thread since the last call, in order.
    static std::vector<DrawnCaption> TakeDrawnCaptions();

private:
    size_t Index(int x, int y) const { return static_cast<size_t>(y) * m_Width + x; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
    // Composites the glyphs of a caption (one layer) in one colour; gives
    // the box of their ink on this picture (empty without ink).
    Rect Glyphs(int x, int y, std::string_view sjis, const TextStyle& style, uint32_t color,
                int spread);
    // Whether every inked pixel of a layer drawn at (x, y) lands on this
    // picture, none on the layer's own edge (where the layer may have cut it).
    bool HoldsInk(const Canvas& layer, int x, int y) const;

    int m_Width;
    int m_Height;
    std::vector<uint32_t> m_Pixels;
};

}  // namespace demo
