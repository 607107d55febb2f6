/*
 * Checks textures that cut a picture into several device tiles, and those that wrap a single tile,
 * by comparing presented pixels and texel readback with the colours of generated BMPs. The
 * fixture's frame supplies the device, so textures are created inside the test bodies, after
 * SetUp. Drawing tests go through Render and then read the captured frame, while copy and edge
 * tests read texels directly. Loss tests call d3d8::LoseDevices, let the frame restore, and check
 * that the registered resources come back with the same pool, size and picture.
 */
#include <gtest/gtest.h>

#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/ImageFile.h"
#include "engine/graphics/Restore3DResource.h"
#include "engine/graphics/SurfaceImage.h"
#include "engine/graphics/TextureMulti.h"
#include "engine/graphics/TextureSingle.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics::Graphics3D;
using gloam::testing::BmpSpec;

// Pieces must add up to at least the length, and the table fixes how much waste is accepted. 240
// becomes 128 + 64 + 32 + 32 = 256, while 241 takes one 256. A short rest after other pieces gets
// 32, not its own power of two: 1025 is 1024 + 32, though a length of 1 alone gets 1. With a
// maximum of 256, 497 uses 256 + 128 + 64 + 32 + 16 = 496 and needs a final 32 for the last texel.
TEST(TilePiecesTest, CutsEachSideIntoPowersOfTwoWastingLittle) {
    struct Case {
        int length, maximum;
        std::vector<int> pieces;
    } cases[] = {
        {1, 1024, {1}},           {20, 1024, {32}},          {100, 1024, {128}},
        {127, 1024, {128}},       {128, 1024, {128}},        {130, 1024, {128, 32}},
        {240, 1024, {128, 64, 32, 32}},                     {241, 1024, {256}},
        {300, 1024, {256, 64}},   {480, 1024, {256, 128, 64, 32}},
        {600, 1024, {512, 128}},  {800, 1024, {512, 256, 32}}, {1000, 1024, {1024}},
        {1025, 1024, {1024, 32}}, {2000, 1024, {1024, 512, 256, 128, 64, 32}},
        {2033, 1024, {1024, 512, 256, 128, 64, 32, 16, 32}}, {497, 256, {256, 128, 64, 32, 16, 32}},
    };
    for (const Case& c : cases) EXPECT_EQ(TilePieces(c.length, c.maximum), c.pieces) << c.length;
}

// A 2048 x 600 screen: wide enough for the 2033-texel picture at 1:1.
class TextureMultiTest : public gloam::testing::TextureFixtureT<2048, 600> {
protected:
    // The picture as the screen shows it drawn at (0, 0) with its colours
    // unchanged; everything right of and below it the background.
    void ExpectPicture(const BmpSpec& spec) {
        // Scans the whole screen, not just the picture, so a tile drawn too wide or the padding of
        // an outer tile shows up as a wrong background pixel.
        for (int y = 0; y < kScreenH; ++y) {
            for (int x = 0; x < kScreenW; ++x) {
                const bool inside = x < spec.width && y < spec.height;
                // The capture clears the top byte, so the background 0xff0000ff is compared as
                // 0x0000ff.
                const uint32_t want = inside ? gloam::testing::Rgb(spec.colour(x, y)) : 0x000000ffu;
                // A failed ASSERT leaves this helper but not the calling test, which goes on to
                // its next step.
                ASSERT_EQ(capture.At(x, y), want) << x << "," << y;
            }
        }
    }
    void DrawWhole(ITexture& t) {
        // White at full alpha as the draw colour leaves the texture's colours as they are, which
        // the exact comparison depends on.
        Render(0xff0000ff, [&] { EXPECT_TRUE(t.Draw(0, 0, 0xffffffff)); });
    }
};

