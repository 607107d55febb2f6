/*
 * Plays small movies written by the tests and compares the texture they land in, pixel for pixel,
 * with the frame due at that time. A movie is opened, then played; its graph delivers frames by
 * the virtual clock to a renderer, which writes them into textures that the movie hands out. Each
 * test moves the clock and waits for the graph to catch up before it reads a texture. Drawing on
 * the device needs the real clock, so the one test that draws swaps clocks around it. The last
 * test drives the renderer alone, with samples built by hand.
 */
#include "engine/sound/MovieTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/SoundEx.h"
#include "platform/dsound/DSoundControl.h"
#include "platform/os/Clock.h"
#include "tests/engine/graphics/TextureFixture.h"
#include "tests/support/MovieFixture.h"

namespace {

using namespace TovoGameSDK4th::Base;
using Graphics::Graphics3D::CD3DTexture;
using Multimedia::CMovieTexture;
using Multimedia::CTextureRenderer;

// 6 by 4 pixels (a width that leaves two pixels after the steps of four),
// five frames at 10 a second: every pixel tells its frame, row and column.
constexpr int kMovieW = 6;
constexpr int kMovieH = 4;
// Red carries the frame, green the row and blue the column, so a wrong frame, a flipped picture or
// swapped channels each give a different value. Frame 2, column 5, row 3 is red 90, green 150,
// blue 150: 0x5A9696. The highest red, in frame 4, is 170, so no channel runs over into the next.
uint32_t Pixel(int f, int x, int y) {
    return static_cast<uint32_t>(10 + f * 40) << 16 | static_cast<uint32_t>(y * 50) << 8 | static_cast<uint32_t>(x * 30);
}

// The texture's pixels (A8R8G8B8 or A4R4G4B4 as 32-bit values), top row first.
std::vector<uint32_t> Read(CD3DTexture* texture) {
    // A null texture or one that does not lock gives an empty list, which can equal no frame, so
    // the comparison fails instead of crashing. The size read is that of the small movie, whatever
    // the size of the texture.
    std::vector<uint32_t> out;
    if (texture == nullptr || !texture->Lock()) return out;
    const bool wide = texture->GetFormat() == D3DFMT_A8R8G8B8;
    for (int y = 0; y < kMovieH; ++y) {
        // Rows are found by the pitch, since a locked texture may have padding after each row.
        const uint8_t* row = texture->GetBits() + y * texture->GetPitch();
        for (int x = 0; x < kMovieW; ++x) {
            uint32_t v = 0;
            // A 16-bit pixel fills only the two low bytes; `v` starts at zero so that the upper
            // half is defined.
            std::memcpy(&v, row + x * (wide ? 4 : 2), wide ? 4 : 2);
            out.push_back(v);
        }
    }
    texture->Unlock();
    return out;
}

// What Read returns for a frame in A8R8G8B8: the same order of pixels, with full alpha added, as
// the video has none.
std::vector<uint32_t> Frame(int f) {
    std::vector<uint32_t> out;
    for (int y = 0; y < kMovieH; ++y) {
        for (int x = 0; x < kMovieW; ++x) out.push_back(0xFF000000u | Pixel(f, x, y));
    }
    return out;
}

class MovieTextureTest : public gloam::testing::TextureFixtureT<64, 48> {
protected:
    void SetUp() override {
        // The base makes the window and the device first; the movie below needs both.
        TextureFixtureT::SetUp();
        // The device is made on the real clock (it measures the processor).
        scoped = std::make_unique<os::ScopedClock>(&clock);
        movie = std::make_unique<CMovieTexture>();  // for the window just made
        dsound::SetOutputMode(dsound::Output::Clock);
        gloam::testing::MovieSpec spec;
        spec.width = kMovieW;
        spec.height = kMovieH;
        // The two files differ only in the sound track, so m.avi serves the picture tests and
        // s.avi the one for volume and pan.
        ASSERT_TRUE(gloam::testing::WriteMovie(dir.Native("m.avi"), spec, Pixel));
        spec.withSound = true;
        ASSERT_TRUE(gloam::testing::WriteMovie(dir.Native("s.avi"), spec, Pixel));
        // Lines logged during the set-up would otherwise count in the tests that expect an empty
        // log.
        log.Clear();
    }
    void TearDown() override {
        // The movie goes first, while its clock, window and device still exist; then the real
        // clock comes back for the base to close down on.
        movie.reset();
        scoped.reset();
        TextureFixtureT::TearDown();
    }
    std::string Name(const std::string& file) { return dir.EnginePath() + "\\" + file; }
    // Moves the clock to `t` and lets the movie do what is due by then.
    void RunTo(os::Millis t) {
        // Setting the clock only makes work due. Without the wait, a test could read the texture
        // before the frame was written. The assertions here leave only this function, so a test
        // goes on to its own checks after a failure.
        clock.Set(t);
        ASSERT_NE(movie->GetGraph(), nullptr);
        ASSERT_TRUE(movie->GetGraph()->WaitUntilCaughtUp());
    }
    std::vector<uint32_t> Shown() { return Read(movie->GetTexture()); }

