/*
 * Tests textures and surfaces on a headless device: which size, format and pool a request ends up
 * with, how pictures turn into pixels, and what remains after a device loss. The tests steer the
 * device through d3d8::CurrentSettings(), for instance by listing refused formats, and read
 * results back through GetPixel, the log or a captured frame. Expected colours are computed by
 * fixture functions, so no reference image is needed. A test that counts log lines clears the log
 * just before the step it checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/D3DSurface.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/ImageFile.h"
#include "engine/graphics/Restore3DResource.h"
#include "platform/os/ShiftJis.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics::Graphics3D;
using gloam::testing::BmpSpec;
using gloam::testing::Quantise;

class D3DTextureTest : public gloam::testing::TextureFixtureT<64, 48> {
protected:
    // Counts the registry entries of r: 1 while a created texture waits for restore notices, 0
    // after Release or a failed Create.
    static size_t Registered(IRestore3DResource* r) {
        return CRestore3DResourceManager::GetInstance()->CountRegistered(r);
    }
};

TEST_F(D3DTextureTest, SurfaceCreationFallsBackOnceAndLocksOnce) {
    CD3DSurface surface;
    EXPECT_EQ(surface.GetSize().cx, 0);
    EXPECT_TRUE(log.Lines().empty());
    // Both formats are refused, yet the two requests end differently: A8R8G8B8 falls back to
    // A4R4G4B4, while R5G6B5 ends in no usable format and Create fails.
    d3d8::CurrentSettings().refusedFormats = {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5};
    ASSERT_TRUE(surface.Create(5, 3, D3DFMT_A8R8G8B8));
    EXPECT_EQ(surface.GetFormat(), D3DFMT_A4R4G4B4);
    EXPECT_EQ(surface.GetSize().cx, 5);
    EXPECT_TRUE(surface.Lock());
    EXPECT_FALSE(surface.Lock());
    EXPECT_NE(surface.GetBits(), nullptr);
    surface.Unlock();
    EXPECT_FALSE(surface.IsLocked());
    log.Clear();
    // The 5 by 3 surface still exists at this point; a failed Create must drop it as well, not
    // leave the old one behind.
    EXPECT_FALSE(surface.Create(5, 3, D3DFMT_R5G6B5));
    EXPECT_FALSE(surface.IsCreated());
    d3d8::CurrentSettings().refusedFormats.clear();
    ASSERT_TRUE(surface.Create(2, 2, kBackBufferFormat));
    EXPECT_EQ(surface.GetFormat(), static_cast<int>(device->GetBackBufferFormat()));
    EXPECT_FALSE(surface.Attach(nullptr));
    EXPECT_FALSE(surface.IsCreated());
}

TEST_F(D3DTextureTest, SizesFormatsAndPoolsARequestReallyGets) {
    // A request and what must come of it. Sides round up to powers of two, so 300 by 200 becomes
    // 512 by 256 and 1024 by 3 becomes 1024 by 4. With format 22 refused the texture comes out as
    // 26, whereas refusing 27 makes Create fail. A width of 1025 is one over the limit, and a zero
    // side fails without a line from the texture itself.
    struct Case {
        int w, h, format, pool;
        std::set<D3DFORMAT> refused;
        bool ok;
        int aw, ah, gotFormat, gotPool;
        const char* log;
    } cases[] = {
        {300, 200, 21, D3DPOOL_MANAGED, {}, true, 512, 256, 21, D3DPOOL_MANAGED, nullptr},
        {1, 1, 22, D3DPOOL_DEFAULT, {}, true, 1, 1, 22, D3DPOOL_DEFAULT, nullptr},
        {1024, 3, 21, D3DPOOL_MANAGED, {}, true, 1024, 4, 21, D3DPOOL_MANAGED, nullptr},
        {16, 16, 22, D3DPOOL_MANAGED, {D3DFMT_X8R8G8B8}, true, 16, 16, 26, D3DPOOL_MANAGED, nullptr},
        {16, 16, 27, D3DPOOL_MANAGED, {D3DFMT_R3G3B2}, false, 0, 0, 0, 0,
         "CD3DTexture::Create() 対応しないテクスチャフォーマット[27]"},
        {1025, 16, 21, D3DPOOL_MANAGED, {}, false, 0, 0, 0, 0,
         "CD3DTexture::Create() テクスチャサイズオーバー [作成サイズ:1025,16][最大サイズ:1024,1024]"},
        {0, 16, 21, D3DPOOL_MANAGED, {}, false, 0, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w * 1000 + c.format);
        d3d8::CurrentSettings().refusedFormats = c.refused;
        log.Clear();
        CD3DTexture t;
        const int32_t before = device->GetCaps()->GetUsedTextureMemory();
        ASSERT_EQ(t.Create(c.w, c.h, c.format, c.pool, false), c.ok);
        EXPECT_EQ(t.GetTextureSize().cx, c.aw);
        EXPECT_EQ(t.GetTextureSize().cy, c.ah);
        EXPECT_EQ(t.GetFormat(), c.gotFormat);
        EXPECT_EQ(t.GetPool(), c.gotPool);
        // Memory is counted at four bytes a texel whatever the format: the 16 by 16 texture that
        // ends up as A4R4G4B4 counts 1024 bytes, though its texels take two bytes each. A failed
        // request has aw and ah of 0 and must add nothing.
        EXPECT_EQ(device->GetCaps()->GetUsedTextureMemory() - before, c.aw * c.ah * 4);
        EXPECT_EQ(t.GetSize().cx, c.ok ? c.w : 0);
        EXPECT_EQ(Registered(&t), c.ok ? 1u : 0u);
        // The capability check logs its own refusal; the texture's lines are these.
        std::vector<std::string> own;
        for (const std::string& line : log.Lines())
            if (line.rfind("CD3DTexture::", 0) == 0) own.push_back(line);
        // The log holds Shift-JIS text while the expected line is written in UTF-8, so it is
        // converted before the comparison.
        EXPECT_EQ(own, c.log ? std::vector<std::string>{os::Utf8ToSjis(c.log)} : std::vector<std::string>{});
        // Runs for the failed rows too: releasing a texture that was not created must change
        // neither the memory count nor the registry.
        t.Release();
        EXPECT_EQ(device->GetCaps()->GetUsedTextureMemory(), before);
        EXPECT_EQ(Registered(&t), 0u);
    }
    CD3DTexture t;
    ASSERT_TRUE(t.Create(4, 4, kBackBufferFormat, D3DPOOL_MANAGED, false));
    EXPECT_EQ(t.GetFormat(), static_cast<int>(device->GetBackBufferFormat()));
}

class SquareOnlyTest : public gloam::testing::TextureFixtureT<64, 48> {
    void Configure(d3d8::Settings& s) override { s.caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY; }
};

TEST_F(SquareOnlyTest, TexturesAreSquare) {
    CD3DTexture t;
    // 300 rounds up to 512 and 200 to 256; when textures must be square, the longer side counts
    // for both.
    ASSERT_TRUE(t.Create(300, 200, 21, D3DPOOL_MANAGED, false));
    EXPECT_EQ(t.GetTextureSize().cx, 512);
    EXPECT_EQ(t.GetTextureSize().cy, 512);
}

TEST_F(D3DTextureTest, LockFillAndTheDefaultPool) {
    CD3DTexture managed;
    ASSERT_TRUE(managed.Create(300, 200, 21, D3DPOOL_MANAGED, false));
    ASSERT_TRUE(managed.Fill(0x80123456));
    ASSERT_TRUE(managed.Lock());
    EXPECT_FALSE(managed.Lock());
    EXPECT_TRUE(managed.IsLocked());
    // 300 by 200 was asked for but the texture is 512 by 256, so its last texel is row 255, column
    // 511, at four bytes a texel. Rows are stepped by GetPitch because a row may be longer than
    // its texels.
    const uint8_t* last = managed.GetBits() + 255 * managed.GetPitch() + 511 * 4;
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(last), 0x80123456u);  // beyond the requested size too
    managed.Unlock();
    EXPECT_EQ(managed.GetPixel(299, 199), 0x80123456u);
    ASSERT_TRUE(managed.Clear());
    EXPECT_EQ(managed.GetPixel(10, 10), 0u);

    CD3DTexture target;
    ASSERT_TRUE(target.Create(8, 8, 21, D3DPOOL_DEFAULT, true));
    log.Clear();
    EXPECT_FALSE(target.Lock());
    EXPECT_EQ(log.Lines().size(), 1u);
    ASSERT_TRUE(target.FillRect(0xff00ff00, RECT{2, 2, 6, 6}));
    // Right and bottom are exclusive in a RECT, so after clipping just the texel (0, 0) is left to
    // fill.
    ASSERT_TRUE(target.FillRect(0xff0000ff, RECT{-5, -5, 1, 1}));  // clipped to the texture
    // The target cannot be locked, so its texels are copied into a managed texture that GetPixel
    // can read.
    CD3DTexture readBack;
    ASSERT_TRUE(readBack.Create(8, 8, 21, D3DPOOL_MANAGED, false));
    ASSERT_TRUE(readBack.CopyFromTexture(&target, 0, 0, 0, 0, 8, 8));
    EXPECT_EQ(readBack.GetPixel(2, 2), 0xff00ff00u);
    EXPECT_EQ(readBack.GetPixel(0, 0), 0xff0000ffu);
    EXPECT_FALSE(target.IsSurfaceAcquired());
}

TEST_F(D3DTextureTest, EveryFormatLoadsEveryDepthWithAndWithoutKeyAndPlane) {
    // Every third pixel is the key colour, pure green.
    auto colour = [](int x, int y) {
        return (x + y) % 3 == 0 ? gloam::testing::Bgr{0, 255, 0} : gloam::testing::FixtureColour(x, y);
    };
    const int formats[] = {20, 21, 22, 23, 24, 25, 26, 27, 29, 30};
    // Three depths, two plane choices, ten formats and two key choices make 120 loads. The width
    // of 7 gives padded file rows at 8 bits (7 to 8 bytes) and 24 bits (21 to 24 bytes).
    for (int bits : {8, 24, 32}) {
        for (bool plane : {false, true}) {
            BmpSpec spec;
            spec.width = 7, spec.height = 5, spec.bits = bits, spec.colour = colour;
            const std::string name = "p" + std::to_string(bits) + (plane ? "a" : "");
            const std::string path = PutBmp(name, spec, plane);
            for (int format : formats) {
                for (bool key : {false, true}) {
                    SCOPED_TRACE(name + " format " + std::to_string(format) + (key ? " keyed" : ""));
                    CD3DTexture t;
                    ASSERT_TRUE(t.Load(path, format, D3DPOOL_MANAGED, key));
                    EXPECT_EQ(t.GetFormat(), format);
                    for (int y = 0; y < spec.height; ++y) {
                        for (int x = 0; x < spec.width; ++x) {
                            const auto c = gloam::testing::ExpectedColour(spec, x, y);
                            const bool keyed = key && c.r == 0 && c.g == 255 && c.b == 0;
                            // The key wins over the plane: a keyed texel gets alpha 0 whatever the
                            // plane holds. Without key or plane the texel is opaque.
                            const uint32_t alpha = keyed ? 0 : plane ? gloam::testing::FixtureAlpha(x, y) : 255;
                            // Quantise reduces the expected colour to what the format can hold. A
                            // pure green texel without a plane starts from 0x0000ff00 when keyed
                            // and from 0xff00ff00 when not.
                            ASSERT_EQ(t.GetPixel(x, y), Quantise(format, alpha << 24 | gloam::testing::Rgb(c)))
                                << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(D3DTextureTest, MaskLoadTakesTheAlphaFromTheBlueChannel) {
    BmpSpec spec;
    spec.width = 4, spec.height = 2;
    CD3DTexture t;
    ASSERT_TRUE(t.LoadNoKey(PutBmp("mask", spec), 21, D3DPOOL_MANAGED));
    // The blue byte moves up into the alpha byte and the colour bits must be zero: a blue of 0x40
    // gives 0x40000000.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(t.GetPixel(x, 1), uint32_t{gloam::testing::FixtureColour(x, 1).b} << 24);
    // A mask leaves m_FileName empty, yet it too must come back after a device loss, as the next
    // test checks.
    EXPECT_TRUE(t.GetCreateInfo().m_FileName.empty());
}

TEST_F(D3DTextureTest, DeviceLossRebuildsDefaultPoolAndReloadsFiles) {
    BmpSpec spec;
    spec.width = 6, spec.height = 4;
    const std::string path = PutBmp("pic", spec, true);
    CD3DTexture loaded, mask, target, kept, saved;
    ASSERT_TRUE(loaded.Load(path, 21, D3DPOOL_MANAGED, true));
    ASSERT_TRUE(mask.LoadNoKey(path, 26, D3DPOOL_MANAGED));
    ASSERT_TRUE(target.Create(16, 8, kBackBufferFormat, D3DPOOL_DEFAULT, true));
    // Set before Create, so that the texture does not enter the registry and the restore passes it
    // by.
    kept.SetAutoRestore(false);
    ASSERT_TRUE(kept.Create(4, 4, 21, D3DPOOL_MANAGED, false));
    ASSERT_TRUE(kept.Fill(0xff336699));
    ASSERT_TRUE(saved.Create(4, 4, 21, D3DPOOL_MANAGED, false));
    // Gives up the texture but keeps what is needed to create it again later, when RestoreSaved is
    // called.
    saved.SaveAndRelease();
    EXPECT_FALSE(saved.IsCreated());
    const uint32_t before = loaded.GetPixel(5, 3), maskBefore = mask.GetPixel(2, 1);

    d3d8::LoseDevices();
    ASSERT_TRUE(frame->Restore());
    // Loaded pictures are read again, with their key and mask paths.
    ASSERT_TRUE(loaded.IsCreated());
    EXPECT_EQ(loaded.GetPixel(5, 3), before);
    EXPECT_EQ(loaded.GetFileName(), path);
    ASSERT_TRUE(mask.IsCreated());
    EXPECT_EQ(mask.GetFormat(), 26);
    EXPECT_EQ(mask.GetPixel(2, 1), maskBefore);
    // The render target comes back in the pool, size and format it had.
    ASSERT_TRUE(target.IsCreated());
    EXPECT_EQ(target.GetPool(), D3DPOOL_DEFAULT);
    EXPECT_TRUE(target.IsRenderTarget());
    EXPECT_EQ(target.GetSize().cx, 16);
    // Not registered: untouched (managed: pixels kept).
    EXPECT_EQ(kept.GetPixel(1, 1), 0xff336699u);
    // Saved by its owner: only Restore brings it back.
    EXPECT_FALSE(saved.IsCreated());
    saved.RestoreSaved();
    EXPECT_TRUE(saved.IsCreated());
    EXPECT_EQ(saved.GetSize().cx, 4);
    // Being loaded again during the restore must not leave a second registry entry.
    EXPECT_EQ(Registered(&loaded), 1u);
}

TEST_F(D3DTextureTest, ReleaseUnbindsTheStagesHoldingIt) {
    CD3DTexture t;
    ASSERT_TRUE(t.Create(4, 4, 21, D3DPOOL_MANAGED, false));
    // Stage 3 rather than 0 shows that Release looks beyond the first stage. A stage left bound
    // would keep pointing at a released texture.
    ASSERT_TRUE(device->SetTexture(3, &t));
    EXPECT_EQ(device->GetTexture(3), static_cast<ID3DTexture*>(&t));
    t.Release();
    EXPECT_EQ(device->GetTexture(3), nullptr);
}

TEST_F(D3DTextureTest, FillRectBlendsAndInvertTwiceRestores) {
    Render(0xff204060, [&] {
        EXPECT_TRUE(DrawFillRect(device, 0, 0, 10, 10, 0x80ffffff));
        EXPECT_TRUE(DrawFillRect(device, 30, 10, 20, 20, 0xffffffff));  // right < left: culled
        EXPECT_TRUE(InvertRect(device, 40, 0, 64, 48));
        EXPECT_TRUE(InvertRect(device, 50, 0, 64, 48));
    });
    // mul(255, 128) + mul(d, 127) per channel
    auto blend = [](uint32_t d) { return 128 + ((d * 127 + 128 + ((d * 127 + 128) >> 8)) >> 8); };
    // The white fill has alpha 0x80, so it adds 128 and leaves 127/255 of what was there, rounded.
    // For 0x20: 32 * 127 + 128 = 4192, plus 4192 >> 8 = 16 gives 4208, and 4208 >> 8 = 16, so the
    // channel is 144 or 0x90. The whole pixel is 0x90a0b0.
    EXPECT_EQ(capture.At(9, 9), blend(0x20) << 16 | blend(0x40) << 8 | blend(0x60));
    EXPECT_EQ(capture.At(25, 15), 0x204060u);
    // One inversion gives 0xffffff - 0x204060 = 0xdfbf9f. The column x = 55 lies in both
    // rectangles, so there the second inversion brings the clear colour back.
    EXPECT_EQ(capture.At(45, 5), 0xdfbf9fu);
    EXPECT_EQ(capture.At(55, 5), 0x204060u);
    EXPECT_FALSE(DrawFillRect(nullptr, 0, 0, 1, 1, 0));
}

// An open image of any depth, its rows zero.
class ImageOfDepth : public TovoGameSDK4th::Base::Graphics::Graphics2D::IImageFile {
public:
    // The size of rows_ comes from GetPitch, which reads bits_ and size_. Members are initialised
    // in the order of their declaration, so rows_ has to stay after those two.
    ImageOfDepth(int bits, int width, int height)
        : bits_(bits), size_{width, height}, rows_(static_cast<size_t>(GetPitch()) * height, 0) {}
    bool Open(const std::string&) override { return true; }
    void Close() override {}
    uint8_t* GetBits() override { return rows_.data(); }
    uint8_t* GetAlphaBits() override { return nullptr; }
    int GetBitCount() override { return bits_; }
    SIZE GetSize() override { return size_; }
    // Bits round up to whole bytes and rows to a multiple of four. At width 5, 24 bits give 15 and
    // so 16 bytes, 15 bits give 10 and so 12, and 1 bit is counted as a full byte, giving 5 and so
    // 8.
    int GetPitch() override { return (size_.cx * ((bits_ + 7) / 8) + 3) & ~3; }
    int GetAlphaPitch() override { return 0; }
    bool Draw(HDC, int, int, int, int, int, int) override { return false; }
    bool IsOpen() override { return true; }
    std::string GetFileName() override { return "depth.bmp"; }

private:
    int bits_;
    SIZE size_;
    std::vector<uint8_t> rows_;
};

TEST_F(D3DTextureTest, AnImageNoConversionReadsLeavesTheSurfaceEmpty) {
    struct Case {
        int bits, format;
        bool mask, converted;
    } cases[] = {
        {24, D3DFMT_A8R8G8B8, false, true},  {32, D3DFMT_X8R8G8B8, false, true}, {16, D3DFMT_R5G6B5, false, true},
        {15, D3DFMT_A1R5G5B5, true, true},   {32, D3DFMT_X8R8G8B8, true, true},  // a mask into no alpha writes nothing
        {8, D3DFMT_A8R8G8B8, false, false},  {8, D3DFMT_X8R8G8B8, false, false}, {1, D3DFMT_A4R4G4B4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << " bits into " << c.format << (c.mask ? " as a mask" : ""));
        ImageOfDepth image(c.bits, 5, 3);
        CD3DSurface surface;
        log.Clear();
        const bool ok = c.mask ? surface.CreateAlphaFromImage(&image, c.format)
                               : surface.CreateFromImage(&image, c.format, false);
        EXPECT_EQ(ok, c.converted);
        // A refused image must leave no half-made surface and no lock, and write one log line. A
        // converted one writes none.
        EXPECT_EQ(surface.IsCreated(), c.converted);
        EXPECT_FALSE(surface.IsLocked());
        EXPECT_EQ(log.Lines().size(), c.converted ? 0u : 1u);
    }
}

}  // namespace