TEST_F(TextureMultiTest, LargePicturesDrawAtOneToOneAlsoAfterADeviceLoss) {
    BmpSpec screen, wide;
    screen.width = 800, screen.height = 600;
    wide.width = 2033, wide.height = 20, wide.bits = 32;
    CTextureMulti a, b;
    ASSERT_TRUE(a.Load(PutBmp("screen", screen), D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, false));
    ASSERT_TRUE(b.Load(PutBmp("wide", wide), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
    // 800 is cut into 512 + 256 + 32 and 600 into 512 + 128, so the last tile (2, 1) is 32 x 128.
    EXPECT_EQ(a.GetTileCount().cx, 3);
    EXPECT_EQ(a.GetTileCount().cy, 2);
    EXPECT_EQ(a.GetTileSize(2, 1).cx, 32);
    EXPECT_EQ(a.GetTileSize(2, 1).cy, 128);
    EXPECT_EQ(a.GetTextureSize().cx, 800);
    // The texture size is the sum of the tiles, 512 + 128 = 640 rows, while GetSize keeps the
    // picture's own 600.
    EXPECT_EQ(a.GetTextureSize().cy, 640);
    EXPECT_EQ(a.GetSize().cy, 600);
    EXPECT_EQ(b.GetTileCount().cx, 8);
    // Columns run 0 to 2 and rows 0 to 1; an index one past either end gives null instead of a
    // neighbouring tile.
    EXPECT_EQ(a.GetTile(3, 0), nullptr);
    EXPECT_EQ(a.GetTile(0, 2), nullptr);
    // The second round draws what the first round's restore rebuilt, so the pixels prove that the
    // tiles were filled again and not merely created.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        DrawWhole(a);
        ExpectPicture(screen);
        DrawWhole(b);
        ExpectPicture(wide);
        d3d8::LoseDevices();
        ASSERT_TRUE(frame->Restore());
        ASSERT_TRUE(a.IsCreated());
        EXPECT_EQ(a.GetPool(), D3DPOOL_DEFAULT);
        EXPECT_EQ(b.GetPool(), D3DPOOL_MANAGED);
        // Restoring must not add a second registration, or the next loss would restore the same
        // texture twice.
        EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountRegistered(&a), 1u);
    }
}

TEST_F(TextureMultiTest, ScaledAndTransformedDrawsOverSeveralTilesMeetWithoutGaps) {
    BmpSpec spec;
    spec.width = 300, spec.height = 40;  // 256 + 64 by 64
    CTextureMulti t;
    ASSERT_TRUE(t.Load(PutBmp("scaled", spec), 21, D3DPOOL_MANAGED, false));
    ASSERT_EQ(t.GetTileCount().cx, 2);
    D3DMATRIX identity{};
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1;
    // The source crosses the tile boundary at column 256, which lands at x = 10 + (256 - 200) * 2
    // = 122 on the screen. A gap or overlap between tiles would appear there.
    const FloatRect src{200, 5, 290, 35}, dst{10, 20, 190, 80};  // twice the size
    Render(0xff0000ff, [&] { EXPECT_TRUE(t.Draw(dst, src, 0xffffffff)); });
    const std::vector<uint32_t> plain = capture.pixels;
    for (int y = 0; y < kScreenH; ++y) {
        for (int x = 0; x < 300; ++x) {
            const bool inside = x >= 10 && x < 190 && y >= 20 && y < 80;
            // Integer division gives each texel two pixels per direction: x = 10 and 11 both show
            // column 200, and x = 122 is the first to show column 256, from the second tile.
            const uint32_t want =
                inside ? gloam::testing::Rgb(spec.colour(200 + (x - 10) / 2, 5 + (y - 20) / 2)) : 0x0000ffu;
            ASSERT_EQ(capture.At(x, y), want) << x << "," << y;
        }
    }
    // An identity matrix must give the same pixels as the plain draw, so the two drawing paths
    // have to agree on pixel placement.
    Render(0xff0000ff, [&] { EXPECT_TRUE(t.DrawTransformed(&identity, dst, src, 0xffffffff)); });
    EXPECT_EQ(capture.pixels, plain);
    // Pushed back by 7 * 150, the whole picture shrinks to half around its centre (150, 20).
    D3DMATRIX away = identity;
    // Row 3 of a Direct3D matrix holds the translation, so this moves the picture along z only.
    // Half size fits a viewing distance of 1050: 1050 / (1050 + 1050) = 1/2.
    away.m[3][2] = 1050;
    Render(0xff0000ff, [&] { EXPECT_TRUE(t.DrawTransformed(&away, 0, 0, 0xffffffff)); });
    const std::vector<uint32_t> pushed = capture.pixels;
    // Half of 300 x 40 is 150 x 20, which around (150, 20) spans 75 to 225 and 10 to 30.
    Render(0xff0000ff, [&] { EXPECT_TRUE(t.Draw(FloatRect{75, 10, 225, 30}, FloatRect{0, 0, 300, 40}, 0xffffffff)); });
    EXPECT_EQ(pushed, capture.pixels);
}

