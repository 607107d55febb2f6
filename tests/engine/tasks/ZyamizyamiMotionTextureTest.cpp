// The distortion kinds on the software device: the noise rows against their
// model, the shaded path (constants, states, the tearing seen through the
// picture's pixels) and the software path (row and column runs), the plain
// ends of the motion, and draws whose objects cannot be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Random.h"
#include "engine/graphics/TextureSingle.h"
#include "engine/tasks/MotionTextureFactory.h"
#include "engine/tasks/ZyamizyamiMotionTexture.h"
#include "platform/os/VideoMemory.h"
#include "tests/engine/graphics/TextureFixture.h"
#include "tests/support/RecordingTexture.h"

namespace {

using namespace DuruZudo;
using Axis = CZyamizyamiMotionTexture::Axis;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureSingle;
using TovoGameSDK4th::Base::Math::CRandom;

constexpr Axis kRows = CZyamizyamiMotionTexture::kRows;
constexpr Axis kColumns = CZyamizyamiMotionTexture::kColumns;

// ---- the noise ----

// One noise row as described: ramps j .. -j, entered `skip` steps late.
std::vector<uint32_t> ModelRow(CRandom& random, Axis axis, int amplitude, int width) {
    std::vector<uint32_t> row;
    const auto draw = [&] {
        return amplitude == 0 ? 0 : static_cast<int>(random.Next() % static_cast<uint32_t>(amplitude));
    };
    int skip = draw();
    while (static_cast<int>(row.size()) < width) {
        const int j = draw();
        if (j == 0) {
            row.push_back(0x80808080u);
            continue;
        }
        for (int d = j; d >= -j && static_cast<int>(row.size()) < width; --d) {
            if (skip > 0) {
                --skip;
                continue;
            }
            const uint32_t byte = static_cast<uint32_t>(128 + d);
            row.push_back(axis == kRows ? 0x80008080u | byte << 16 : 0x80800080u | byte << 8);
        }
    }
    return row;
}

TEST(ZyamizyamiNoise, AmplitudeShrinksAsTheCounterGrows) {
    EXPECT_EQ(CZyamizyamiMotionTexture::NoiseAmplitude(kRows, 1), 126);
    EXPECT_EQ(CZyamizyamiMotionTexture::NoiseAmplitude(kColumns, 1), 63);
    EXPECT_EQ(CZyamizyamiMotionTexture::NoiseAmplitude(kRows, 252), 1);
    EXPECT_EQ(CZyamizyamiMotionTexture::NoiseAmplitude(kRows, 253), 1);
    EXPECT_EQ(CZyamizyamiMotionTexture::NoiseAmplitude(kRows, 254), 0);
}

TEST(ZyamizyamiNoise, RowsAreDescendingRampsEnteredLate) {
    struct Case {
        Axis axis;
        int amplitude, width;
    };
    for (const Case& c : {Case{kRows, 126, 333}, Case{kColumns, 63, 333}, Case{kRows, 27, 100}, Case{kRows, 1, 40},
                          Case{kColumns, 0, 40}, Case{kRows, 5, 1}}) {
        for (uint32_t seed : {1u, 77u, 4000u}) {
            CRandom engine, model;
            engine.Seed(seed), model.Seed(seed);
            std::vector<uint32_t> row(static_cast<size_t>(c.width) + 1, 0xDEADBEEF);
            CZyamizyamiMotionTexture::FillNoiseRow(engine, c.axis, c.amplitude, row.data(), c.width);
            EXPECT_EQ(row.back(), 0xDEADBEEF) << "written past the width";
            row.pop_back();
            EXPECT_EQ(row, ModelRow(model, c.axis, c.amplitude, c.width)) << c.amplitude << " seed " << seed;
            for (uint32_t texel : row) {
                const int shift = c.axis == kRows ? 16 : 8;
                const int d = static_cast<int>(texel >> shift & 0xFF) - 128;
                EXPECT_LT(std::abs(d), std::max(c.amplitude, 1));
                EXPECT_EQ(texel | 0xFFu << shift, 0x80808080u | 0xFFu << shift);
            }
        }
    }
}

// ---- the ends of the motion, without a device ----

TEST(ZyamizyamiEnds, NothingAtTheStartAndThePlainFadedPictureFrom255) {
    gloam::testing::RecordingTexture picture{40, 30};
    CMotionTextureFactory factory;
    for (int kind : {42, 43}) {
        CMotionTextureBase* t = factory.CreateMotionTexture(kind);
        t->SetTexture(&picture);
        t->SetAlpha(200);
        t->SetFrame(256);
        t->Show();
        t->Draw();  // v = 0
        t->Update();
        t->Draw();  // v = 1, but there is no device
        EXPECT_TRUE(picture.calls.empty()) << kind;
        t->ShowNow();
        t->Hide();
        t->Draw();  // v = 256
        t->Update();
        t->Draw();  // v = 255
        ASSERT_EQ(picture.calls.size(), 2u) << kind;
        EXPECT_EQ(picture.calls[0].colour, 200u << 24 | 0xFFFFFF);
        EXPECT_EQ(picture.calls[1].colour, (200u * 255 / 256) << 24 | 0xFFFFFF);
        EXPECT_EQ(picture.calls[1].dst.right, 40.0f);
        factory.ReleaseMotionTexture(t);
        picture.calls.clear();
    }
}

// ---- on the device ----

constexpr uint32_t kBackground = 0xFF203011;

// Where an output pixel came from: the picture's pixel (x, y) is coloured
// x, y, 0x80; anything else is the background.
struct Source {
    bool picture;
    int x, y;
};
Source SourceOf(uint32_t pixel) {
    if ((pixel & 0xFF) != 0x80) return Source{false, 0, 0};
    return Source{true, static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF)};
}

