// Where the transition effects draw: the bands of the blinds, the strips of
// the waves, the matrices of the zooms and rotate-zooms, the shrinks of the
// mosaics and plain blurs and the triangles of the breaks, recorded on
// pictures that draw nothing and checked against values worked out here at
// chosen progress values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/base/Random.h"
#include "engine/base/SinTable.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/transitions/Trans3DBlind.h"
#include "engine/transitions/Trans3DBlur.h"
#include "engine/transitions/Trans3DMosaic.h"
#include "engine/transitions/Trans3DRotateZoom.h"
#include "engine/transitions/Trans3DTriangleBreak.h"
#include "engine/transitions/Trans3DWave.h"
#include "tests/engine/transitions/Trans3DFixture.h"
#include "tests/support/RecordingTexture.h"

namespace {

using namespace DuruZudo;
using gloam::testing::RecordingTexture;
using gloam::testing::RecordingTile;
using TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;
using TovoGameSDK4th::Base::Math::FixedSin;
using TovoGameSDK4th::Base::Math::FloatSin;

constexpr uint32_t kOpaque = 0xFFFFFFFF;
// Puts a into the top byte over white, so Alpha(128) is 0x80FFFFFF. The argument must stay within
// 0 to 255, because higher bits are shifted out of the 32-bit value.
constexpr uint32_t Alpha(uint32_t a) { return a << 24 | 0xFFFFFF; }

// One expected draw: destination and source rectangles and colour.
struct Band {
    FloatRect dst, src;
    uint32_t colour;
};

// "" when the recorded plain draws are the expected ones, else the first difference.
std::string Compare(const RecordingTexture& t, const std::vector<Band>& want) {
    // The counts are compared first, so the loop below can index both lists with the same i.
    if (t.calls.size() != want.size()) {
        return "drew " + std::to_string(t.calls.size()) + " times, not " + std::to_string(want.size());
    }
    // Rectangles are compared exactly, without a tolerance. That works because the expected edges
    // are whole numbers, which a float holds without rounding.
    auto same = [](FloatRect a, FloatRect b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    for (size_t i = 0; i < want.size(); ++i) {
        const auto& c = t.calls[i];
        // A draw that carries a matrix counts as a difference even when its rectangles and colour
        // match, so an empty result also proves that the draws were untransformed.
        if (c.matrix.has_value() || !same(c.dst, want[i].dst) || !same(c.src, want[i].src) ||
            c.colour != want[i].colour) {
            char text[200];
            std::snprintf(text, sizeof text, "draw %zu: dst (%g %g %g %g) src (%g %g %g %g) colour %08x", i, c.dst.left,
                          c.dst.top, c.dst.right, c.dst.bottom, c.src.left, c.src.top, c.src.right, c.src.bottom,
                          c.colour);
            return text;
        }
    }
    return "";
}

// The part [a, b) of an 800 x 600 picture's rows (or columns) drawn in place.
Band Rows(float a, float b, uint32_t colour) { return Band{{0, a, 800, b}, {0, a, 800, b}, colour}; }
// Destination and source are the same rectangle, so a band built here describes a part of the
// picture that is shown without being moved or scaled.
Band Columns(float a, float b, uint32_t colour) { return Band{{a, 0, b, 600}, {a, 0, b, 600}, colour}; }
const Band kWhole{{0, 0, 800, 600}, {0, 0, 800, 600}, kOpaque};

// GoogleTest builds a new fixture object for each test, so both pictures start with empty call
// lists. Within one test the recorded calls add up, which is why loops over several cases make
// their own local textures.
class Trans3DGeometryTest : public gloam::testing::Trans3DFixture<800, 600> {
protected:
    RecordingTexture oldPicture{800, 600};
    RecordingTexture newPicture{800, 600};
};

// ---- blinds ----

TEST_F(Trans3DGeometryTest, RegularBlindsOpenEveryBandTogether) {
    // A band is 32 pixels and opens by progress / 32, rounded down: 31 gives 0, 32 gives 1, 512
    // gives 16 and 1022 gives 31. The first two cases pin the rounding at the first step.
    struct Case {
        int progress;
        bool fade;
        float opened;  // rows or columns of every band
    };
    for (const Case c : {Case{31, false, 0}, Case{32, false, 1}, Case{512, true, 16}, Case{1022, false, 31}}) {
        SCOPED_TRACE(c.progress);
        // The only fading case is the one at 512, so its alpha is written out as 512 / 4 = 128.
        const uint32_t colour = c.fade ? Alpha(128) : kOpaque;
        std::vector<Band> rows, columns;
        // 600 is not a multiple of 32: the nineteenth band starts at row 576 and with 31 rows open
        // ends at 607, below the picture. It is expected unclipped. With nothing open, at progress
        // 31, the bands are still expected as draws of zero height.
        for (float y = 0; y < 600; y += 32) rows.push_back(Rows(y, y + c.opened, colour));
        for (float x = 0; x < 800; x += 32) columns.push_back(Columns(x, x + c.opened, colour));
        ASSERT_EQ(rows.size(), 19u);
        RecordingTexture a(800, 600), b(800, 600);
        EXPECT_TRUE(DrawTrans3DBlind(device, nullptr, &a, c.progress, Trans3DBlindKind::Rows, c.fade));
        EXPECT_TRUE(DrawTrans3DBlind(device, nullptr, &b, c.progress, Trans3DBlindKind::Columns, c.fade));
        EXPECT_EQ(Compare(a, rows), "");
        EXPECT_EQ(Compare(b, columns), "");
    }
}

// The front travels one band plus 16 steps of 4 pixels, 37 + 64 = 101 for rows and 50 + 64 = 114
// for columns, so that the seventeenth band can open too. At 512 that gives 50 and 57 after
// rounding down.
TEST_F(Trans3DGeometryTest, StaggeredBlindsOpenOneBandAfterAnother) {
    // Rows: band 37 (600 / 16), front 101 x 512 / 1024 = 50; columns: band
    // 50, front 114 x 512 / 1024 = 57. Band k shows front - 4k, at most a band.
    const std::vector<int> rowsShown = {37, 37, 37, 37, 34, 30, 26, 22, 18, 14, 10, 6, 2};
    // The list ends where front - 4k is no longer positive: band 14 shows 57 - 56 = 1 column, and
    // band 15 would show 57 - 60, so it is not drawn.
    const std::vector<int> columnsShown = {50, 50, 49, 45, 41, 37, 33, 29, 25, 21, 17, 13, 9, 5, 1};
    std::vector<Band> top, bottom, left, right;
    for (size_t k = 0; k < rowsShown.size(); ++k) {
        // The cast and the 37.0f keep the edges in floats. For k = 4 the band starts at 148 and
        // shows 34 rows, so it covers rows 148 to 182 from the top and 418 to 452 from the bottom.
        const float s = 37.0f * k, n = static_cast<float>(rowsShown[k]);
        top.push_back(Rows(s, s + n, Alpha(128)));
        // The mirrored band keeps its lower edge at 600 - s and grows upwards, so its source rows
        // are the lower ones of the band and not the same rows as from the top.
        bottom.push_back(Rows(600 - s - n, 600 - s, Alpha(128)));
    }
    for (size_t k = 0; k < columnsShown.size(); ++k) {
        const float s = 50.0f * k, n = static_cast<float>(columnsShown[k]);
        left.push_back(Columns(s, s + n, kOpaque));
        right.push_back(Columns(800 - s - n, 800 - s, kOpaque));
    }
    struct Case {
        Trans3DBlindKind kind;
        bool fade;
        // Points at one of the four lists above, which live until the end of the test.
        const std::vector<Band>* want;
    };
    const Case cases[] = {{Trans3DBlindKind::FromTop, true, &top},
                          {Trans3DBlindKind::FromBottom, true, &bottom},
                          {Trans3DBlindKind::FromLeft, false, &left},
                          {Trans3DBlindKind::FromRight, false, &right}};
    for (const Case& c : cases) {
        RecordingTexture t(800, 600);
        // The front runs out before the last band.
        EXPECT_FALSE(DrawTrans3DBlind(device, nullptr, &t, 512, c.kind, c.fade));
        EXPECT_EQ(Compare(t, *c.want), "") << static_cast<int>(c.kind);
    }
}

// Covers both ends of the band arithmetic: the remainder that leaves a seventeenth band, and a
// picture so small that the band size becomes zero.
TEST_F(Trans3DGeometryTest, StaggeredBlindsReachTheSeventeenthBandAndNeedSixteenPixels) {
    // At 1022 the front (100) has passed every band; 600 = 16 x 37 + 8, so
    // the last band from the bottom ends at row 8 and reaches past the top.
    RecordingTexture t(800, 600);
    EXPECT_TRUE(DrawTrans3DBlind(device, nullptr, &t, 1022, Trans3DBlindKind::FromBottom, false));
    // Must hold before calls[16] is read. Sixteen bands of 37 rows cover 592, so one more is
    // needed for the remaining 8.
    ASSERT_EQ(t.calls.size(), 17u);
    EXPECT_EQ(t.calls[0].dst.bottom, 600.0f);
    EXPECT_EQ(t.calls[0].dst.top, 563.0f);
    // The source is checked here, not the destination: it runs past the picture's top edge to row
    // -28, so the effect passes the rectangle on unclipped.
    EXPECT_EQ(t.calls[16].src.bottom, 8.0f);
    EXPECT_EQ(t.calls[16].src.top, 8.0f - 36.0f);  // front 100: the last band shows 100 - 64 rows
    // 15 / 16 is 0 in whole numbers, so there is no band to draw. The effect reports false and
    // leaves the picture untouched.
    RecordingTexture low(800, 15);
    EXPECT_FALSE(DrawTrans3DBlind(device, nullptr, &low, 512, Trans3DBlindKind::FromTop, false));
    EXPECT_FALSE(DrawTrans3DBlind(device, nullptr, &low, 512, Trans3DBlindKind::FromBottom, false));
    EXPECT_TRUE(low.calls.empty());
}

// Zero and negative progress count as a success that draws nothing. At 1023 the picture is drawn
// once, whole and opaque, although fading is asked for. A missing picture or device makes the call
// return false.
TEST_F(Trans3DGeometryTest, EveryBlindDrawsNothingAtTheStartAndAllAtTheEnd) {
    for (auto kind : {Trans3DBlindKind::Rows, Trans3DBlindKind::Columns, Trans3DBlindKind::FromTop,
                      Trans3DBlindKind::FromLeft, Trans3DBlindKind::FromBottom, Trans3DBlindKind::FromRight}) {
        RecordingTexture t(800, 600);
        EXPECT_TRUE(DrawTrans3DBlind(device, nullptr, &t, 0, kind, true));
        EXPECT_TRUE(DrawTrans3DBlind(device, nullptr, &t, -7, kind, true));
        EXPECT_TRUE(t.calls.empty());
        EXPECT_TRUE(DrawTrans3DBlind(device, nullptr, &t, 1023, kind, true));
        // Exactly one draw is expected in the list, so this also confirms that the two calls
        // before it added none.
        EXPECT_EQ(Compare(t, {kWhole}), "");
        EXPECT_FALSE(DrawTrans3DBlind(device, nullptr, nullptr, 512, kind, true));
        EXPECT_FALSE(DrawTrans3DBlind(nullptr, nullptr, &t, 512, kind, true));
    }
}

// ---- waves ----

// The wave's offset: sin(angle) x amplitude, rounded down.
int Offset(int angle, int amplitude) { return static_cast<int>(std::floor(FixedSin(angle) * amplitude / 65536.0)); }

// The sine has 512 steps to a turn, so a quarter turn is 128 steps. The source strip stays in
// place and only the destination is shifted, sideways for rows and up or down for columns.
TEST_F(Trans3DGeometryTest, WavesShiftFourPixelStripsAlongATravellingSine) {
    // Wave1 at 512: amplitude 128, angle 512 + y, alpha 255 - 128.
    std::vector<Band> rows;
    for (int y = 0; y + 4 <= 600; y += 4) {
        // At 512 the angle starts at a full turn, so strip 0 has offset 0. Negative offsets are
        // floored, not cut towards zero: -0.3 becomes -1.
        const float d = static_cast<float>(Offset(512 + y, 128)), a = static_cast<float>(y);
        rows.push_back(Band{{d, a, 800 + d, a + 4}, {0, a, 800, a + 4}, Alpha(127)});
    }
    EXPECT_TRUE(DrawTrans3DWave(device, &oldPicture, nullptr, 512, Trans3DWaveKind::Old, false));
    EXPECT_EQ(Compare(oldPicture, rows), "");
    // Rows 128 and 384 are at the crest and the trough.
    EXPECT_EQ(oldPicture.calls[32].dst.left, 128.0f);
    // Call 96 is the strip at row 384, as strips are 4 rows high. Its angle 512 + 384 is three
    // quarters of a turn past a whole one, where the sine is -1.
    EXPECT_EQ(oldPicture.calls[96].dst.left, -128.0f);
    EXPECT_EQ(oldPicture.calls[0].dst.left, 0.0f);

    // Wave5 at 256: columns, amplitude 192, angle 768 + x, alpha 64.
    std::vector<Band> columns;
    for (int x = 0; x + 4 <= 800; x += 4) {
        // For the arriving picture the wave dies down: the angle starts from 1024 - 256 = 768 and
        // the amplitude is 768 / 4 = 192, while the alpha grows as 256 / 4 = 64.
        const float d = static_cast<float>(Offset(768 + x, 192)), a = static_cast<float>(x);
        columns.push_back(Band{{a, d, a + 4, 600 + d}, {a, 0, a + 4, 600}, Alpha(64)});
    }
    EXPECT_TRUE(DrawTrans3DWave(device, nullptr, &newPicture, 256, Trans3DWaveKind::New, true));
    EXPECT_EQ(Compare(newPicture, columns), "");
}

// The amplitude is half the distance to the nearer end: 511 / 2 = 255, 512 / 2 = 256, (1024 - 513)
// / 2 = 255 and 100 / 2 = 50. The cases around 512 pin the turning point.
TEST_F(Trans3DGeometryTest, WavesOfBothPicturesSwellToTheMidpoint) {
    struct Case {
        int progress, amplitude;
    };
    for (const Case c : {Case{511, 255}, Case{512, 256}, Case{513, 255}, Case{100, 50}}) {
        SCOPED_TRACE(c.progress);
        RecordingTexture from(800, 600), to(800, 600);
        EXPECT_TRUE(DrawTrans3DWave(device, &from, &to, c.progress, Trans3DWaveKind::Both, false));
        std::vector<Band> olds, news;
        for (int y = 0; y + 4 <= 600; y += 4) {
            // The angle advances two steps a row, so a full wave takes 256 rows. Both pictures use
            // the same offset: the old one is drawn opaque and the new one lies exactly over it,
            // with alpha progress / 4.
            const float d = static_cast<float>(Offset(c.progress + 2 * y, c.amplitude)), a = static_cast<float>(y);
            olds.push_back(Band{{d, a, 800 + d, a + 4}, {0, a, 800, a + 4}, kOpaque});
            news.push_back(Band{{d, a, 800 + d, a + 4}, {0, a, 800, a + 4}, Alpha(static_cast<uint32_t>(c.progress / 4))});
        }
        EXPECT_EQ(Compare(from, olds), "");
        EXPECT_EQ(Compare(to, news), "");
    }
}

// The strip count comes from the picture's own size: 602 rows give 150 strips, and a picture 3
// pixels wide gives no column strip at all. Drawing nothing still counts as success.
TEST_F(Trans3DGeometryTest, WavesDrawWholeStripsOnly) {
    RecordingTexture tall(800, 602), thin(3, 600);
    EXPECT_TRUE(DrawTrans3DWave(device, &tall, nullptr, 4, Trans3DWaveKind::Old, false));
    ASSERT_EQ(tall.calls.size(), 150u);  // the last 2 rows are not drawn
    EXPECT_EQ(tall.calls.back().src.bottom, 600.0f);
    // At progress 4 the amplitude is 1 and the alpha 254.
    for (const auto& c : tall.calls) {
        EXPECT_LE(std::fabs(c.dst.left), 1.0f);
        EXPECT_EQ(c.colour, Alpha(254));
    }
    EXPECT_TRUE(DrawTrans3DWave(device, &thin, nullptr, 512, Trans3DWaveKind::Old, true));
    EXPECT_TRUE(thin.calls.empty());
}

// ---- zooms and rotate-zooms ----

// "" when the recorded transformed draw has the matrix (within 1e-3).
std::string CompareMatrix(const RecordingTexture::Call& call, const D3DMATRIX& want) {
    // A plain draw has no matrix to read, so this has to come before the loops. The names in the
    // message count from 1, like the members _11 to _44.
    if (!call.matrix.has_value()) return "a plain draw";
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (std::fabs(call.matrix->m[r][c] - want.m[r][c]) > 1e-3f) {
                return "m" + std::to_string(r + 1) + std::to_string(c + 1) + " " + std::to_string(call.matrix->m[r][c]) +
                       ", not " + std::to_string(want.m[r][c]);
            }
        }
    }
    return "";
}