TEST_F(TextureMultiTest, TilesRepeatThePicturesLastColumnAndRowOnce) {
    BmpSpec spec;
    spec.width = 130, spec.height = 20;  // 128 + 32 by 32
    CTextureMulti t;
    ASSERT_TRUE(t.Load(PutBmp("edge", spec), 21, D3DPOOL_MANAGED, false));
    // The first tile holds columns 0 to 127, so columns 128 and 129 of the picture are columns 0
    // and 1 here. Column 2 is the repeat and column 3 is already empty; below, row 20 repeats row
    // 19 in the same way.
    CD3DTexture* right = t.GetTile(1, 0);
    ASSERT_NE(right, nullptr);
    const uint32_t lastColumn = 0xff000000 | gloam::testing::Rgb(spec.colour(129, 5));
    EXPECT_EQ(right->GetPixel(1, 5), lastColumn);
    EXPECT_EQ(right->GetPixel(2, 5), lastColumn);
    EXPECT_EQ(right->GetPixel(3, 5), 0u);
    EXPECT_EQ(right->GetPixel(1, 20), 0xff000000 | gloam::testing::Rgb(spec.colour(129, 19)));
    EXPECT_EQ(right->GetPixel(2, 20), 0u);  // the corner stays empty
    EXPECT_EQ(right->GetPixel(1, 21), 0u);
    // GetPixel on the whole texture takes picture coordinates and finds the tile itself; a
    // position outside the picture reads as 0.
    EXPECT_EQ(t.GetPixel(129, 19), 0xff000000 | gloam::testing::Rgb(spec.colour(129, 19)));
    EXPECT_EQ(t.GetPixel(200, 5), 0u);
}

