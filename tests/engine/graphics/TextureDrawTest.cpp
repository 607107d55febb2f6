// Every draw form of both texture levels, rendered by the software device and
// compared pixel for pixel with the blend model of the device's README.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "engine/graphics/TextureMulti.h"
#include "engine/graphics/TextureSingle.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics::Graphics3D;

// The three channels differ and lie away from 0 and 255, so a swapped channel, a darker result and
// a lighter one all show. Comparisons drop the top byte, as Model leaves it zero.
constexpr D3DCOLOR kBackground = 0xff204060;
constexpr D3DCOLOR kColour = 0xc0ffffff;  // a fade: the texture at 3/4 opacity
constexpr FloatRect kSrc{10, 0, 20, 12};  // the right half of the 20 x 12 picture
// The same 10 x 12 size as kSrc, so one texel lands on one pixel.
constexpr FloatRect kDst{4, 6, 14, 18};
constexpr FloatRect kDstWide{4, 6, 24, 30};  // kSrc at twice its size
// Of its four edges only the right one cuts the 64 x 48 target. Expected relies on this and tests
// no other edge, so a clip moved inside on another side needs a matching test there.
constexpr RECT kClip{-5, -5, 10, 100};       // reaches outside the target
constexpr float kX = 5, kY = 7;

// The picture: four quadrants of different colours and alphas.
uint32_t Texel(int x, int y) {
    // The index is built from two bits: 1 for the right half, 2 for the lower half. Texel(16, 6)
    // gives 1 + 2 = 3, the colour 0xc0302010. Coordinates outside the picture still pick a
    // quadrant, which the perspective test relies on.
    static constexpr uint32_t quadrant[4] = {0x80c08040, 0xff10f0a0, 0x40ffffff, 0xc0302010};
    return quadrant[(x >= 10 ? 1 : 0) + (y >= 6 ? 2 : 0)];
}

// Multiplies two values of 0 to 255 as fractions of 255, rounded to nearest without a division.
// Mul(160, 192) is 120 (30720 / 255 = 120.5 less a little), and Mul(255, a) gives back a, so a
// white diffuse leaves the texel as it is.
int Mul(int a, int b) {
    const int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// One target pixel after drawing texel with the diffuse colour in a group.
uint32_t Model(TextureBlend group, uint32_t texel, uint32_t diffuse, uint32_t target) {
    // Add and Sub weight the source by itself and leave sa out, while Replace ignores the target.
    // For blue with texel 0xff10f0a0, kColour and kBackground: s = 160, sa = 192, d = 96. Alpha
    // gives 120 + 24 = 144, Add 100 + 96 = 196, Replace 120, and Sub 255 - min(255, 100 + 159) =
    // 0.
    auto channel = [](uint32_t v, int shift) { return static_cast<int>((v >> shift) & 0xff); };
    const int sa = Mul(channel(texel, 24), channel(diffuse, 24));
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const int s = Mul(channel(texel, shift), channel(diffuse, shift)), d = channel(target, shift);
        int r = 0;
        switch (group) {
        case TextureBlend::Alpha: r = std::min(255, Mul(s, sa) + Mul(d, 255 - sa)); break;
        case TextureBlend::Add: r = std::min(255, Mul(s, s) + d); break;
        // Written as invert, add, invert, which equals d minus the squared source, held at 0. For
        // red above, 255 - (1 + 223) = 31, one less than the target's 32.
        case TextureBlend::Sub: r = 255 - std::min(255, Mul(s, s) + (255 - d)); break;
        case TextureBlend::Replace: r = Mul(s, sa); break;
        }
        out |= static_cast<uint32_t>(r) << shift;
    }
    return out;
}

// Where a form puts which part of the picture.
struct Shape {
    // The rectangle before any move. The transformed flag adds the matrix's shift in Expected, and
    // the clipped flag applies kClip, which stays where it is on the screen.
    FloatRect dst, src;
    bool clipped, transformed;
};
constexpr FloatRect kWhole{0, 0, 20, 12};
// The forms placed by a point keep the source's size: kSrc goes to (5, 7)-(15, 19) and kWhole to
// (5, 7)-(25, 19).
constexpr FloatRect AtXY(FloatRect src) { return FloatRect{kX, kY, kX + src.right - src.left, kY + src.bottom - src.top}; }

using Form = std::function<bool(ITexture&, const D3DMATRIX*)>;
// One call to test with the result it should have. The draw receives both texture and matrix, and
// forms without a transform leave the matrix unused, so one loop can run them all.
struct Case {
    TextureBlend group;
    const char* name;
    Form draw;
    Shape shape;
};