// Scaling by s about (400, 300).
D3DMATRIX ZoomMatrix(float s) {
    D3DMATRIX m{};
    m._11 = m._22 = s;
    m._33 = m._44 = 1;
    // Points are row vectors, so the shift sits in the fourth row: x becomes s x + 400 - 400 s,
    // which leaves 400 where it is. With s = 0.5 the corner (0, 0) goes to (200, 150).
    m._41 = 400 - 400 * s;
    m._42 = 300 - 300 * s;
    return m;
}

// The scale is the sine of a step count: 512 / 8 = 64 for the picture zooming in, (1024 - 256) / 8
// = 96 for the one zooming out, about 0.924. With a fade the alpha at 512 is 512 / 4 = 128.
TEST_F(Trans3DGeometryTest, ZoomsScaleAboutTheCentreWithPointFilteringAfterwards) {
    EXPECT_TRUE(DrawTrans3DZoom(device, nullptr, &newPicture, 512, Trans3DZoomKind::In, true));
    EXPECT_TRUE(DrawTrans3DZoom(device, &oldPicture, nullptr, 256, Trans3DZoomKind::Out, false));
    ASSERT_EQ(newPicture.calls.size(), 1u);
    ASSERT_EQ(oldPicture.calls.size(), 1u);
    EXPECT_EQ(CompareMatrix(newPicture.calls[0], ZoomMatrix(FloatSin(64))), "");  // 0.7071
    EXPECT_EQ(newPicture.calls[0].colour, Alpha(128));
    EXPECT_EQ(CompareMatrix(oldPicture.calls[0], ZoomMatrix(FloatSin(96))), "");
    EXPECT_EQ(oldPicture.calls[0].colour, kOpaque);

    // Zoom1 at 7 has no area; Zoom3 at 1 draws the old picture at 1.0 and the new just under 1.5.
    RecordingTexture a(800, 600), b(800, 600), c(800, 600);
    // 7 / 8 rounds down to step 0, whose sine is 0. The draw is still made, with a matrix that
    // collapses the picture onto the centre.
    EXPECT_TRUE(DrawTrans3DZoom(device, nullptr, &a, 7, Trans3DZoomKind::In, false));
    EXPECT_EQ(CompareMatrix(a.calls[0], ZoomMatrix(0)), "");
    EXPECT_TRUE(DrawTrans3DZoom(device, &b, &c, 1, Trans3DZoomKind::Both, false));
    EXPECT_EQ(CompareMatrix(b.calls[0], ZoomMatrix(1.0f)), "");
    // Step 255 is just short of half a turn, where the sine is about 0.012, so the scale is about
    // 1.494.
    EXPECT_EQ(CompareMatrix(c.calls[0], ZoomMatrix(1.5f - FloatSin(255) * 0.5f)), "");
    // 1 / 4 rounds down to alpha 0: the new picture is drawn although it can't be seen yet.
    EXPECT_EQ(c.calls[0].colour, Alpha(0));
    // Texture stage settings outlast the draw that set them, so this is read after the zooms have
    // run: a filter left behind would change how later pictures are sampled.
    EXPECT_EQ(device->GetTextureStageRecord(0, D3DTSS_MINFILTER), DWORD{D3DTEXF_POINT});
    EXPECT_EQ(device->GetTextureStageRecord(0, D3DTSS_MAGFILTER), DWORD{D3DTEXF_POINT});
}

