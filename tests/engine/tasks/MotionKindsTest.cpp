// Every plain motion kind (1 to 41) made by the factory, shown and hidden
// over its frames: each draw's matrix, rectangles, colour and filter against
// values worked out here from the kinds' formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/base/SinTable.h"
#include "engine/tasks/MotionTextureFactory.h"
#include "engine/tasks/MoveMotionTexture.h"
#include "engine/tasks/RotateMotionTexture.h"
#include "engine/tasks/ZoomMotionTexture.h"
#include "engine/tasks/ZyamizyamiMotionTexture.h"
#include "tests/engine/graphics/TextureFixture.h"
#include "tests/support/RecordingTexture.h"

namespace {

using namespace DuruZudo;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference;
using TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;
using TovoGameSDK4th::Base::Math::FixedSin;
using TovoGameSDK4th::Base::Math::FloatSin;

// ---- the model ----

struct Mat {
    float m[4][4];
};

Mat Identity() { return Mat{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

Mat Mul(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

Mat Translation(float x, float y) {
    Mat t = Identity();
    t.m[3][0] = x, t.m[3][1] = y;
    return t;
}

// Scaling by (sx, sy) about (px, py).
Mat ScaleAbout(float sx, float sy, float px, float py) {
    Mat l = Identity();
    l.m[0][0] = sx, l.m[1][1] = sy;
    l.m[3][0] = px - sx * px, l.m[3][1] = py - sy * py;
    return l;
}

// A point (x, y) goes to ((x, y) - c) turned by the angle whose cosine and
// sine are (c, s), times k, plus c.
Mat TurnAbout(float c, float s, float k, float cx, float cy) {
    Mat l = Identity();
    l.m[0][0] = c * k, l.m[0][1] = s * k;
    l.m[1][0] = -s * k, l.m[1][1] = c * k;
    l.m[3][0] = cx - (cx * c - cy * s) * k;
    l.m[3][1] = cy - (cx * s + cy * c) * k;
    return l;
}

// (sine * factor) >> 16, an arithmetic shift: the floor of the quotient.
int Shifted(int sine, int factor) {
    return static_cast<int>(std::floor(static_cast<double>(sine) * factor / 65536.0));
}

// A kind's look at counter values `v` (motion counters first) for a w x h
// source rectangle.
struct Look {
    Mat local;
    int dy;
};
using LookOf = std::function<Look(const std::vector<int>& v, int w, int h)>;

struct Range {
    int from, to;
};

struct KindCase {
    int kind;
    std::vector<Range> ranges;  // the motion counters
    bool fade;
    bool linear;  // zooms and turns draw with linear filtering
    LookOf look;
};

Look Plain(const std::vector<int>&, int, int) { return Look{Identity(), 0}; }

// The twelve zooms: ranges and scalings.
std::vector<Range> ZoomRanges() {
    return {{0, 1024}, {0, 1024}, {0, 384}, {256, 640}, {0, 512}, {0, 512},
            {0, 128},  {0, 128},  {0, 128}, {0, 128},   {0, 128}, {0, 128}};
}

Look Zoom(int n, int v, int w, int h) {
    const float cx = static_cast<float>(w) * 0.5f, cy = static_cast<float>(h) * 0.5f;
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    const auto s = [](int a) { return FloatSin(a); };
    switch (n) {
        case 1: return {ScaleAbout(v / 1024.0f, v / 1024.0f, cx, cy), 0};
        case 2: return {ScaleAbout((1024 - v) / 1024.0f + 1, (1024 - v) / 1024.0f + 1, cx, cy), 0};
        case 3:
        case 4: return {ScaleAbout(1 + 0.7f * s(v + 128), 1 + 0.7f * s(v + 128), cx, cy), 0};
        case 5: return {ScaleAbout(1 + 0.6f * s(v), 1 + 0.6f * s(v + 256), cx, cy), 0};
        case 6: return {ScaleAbout(1 + 0.6f * s(v + 256), 1 + 0.6f * s(v), cx, cy), 0};
        case 7: return {ScaleAbout(1 + s(v + 128), 1 + s(v + 384), cx, cy), 0};
        case 8: return {ScaleAbout(1 + s(v + 384), 1 + s(v + 128), cx, cy), 0};
        case 9: return {ScaleAbout(1, s(v), cx, 0), 0};
        case 10: return {ScaleAbout(1, s(v), cx, H), 0};
        case 11: return {ScaleAbout(s(v), 1, 0, cy), 0};
        default: return {ScaleAbout(s(v), 1, W, cy), 0};
    }
}

std::vector<Range> MoveRanges() { return {{0, 1024}, {0, 1024}, {0, 1024}, {0, 1024}, {0, 128}, {0, 128}}; }

int Drop(int n, int v, int h) {
    const int half = h / 2;
    switch (n) {
        case 1: return Shifted(FixedSin(v / 4), -half);
        case 2: return Shifted(FixedSin(v / 4), half);
        case 3: return Shifted(FixedSin(v / 2), -half);
        case 4: return Shifted(FixedSin(v / 2), half);
        case 5: return Shifted(FixedSin(v + 128), half);
        default: return Shifted(FixedSin(v + 384), half);
    }
}

Look Turn(int n, int angle, int size, int w, int h) {
    const int theta = Shifted(FixedSin(angle / 8), 1024);
    const float k = n == 1 ? size / 1024.0f : (1024 - size) / 1024.0f + 1;
    return {TurnAbout(FloatSin(theta + 128), FloatSin(theta), k, w * 0.5f, h * 0.5f), 0};
}

// Kinds 1 to 41 in factory order.
std::vector<KindCase> Kinds() {
    std::vector<KindCase> kinds{{1, {}, true, false, Plain}};
    for (int n = 1; n <= 12; ++n) {
        const auto look = [n](const std::vector<int>& v, int w, int h) { return Zoom(n, v[0], w, h); };
        for (bool fade : {false, true}) kinds.push_back({2 * n + fade, {ZoomRanges()[n - 1]}, fade, true, look});
    }
    for (int n = 1; n <= 6; ++n) {
        const auto look = [n](const std::vector<int>& v, int, int h) { return Look{Identity(), Drop(n, v[0], h)}; };
        for (bool fade : {false, true}) kinds.push_back({24 + 2 * n + fade, {MoveRanges()[n - 1]}, fade, false, look});
    }
    for (int n = 1; n <= 2; ++n) {
        const auto look = [n](const std::vector<int>& v, int w, int h) { return Turn(n, v[0], v[1], w, h); };
        for (bool fade : {false, true}) kinds.push_back({36 + 2 * n + fade, {{0, 1024}, {0, 1024}}, fade, true, look});
    }
    return kinds;
}

// The class of each kind.
const std::type_info* const kTypes[] = {
    &typeid(CNullMotionTexture),        &typeid(CFadeMotionTexture),        &typeid(CZoom1MotionTexture),
    &typeid(CZoomFade1MotionTexture),   &typeid(CZoom2MotionTexture),       &typeid(CZoomFade2MotionTexture),
    &typeid(CZoom3MotionTexture),       &typeid(CZoomFade3MotionTexture),   &typeid(CZoom4MotionTexture),
    &typeid(CZoomFade4MotionTexture),   &typeid(CZoom5MotionTexture),       &typeid(CZoomFade5MotionTexture),
    &typeid(CZoom6MotionTexture),       &typeid(CZoomFade6MotionTexture),   &typeid(CZoom7MotionTexture),
    &typeid(CZoomFade7MotionTexture),   &typeid(CZoom8MotionTexture),       &typeid(CZoomFade8MotionTexture),
    &typeid(CZoom9MotionTexture),       &typeid(CZoomFade9MotionTexture),   &typeid(CZoom10MotionTexture),
    &typeid(CZoomFade10MotionTexture),  &typeid(CZoom11MotionTexture),      &typeid(CZoomFade11MotionTexture),
    &typeid(CZoom12MotionTexture),      &typeid(CZoomFade12MotionTexture),  &typeid(CMove1MotionTexture),
    &typeid(CMoveFade1MotionTexture),   &typeid(CMove2MotionTexture),       &typeid(CMoveFade2MotionTexture),
    &typeid(CMove3MotionTexture),       &typeid(CMoveFade3MotionTexture),   &typeid(CMove4MotionTexture),
    &typeid(CMoveFade4MotionTexture),   &typeid(CMove5MotionTexture),       &typeid(CMoveFade5MotionTexture),
    &typeid(CMove6MotionTexture),       &typeid(CMoveFade6MotionTexture),   &typeid(CRotate1MotionTexture),
    &typeid(CRotateFade1MotionTexture), &typeid(CRotate2MotionTexture),     &typeid(CRotateFade2MotionTexture),
    &typeid(CZyamizyami1MotionTexture), &typeid(CZyamizyami2MotionTexture),
};

// ---- the runs ----

// One transformed draw and the stage-0 filters of the device at that moment.
struct RecordedDraw {
    D3DMATRIX matrix;
    FloatRect dst, src;
    D3DCOLOR colour;
    DWORD minFilter, magFilter;
};

// A recording picture that also notes the filters of each transformed draw.
class FilterRecording : public gloam::testing::RecordingTexture {
public:
    using RecordingTexture::RecordingTexture;
    using RecordingTexture::DrawTransformed;
    bool DrawTransformed(const D3DMATRIX* m, FloatRect dst, FloatRect src, D3DCOLOR c) override {
        CD3DDevice* device = CD3DDeviceReference::GetDevice();
        draws.push_back(RecordedDraw{*m, dst, src, c, device->GetTextureStageRecord(0, D3DTSS_MINFILTER),
                                     device->GetTextureStageRecord(0, D3DTSS_MAGFILTER)});
        return RecordingTexture::DrawTransformed(m, dst, src, c);
    }
    std::vector<RecordedDraw> draws;
};

// The picture's placement in every run: a part of the texture, a position,
// an alpha and a caller's matrix that shears, scales and moves.
constexpr RECT kSrc{4, 2, 36, 27};  // 32 x 25: an odd height
constexpr int kX = 7, kY = 9, kAlpha = 200;
const Mat kCaller{{{1.5f, 0.25f, 0, 0}, {-0.5f, 0.75f, 0, 0}, {0, 0, 1, 0}, {3, -2, 0, 1}}};

D3DMATRIX ToD3D(const Mat& m) {
    D3DMATRIX d;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) d.m[i][j] = m.m[i][j];
    return d;
}

class MotionKinds : public gloam::testing::TextureFixtureT<64, 48> {
protected:
    // The draw expected at `step` of `frames`: every counter at from + (to -
    // from) * step / frames, the fade's 0 to 256 scaling the alpha.
    static RecordedDraw Expected(const KindCase& c, int step, int frames) {
        std::vector<int> values;
        for (const Range& r : c.ranges) values.push_back(r.from + (r.to - r.from) * step / frames);
        const int w = kSrc.right - kSrc.left, h = kSrc.bottom - kSrc.top;
        const Look look = c.look(values, w, h);
        const int alpha = c.fade ? kAlpha * (256 * step / frames) / 256 : kAlpha;
        const Mat matrix = Mul(Mul(look.local, kCaller), Translation(kX, static_cast<float>(kY + look.dy)));
        const DWORD filter = c.linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        return RecordedDraw{ToD3D(matrix), {0, 0, static_cast<float>(w), static_cast<float>(h)},
                            {4, 2, 36, 27}, static_cast<D3DCOLOR>(alpha) << 24 | 0xFFFFFF, filter, filter};
    }
    static RecordedDraw Shown() { return Expected(KindCase{0, {}, false, false, Plain}, 0, 1); }

    static void ExpectDraw(const RecordedDraw& got, const RecordedDraw& want, const std::string& where) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(got.matrix.m[i][j], want.matrix.m[i][j], 2e-4f) << where;
        EXPECT_EQ(got.dst.right, want.dst.right) << where;
        EXPECT_EQ(got.dst.bottom, want.dst.bottom) << where;
        EXPECT_EQ(got.src.left, want.src.left) << where;
        EXPECT_EQ(got.src.bottom, want.src.bottom) << where;
        EXPECT_EQ(got.colour, want.colour) << where;
        EXPECT_EQ(got.minFilter, want.minFilter) << where;
        EXPECT_EQ(got.magFilter, want.magFilter) << where;
    }

    // One draw through the caller's matrix; the filter is point again afterwards.
    RecordedDraw DrawOnce(CMotionTextureBase* t) {
        const size_t before = picture.draws.size();
        const D3DMATRIX caller = ToD3D(kCaller);
        t->DrawWithMatrix(&caller);
        EXPECT_EQ(device->GetTextureStageRecord(0, D3DTSS_MINFILTER), static_cast<DWORD>(D3DTEXF_POINT));
        EXPECT_EQ(picture.draws.size(), before + 1);
        return picture.draws.empty() ? RecordedDraw{} : picture.draws.back();
    }

    std::unique_ptr<CMotionTextureBase, std::function<void(CMotionTextureBase*)>> Make(int kind, int frames) {
        CMotionTextureBase* t = factory.CreateMotionTexture(kind);
        t->SetTexture(&picture);
        t->SetSrcRect(kSrc.left, kSrc.top, kSrc.right, kSrc.bottom);
        t->SetPos(kX, kY);
        t->SetAlpha(kAlpha);
        t->SetFrame(frames);
        return {t, [this](CMotionTextureBase* p) { factory.ReleaseMotionTexture(p); }};
    }

    CMotionTextureFactory factory;
    FilterRecording picture{40, 30};
};

TEST_F(MotionKinds, FactoryMakesTheClassOfEachKind) {
    for (int kind = -1; kind <= 45; ++kind) {
        CMotionTextureBase* t = factory.CreateMotionTexture(kind);
        ASSERT_NE(t, nullptr);
        const bool listed = kind >= 1 && kind <= 43;
        EXPECT_EQ(typeid(*t), *kTypes[listed ? kind : 0]) << kind;
        factory.ReleaseMotionTexture(t);
    }
    factory.ReleaseMotionTexture(nullptr);
}

// Show from hidden: the draws see steps 0 to N-1, then the plain picture;
// Hide from shown: steps N down to 1, then nothing.
TEST_F(MotionKinds, EachKindDrawsItsFormulaAtEveryStepBothWays) {
    constexpr int kFrames = 7;
    for (const KindCase& c : Kinds()) {
        const std::string name = "kind " + std::to_string(c.kind);
        auto t = Make(c.kind, kFrames);
        t->Show();
        for (int step = 0; step < kFrames; ++step) {
            ExpectDraw(DrawOnce(t.get()), Expected(c, step, kFrames), name + " showing step " + std::to_string(step));
            EXPECT_TRUE(t->IsShowing()) << name;
            t->Update();
        }
        ASSERT_FALSE(t->IsMotion()) << name;
        ASSERT_TRUE(t->IsShow()) << name;
        RecordedDraw shown = Shown();
        shown.minFilter = shown.magFilter = D3DTEXF_POINT;
        ExpectDraw(DrawOnce(t.get()), shown, name + " shown");
        t->Hide();
        for (int step = kFrames; step > 0; --step) {
            ExpectDraw(DrawOnce(t.get()), Expected(c, step, kFrames), name + " hiding step " + std::to_string(step));
            t->Update();
        }
        EXPECT_FALSE(t->IsShow()) << name;
        const size_t before = picture.draws.size();
        t->Draw();
        EXPECT_EQ(picture.draws.size(), before) << name;
    }
}

// With 0 frames every kind shows and hides in one update, drawn once at its
// start values each way.
TEST_F(MotionKinds, ZeroFramesShowAndHideInOneUpdateAtTheStartValues) {
    for (const KindCase& c : Kinds()) {
        const std::string name = "kind " + std::to_string(c.kind);
        auto t = Make(c.kind, 0);
        t->Show();
        ExpectDraw(DrawOnce(t.get()), Expected(c, 0, 1), name + " showing");
        t->Update();
        EXPECT_FALSE(t->IsMotion()) << name;
        t->Hide();
        ExpectDraw(DrawOnce(t.get()), Expected(c, 0, 1), name + " hiding");
        t->Update();
        EXPECT_FALSE(t->IsShow()) << name;
    }
}

// The numbers the kinds are known by.
TEST_F(MotionKinds, KnownValues) {
    const D3DMATRIX identity = ToD3D(Identity());
    const auto showAt = [&](int kind, int frames, int step) {
        auto t = Make(kind, frames);
        t->SetSrcRect(0, 0, 40, 30);
        t->Show();
        for (int i = 0; i < step; ++i) t->Update();
        t->DrawWithMatrix(&identity);
        return picture.draws.back();
    };
    // A fade over 4 frames from alpha 255.
    {
        auto t = Make(1, 4);
        t->SetAlpha(255);
        t->Show();
        for (uint32_t a : {0u, 63u, 127u, 191u}) {
            t->Draw();
            EXPECT_EQ(picture.draws.back().colour >> 24, a);
            t->Update();
        }
        t->Draw();
        EXPECT_EQ(picture.draws.back().colour >> 24, 255u);
    }
    // Zoom with fade 1 at alpha 128, half way: alpha 64 at half size.
    {
        auto t = Make(3, 2);
        t->SetAlpha(128);
        t->Show();
        t->Update();
        t->Draw();
        EXPECT_EQ(picture.draws.back().colour >> 24, 64u);
        EXPECT_FLOAT_EQ(picture.draws.back().matrix.m[0][0], 0.5f);
    }
    // Zoom 4 starts small.
    EXPECT_NEAR(showAt(8, 7, 0).matrix.m[0][0], 0.3f, 1e-6f);
    // Move 1 of a 101-pixel picture half way (v = 512): 50 pixels up.
    {
        auto t = Make(26, 2);
        t->SetSrcRect(0, 0, 40, 101);
        t->Show();
        t->Update();
        t->DrawWithMatrix(&identity);
        EXPECT_EQ(picture.draws.back().matrix.m[3][1], static_cast<float>(kY - 50));
    }
    // Move 5 starts half the height below its place.
    EXPECT_EQ(showAt(34, 7, 0).matrix.m[3][1], static_cast<float>(kY + 15));
    // A turn one step before its end is not yet two full turns round.
    const RecordedDraw late = showAt(38, 64, 63);
    EXPECT_LT(late.matrix.m[0][0], 1.0f);
    EXPECT_NE(late.matrix.m[0][1], 0.0f);
}

}  // namespace