    os::VirtualClock clock{0};
    std::unique_ptr<os::ScopedClock> scoped;
    std::unique_ptr<CMovieTexture> movie;
};

TEST_F(MovieTextureTest, FramesLandUprightAtTheirTimesAndPauseStopAndTheEndHoldTheLastOne) {
    // One registry entry for the window, however many movies it plays.
    Multimedia::CDirectShow* shown = Multimedia::CDirectShowManager::GetInstance()->Find(hwnd);
    ASSERT_NE(shown, nullptr);
    CMovieTexture second;
    // The second movie is made for the same window and must find the entry of the first, not
    // replace it.
    EXPECT_EQ(Multimedia::CDirectShowManager::GetInstance()->Find(hwnd), shown);

    ASSERT_TRUE(movie->Open(Name("M.AVI")));  // any letter case
    CD3DTexture* first = movie->GetTexture();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSize().cx, kMovieW);
    EXPECT_EQ(first->GetSize().cy, kMovieH);
    EXPECT_EQ(first->GetFormat(), D3DFMT_A8R8G8B8);
    // Made at open, unwritten until the first frame.
    EXPECT_EQ(Shown(), std::vector<uint32_t>(kMovieW * kMovieH, 0));

    ASSERT_TRUE(movie->Play());
    RunTo(0);
    // The first frame is due at time 0, so it shows without the clock having moved.
    EXPECT_EQ(Shown(), Frame(0));
    EXPECT_NE(movie->GetTexture(), first);  // the hidden texture was written, then shown
    RunTo(250);
    // At 10 frames a second each lasts 100 ms: 250 / 100 gives frame 2. Frame 1 has passed in the
    // same move.
    EXPECT_EQ(Shown(), Frame(2));

    ASSERT_TRUE(movie->Pause());
    EXPECT_TRUE(movie->IsPause());
    // The movie's own time stands at 250 ms while the clock runs on to 5000.
    RunTo(5000);
    EXPECT_EQ(Shown(), Frame(2));
    ASSERT_TRUE(movie->Play());
    EXPECT_FALSE(movie->IsPause());
    // Play went on from 250 ms when the clock stood at 5000, so 5060 is 310 ms into the movie:
    // frame 3.
    RunTo(5060);
    EXPECT_EQ(Shown(), Frame(3));

    // The end: the last frame stays while the movie still runs.
    RunTo(9000);
    EXPECT_EQ(Shown(), Frame(4));
    RunTo(20000);
    EXPECT_EQ(Shown(), Frame(4));
    // Five frames in the file and five deliveries: neither the pause nor the long wait at the end
    // sent one twice.
    EXPECT_EQ(movie->GetGraph()->FramesDelivered(), 5u);