// The rotate-zoom matrix written out: T(-400, -300), then (x, y, z) turns,
// then the scale k with the way back to the centre.
D3DMATRIX RotateZoom(float k, int turnZ, int turnX, int turnY) {
    // Multiplies so that, with row vectors, a acts first and b second. The nested calls below
    // therefore read from the innermost outwards in the order of the steps.
    auto mul = [](const D3DMATRIX& a, const D3DMATRIX& b) {
        D3DMATRIX m{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < 4; ++i) m.m[r][c] += a.m[r][i] * b.m[i][c];
        return m;
    };
    // Fills the matrix row by row. The list must hold exactly 16 numbers: a longer one would be
    // copied past the end, and a shorter one leaves zeros.
    auto rows = [](std::initializer_list<float> v) {
        D3DMATRIX m{};
        std::copy(v.begin(), v.end(), &m.m[0][0]);
        return m;
    };
    // The cosine is the sine a quarter turn, 128 steps, further on.
    const float cz = FloatSin(turnZ + 128), sz = FloatSin(turnZ), cx = FloatSin(turnX + 128), sx = FloatSin(turnX);
    const float cy = FloatSin(turnY + 128), sy = FloatSin(turnY);
    const D3DMATRIX t1 = rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -400, -300, 0, 1});
    const D3DMATRIX rz = rows({cz, sz, 0, 0, -sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const D3DMATRIX rx = rows({1, 0, 0, 0, 0, cx, sx, 0, 0, -sx, cx, 0, 0, 0, 0, 1});
    const D3DMATRIX ry = rows({cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1});
    // Only x and y are scaled. The last row moves the centre back to (400, 300), and because it
    // sits in the same matrix as the scale it isn't scaled itself.
    const D3DMATRIX s = rows({k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1, 0, 400, 300, 0, 1});
    // The order matters, since turns about different axes do not commute. For the effects that
    // don't tumble turnX and turnY are 0, so rx and ry are identities and the same product serves
    // both kinds.
    return mul(mul(mul(mul(t1, rx), rz), ry), s);
}

TEST_F(Trans3DGeometryTest, RotateZoomsTurnAndScaleAboutTheCentre) {
    struct Case {
        // The turns are in steps of 512 to a turn. 1023 is thus one step short of two full turns,
        // which is why a picture close to its whole size stands almost upright.
        int progress;
        bool arriving, tumbling;
        float k;
        int turnZ, turnX, turnY;
    };
    // x / 8 steps into the sine, 1024 turns of the quarter: 8 -> 12 steps,
    // 1022 -> 1023; tumbling x / 4 and x / 6 of 1024 - progress (arriving)
    // or of the progress (leaving).
    const Case cases[] = {
        {8, true, false, 8 / 1024.0f, 12, 0, 0},
        {1022, true, false, 1022 / 1024.0f, 1023, 0, 0},
        {1, false, false, 1023 / 1024.0f, 1023, 0, 0},
        {512, true, true, 0.5f, (FixedSin(64) << 10) >> 16, 128, 85},
        {300, false, true, 724 / 1024.0f, (FixedSin(90) << 10) >> 16, 75, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.progress << " arriving " << c.arriving << " tumbling " << c.tumbling);
        RecordingTexture t(800, 600);
        // The picture's place in the call, second or third, tells whether it leaves or arrives.
        // The other one is null.
        ASSERT_TRUE(DrawTrans3DRotateZoom(device, c.arriving ? nullptr : &t, c.arriving ? &t : nullptr, c.progress,
                                          c.tumbling, true));
        ASSERT_EQ(t.calls.size(), 1u);
        EXPECT_EQ(CompareMatrix(t.calls[0], RotateZoom(c.k, c.turnZ, c.turnX, c.turnY)), "");
        // An arriving picture gains alpha and a leaving one loses it: at 300 the leaving picture
        // has 255 - 75 = 180.
        const uint32_t alpha = c.arriving ? c.progress / 4 : 255 - c.progress / 4;
        EXPECT_EQ(t.calls[0].colour, Alpha(alpha));
        EXPECT_EQ(device->GetTextureStageRecord(0, D3DTSS_MAGFILTER), DWORD{D3DTEXF_POINT});
        // Render states stay set after a draw, so culling and depth testing are checked once the
        // effect has returned.
        EXPECT_EQ(device->GetCullMode(), DWORD{D3DCULL_CCW});
        EXPECT_FALSE(device->IsZBufferEnabled());
    }
    // The turn of the first cases is what the sine gives.
    EXPECT_EQ((FixedSin(1) << 10) >> 16, 12);
    EXPECT_EQ((FixedSin(127) << 10) >> 16, 1023);
    // At the ends: upright and whole, or nothing.
    RecordingTexture leaving(800, 600);
    // The two calls share one list. Progress 0 adds a plain, opaque, whole draw and 1023 adds
    // nothing, so one draw must remain.
    EXPECT_TRUE(DrawTrans3DRotateZoom(device, &leaving, nullptr, 0, false, false));
    EXPECT_TRUE(DrawTrans3DRotateZoom(device, &leaving, nullptr, 1023, false, false));
    EXPECT_EQ(Compare(leaving, {kWhole}), "");
}

// ---- mosaics and plain blurs ----

struct Shrink {
    int w, h;  // the shrunk corner
    // Colour of the second draw only. The first one, into the corner, is expected opaque whatever
    // the fade.
    uint32_t stretchColour;
};

// "" when the picture was shrunk into its corner (a draw, the copy of that
// corner) and stretched over the screen again.
std::string CompareShrink(const RecordingTexture& t, const Shrink& s) {
    const float w = static_cast<float>(s.w), h = static_cast<float>(s.h);
    // The first draw squeezes the whole picture into the corner. The second reads only that corner
    // of the same picture, which by then holds the small copy.
    const std::string draws = Compare(t, {Band{{0, 0, w, h}, {0, 0, 800, 600}, kOpaque},
                                          Band{{0, 0, 800, 600}, {0, 0, w, h}, s.stretchColour}});
    if (!draws.empty()) return draws;
    if (t.copies.size() != 1) return std::to_string(t.copies.size()) + " copies";
    const auto& c = t.copies[0];
    // afterCalls must be 1, so the copy lies between the two draws. Earlier, the shrunk image
    // would not be on the screen yet; later, the stretch would read the picture's original pixels.
    if (c.dx != 0 || c.dy != 0 || c.sx != 0 || c.sy != 0 || c.width != s.w || c.height != s.h || c.afterCalls != 1) {
        return "copy of " + std::to_string(c.width) + " x " + std::to_string(c.height);
    }
    return "";
}

// The divisor is progress / 8 for the old picture and (1024 - progress) / 8 for the new one, at
// least 1. At 511 it is 63, giving 800 / 63 = 12 and 600 / 63 = 9; at 768 it is 32, giving 25 and
// 18.
TEST_F(Trans3DGeometryTest, PlainMosaicsCoarsenTheOldPictureThenResolveTheNew) {
    struct Case {
        int progress;
        Trans3DShrinkAxes axes;
        // The pictures change over at 512: up to 511 only the old one is drawn, from 512 on only
        // the new one.
        bool newShown;
        Shrink shrink;
    };
    const Case cases[] = {
        {1, kTrans3DWidth, false, {800, 600, kOpaque}},      // divisor 1
        {16, kTrans3DWidth, false, {400, 600, kOpaque}},     // 2
        {511, kTrans3DWidth, false, {12, 600, kOpaque}},     // 63
        {511, kTrans3DHeight, false, {800, 9, kOpaque}},     // 63
        {511, kTrans3DBothSides, false, {12, 9, kOpaque}},   // 63
        {512, kTrans3DWidth, true, {12, 600, kOpaque}},      // 64
        {768, kTrans3DBothSides, true, {25, 18, kOpaque}},   // 32
        {1008, kTrans3DHeight, true, {800, 300, kOpaque}},   // 2
        {1022, kTrans3DBothSides, true, {800, 600, kOpaque}},  // 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        RecordingTexture from(800, 600), to(800, 600);
        EXPECT_TRUE(DrawTrans3DMosaic(device, &from, &to, c.progress, c.axes));
        EXPECT_EQ(CompareShrink(c.newShown ? to : from, c.shrink), "");
        // The picture that isn't shown must not be drawn at all, not even with alpha 0.
        EXPECT_TRUE((c.newShown ? from : to).calls.empty());
        EXPECT_EQ(device->GetTextureStageRecord(0, D3DTSS_MINFILTER), DWORD{D3DTEXF_POINT});
    }
}

TEST_F(Trans3DGeometryTest, MosaicFadesAndPlainBlursShrinkBothPictures) {
    // Mosaic fades: divisors progress >> 4 and (1024 - progress) >> 4 with
    // point filtering; plain blurs (three stages) >> 3 with linear filtering.
    struct Case {
        bool blur;
        int progress;
        Trans3DShrinkAxes axes;
        // The sizes follow from the two divisors, which are at least 1. A blur at 1 shrinks the
        // new picture by 1023 >> 3 = 127, so 800 becomes 6, while the old one keeps its size. The
        // new picture's alpha is progress / 4.
        Shrink from, to;
    };
    const Case cases[] = {
        {false, 1, kTrans3DBothSides, {800, 600, kOpaque}, {12, 9, Alpha(0)}},           // 1, 63
        {false, 16, kTrans3DWidth, {800, 600, kOpaque}, {12, 600, Alpha(4)}},            // 1, 63
        {false, 256, kTrans3DHeight, {800, 37, kOpaque}, {800, 12, Alpha(64)}},          // 16, 48
        {false, 512, kTrans3DBothSides, {25, 18, kOpaque}, {25, 18, Alpha(128)}},        // 32, 32
        {false, 1008, kTrans3DWidth, {12, 600, kOpaque}, {800, 600, Alpha(252)}},        // 63, 1
        {true, 1, kTrans3DWidth, {800, 600, kOpaque}, {6, 600, Alpha(0)}},               // 1, 127
        {true, 512, kTrans3DBothSides, {12, 9, kOpaque}, {12, 9, Alpha(128)}},           // 64, 64
        {true, 1022, kTrans3DHeight, {800, 4, kOpaque}, {800, 600, Alpha(255)}},         // 127, 1
    };
    // With three texture stages the blur takes its plain way instead of the shaded one. The device
    // is remade once, before the loop, so the mosaic cases run on it too.
    Remake([](Caps& caps) { caps.MaxTextureBlendStages = 3; });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.blur ? "blur " : "mosaic ") << c.progress);
        RecordingTexture from(800, 600), to(800, 600);
        if (c.blur) {
            EXPECT_TRUE(DrawTrans3DBlur(device, &from, &to, c.progress, c.axes));
        } else {
            // The 4 is the shift that gives the divisor: 256 >> 4 = 16 for the old picture and 768
            // >> 4 = 48 for the new one.
            EXPECT_TRUE(DrawTrans3DShrunkPair(device, &from, &to, c.progress, c.axes, 4, D3DTEXF_POINT));
        }
        EXPECT_EQ(CompareShrink(from, c.from), "");
        EXPECT_EQ(CompareShrink(to, c.to), "");
        EXPECT_EQ(device->GetTextureStageRecord(0, D3DTSS_MINFILTER), DWORD{D3DTEXF_POINT});
    }
}