// How the device is made: the default (two stages or more and ps.1.4) takes
// the shaded path, the others the software path.
struct Device {
    const char* name;
    DWORD pixelShader;
    DWORD stages;
    bool shaded;
};

class Distortion : public gloam::testing::TextureFixtureT<160, 160>, public ::testing::WithParamInterface<Device> {
protected:
    void Configure(d3d8::Settings& s) override {
        s.caps.PixelShaderVersion = GetParam().pixelShader;
        s.caps.MaxTextureBlendStages = GetParam().stages;
    }
    void SetUp() override {
        TextureFixtureT::SetUp();
        MakePicture(kSize, kSize);
    }
    void MakePicture(int w, int h) {
        ASSERT_TRUE(picture.Create(w, h, 21, 1, false));
        auto* tile = picture.GetTile(0, 0);
        ASSERT_TRUE(tile->Lock());
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(tile->GetBits() + y * tile->GetPitch());
            for (int x = 0; x < w; ++x) {
                row[x] = 0xFF000080u | static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8;
            }
        }
        tile->Unlock();
    }
    // A distortion of the picture at (kX, kY) whose counter is at v.
    std::unique_ptr<CMotionTextureBase> MakeAt(int kind, int v) {
        std::unique_ptr<CMotionTextureBase> t(factory.CreateMotionTexture(kind));
        t->SetTexture(&picture);
        t->SetPos(kX, kY);
        t->SetFrame(256);
        t->Show();
        for (int i = 0; i < v; ++i) t->Update();
        return t;
    }
    Source At(int x, int y) { return SourceOf(capture.At(kX + x, kY + y)); }
    void DrawFrame(CMotionTextureBase* t) {
        Render(kBackground, [&] { t->Draw(); });
    }
    // Picture pixels on the screen.
    int Drawn() {
        int n = 0;
        for (uint32_t p : capture.pixels) n += SourceOf(p).picture;
        return n;
    }
    std::vector<float> Constants() {
        std::vector<float> c(16);
        device->GetD3DDevice()->GetPixelShaderConstant(0, c.data(), 4);
        return c;
    }

    // A side of the picture: the texture's own, so that the neutral noise
    // shifts by less than half a texel.
    static constexpr int kSize = 128;
    static constexpr int kX = 10, kY = 6;
    CTextureSingle picture;
    CMotionTextureFactory factory;
};