// The fourteen forms of a group on the tiled level, then the fifteen of the
// tile itself (T is the tile).
#define TEXTURE_FORMS(G, Draw)                                                                                       \
    {G, #Draw "Transformed clipped", [](ITexture& t, const D3DMATRIX* m) { return t.Draw##Transformed(m, kDst, kSrc, kClip, kColour); }, {kDst, kSrc, true, true}}, \
    {G, #Draw "Transformed", [](ITexture& t, const D3DMATRIX* m) { return t.Draw##Transformed(m, kDstWide, kSrc, kColour); }, {kDstWide, kSrc, false, true}}, \
    {G, #Draw "Transformed at clipped", [](ITexture& t, const D3DMATRIX* m) { return t.Draw##Transformed(m, kX, kY, kSrc, kClip, kColour); }, {AtXY(kSrc), kSrc, true, true}}, \
    {G, #Draw "Transformed whole at clipped", [](ITexture& t, const D3DMATRIX* m) { return t.Draw##Transformed(m, kX, kY, kClip, kColour); }, {AtXY(kWhole), kWhole, true, true}}, \
    {G, #Draw "Transformed at", [](ITexture& t, const D3DMATRIX* m) { return t.Draw##Transformed(m, kX, kY, kSrc, kColour); }, {AtXY(kSrc), kSrc, false, true}}, \
    {G, #Draw "Transformed whole at", [](ITexture& t, const D3DMATRIX* m) { return t.Draw##Transformed(m, kX, kY, kColour); }, {AtXY(kWhole), kWhole, false, true}}, \
    {G, #Draw " clipped", [](ITexture& t, const D3DMATRIX*) { return t.Draw(kDst, kSrc, kClip, kColour); }, {kDst, kSrc, true, false}}, \
    {G, #Draw, [](ITexture& t, const D3DMATRIX*) { return t.Draw(kDstWide, kSrc, kColour); }, {kDstWide, kSrc, false, false}}, \
    {G, #Draw " at clipped", [](ITexture& t, const D3DMATRIX*) { return t.Draw(kX, kY, kSrc, kClip, kColour); }, {AtXY(kSrc), kSrc, true, false}}, \
    {G, #Draw " whole at clipped", [](ITexture& t, const D3DMATRIX*) { return t.Draw(kX, kY, kClip, kColour); }, {AtXY(kWhole), kWhole, true, false}}, \
    {G, #Draw " at", [](ITexture& t, const D3DMATRIX*) { return t.Draw(kX, kY, kSrc, kColour); }, {AtXY(kSrc), kSrc, false, false}}, \
    {G, #Draw " whole at", [](ITexture& t, const D3DMATRIX*) { return t.Draw(kX, kY, kColour); }, {AtXY(kWhole), kWhole, false, false}}, \
    {G, "tile " #Draw "Transformed centre", [](ITexture& t, const D3DMATRIX* m) { return T->Draw##Transformed(m, kDst, kSrc, kColour, 10.0f, 6.0f); }, {kDst, kSrc, false, true}}, \
    {G, "tile " #Draw "Transformed clipped", [](ITexture& t, const D3DMATRIX* m) { return T->Draw##Transformed(m, kDst, kSrc, kClip, kColour); }, {kDst, kSrc, true, true}}, \
    {G, "tile " #Draw "Transformed", [](ITexture& t, const D3DMATRIX* m) { return T->Draw##Transformed(m, kDstWide, kSrc, kColour); }, {kDstWide, kSrc, false, true}}, \
    {G, "tile " #Draw "Transformed at centre", [](ITexture& t, const D3DMATRIX* m) { return T->Draw##Transformed(m, kX, kY, kSrc, kColour, 3.0f, 3.0f); }, {AtXY(kSrc), kSrc, false, true}}, \
    {G, "tile " #Draw "Transformed at clipped", [](ITexture& t, const D3DMATRIX* m) { return T->Draw##Transformed(m, kX, kY, kSrc, kClip, kColour); }, {AtXY(kSrc), kSrc, true, true}}, \
    {G, "tile " #Draw "Transformed whole at clipped", [](ITexture& t, const D3DMATRIX* m) { return T->Draw##Transformed(m, kX, kY, kClip, kColour); }, {AtXY(kWhole), kWhole, true, true}}, \
    {G, "tile " #Draw "Transformed at", [](ITexture& t, const D3DMATRIX* m) { return T->Draw##Transformed(m, kX, kY, kSrc, kColour); }, {AtXY(kSrc), kSrc, false, true}}, \
    {G, "tile " #Draw "Transformed whole at", [](ITexture& t, const D3DMATRIX* m) { return T->Draw##Transformed(m, kX, kY, kColour); }, {AtXY(kWhole), kWhole, false, true}}, \
    {G, "tile " #Draw " clipped", [](ITexture& t, const D3DMATRIX*) { return T->Draw(kDst, kSrc, kClip, kColour); }, {kDst, kSrc, true, false}}, \
    {G, "tile " #Draw, [](ITexture& t, const D3DMATRIX*) { return T->Draw(kDstWide, kSrc, kColour); }, {kDstWide, kSrc, false, false}}, \
    {G, "tile " #Draw " at clipped", [](ITexture& t, const D3DMATRIX*) { return T->Draw(kX, kY, kSrc, kClip, kColour); }, {AtXY(kSrc), kSrc, true, false}}, \
    {G, "tile " #Draw " whole at clipped", [](ITexture& t, const D3DMATRIX*) { return T->Draw(kX, kY, kClip, kColour); }, {AtXY(kWhole), kWhole, true, false}}, \
    {G, "tile " #Draw " at", [](ITexture& t, const D3DMATRIX*) { return T->Draw(kX, kY, kSrc, kColour); }, {AtXY(kSrc), kSrc, false, false}}, \
    {G, "tile " #Draw " whole at", [](ITexture& t, const D3DMATRIX*) { return T->Draw(kX, kY, kColour); }, {AtXY(kWhole), kWhole, false, false}}, \
    {G, "tile " #Draw "Vertices", [](ITexture& t, const D3DMATRIX*) { return T->Draw##Vertices(Quad(kDst, kSrc), sizeof(TextureVertex), kTextureVertexFVF, D3DPT_TRIANGLESTRIP, 2); }, {kDst, kSrc, false, false}},

// The name is replaced where TEXTURE_FORMS is expanded, not where that macro is written, so it has
// to be defined by the time kCases is built. It relies on the picture fitting in tile (0, 0).
#define T t.GetTile(0, 0)

// A caller's own quad (the tile is 32 x 16).
const TextureVertex* Quad(FloatRect d, FloatRect s) {
    // The array is static so that the returned pointer outlives the call, but the next call
    // overwrites it: draw with one quad before asking for another.
    static TextureVertex v[4];
    // Texture coordinates are fractions of the tile, not of the 20 x 12 picture. For kSrc, l = 10
    // / 32 = 0.3125, r = 0.625, t = 0 and b = 12 / 16 = 0.75.
    const float l = s.left / 32, r = s.right / 32, t = s.top / 16, b = s.bottom / 16;
    // Direct3D 8 puts pixel centres at whole coordinates, so the half-pixel shift makes each
    // centre sample a texel's middle rather than the border of two. The order top left, top right,
    // bottom left, bottom right forms a strip of two triangles. The colour is stored here because
    // the vertex forms take none.
    v[0] = {d.left - 0.5f, d.top - 0.5f, 0, 1, kColour, l, t};
    v[1] = {d.right - 0.5f, d.top - 0.5f, 0, 1, kColour, r, t};
    v[2] = {d.left - 0.5f, d.bottom - 0.5f, 0, 1, kColour, l, b};
    v[3] = {d.right - 0.5f, d.bottom - 0.5f, 0, 1, kColour, r, b};
    return v;
}

// Each row of the macro ends in its own comma, so the four expansions stand next to one another
// without separators.
const Case kCases[] = {TEXTURE_FORMS(TextureBlend::Alpha, Draw) TEXTURE_FORMS(TextureBlend::Add, DrawAdd)
                           TEXTURE_FORMS(TextureBlend::Sub, DrawSub) TEXTURE_FORMS(TextureBlend::Replace, DrawReplace)};
#undef T

// The fixture supplies the device, Render and the captured screen. The tests here add a picture
// filled from Texel and a prediction of each pixel, so a wrong draw shows as the first pixel that
// differs.
class TextureDrawTest : public gloam::testing::TextureFixtureT<64, 48> {
protected:
    void SetUp() override {
        TextureFixtureT::SetUp();
        ASSERT_TRUE(picture.Create(20, 12, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
        // Each quadrant takes its colour from Texel at its top left corner, so the picture and the
        // prediction share one source: a colour changed in Texel changes both.
        for (int qy = 0; qy < 2; ++qy)
            for (int qx = 0; qx < 2; ++qx)
                ASSERT_TRUE(picture.FillRect(Texel(qx * 10, qy * 6), RECT{qx * 10, qy * 6, qx * 10 + 10, qy * 6 + 6}));
    }
    // The screen a shape should leave (transformed forms are moved by (3, 2)).
    static uint32_t Expected(TextureBlend group, const Shape& s, int px, int py) {
        // Rectangles include their left and top edges and exclude the right and bottom ones. A
        // transformed, clipped kDst covers columns 7 to 16, of which the clip at 10 leaves 7, 8
        // and 9.
        const float shiftX = s.transformed ? 3.0f : 0.0f, shiftY = s.transformed ? 2.0f : 0.0f;
        const float l = s.dst.left + shiftX, t = s.dst.top + shiftY, r = s.dst.right + shiftX, b = s.dst.bottom + shiftY;
        const uint32_t background = kBackground & 0xffffff;
        if (px < l || px >= r || py < t || py >= b || (s.clipped && px >= kClip.right)) return background;
        // Multiplying before the whole-number division picks the nearest texel without rounding
        // trouble. For kDstWide, pixel (17, 19) is 13 columns and rows in: 10 + 130 / 20 = 16 and
        // 0 + 156 / 24 = 6, so Texel(16, 6).
        const int tx = static_cast<int>(s.src.left) + static_cast<int>((px - l) * (s.src.right - s.src.left)) / static_cast<int>(r - l);
        const int ty = static_cast<int>(s.src.top) + static_cast<int>((py - t) * (s.src.bottom - s.src.top)) / static_cast<int>(b - t);
        return Model(group, Texel(tx, ty), kColour, background);
    }
    // The captured screen against the one the shape should leave.
    void ExpectScreen(TextureBlend group, const Shape& s) {
        // A failed assertion leaves this helper but not the calling test, so each case reports its
        // first wrong pixel and the loop goes on to the next case.
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x) ASSERT_EQ(capture.At(x, y), Expected(group, s, x, y)) << x << "," << y;
    }
    CTextureSingle picture;
};

// Runs each case on a fresh background and checks its result, the viewport and the whole screen.
// Pixels outside the shape count too, so a draw that spills over is caught.
TEST_F(TextureDrawTest, EveryFormOfEveryGroupDrawsTheModelsPixels) {
    D3DMATRIX move{};
    // Direct3D matrices act on row vectors, so the shift sits in the fourth row. Whole numbers
    // keep pixels and texels aligned, and a pure move gives the same picture for any centre passed
    // to the centre forms.
    move.m[0][0] = move.m[1][1] = move.m[2][2] = move.m[3][3] = 1;
    move.m[3][0] = 3, move.m[3][1] = 2;
    // Read once before the loop: a clipped draw that left the viewport narrowed to kClip would
    // show up as a smaller Width in its own case, not as missing pixels in a later one.
    const CD3DViewport before = device->GetViewport();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        bool result = false;
        Render(kBackground, [&] { result = c.draw(picture, &move); });
        EXPECT_TRUE(result);
        const CD3DViewport after = device->GetViewport();
        EXPECT_EQ(after.X, before.X);
        EXPECT_EQ(after.Width, before.Width);
        ExpectScreen(c.group, c.shape);
    }
}

TEST_F(TextureDrawTest, AStateTheDeviceRefusesLeavesTheOtherStatesAndTheDrawToBeDone) {
    // The device refuses one state of the vertex form; every other state of
    // the group is set all the same and the caller's quad is drawn.
    struct Refusal {
        const char* name;
        // The format handed to the draw. In the first entry this value itself is what gets
        // refused, so its failing set is empty; the second passes the normal format and fails a
        // render state instead.
        DWORD fvf;
        std::set<D3DRENDERSTATETYPE> failing;
        std::vector<TextureBlend> groups;
    } refusals[] = {
        // An odd vertex format names no shader: the device keeps the texture
        // vertex's format, set beforehand (not for subtract, whose inversions
        // set their own format first).
        {"vertex format", kTextureVertexFVF | 1, {}, {TextureBlend::Alpha, TextureBlend::Add, TextureBlend::Replace}},
        // The cull mode stays as it was (counter-clockwise), which keeps the quad.
        {"cull mode",
         kTextureVertexFVF,
         {D3DRS_CULLMODE},
         {TextureBlend::Alpha, TextureBlend::Add, TextureBlend::Sub, TextureBlend::Replace}},
    };
    for (const Refusal& r : refusals) {
        for (TextureBlend group : r.groups) {
            SCOPED_TRACE(::testing::Message() << r.name << ", group " << static_cast<int>(group));
            bool result = false;
            Render(kBackground, [&] {
                // Set before the failures are switched on, so that the refused format leaves a
                // usable one in force.
                ASSERT_TRUE(device->SetVertexShader(kTextureVertexFVF));
                d3d8::CurrentSettings().failingRenderStates = r.failing;
                result = picture.GetTile(0, 0)->DrawVerticesAs(group, Quad(kDst, kSrc), sizeof(TextureVertex), r.fvf,
                                                               D3DPT_TRIANGLESTRIP, 2);
                // The settings are shared by the whole device, so the failures are cleared inside
                // the frame, before they can reach later rendering.
                d3d8::CurrentSettings().failingRenderStates.clear();
            });
            EXPECT_TRUE(result);
            ExpectScreen(group, Shape{kDst, kSrc, false, false});
        }
    }
}

// The return values differ although neither case draws: a texture without content reports false,
// while an empty source or a clip off the target is a successful draw of nothing.
TEST_F(TextureDrawTest, NothingIsDrawnByAnEmptyTextureOrAnEmptySource) {
    CTextureSingle empty;
    Render(kBackground, [&] {
        EXPECT_FALSE(empty.Draw(0, 0, kColour));
        // Subtract works through inversions of the target, so a call that stopped halfway would
        // leave 0xdfbf9f instead of the background.
        EXPECT_FALSE(empty.DrawSub(0, 0, kClip, kColour));
        EXPECT_TRUE(picture.Draw(0, 0, FloatRect{5, 5, 5, 9}, kColour));  // zero width
        EXPECT_TRUE(picture.Draw(0, 0, RECT{70, 0, 80, 10}, kColour));    // clip outside the target
    });
    for (uint32_t p : capture.pixels) ASSERT_EQ(p, kBackground & 0xffffffu);
}

TEST_F(TextureDrawTest, PerspectivePullsCornersToTheCentreAndRefusesCornersBehindTheEye) {
    // Pushed back by the focal length 7 * 10: every corner at half scale around (10, 6).
    D3DMATRIX away{};
    away.m[0][0] = away.m[1][1] = away.m[2][2] = away.m[3][3] = 1;
    // The scale is 70 / (70 + 70) = 1/2 around (10, 6), which brings the 20 x 12 picture to
    // columns 5 to 14 and rows 3 to 8.
    away.m[3][2] = 70;
    bool result = false;
    Render(kBackground, [&] { result = picture.DrawReplaceTransformed(&away, 0, 0, 0xffffffff); });
    EXPECT_TRUE(result);
    for (int y = 0; y < kScreenH; ++y) {
        for (int x = 0; x < kScreenW; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 3 && y < 9;
            // Each pixel covers two texels each way, and both lie in the same quadrant: column 9
            // covers 8 and 9, column 10 covers 10 and 11. The expected colour therefore doesn't
            // depend on which of them is sampled.
            const uint32_t texel = Texel((x - 5) * 2 + 1, (y - 3) * 2 + 1);
            ASSERT_EQ(capture.At(x, y), inside ? Model(TextureBlend::Replace, texel, 0xffffffff, 0) : 0x204060u)
                << x << "," << y;
        }
    }
    // At the eye's depth and behind it: no projection, nothing drawn, false.
    for (float z : {-70.0f, -200.0f}) {
        // With a focal length of 70 the distance to the eye becomes 0 and -130; the first can't be
        // divided by and the second would turn the picture over.
        away.m[3][2] = z;
        Render(kBackground, [&] {
            EXPECT_FALSE(picture.DrawTransformed(&away, 0, 0, 0xffffffff));
            EXPECT_FALSE(picture.GetTile(0, 0)->DrawAddTransformed(&away, 0, 0, 0xffffffff));
        });
        for (uint32_t p : capture.pixels) ASSERT_EQ(p, 0x204060u);
    }
}

TEST_F(TextureDrawTest, MirroredDestinationDrawsTheImageMirrored) {
    // The destination's left edge is 20 and its right edge 0, so screen column 0 shows source
    // column 19 and the right-hand colours come first.
    Render(kBackground, [&] { EXPECT_TRUE(picture.DrawReplace(FloatRect{20, 0, 0, 12}, kWhole, 0xffffffff)); });
    for (int x = 0; x < 20; ++x)
        ASSERT_EQ(capture.At(x, 0), Model(TextureBlend::Replace, Texel(19 - x, 0), 0xffffffff, 0)) << x;
}

// The extremes of the model: white gives 255 - min(255, 255 + (255 - d)) = 0 for any target, and
// black adds 0. The points read lie inside the two 4 x 4 squares, at (0, 0) and (10, 0).
TEST_F(TextureDrawTest, SubtractWithWhiteBlackensAndAddWithBlackKeepsTheTarget) {
    CTextureSingle white, black;
    ASSERT_TRUE(white.Create(4, 4, 21, D3DPOOL_MANAGED, false));
    ASSERT_TRUE(white.Fill(0xffffffff));
    ASSERT_TRUE(black.Create(4, 4, 21, D3DPOOL_MANAGED, false));
    ASSERT_TRUE(black.Fill(0xff000000));
    Render(kBackground, [&] {
        EXPECT_TRUE(white.DrawSub(0, 0, 0xffffffff));
        EXPECT_TRUE(black.DrawAdd(10, 0, 0xffffffff));
    });
    EXPECT_EQ(capture.At(3, 3), 0u);
    EXPECT_EQ(capture.At(11, 1), 0x204060u);
    EXPECT_EQ(capture.At(30, 30), 0x204060u);  // the two inversions outside the quad cancel
}

// Rectangles drawn by one call leave what one draw each leaves, on a picture
// of one tile (drawn as lists of quads) and on one of two tiles (one by one):
// strips side by side and over one another, scaled, mirrored, partly off the
// screen, empty, and more of them than one list holds.
TEST_F(TextureDrawTest, RectanglesDrawnTogetherLeaveWhatOneDrawEachLeaves) {
    CTextureMulti wide;
    ASSERT_TRUE(wide.Create(1030, 12, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
    // Without a second tile the test would no longer reach the path that draws one by one.
    ASSERT_EQ(wide.GetTileCount().cx, 2);
    // Mixing the column into the colour gives the strips different colours, so a rectangle that
    // read the wrong part of the picture would show.
    for (int x = 0; x < 1030; x += 10)
        ASSERT_TRUE(wide.FillRect(Texel(x % 20, 0) ^ (x * 0x10203u), RECT{x, 0, x + 10, 12}));
    struct Picture {
        ITexture* texture;
        // Starting at 1016 puts some sources across the join: rectangle 7 reads columns 1023 to
        // 1025, one from each tile.
        float left;  // the first source column (the wide one's second tile starts at 1024)
    };
    for (const Picture p : {Picture{&picture, 0}, Picture{&wide, 1016}}) {
        std::vector<FloatRect> dst, src;
        for (int i = 0; i < 70; ++i) {
            // Columns repeat after 24 rectangles, which makes them overlap: numbers 2 and 50 both
            // cover columns 2 to 4 and share rows 19 to 21. Alpha blending depends on order, so a
            // list that changed the order would differ there. Number 0 starts at (-4, -6), off the
            // screen.
            const float x = static_cast<float>(i * 3 % 72 - 4), y = static_cast<float>(i % 9 * 5 - 6);
            const float w = static_cast<float>(1 + i % 3), h = static_cast<float>(10 + i % 7 * 4);
            const float sx = p.left + static_cast<float>(i % 17), scale = i % 5 == 4 ? 1.5f : 1.0f;
            // Different periods mix the special cases: number 4 squeezes 3 source columns into 2,
            // number 5 has its left and right edges swapped, and number 6 has a source of zero
            // width.
            dst.push_back(i % 11 == 5 ? FloatRect{x + w, y, x, y + h} : FloatRect{x, y, x + w, y + h});
            src.push_back(FloatRect{sx, 0, i % 13 == 6 ? sx : sx + w * scale, 12});
        }
        Render(kBackground, [&] {
            for (size_t i = 0; i < dst.size(); ++i) p.texture->Draw(dst[i], src[i], kColour);
        });
        // A copy, since the next Render replaces the capture.
        const std::vector<uint32_t> each = capture.pixels;
        bool result = false;
        Render(kBackground, [&] { result = p.texture->DrawRects(dst.data(), src.data(), 70, kColour); });
        EXPECT_TRUE(result);
        EXPECT_EQ(capture.pixels, each) << "first source column " << p.left;
        // Two blank screens would be equal as well, so this makes sure that the separate draws
        // changed something.
        EXPECT_NE(std::count(each.begin(), each.end(), kBackground & 0xffffffu), static_cast<long>(each.size()));
    }
}

}  // namespace