    // Stop keeps the last picture but gives up the place in the movie: the next Play begins at
    // frame 0 again, not at the end.
    ASSERT_TRUE(movie->Stop());
    RunTo(21000);
    EXPECT_EQ(Shown(), Frame(4));
    ASSERT_TRUE(movie->Play());
    RunTo(21000);
    EXPECT_EQ(Shown(), Frame(0));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(MovieTextureTest, AStopTimeHoldsItsFrameAndReopeningStartsAFreshMovie) {
    ASSERT_TRUE(movie->Open(Name("m.avi")));
    // Frames 0 and 1 begin at 0 and 100 ms, before the stop at 150; frame 2 would begin at 200 and
    // is never delivered. That makes two deliveries however far the clock goes.
    ASSERT_EQ(movie->GetGraph()->SetStopTime(0.15), S_OK);
    ASSERT_TRUE(movie->Play());
    RunTo(1000);
    EXPECT_EQ(Shown(), Frame(1));
    EXPECT_EQ(movie->GetGraph()->FramesDelivered(), 2u);

    // A new open stands still on unwritten textures until it runs.
    ASSERT_TRUE(movie->Open(Name("m.avi")));
    // Two seconds pass without Play: opening alone must not start the movie or keep a picture of
    // the former one.
    RunTo(2000);
    EXPECT_EQ(Shown(), std::vector<uint32_t>(kMovieW * kMovieH, 0));
    ASSERT_TRUE(movie->Play());
    RunTo(2000);
    EXPECT_EQ(Shown(), Frame(0));
}

TEST_F(MovieTextureTest, VideoInAnotherFormatArrivesConvertedToRgb) {
    gloam::testing::MovieSpec spec;
    spec.height = kMovieH;
    // Planar 4:2:0 rows of 16 pixels, uncompressed.
    spec.pixelFormat = AV_PIX_FMT_YUV420P;
    spec.container = "avi";
    spec.width = 16;
    // One colour a frame, so that the shared chroma loses nothing.
    ASSERT_TRUE(gloam::testing::WriteMovie(dir.Native("yuv.avi"), spec, [](int f, int, int) { return Pixel(f, 1, 1); }));
    ASSERT_TRUE(movie->Open(Name("yuv.avi")));
    ASSERT_TRUE(movie->Play());
    RunTo(100);
    // Read covers 6 by 4 pixels, so only the left part of the 16-pixel rows is compared. Every
    // pixel of a frame has the same colour, and at 100 ms that is the colour of frame 1.
    const std::vector<uint32_t> shown = Shown(), expected(kMovieW * kMovieH, 0xFF000000u | Pixel(1, 1, 1));
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i] >> 24, 0xFFu) << i;
        for (int shift : {0, 8, 16}) {
            const int got = static_cast<int>(shown[i] >> shift & 0xFF), want = static_cast<int>(expected[i] >> shift & 0xFF);
            // Going to YUV and back rounds each channel, so a few steps of difference are allowed.
            // Alpha is not part of that and is checked exactly above.
            EXPECT_NEAR(got, want, 4) << "pixel " << i << " shift " << shift;
        }
    }
}