TEST_F(TextureMultiTest, CopiesAcrossTileBoundariesAndBackOut) {
    BmpSpec spec;
    spec.width = 300, spec.height = 40;  // 256 + 64 columns
    TovoGameSDK4th::Base::Graphics::Graphics2D::CImageFile image;
    ASSERT_TRUE(image.Open(PutBmp("copy", spec)));
    CD3DSurface staging;
    ASSERT_TRUE(staging.CreateFromImage(&image, 21, false));
    CTextureMulti target, again;
    ASSERT_TRUE(target.Create(300, 40, 21, D3DPOOL_MANAGED, false));
    // The zeros left by Clear are what later shows that a copy did not write past its rectangle.
    ASSERT_TRUE(target.Clear());
    // A rectangle starting inside the first tile and reaching into the second.
    ASSERT_TRUE(target.CopyFromSurface(&staging, 250, 3, 10, 2, 20, 5));
    // The destination position comes before the source position. Columns 250 to 269 are written
    // from 10 to 29, so the two corners checked lie in different tiles, and column 270 must still
    // be 0.
    EXPECT_EQ(target.GetPixel(250, 3), staging.GetPixel(10, 2));
    EXPECT_EQ(target.GetPixel(269, 7), staging.GetPixel(29, 6));
    EXPECT_EQ(target.GetPixel(270, 7), 0u);
    ASSERT_TRUE(again.Create(300, 40, 21, D3DPOOL_MANAGED, false));
    ASSERT_TRUE(again.CopyFromImage(&staging, 0, 0, 0, 0, 300, 40));
    // Here the source crosses the boundary, columns 240 to 279, while the destination 200 to 239
    // stays within the first tile.
    ASSERT_TRUE(target.CopyFromTexture(&again, 200, 10, 240, 10, 40, 4));
    EXPECT_EQ(target.GetPixel(200, 10), staging.GetPixel(240, 10));
    EXPECT_EQ(target.GetPixel(239, 13), staging.GetPixel(279, 13));
    CD3DSurface out;
    ASSERT_TRUE(out.Create(50, 10, 22));
    ASSERT_TRUE(out.Clear());
    ASSERT_TRUE(CopyTextureToSurface(&out, &again, 1, 1, 250, 5, 10, 3));
    // The target surface is X8R8G8B8, whose top byte carries no alpha, so only the colour bits are
    // compared.
    EXPECT_EQ(out.GetPixel(1, 1) & 0xffffff, staging.GetPixel(250, 5) & 0xffffff);
    EXPECT_EQ(out.GetPixel(10, 3) & 0xffffff, staging.GetPixel(259, 7) & 0xffffff);
    CD3DTexture tile;
    ASSERT_TRUE(tile.Create(16, 16, 21, D3DPOOL_MANAGED, false));
    // Source columns 254 to 257 take two columns from each tile; texel (3, 3) comes from the
    // second one. The copy back below splits them over the boundary again.
    ASSERT_TRUE(CopyTextureToD3DTexture(&tile, &again, 0, 0, 254, 0, 4, 4));
    EXPECT_EQ(tile.GetPixel(3, 3), staging.GetPixel(257, 3));
    ASSERT_TRUE(target.CopyFromD3DTexture(&tile, 254, 30, 0, 0, 4, 4));
    EXPECT_EQ(target.GetPixel(257, 33), staging.GetPixel(257, 3));
    EXPECT_FALSE(CopyTextureToSurface(nullptr, &again, 0, 0, 0, 0, 1, 1));
    EXPECT_FALSE(target.CopyFromSurface(nullptr, 0, 0, 0, 0, 1, 1));
}

TEST_F(TextureMultiTest, RefusedTrueColourFallsBackAndTheKeyFollowsTheFormat) {
    d3d8::CurrentSettings().refusedFormats = {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5};
    CTextureMulti t;
    ASSERT_TRUE(t.Create(800, 600, 21, D3DPOOL_MANAGED, false));
    EXPECT_EQ(t.GetFormat(), D3DFMT_A4R4G4B4);
    // The key is reported in the precision of the format actually obtained: four bits per channel
    // leave 0xf0 in green.
    EXPECT_EQ(t.GetColorKey(), 0x00f000u);
    // The refusals have to go first, as R5G6B5 is among them and is requested next.
    d3d8::CurrentSettings().refusedFormats.clear();
    ASSERT_TRUE(t.Create(8, 8, D3DFMT_R5G6B5, D3DPOOL_MANAGED, false));
    t.SetColorKey(0xff0c0c0c);
    // Five bits turn 0x0c into 0x08 and six bits keep 0x0c, giving 0x080c08 without alpha. The
    // full key survives, as the next Create in A8R8G8B8 reports it unreduced.
    EXPECT_EQ(t.GetColorKey(), 0x080c08u);
    ASSERT_TRUE(t.Create(8, 8, 21, D3DPOOL_MANAGED, false));
    EXPECT_EQ(t.GetColorKey(), 0xff0c0c0cu);
}