TEST_F(Trans3DGeometryTest, ShadedBlursDrawQuarterSizeCopies) {
    // Four stages and pixel shader 1.0: each picture is drawn once, shrunk
    // to a quarter of the screen, into a texture of its own.
    for (int progress : {1, 512, 1022}) {
        RecordingTexture from(800, 600), to(800, 600);
        EXPECT_TRUE(DrawTrans3DBlur(device, &from, &to, progress, kTrans3DBothSides));
        // The quarter size, 800 / 4 by 600 / 4, is the same at each progress tested. What grows
        // with the progress is the sigma checked below.
        const Band quarter{{0, 0, 200, 150}, {0, 0, 800, 600}, kOpaque};
        EXPECT_EQ(Compare(from, {quarter}), "") << progress;
        EXPECT_EQ(Compare(to, {quarter}), "") << progress;
        EXPECT_TRUE(from.copies.empty());
        EXPECT_EQ(device->GetTextureStageRecord(0, D3DTSS_MINFILTER), DWORD{D3DTEXF_POINT});
    }
    // Sigma is progress x 24 / 1024, so 512 gives 12. The factor is 3 / 128, which a double holds
    // exactly, so the expected values carry no rounding.
    EXPECT_DOUBLE_EQ(Trans3DBlurSigma(512), 12.0);
    EXPECT_DOUBLE_EQ(Trans3DBlurSigma(1), 0.0234375);
    EXPECT_DOUBLE_EQ(Trans3DBlurSigma(1023), 23.9765625);
}