// Drawn 1:1 through the device, a frame reaches the back buffer pixel for
// pixel: exactly from 24-bit video, within the rounding of the 8-bit
// limited-range round trip from planar 4:2:0 (odd sizes, one colour).
TEST_F(MovieTextureTest, AFrameDrawnOneToOneReachesTheBackBufferPixelForPixel) {
    constexpr D3DCOLOR kBackground = 0xff204060;
    constexpr int kX = 5, kY = 7;
    struct Case {
        const char* file;
        int width, height, tolerance;
        AVPixelFormat format;
        uint32_t (*pixel)(int f, int x, int y);
    };
    // m.avi comes from SetUp and must match exactly; y.avi is written in the loop. Its 7 by 5
    // pixels cannot be halved evenly for the chroma planes, which tests the last column and row.
    const Case cases[] = {
        {"m.avi", kMovieW, kMovieH, 0, AV_PIX_FMT_BGR24, Pixel},
        {"y.avi", 7, 5, 4, AV_PIX_FMT_YUV420P, [](int f, int, int) { return Pixel(f, 3, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.format != AV_PIX_FMT_BGR24) {
            gloam::testing::MovieSpec spec;
            spec.width = c.width;
            spec.height = c.height;
            spec.pixelFormat = c.format;
            spec.container = "avi";
            ASSERT_TRUE(gloam::testing::WriteMovie(dir.Native(c.file), spec, c.pixel));
        }
        ASSERT_TRUE(movie->Open(Name(c.file)));
        ASSERT_TRUE(movie->Play());
        // The clock keeps running from case to case, so the time is counted from now: 200 ms after
        // Play is frame 2 in both.
        RunTo(clock.Now() + 200);
        CD3DTexture* texture = movie->GetTexture();
        ASSERT_NE(texture, nullptr);
        // The frame paces itself on the real clock; paused, the movie
        // delivers nothing whichever clock it reads meanwhile.
        ASSERT_TRUE(movie->Pause());
        scoped.reset();
        Render(kBackground, [&] { EXPECT_TRUE(texture->Draw(kX, kY, 0xffffffff)); });
        // The virtual clock kept its time while it was set aside, so the movie carries on from
        // where it was paused.
        scoped = std::make_unique<os::ScopedClock>(&clock);
        ASSERT_EQ(capture.width, kScreenW);
        for (int y = 0; y < kScreenH; ++y) {
            for (int x = 0; x < kScreenW; ++x) {
                const bool inside = x >= kX && x < kX + c.width && y >= kY && y < kY + c.height;
                // Inside the picture the offset of the drawing is taken off again to find the
                // source pixel. Outside it the background must be untouched, with no tolerance, so
                // a picture one pixel too large fails too.
                const uint32_t want = inside ? c.pixel(2, x - kX, y - kY) : (kBackground & 0xffffff);
                for (int shift : {0, 8, 16}) {
                    const int got = static_cast<int>(capture.At(x, y) >> shift & 0xFF);
                    ASSERT_NEAR(got, static_cast<int>(want >> shift & 0xFF), inside ? c.tolerance : 0)
                        << "at " << x << "," << y << " shift " << shift;
                }
            }
        }
        ASSERT_TRUE(movie->Stop());
    }
}

TEST_F(MovieTextureTest, FilesThatCannotPlayFailWithOneLogLineAndLeaveItClosed) {
    dir.Write("bad.avi", "RIFF\x10\0\0\0AVI not really a movie");
    // A file that does not exist, one that is no movie, and a name of more than 300 characters.
    const std::string cases[] = {Name("missing.avi"), Name("bad.avi"), Name(std::string(300, 'a') + ".avi")};
    for (const std::string& name : cases) {
        SCOPED_TRACE(name.substr(0, 60));
        // Each round starts from a movie that is open, so the failed Open also has to let go of
        // that one.
        ASSERT_TRUE(movie->Open(Name("m.avi")));
        log.Clear();
        EXPECT_FALSE(movie->Open(name));
        EXPECT_EQ(log.Take().size(), 1u);
        EXPECT_EQ(movie->GetTexture(), nullptr);
        EXPECT_EQ(movie->GetGraph(), nullptr);
        // Calls on a closed movie fail quietly: the check after the loop finds no line beyond the
        // one taken for each Open.
        EXPECT_FALSE(movie->Play());
        EXPECT_FALSE(movie->Pause());
        EXPECT_FALSE(movie->Stop());
        EXPECT_FALSE(movie->IsPause());
        EXPECT_FALSE(movie->SetVolumeEx(500));
        EXPECT_FALSE(movie->SetPan(0));
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(MovieTextureTest, VolumeAndPanGoThroughTheSoundCurves) {
    ASSERT_TRUE(movie->Open(Name("s.avi")));
    struct Case {
        int ex, hundredths;
    };
    // The scale from 0 to 1000 is not linear in hundredths of a decibel: half way, at 500, is
    // about 10 dB down, not half of the 100 dB range.
    for (const Case& c : {Case{0, -10000}, Case{1, -8996}, Case{500, -1001}, Case{999, -1}, Case{1000, 0}}) {
        ASSERT_TRUE(movie->SetVolumeEx(c.ex));
        // Starts at a value no case expects, so a getter that writes nothing is noticed.
        LONG volume = 1;
        movie->GetGraph()->GetVolume(&volume);
        EXPECT_EQ(volume, c.hundredths) << c.ex;
    }
    // The sign tells the side and zero is the middle. A pan of -500 gives the same 1001 hundredths
    // as a volume of 500 does.
    for (const Case& c : {Case{-1000, -10000}, Case{-500, -1001}, Case{0, 0}, Case{10, 14}, Case{1000, 10000}}) {
        ASSERT_TRUE(movie->SetPanEx(c.ex));
        LONG balance = 1;
        movie->GetGraph()->GetBalance(&balance);
        EXPECT_EQ(balance, c.hundredths) << c.ex;
    }
    // SetVolume takes hundredths of a decibel directly; 0 is full volume, so anything above is
    // refused.
    EXPECT_FALSE(movie->SetVolume(1));

    // Heard through the mixer: fully right leaves the left side silent.
    dsound::StartCapture();
    // The loops above ended on full volume and on pan 1000, and the movie plays with both.
    ASSERT_TRUE(movie->Play());
    for (os::Millis t = 0; t <= 300; t += 10) RunTo(t);
    const std::vector<int16_t> out = dsound::TakeCapture();
    dsound::StopCapture();
    size_t heard = 0;
    // The samples come in pairs, left then right. Each left one must be zero, while a right one
    // counts only at its exact value, so both a wrong volume and silence fail the last check.
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        EXPECT_EQ(out[i], 0);
        heard += out[i + 1] == -1234;
    }
    EXPECT_GT(heard, 44100u / 10);
}

TEST_F(MovieTextureTest, ADeviceLossDropsNoMemoryAndTheTexturesComeBack) {
    ASSERT_TRUE(movie->Open(Name("m.avi")));
    ASSERT_TRUE(movie->Play());
    RunTo(0);
    ASSERT_EQ(Shown(), Frame(0));
    // The movie keeps running while the device is lost: frame 1 falls due before Restore and has
    // no usable texture to go to.
    d3d8::LoseDevices();
    RunTo(100);
    ASSERT_TRUE(frame->Restore());
    ASSERT_NE(movie->GetTexture(), nullptr);
    // Frame 2, due at 200 ms, is the first to be delivered after Restore, so its picture has to
    // come from new writing and not from what the texture held before.
    RunTo(250);
    EXPECT_TRUE(movie->GetTexture()->IsCreated());
    EXPECT_EQ(Shown(), Frame(2));
    // Frames go to the hidden texture in turn, so one more frame shows that the second of the pair
    // came back as well.
    RunTo(350);
    EXPECT_EQ(Shown(), Frame(3));
}

// The renderer on its own: the media types it takes, top-down headers,
// and a device that refuses A8R8G8B8 (the textures fall back to A4R4G4B4).
class RefusedFormatTest : public MovieTextureTest {
protected:
    // With A8R8G8B8 refused by the device, whatever this fixture's tests create has to use the
    // other format.
    void Configure(d3d8::Settings& s) override { s.refusedFormats.insert(D3DFMT_A8R8G8B8); }
};

// A sample with nothing but its bytes. It owns them, so the pointer it hands out holds only as
// long as the sample lives.
class BytesSample : public dshow::IMediaSample {
public:
    explicit BytesSample(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    HRESULT GetPointer(BYTE** buffer) override {
        *buffer = m_Bytes.data();
        return S_OK;
    }
    LONG GetActualDataLength() override { return static_cast<LONG>(m_Bytes.size()); }

private:
    std::vector<uint8_t> m_Bytes;
};

TEST_F(RefusedFormatTest, TheRendererTakesRgb24OnlyAndWritesRowsUprightInA4R4G4B4) {
    // No graph stands behind the renderer, so the test makes the calls itself and in the needed
    // order: SetMediaType creates the textures that DoRenderSample then writes to.
    CTextureRenderer renderer(nullptr, nullptr);
    struct Case {
        int major, sub, format;
        HRESULT expected;
    };
    // Only 24-bit RGB video is taken. A wrong kind of stream or pixel gives E_FAIL, while a
    // missing format block gives E_INVALIDARG.
    for (const Case& c : {Case{dshow::MEDIATYPE_Video, dshow::MEDIASUBTYPE_RGB24, dshow::FORMAT_VideoInfo, S_OK},
                          Case{dshow::MEDIATYPE_Video, dshow::MEDIASUBTYPE_RGB32, dshow::FORMAT_VideoInfo, E_FAIL},
                          Case{dshow::MEDIATYPE_Audio, dshow::MEDIASUBTYPE_RGB24, dshow::FORMAT_VideoInfo, E_FAIL},
                          Case{dshow::MEDIATYPE_Video, dshow::MEDIASUBTYPE_RGB24, dshow::FORMAT_None, E_INVALIDARG}}) {
        dshow::CMediaType type;
        type.majortype = c.major;
        type.subtype = c.sub;
        type.formattype = c.format;
        EXPECT_EQ(renderer.CheckMediaType(&type), c.expected) << c.major << " " << c.sub << " " << c.format;
    }
    dshow::CMediaType type;
    // A row of 6 pixels at 3 bytes is 18 bytes, rounded up to 20 for alignment to four.
    type.video = {kMovieW, -kMovieH, 20};  // a top-down header still gives its height
    ASSERT_EQ(renderer.SetMediaType(&type), S_OK);
    ASSERT_EQ(renderer.GetTexture()->GetFormat(), D3DFMT_A4R4G4B4);
    EXPECT_EQ(renderer.GetTexture()->GetSize().cy, kMovieH);
    // Rows bottom-up (B, G, R), each padded to 20 bytes.
    std::vector<uint8_t> bytes(20 * kMovieH, 0);
    for (int y = 0; y < kMovieH; ++y) {
        for (int x = 0; x < kMovieW; ++x) {
            const uint32_t p = Pixel(3, x, y);
            // The top row of the picture is the last in memory: row 0 starts at byte 60 and row 3
            // at byte 0.
            uint8_t* at = &bytes[(kMovieH - 1 - y) * 20 + x * 3];
            at[0] = p & 0xFF, at[1] = p >> 8 & 0xFF, at[2] = p >> 16 & 0xFF;
        }
    }
    BytesSample sample(bytes);
    ASSERT_EQ(renderer.DoRenderSample(&sample), S_OK);
    std::vector<uint32_t> expected;
    for (int y = 0; y < kMovieH; ++y) {
        for (int x = 0; x < kMovieW; ++x) {
            const uint32_t p = Pixel(3, x, y);
            // Each channel keeps its upper four bits under full alpha. Column 5 of row 3 is red
            // 130, green 150, blue 150, or 0x82, 0x96, 0x96, and becomes 0xF899.
            expected.push_back(0xF000u | (p >> 20 & 0xF) << 8 | (p >> 12 & 0xF) << 4 | (p >> 4 & 0xF));
        }
    }
    EXPECT_EQ(Read(renderer.GetTexture()), expected);
    // A short sample is refused and the shown frame stays.
    BytesSample shortSample(std::vector<uint8_t>(20 * kMovieH - 1, 0xFF));
    EXPECT_EQ(renderer.DoRenderSample(&shortSample), E_FAIL);
    EXPECT_EQ(Read(renderer.GetTexture()), expected);
}

}  // namespace