// Near the end the tearing is gone: the shaded path draws the picture as it
// is, its own alpha unfaded; the software path tears by runs of 2 at most.
TEST_P(Distortion, NearTheEndThePictureIsWhole) {
    for (int kind : {42, 43}) {
        auto t = MakeAt(kind, 253);
        t->SetAlpha(40);
        DrawFrame(t.get());
        int whole = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const Source s = At(x, y);
                ASSERT_TRUE(s.picture || !GetParam().shaded) << kind << " at " << x << "," << y;
                whole += s.picture && s.x == x && s.y == y;
                if (s.picture) {
                    EXPECT_LE(std::abs(s.x - x) + std::abs(s.y - y), 2) << kind;
                }
            }
        }
        if (GetParam().shaded) {
            EXPECT_EQ(whole, kSize * kSize) << kind;
        }
        EXPECT_EQ(SourceOf(capture.At(kX + kSize, kY)).picture, false);
        EXPECT_EQ(SourceOf(capture.At(kX, kY + kSize)).picture, false);
    }
}

// Every drawn pixel comes from its own row (kind 42) or column (kind 43),
// shifted less than the amplitude; the shifts differ between lines.
TEST_P(Distortion, PixelsMoveAlongTheirOwnLine) {
    for (int kind : {42, 43}) {
        for (int v : {1, 200}) {
            auto t = MakeAt(kind, v);
            DrawFrame(t.get());
            const bool rows = kind == 42;
            // The software runs are at most 1024 - (v + 768) long.
            const int reach = GetParam().shaded ? 128 : 256 - v;
            std::vector<std::vector<int>> shifts(kSize);
            int drawn = 0;
            for (int line = 0; line < kSize; ++line) {
                for (int i = 0; i < kSize; ++i) {
                    const Source s = rows ? At(i, line) : At(line, i);
                    if (!s.picture) continue;
                    ++drawn;
                    ASSERT_EQ(rows ? s.y : s.x, line) << kind << " v " << v << " at " << i;
                    const int shift = (rows ? s.x : s.y) - i;
                    EXPECT_LT(std::abs(shift), reach) << kind << " v " << v;
                    shifts[static_cast<size_t>(line)].push_back(shift);
                }
            }
            EXPECT_GT(drawn, v == 1 ? kSize * kSize / 4 : kSize * kSize / 2) << kind << " v " << v;
            int differing = 0;
            for (size_t line = 1; line < shifts.size(); ++line) differing += shifts[line] != shifts[line - 1];
            EXPECT_GT(differing, 50) << kind << " v " << v;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Distortion,
                         ::testing::Values(Device{"Shaded", D3DPS_VERSION(1, 4), 8, true},
                                           Device{"NoPs14", D3DPS_VERSION(1, 3), 8, false},
                                           Device{"OneStage", D3DPS_VERSION(1, 4), 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class ShadedDistortion : public Distortion {};

// The pixel program's constants and the states the draw leaves.
TEST_P(ShadedDistortion, ConstantsAndStates) {
    picture.Release();
    MakePicture(100, 24);  // in a 128 x 32 texture
    for (int kind : {42, 43}) {
        auto t = MakeAt(kind, 100);
        DrawFrame(t.get());
        const float k = 100.0f / (kind == 42 ? 100 : 24), umax = 100.0f / 128, vmax = 24.0f / 32;
        const std::vector<float> want = {k, k, k, k, umax, vmax, 0, 0, 0, 0, 0, 0, umax / 100, vmax / 24, 0, 0};
        EXPECT_EQ(Constants(), want) << kind;
        EXPECT_EQ(device->GetVertexShader(), 0u);
        EXPECT_EQ(device->GetPixelShader(), 0u);
        EXPECT_EQ(device->GetVertexBuffer(), nullptr);
        EXPECT_EQ(device->GetTexture(0), nullptr);
        EXPECT_EQ(device->GetTexture(1), nullptr);
        EXPECT_EQ(device->GetCullMode(), static_cast<DWORD>(D3DCULL_NONE));
        for (DWORD stage : {0u, 1u}) {
            EXPECT_EQ(device->GetTextureStageRecord(stage, D3DTSS_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
            EXPECT_EQ(device->GetTextureStageRecord(stage, D3DTSS_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_WRAP));
        }
        EXPECT_TRUE(device->IsAlphaBlendEnabled());
        DWORD source = 0, destination = 0;
        device->GetD3DDevice()->GetRenderState(D3DRS_SRCBLEND, &source);
        device->GetD3DDevice()->GetRenderState(D3DRS_DESTBLEND, &destination);
        EXPECT_EQ(source, static_cast<DWORD>(D3DBLEND_SRCALPHA));
        EXPECT_EQ(destination, static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    }
}

// Seen through the picture, each line's shifts are ramps: they fall by one
// or two a pixel (the noise steps by one, the sampling rounds either way)
// and jump up where the next ramp starts.  A clamped pixel (at the edge of
// the picture) says nothing about its noise.
TEST_P(ShadedDistortion, TheNoiseRampsDownAlongEachLine) {
    for (int kind : {42, 43}) {
        auto t = MakeAt(kind, 200);  // amplitude 27 (42) or 13 (43)
        DrawFrame(t.get());
        const bool rows = kind == 42;
        const int amplitude = CZyamizyamiMotionTexture::NoiseAmplitude(rows ? kRows : kColumns, 200);
        int falls = 0, rises = 0;
        for (int line = 0; line < kSize; ++line) {
            int previous = 1000;
            for (int i = 0; i < kSize; ++i) {
                const Source s = rows ? At(i, line) : At(line, i);
                ASSERT_TRUE(s.picture);
                const int along = rows ? s.x : s.y;
                if (along == 0 || along == kSize - 1) {
                    previous = 1000;
                    continue;
                }
                const int shift = along - i;
                EXPECT_LE(std::abs(shift), amplitude + 1) << kind;
                if (previous != 1000) {
                    EXPECT_GE(shift - previous, -2) << kind << " line " << line << " at " << i;
                    falls += shift < previous;
                    rises += shift > previous;
                }
                previous = shift;
            }
        }
        EXPECT_GT(falls, rises) << kind;
        EXPECT_GT(rises, 0) << kind;
    }
}

// A source rectangle smaller than the picture: the quad has the rectangle's
// size and shows the whole picture squeezed into it.
TEST_P(ShadedDistortion, TheQuadCoversTheWholePicture) {
    auto t = MakeAt(42, 253);
    t->SetSrcRect(10, 20, 60, 50);
    DrawFrame(t.get());
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            const Source s = At(x, y);
            ASSERT_EQ(s.picture, x < 50 && y < 30) << x << "," << y;
            if (!s.picture) continue;
            // Pixel centres through the squeeze, less than half a texel to the right and down.
            EXPECT_NEAR(s.x, (x + 0.5) * kSize / 50, 1.0) << x << "," << y;
            EXPECT_NEAR(s.y, (y + 0.5) * kSize / 30, 1.0) << x << "," << y;
        }
    }
}

// The programs outlive the device they were made on: a new device gets its
// own.
TEST_P(ShadedDistortion, ANewDeviceGetsItsOwnPrograms) {
    for (int round = 0; round < 2; ++round) {
        for (int kind : {42, 43}) {
            auto t = MakeAt(kind, 253);
            DrawFrame(t.get());
            EXPECT_EQ(Drawn(), kSize * kSize) << "round " << round << " kind " << kind;
        }
        picture.Release();
        frame.reset();
        TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DManager::Release(hwnd);
        frame = std::make_unique<TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame>();
        device = frame->GetDevice();
        ASSERT_NE(device, nullptr);
        MakePicture(kSize, kSize);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ShadedDistortion, ::testing::Values(Device{"Shaded", D3DPS_VERSION(1, 4), 8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class SoftwareDistortion : public Distortion {};

// Each line is cut into runs shorter than the amplitude; a run shows the
// source pixel of its own line at its middle, so each group of equal pixels
// holds its source.
TEST_P(SoftwareDistortion, LinesAreRunsOfTheirMiddlePixel) {
    for (int kind : {42, 43}) {
        auto t = MakeAt(kind, 200);  // runs shorter than 56
        DrawFrame(t.get());
        const bool rows = kind == 42;
        int runs = 0;
        for (int line = 0; line < kSize; ++line) {
            for (int i = 0; i < kSize;) {
                const Source s = rows ? At(i, line) : At(line, i);
                int end = i + 1;
                while (end < kSize) {
                    const Source n = rows ? At(end, line) : At(line, end);
                    if (n.picture != s.picture || n.x != s.x || n.y != s.y) break;
                    ++end;
                }
                if (s.picture) {
                    const int middle = rows ? s.x : s.y;
                    EXPECT_GE(middle, i) << kind << " line " << line;
                    EXPECT_LT(middle, end) << kind << " line " << line;
                    EXPECT_LT(end - i, 56) << kind << " line " << line;
                    ++runs;
                }
                i = end;
            }
        }
        EXPECT_GT(runs, 200) << kind;
    }
}

// Only the source rectangle is drawn.
TEST_P(SoftwareDistortion, OnlyTheRectangleIsDrawn) {
    auto t = MakeAt(43, 250);
    t->SetSrcRect(10, 20, 60, 50);
    DrawFrame(t.get());
    int inside = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 70; ++x) {
            const Source s = At(x, y);
            if (x >= 50 || y >= 30) {
                EXPECT_FALSE(s.picture) << x << "," << y;
                continue;
            }
            if (!s.picture) continue;
            ++inside;
            EXPECT_EQ(s.x, x + 10);
            EXPECT_LE(std::abs(s.y - (y + 20)), 6);
        }
    }
    EXPECT_GT(inside, 50 * 30 / 2);
}

INSTANTIATE_TEST_SUITE_P(Paths, SoftwareDistortion,
                         ::testing::Values(Device{"NoPs14", D3DPS_VERSION(1, 3), 8, false},
                                           Device{"OneStage", D3DPS_VERSION(1, 4), 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- objects that cannot be made ----

// The picture is 128 x 300: its copy takes 128 x 512 texels, the noise
// 128 x 256, the vertex buffer 4 vertices of 32 bytes.  Each case leaves
// video memory for everything but one of them: the draw is skipped whole,
// no constant set and nothing drawn.
TEST_P(ShadedDistortion, AnObjectThatCannotBeMadeSkipsTheDraw) {
    picture.Release();
    MakePicture(128, 300);
    constexpr uint32_t kCopy = 128 * 512 * 4, kNoise = 128 * 256 * 4, kBuffer = 4 * 32;
    struct Case {
        const char* missing;
        uint32_t budget;
    };
    for (const Case& c : {Case{"copy", kNoise + kBuffer}, Case{"noise", kCopy + kBuffer},
                          Case{"buffer", kCopy + kNoise + kBuffer - 1}}) {
        for (int kind : {42, 43}) {
            auto t = MakeAt(kind, 100);
            const std::vector<float> sentinel(16, 0.25f);
            device->SetPixelShaderConstant(0, sentinel.data(), 4);
            os::SetVideoMemoryTotal(static_cast<uint32_t>(os::VideoMemoryUsed()) + c.budget);
            DrawFrame(t.get());
            os::SetVideoMemoryTotal(os::kDefaultVideoMemoryBytes);
            EXPECT_EQ(Constants(), sentinel) << c.missing << " " << kind;
            EXPECT_EQ(Drawn(), 0) << c.missing << " " << kind;
            EXPECT_EQ(device->GetPixelShader(), 0u);
            EXPECT_EQ(device->GetTexture(0), nullptr);
            // With the memory back the same texture draws again.
            DrawFrame(t.get());
            EXPECT_NE(Constants(), sentinel) << c.missing << " " << kind;
            EXPECT_GT(Drawn(), 0) << c.missing << " " << kind;
        }
    }
}

// The software path's temporary texture cannot be made: nothing is drawn,
// and the motion goes on.
TEST_P(SoftwareDistortion, ATextureThatCannotBeMadeSkipsTheDraw) {
    for (int kind : {42, 43}) {
        auto t = MakeAt(kind, 100);
        os::SetVideoMemoryTotal(static_cast<uint32_t>(os::VideoMemoryUsed()) + 128 * 128 * 4 - 1);
        DrawFrame(t.get());
        os::SetVideoMemoryTotal(os::kDefaultVideoMemoryBytes);
        EXPECT_EQ(Drawn(), 0) << kind;
        t->Update();
        DrawFrame(t.get());
        EXPECT_GT(Drawn(), 0) << kind;
    }
}

}  // namespace