// ---- triangle breaks ----

struct Vertex2 {
    // Position on the screen and place in the texture of one corner.
    float x, y, u, v;
};

// The triangles of a break worked out from the description: cells of 64
// from the top-left, two triangles each, rotations from a generator seeded
// with 32143, offsets radial or in random directions.
std::vector<std::vector<Vertex2>> Triangles(int t, bool radial, int W, int H, float textureW, float textureH) {
    // The generator is made and seeded anew on each call, so the same arguments give the same
    // triangles. A generator kept between calls would give each frame other rotations.
    TovoGameSDK4th::Base::Math::CRandom random;
    random.Seed(32143);
    auto next = [&](uint32_t n) { return static_cast<int>(random.Random(n)); };
    // R is the radius of the circle that radial pieces head for, 565.685 for a width of 800. D is
    // the screen's diagonal, 1000 for 800 x 600, the reach of the random directions.
    const double R = std::sqrt(2.0 * (W / 2) * (W / 2)), D = std::sqrt(double(W) * W + double(H) * H);
    std::vector<std::vector<Vertex2>> out;
    // Cells that only partly fit are included: 800 x 600 gives 13 columns and 10 rows, the last
    // ones reaching to 832 and 640.
    for (int y = 0; y < H; y += 64) {
        for (int x = 0; x < W; x += 64) {
            for (int half = 0; half < 2; ++half) {
                // The order of these draws is part of the result. Each half cell takes its numbers
                // in the order z, x, y, and one more for a random direction; a swapped or extra
                // draw would shift the numbers of the triangles after it.
                const int rz = next(2048), rx = next(512), ry = next(512);
                // The final turns are scaled by t / 1024 in whole numbers, so a turn of 1000 steps
                // stands at 500 when t is 512.
                const int az = rz * t / 1024, ax = rx * t / 1024, ay = ry * t / 1024;
                const double cx = x + 32, cy = y + 32;
                double ox, oy;
                if (radial) {
                    const int dx = x + 32 - W / 2, dy = y + 32 - H / 2;
                    // The angle uses dx + 1 but the distance below uses dx, so a piece's path is
                    // very slightly off the exact line from the centre. A dx of -1 gives angle 0.
                    const double theta = dx + 1 == 0 ? 0.0 : std::atan2(double(dy), double(dx + 1));
                    // What is left between the cell centre and the circle. For the top-left cell
                    // dx is -368 and dy -268, a distance of 455.245, which leaves 110.44 to
                    // travel.
                    const double run = R - std::sqrt(double(dx * dx + dy * dy));
                    ox = std::cos(theta) * run * t / 1024;
                    oy = std::sin(theta) * run * t / 1024;
                } else {
                    const int rd = next(512);
                    // The distance follows a sine up to nearly a quarter turn, fast at first and
                    // then slowing. At t = 300 the step is 37 and the sine about 0.439, so a piece
                    // has moved about 439 pixels.
                    const double k = FloatSin(t >> 3);
                    ox = FloatSin(rd + 128) * D * k;
                    oy = FloatSin(rd) * D * k;
                }
                // (px, py) about the cell centre, turned about x, z, then y (mirrored).
                auto place = [&](double px, double py) {
                    double X = px - 32, Y = py - 32, Z = 0;
                    const double cxa = FloatSin(ax + 128), sxa = FloatSin(ax);
                    // Both new values need the old Y and Z, so they go into y2 and z2 before
                    // either is overwritten. The turn about z below does the same with X and Y.
                    double y2 = Y * cxa - Z * sxa, z2 = Y * sxa + Z * cxa;
                    Y = y2, Z = z2;
                    const double cza = FloatSin(az + 128), sza = FloatSin(az);
                    double x2 = X * cza - Y * sza;
                    y2 = X * sza + Y * cza;
                    X = x2, Y = y2;
                    const double cya = FloatSin(ay + 128), sya = FloatSin(ay);
                    // Only x is needed from the last turn: the pieces are drawn flat, without
                    // perspective, so the depth is dropped and a turned piece just looks narrower.
                    x2 = X * cya - Z * sya;
                    return Vertex2{static_cast<float>(x2 + cx + ox), static_cast<float>(Y + cy + oy), 0, 0};
                };
                // The divisor is the texture's size, not the picture's: in a texture 1024 wide the
                // last column of cells runs from 768 / 1024 to 832 / 1024.
                const float uL = x / textureW, uR = (x + 64) / textureW, vT = y / textureH, vB = (y + 64) / textureH;
                // The halves share the diagonal from top right to bottom left. Both turn about the
                // centre of the cell, not about a centre of their own.
                const double corners[2][3][2] = {{{0, 0}, {64, 0}, {0, 64}}, {{64, 0}, {64, 64}, {0, 64}}};
                // Listed in the same corner order as corners; the two tables must be changed
                // together.
                const float us[2][3] = {{uL, uR, uL}, {uR, uR, uL}}, vs[2][3] = {{vT, vT, vB}, {vT, vB, vB}};
                std::vector<Vertex2> tri;
                for (int i = 0; i < 3; ++i) {
                    Vertex2 v = place(corners[half][i][0], corners[half][i][1]);
                    v.u = us[half][i], v.v = vs[half][i];
                    tri.push_back(v);
                }
                out.push_back(tri);
            }
        }
    }
    return out;
}