TEST_F(TextureMultiTest, SaveAndReleaseWaitsForRestoreAndEmptyPicturesComeBackEmpty) {
    CTextureMulti t;
    ASSERT_TRUE(t.Create(300, 200, 103, D3DPOOL_DEFAULT, true));
    t.SaveAndRelease();
    d3d8::LoseDevices();
    ASSERT_TRUE(frame->Restore());
    // The frame's restore passes over a texture released this way; it stays empty until its own
    // Restore is called.
    EXPECT_FALSE(t.IsCreated());
    t.Restore();
    ASSERT_TRUE(t.IsCreated());
    EXPECT_EQ(t.GetSize().cx, 300);
    // Format 103 was asked for, yet the texture comes back in the back buffer's format.
    EXPECT_EQ(t.GetFormat(), static_cast<int>(device->GetBackBufferFormat()));
    EXPECT_FALSE(t.GetTile(0, 0)->IsRenderTarget());  // comes back as a plain texture
}

TEST_F(TextureMultiTest, FrameSurvivesALossBetweenTwoTextureDraws) {
    BmpSpec spec;
    spec.width = 40, spec.height = 30;
    const std::string path = PutBmp("loss", spec, false);
    CTextureMulti loadedDefault, loadedManaged;
    CTextureSingle single;
    ASSERT_TRUE(loadedDefault.Load(path, 21, D3DPOOL_DEFAULT, false));
    ASSERT_TRUE(loadedManaged.Load(path, 21, D3DPOOL_MANAGED, false));
    ASSERT_TRUE(single.Load(path, 21, D3DPOOL_DEFAULT, false));
    // Taken while all three textures exist, to show after the restore that their memory is counted
    // neither twice nor too low.
    const int32_t memory = device->GetCaps()->GetUsedTextureMemory();
    // The && chain stops at the first refused draw, so true means that all three were drawn.
    auto drawAll = [&] {
        return loadedDefault.Draw(0, 0, 0xffffffff) && loadedManaged.Draw(40, 0, 0xffffffff) &&
               single.Draw(80, 0, 0xffffffff);
    };
    ASSERT_TRUE(frame->BeginScene());
    frame->Clear(0xff0000ff);
    EXPECT_TRUE(drawAll());
    d3d8::LoseDevices();
    drawAll();  // refused by the lost device
    frame->EndScene();
    EXPECT_FALSE(frame->Present());  // fails and restores at once
    EXPECT_FALSE(frame->IsDeviceLost());
    EXPECT_EQ(device->GetCaps()->GetUsedTextureMemory(), memory);
    EXPECT_EQ(loadedDefault.GetPool(), D3DPOOL_DEFAULT);
    EXPECT_EQ(single.GetPool(), D3DPOOL_DEFAULT);
    Render(0xff0000ff, [&] { EXPECT_TRUE(drawAll()); });
    // The three copies stand side by side at x = 0, 40 and 80, so x % 40 is the column within
    // each.
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(capture.At(x, y), gloam::testing::Rgb(spec.colour(x % 40, y))) << x << "," << y;
    EXPECT_EQ(capture.At(120, 0), 0x0000ffu);
}

class SquareMultiTest : public gloam::testing::TextureFixtureT<64, 48> {
    // SetUp calls this before it makes the frame, so the device is created with these limits.
    void Configure(d3d8::Settings& s) override {
        s.caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
        s.caps.MaxTextureWidth = s.caps.MaxTextureHeight = 256;
    }
};

TEST_F(SquareMultiTest, SquareOnlyDevicesGetSquareTiles) {
    CTextureMulti t;
    ASSERT_TRUE(t.Create(800, 600, 21, D3DPOOL_MANAGED, false));
    // 800 needs four tiles of 256 and 600 needs three. The last column has only 800 - 768 = 32
    // texels left but still gets a full square.
    EXPECT_EQ(t.GetTileCount().cx, 4);
    EXPECT_EQ(t.GetTileCount().cy, 3);
    EXPECT_EQ(t.GetTileSize(3, 2).cx, 256);
    EXPECT_EQ(t.GetTextureSize().cx, 1024);
}