// Each case compares one frame with the model, then draws it again. The alpha with a fade is 255 -
// progress / 4 for a picture that breaks and progress / 4 for one that forms, so 512 gives 127 and
// 128, and 1021 gives 0 but is still drawn.
TEST_F(Trans3DGeometryTest, TriangleBreaksTumbleEveryHalfCellTheSameWayEveryFrame) {
    struct Case {
        bool radial, breaking, fade;
        int progress;
        uint32_t colour;
    };
    const Case cases[] = {
        {true, true, true, 512, Alpha(127)},   {true, false, true, 512, Alpha(128)},
        {false, true, false, 300, kOpaque},    {false, false, false, 900, kOpaque},
        {true, true, true, 1021, Alpha(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radial " << c.radial << " breaking " << c.breaking << " at " << c.progress);
        // The picture fills 800 x 600 of a 1024 x 1024 texture, so a mix-up of the two sizes would
        // show in u and v.
        RecordingTile tile(SIZE{800, 600}, SIZE{1024, 1024});
        RecordingTexture picture(800, 600);
        picture.tile = &tile;
        ASSERT_TRUE(DrawTrans3DTriangleBreak(device, c.breaking ? &picture : nullptr, c.breaking ? nullptr : &picture,
                                             c.progress, c.radial, c.fade));
        // t runs from whole to scattered. A picture that forms plays the same motion backwards, so
        // progress 900 is the break at 124.
        const int t = c.breaking ? c.progress : 1024 - c.progress;
        const auto want = Triangles(t, c.radial, 800, 600, 1024, 1024);
        ASSERT_EQ(tile.primitives.size(), 13u * 10u * 2u);
        ASSERT_EQ(want.size(), tile.primitives.size());
        for (size_t i = 0; i < want.size(); ++i) {
            const auto& p = tile.primitives[i];
            ASSERT_EQ(p.fvf, 0x144u);
            ASSERT_EQ(p.type, D3DPT_TRIANGLESTRIP);
            ASSERT_EQ(p.count, 1u);
            for (int k = 0; k < 3; ++k) {
                const auto& v = p.vertices[static_cast<size_t>(k)];
                const Vertex2& w = want[i][static_cast<size_t>(k)];
                // The model works in doubles, so positions may differ by a little rounding.
                // Texture coordinates and colours must match exactly.
                ASSERT_NEAR(v.x, w.x, 0.02f) << "triangle " << i << " corner " << k;
                ASSERT_NEAR(v.y, w.y, 0.02f) << "triangle " << i << " corner " << k;
                ASSERT_EQ(v.u, w.u);
                ASSERT_EQ(v.v, w.v);
                ASSERT_EQ(v.z, 0.0f);
                ASSERT_EQ(v.rhw, 1.0f);
                ASSERT_EQ(v.diffuse, c.colour);
            }
        }
        // The same frame again draws the same triangles.
        RecordingTile again(SIZE{800, 600}, SIZE{1024, 1024});
        picture.tile = &again;
        DrawTrans3DTriangleBreak(device, c.breaking ? &picture : nullptr, c.breaking ? nullptr : &picture, c.progress,
                                 c.radial, c.fade);
        for (size_t i = 0; i < tile.primitives.size(); ++i) {
            for (size_t k = 0; k < 3; ++k) {
                // Exact equality is right here: both frames come from the same code with the same
                // input, so even the rounding must agree.
                ASSERT_EQ(again.primitives[i].vertices[k].x, tile.primitives[i].vertices[k].x);
                ASSERT_EQ(again.primitives[i].vertices[k].y, tile.primitives[i].vertices[k].y);
            }
        }
        EXPECT_EQ(device->GetCullMode(), DWORD{D3DCULL_CCW});
    }
}

TEST_F(Trans3DGeometryTest, RadialBreaksSendEveryCellTowardsOneCircle) {
    // At the end of the motion (t = 1023 of 1024) a cell centre lies almost
    // on the circle of radius 565.685 about (400, 300): the centroid of its
    // two triangles (their diagonal corners) does not turn away from it.
    RecordingTile tile(SIZE{800, 600}, SIZE{1024, 1024});
    RecordingTexture picture(800, 600);
    picture.tile = &tile;
    // A forming picture at progress 1 gives t = 1023, the widest scatter.
    ASSERT_TRUE(DrawTrans3DTriangleBreak(device, nullptr, &picture, 1, true, false));
    const auto& first = tile.primitives[0].vertices;
    // The corners (64, 0) and (0, 64) of the top-left cell lie about its centre.
    const float cx = (first[1].x + first[2].x) / 2, cy = (first[1].y + first[2].y) / 2;
    const double radius = std::hypot(cx - 400.0, cy - 300.0);
    // The top-left cell starts 455.245 from the centre, moves 110.44 outward.
    EXPECT_NEAR(radius, 455.245 + 110.44 * 1023 / 1024, 1.0);
    // Confirms the starting distance used above: the top-left cell has its centre at (32, 32).
    EXPECT_NEAR(std::hypot(32 - 400.0, 32 - 300.0), 455.245, 1e-3);
}

}  // namespace