// ---- the single textures ----

class TextureSingleTest : public gloam::testing::TextureFixtureT<64, 48> {};

TEST_F(TextureSingleTest, OneTileForEveryColumnAndRow) {
    CTextureSingle single;
    ASSERT_TRUE(single.Create(300, 200, 21, D3DPOOL_MANAGED, false));
    // Column and row are ignored, unlike in the tiled texture, where an index past the end gives
    // null.
    EXPECT_EQ(single.GetTile(5, 7), single.GetTile(0, 0));
    EXPECT_EQ(single.GetTileCount().cx, 1);
    EXPECT_EQ(single.GetTextureSize().cx, 512);
    // The tile size is the picture's height of 200, not the allocated power of two.
    EXPECT_EQ(single.GetTileSize(3, 3).cy, 200);
    // One column over the 1024 limit cannot fit a single texture, while the tiled one below takes
    // it as 1024 + 32.
    EXPECT_FALSE(single.Create(1025, 16, 21, D3DPOOL_MANAGED, false));
    CTextureMulti multi;
    ASSERT_TRUE(multi.Create(1025, 16, 21, D3DPOOL_MANAGED, false));
    EXPECT_EQ(multi.GetTileCount().cx, 2);
}

TEST_F(TextureSingleTest, SingleTextureRestoresThroughItsTexture) {
    BmpSpec spec;
    spec.width = 5, spec.height = 3;
    CTextureSingle single;
    ASSERT_TRUE(single.Load(PutBmp("one", spec), 21, D3DPOOL_DEFAULT, false));
    EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountRegistered(&single), 1u);
    // The inner texture stays unregistered, since its wrapper restores it; registering both would
    // restore it twice.
    EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountRegistered(single.GetTile(0, 0)), 0u);
    d3d8::LoseDevices();
    ASSERT_TRUE(frame->Restore());
    ASSERT_TRUE(single.IsCreated());
    Render(0xff000000, [&] { EXPECT_TRUE(single.Draw(0, 0, 0xffffffff)); });
    EXPECT_EQ(capture.At(4, 2), gloam::testing::Rgb(spec.colour(4, 2)));
    single.Release();
    EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountRegistered(&single), 0u);
}

TEST_F(TextureSingleTest, ViewNeitherOwnsNorRestoresItsTexture) {
    // A view without a texture must answer each query with an empty result and refuse to draw.
    CTextureSingleInD3DWrapperNonOwner view;
    EXPECT_FALSE(view.IsCreated());
    EXPECT_EQ(view.GetSize().cx, 0);
    EXPECT_EQ(view.GetTile(0, 0), nullptr);
    EXPECT_FALSE(view.Draw(0, 0, 0xffffffff));
    CD3DTexture owned;
    ASSERT_TRUE(owned.Create(4, 4, 21, D3DPOOL_MANAGED, false));
    ASSERT_TRUE(owned.Fill(0xff112233));
    {
        // The inner block ends the view's life before the last check, so its destructor is covered
        // along with Release and OnDestroyDevice; none of them may release the owner's texture.
        CTextureSingleInD3DWrapperNonOwner scoped;
        EXPECT_TRUE(scoped.SetTexture(&owned));
        EXPECT_EQ(scoped.GetTile(9, 9), &owned);
        Render(0xff000000, [&] { EXPECT_TRUE(scoped.Draw(0, 0, 0xffffffff)); });
        EXPECT_EQ(capture.At(3, 3), 0x112233u);
        scoped.Release();
        scoped.OnDestroyDevice();
    }
    EXPECT_TRUE(owned.IsCreated());
}

}  // namespace
