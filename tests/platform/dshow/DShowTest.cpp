#include "platform/dshow/DShow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dshow/MovieModule.h"
#include "platform/dsound/DSoundControl.h"
#include "platform/os/Clock.h"
#include "support/MovieFixture.h"
#include "support/TempDir.h"

namespace {

constexpr int kWidth = 6;
constexpr int kHeight = 4;
constexpr int kFrames = 5;

// Frame f, row r (top-down), any column: blue f * 40, green r * 50, red 10.
uint8_t Expected(int f, int r, int channel) {
    const uint8_t bgr[3] = {static_cast<uint8_t>(f * 40), static_cast<uint8_t>(r * 50), 10};
    return bgr[channel];
}

// The picture of Expected as 0xRRGGBB.
uint32_t Pixel(int f, int, int r) {
    return static_cast<uint32_t>(Expected(f, r, 2)) << 16 | Expected(f, r, 1) << 8 | Expected(f, r, 0);
}

bool WriteMovie(const std::string& path, bool withSound = false) {
    gloam::testing::MovieSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.frames = kFrames;
    spec.withSound = withSound;
    return gloam::testing::WriteMovie(path, spec, Pixel);
}

// Keeps the offered type and a copy of the last frame.
class Recorder : public dshow::CBaseVideoRenderer {
public:
    HRESULT CheckMediaType(const dshow::CMediaType* type) override {
        return refuse ? E_FAIL : (type->subtype == dshow::MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL);
    }
    HRESULT SetMediaType(const dshow::CMediaType* type) override {
        format = type->video;
        return S_OK;
    }
    HRESULT DoRenderSample(dshow::IMediaSample* sample) override {
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        std::lock_guard lock(mu);
        last.assign(p, p + sample->GetActualDataLength());
        return S_OK;
    }
    dshow::VideoFormat format;
    bool refuse = false;
    std::mutex mu;
    std::vector<uint8_t> last;
};

class DShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dsound::SetOutputMode(dsound::Output::Clock);
        ASSERT_TRUE(WriteMovie(dir.Native("m.avi")));
        player.SetRenderer(&renderer);
    }
    // Moves the clock to `t` and lets the player do what is due by then.
    void RunTo(os::Millis t) {
        clock.Set(t);
        ASSERT_TRUE(player.WaitUntilCaughtUp());
    }
    // `ms` of the clock in steps of 10 ms, so that the mixer plays a
    // movie's sound along.
    void RunFor(os::Millis ms) {
        for (const os::Millis start = clock.Now(); clock.Now() < start + ms;) RunTo(clock.Now() + 10);
    }
    int Blue() {
        std::lock_guard lock(renderer.mu);
        return renderer.last.empty() ? -1 : renderer.last[0];
    }

    os::VirtualClock clock{0};
    os::ScopedClock scoped{&clock};
    TempDir dir;
    Recorder renderer;
    dshow::CMoviePlayer player;
};

TEST_F(DShowTest, FramesArriveAtTheirTimesBottomUpAndTheLastOneHolds) {
    ASSERT_EQ(player.Open(dir.Native("m.avi")), S_OK);
    // The renderer was offered 24-bit RGB at open, before any frame.
    EXPECT_EQ(renderer.format.width, kWidth);
    EXPECT_EQ(renderer.format.height, kHeight);
    EXPECT_EQ(renderer.format.pitch, 20);
    EXPECT_EQ(player.FramesDelivered(), 0u);
    double duration = 0.0;
    ASSERT_EQ(player.GetDuration(&duration), S_OK);
    EXPECT_NEAR(duration, 0.5, 1e-6);
    dshow::FilterState state{};
    player.GetState(1, &state);
    EXPECT_EQ(state, dshow::State_Stopped);
    ASSERT_EQ(player.Run(), S_OK);
    RunTo(0);
    ASSERT_EQ(player.FramesDelivered(), 1u);
    {
        std::lock_guard lock(renderer.mu);
        // The first row in memory is the picture's bottom row.
        ASSERT_EQ(renderer.last.size(), 20u * kHeight);
        for (int r = 0; r < kHeight; ++r) EXPECT_EQ(renderer.last[r * 20 + 1], Expected(0, kHeight - 1 - r, 1));
    }
    RunFor(250);
    EXPECT_EQ(player.FramesDelivered(), 3u);
    EXPECT_EQ(Blue(), Expected(2, 0, 0));
    ASSERT_EQ(player.Pause(), S_OK);
    RunTo(5000);
    EXPECT_EQ(player.FramesDelivered(), 3u);
    ASSERT_EQ(player.Run(), S_OK);
    RunTo(5060);
    EXPECT_EQ(player.FramesDelivered(), 4u);
    RunFor(9000 - 5060);
    EXPECT_EQ(player.FramesDelivered(), 5u);
    EXPECT_EQ(Blue(), Expected(4, 0, 0));
    player.GetState(1, &state);
    EXPECT_EQ(state, dshow::State_Running);
    // Stop rewinds; the next run starts from the first frame.
    ASSERT_EQ(player.Stop(), S_OK);
    ASSERT_EQ(player.Run(), S_OK);
    RunTo(9000);
    EXPECT_EQ(Blue(), Expected(0, 0, 0));
    EXPECT_EQ(player.SetVolume(1), E_INVALIDARG);
    EXPECT_EQ(player.SetBalance(-10000), S_OK);
    player.Close();
}

// The player's own lines ("dshow: ...") of what `open` wrote to the error
// output.
std::vector<std::string> PlayerLines(const std::function<void()>& open) {
    ::testing::internal::CaptureStderr();
    open();
    std::istringstream log(::testing::internal::GetCapturedStderr());
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        if (line.starts_with("dshow:")) lines.push_back(line);
    }
    return lines;
}

// A movie that does not open says why, in one line.
TEST_F(DShowTest, StopTimeEndsEarlyAndBadFilesFail) {
    ASSERT_EQ(player.Open(dir.Native("m.avi")), S_OK);
    player.SetStopTime(0.15);
    player.Run();
    RunFor(1000);
    EXPECT_EQ(player.FramesDelivered(), 2u);
    const auto failsSaying = [&](const std::string& file, HRESULT result, const std::string& why) {
        SCOPED_TRACE(file);
        const std::string path = dir.Native(file);
        const std::vector<std::string> lines = PlayerLines([&] { EXPECT_EQ(player.Open(path), result); });
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "dshow: cannot open the movie " + path + ": " + why);
        EXPECT_NE(player.Run(), S_OK);
    };
    dir.Write("bad.avi", "RIFF not a movie");
    failsSaying("bad.avi", E_FAIL, "not a container libav knows");
    failsSaying("missing.avi", E_FAIL, "No such file or directory");
    // A picture wider or taller than the largest texture fails before its
    // frame buffers are made.
    for (const auto& [width, height] : {std::pair{2049, 1}, std::pair{1, 2049}}) {
        gloam::testing::MovieSpec spec;
        spec.width = width;
        spec.height = height;
        spec.frames = 1;
        ASSERT_TRUE(gloam::testing::WriteMovie(dir.Native("big.avi"), spec, Pixel));
        failsSaying("big.avi", E_FAIL,
                    "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " (at most 2048 x 2048)");
    }
    // A renderer that refuses the picture fails the open.
    renderer.refuse = true;
    EXPECT_EQ(player.Open(dir.Native("m.avi")), dshow::VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_FALSE(player.WaitUntilCaughtUp(10));
}

// Without its decoder module a movie does not open: one log line says why,
// the player stays empty, and the decoder loads again once it is found.
TEST_F(DShowTest, MoviesFailToOpenWithoutTheDecoderModule) {
    dir.Write("garbage.so", "not a shared object");
    const std::string cases[] = {dir.Native("absent/gloam_movie.so"), dir.Native("garbage.so")};
    for (const std::string& module : cases) {
        SCOPED_TRACE(module);
        dshow::SetMovieModulePath(module);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(player.Open(dir.Native("m.avi")), E_FAIL);
        EXPECT_EQ(player.Open(dir.Native("m.avi")), E_FAIL);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("cannot load the movie decoder module (" + module + ")"), std::string::npos) << log;
        EXPECT_NE(player.Run(), S_OK);
        EXPECT_FALSE(player.WaitUntilCaughtUp(10));
    }
    dshow::SetMovieModulePath("");
    ASSERT_EQ(player.Open(dir.Native("m.avi")), S_OK);
    player.Run();
    RunFor(1000);
    EXPECT_EQ(player.FramesDelivered(), static_cast<uint64_t>(kFrames));
}

// Only the containers and codecs of the game's movies are played: any other
// file libav reads is refused at open, before anything of it is decoded,
// with one log line naming the file, the container and the codec.  A
// playlist that names other files is a container like any other.
TEST_F(DShowTest, OnlyTheContainersAndCodecsOfTheGamesMoviesPlay) {
    struct Case {
        const char* file;
        const char* container;
        AVCodecID video, audio;  // audio AV_CODEC_ID_NONE: silent
        const char* refusal;     // null: it plays
    } cases[] = {
        {"plays.avi", "avi", AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_PCM_S16LE, nullptr},
        {"m.nut", "nut", AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_NONE, "container nut is"},
        {"m.mkv", "matroska", AV_CODEC_ID_MJPEG, AV_CODEC_ID_NONE, "container matroska,webm is"},
        {"ffv1.avi", "avi", AV_CODEC_ID_FFV1, AV_CODEC_ID_NONE, "codec ffv1 in container avi is"},
        {"float.avi", "avi", AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_PCM_F32LE, "codec pcm_f32le in container avi is"},
        {"list.ffconcat", nullptr, AV_CODEC_ID_NONE, AV_CODEC_ID_NONE, "container concat is"},
    };
    dir.Write("list.ffconcat", "ffconcat version 1.0\nfile " + dir.Native("m.avi") + "\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.Native(c.file);
        if (c.container != nullptr) {
            gloam::testing::MovieSpec spec;
            spec.container = c.container;
            spec.videoCodec = c.video;
            spec.withSound = c.audio != AV_CODEC_ID_NONE;
            spec.audioCodec = c.audio;
            ASSERT_TRUE(gloam::testing::WriteMovie(path, spec, Pixel));
        }
        HRESULT opened = E_FAIL;
        const std::vector<std::string> lines = PlayerLines([&] { opened = player.Open(path); });
        if (c.refusal == nullptr) {
            EXPECT_TRUE(lines.empty());
            ASSERT_EQ(opened, S_OK);
            ASSERT_EQ(player.Run(), S_OK);
            RunFor(1000);
            EXPECT_EQ(player.FramesDelivered(), static_cast<uint64_t>(kFrames));
            player.Close();
            continue;
        }
        EXPECT_EQ(opened, dshow::VFW_E_UNSUPPORTED_STREAM);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "dshow: refused the movie " + path + ": " + c.refusal + " not one the game's movies use");
        EXPECT_EQ(player.FramesDelivered(), 0u);
        EXPECT_NE(player.Run(), S_OK);
    }
}

// A stream header that claims a rate no movie has (an AVI's "strh" rate
// patched to a million pictures a second: every picture due at once) is
// refused as an unknown codec is, with a line saying so; the highest rate a
// movie has still plays.
TEST_F(DShowTest, AFrameRateNoMovieHasIsRefused) {
    gloam::testing::MovieSpec spec;
    spec.width = 32;
    spec.height = 24;
    spec.frames = 3;
    spec.videoCodec = gloam::testing::FirstEncoder({AV_CODEC_ID_MPEG4, AV_CODEC_ID_RAWVIDEO}, "avi");
    ASSERT_TRUE(gloam::testing::WriteMovie(dir.Native("m4.avi"), spec, Pixel));
    std::string avi = dir.ReadAll("m4.avi");
    const size_t header = avi.find("strh");
    ASSERT_NE(header, std::string::npos);
    // The stream's rate is its "rate" over its "scale".
    const size_t scale = header + 8 + 20, rate = header + 8 + 24;
    for (const uint32_t fps : {1000000u, 2001u, 2000u}) {
        SCOPED_TRACE(fps);
        for (int i = 0; i < 4; ++i) {
            avi[scale + i] = static_cast<char>(i == 0);
            avi[rate + i] = static_cast<char>(fps >> (8 * i));
        }
        dir.Write("rate.avi", avi);
        const std::string path = dir.Native("rate.avi");
        HRESULT opened = S_OK;
        const std::vector<std::string> lines = PlayerLines([&] { opened = player.Open(path); });
        if (fps <= 2000) {
            EXPECT_EQ(opened, S_OK);
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        EXPECT_EQ(opened, dshow::VFW_E_UNSUPPORTED_STREAM);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "dshow: refused the movie " + path + ": a frame rate of " + std::to_string(fps) +
                                " a second in container avi is not one the game's movies use");
    }
}

// Each picture tells its number: blue the low byte, green the high one.
uint32_t Numbered(int f, int, int) { return static_cast<uint32_t>((f & 0xFF) | (f >> 8) << 8); }

// A renderer whose every draw takes `costMs` of the program's clock.
class SlowRecorder : public Recorder {
public:
    SlowRecorder(os::VirtualClock& clock, os::Millis costMs) : m_Clock(clock), m_Cost(costMs) {}
    HRESULT DoRenderSample(dshow::IMediaSample* sample) override {
        Recorder::DoRenderSample(sample);
        m_Clock.Advance(m_Cost);
        return S_OK;
    }
    int Shown() {
        std::lock_guard lock(mu);
        return last.empty() ? -1 : last[0] | last[1] << 8;
    }

private:
    os::VirtualClock& m_Clock;
    os::Millis m_Cost;
};

// A movie whose pictures come faster than they can be drawn (a thousand a
// second, each draw taking 4 ms) leaves pictures out to keep to its time:
// it ends in about its length, on its last picture.
TEST_F(DShowTest, AMovieTooFastToDrawLeavesPicturesOutAndEndsInItsTime) {
    constexpr int kFast = 1000;  // a second of them
    gloam::testing::MovieSpec spec;
    spec.frames = kFast;
    spec.fps = kFast;
    ASSERT_TRUE(gloam::testing::WriteMovie(dir.Native("fast.avi"), spec, Numbered));
    SlowRecorder slow(clock, 4);
    player.SetRenderer(&slow);
    ASSERT_EQ(player.Open(dir.Native("fast.avi")), S_OK);
    ASSERT_EQ(player.Run(), S_OK);
    while (clock.Now() < 1300) RunTo(clock.Now() + 10);
    EXPECT_EQ(slow.Shown(), kFast - 1);
    EXPECT_LT(clock.Now(), 1400u);
    EXPECT_LT(player.FramesDelivered(), static_cast<uint64_t>(kFast / 2));
    EXPECT_GT(player.FramesDelivered(), 100u);
    player.Close();
}

// Stopping a movie never waits for its decoding or drawing: here a draw
// that does not end until the test lets it.
TEST_F(DShowTest, StopDoesNotWaitForTheDrawUnderWay) {
    class Held : public Recorder {
    public:
        HRESULT DoRenderSample(dshow::IMediaSample* sample) override {
            {
                std::unique_lock lock(m_Mu);
                m_Entered = true;
                m_Cv.notify_all();
                m_Cv.wait(lock, [&] { return m_Released; });
            }
            return Recorder::DoRenderSample(sample);
        }
        bool WaitEntered() {
            std::unique_lock lock(m_Mu);
            return m_Cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_Entered; });
        }
        void Release() {
            std::lock_guard lock(m_Mu);
            m_Released = true;
            m_Cv.notify_all();
        }

    private:
        std::mutex m_Mu;
        std::condition_variable m_Cv;
        bool m_Entered = false, m_Released = false;
    } held;
    player.SetRenderer(&held);
    ASSERT_EQ(player.Open(dir.Native("m.avi")), S_OK);
    ASSERT_EQ(player.Run(), S_OK);
    ASSERT_TRUE(held.WaitEntered());
    auto stopped = std::async(std::launch::async, [&] { return player.Stop(); });
    const bool returned = stopped.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    held.Release();
    EXPECT_TRUE(returned);
    EXPECT_EQ(stopped.get(), S_OK);
    RunTo(0);
    dshow::FilterState state{};
    player.GetState(0, &state);
    EXPECT_EQ(state, dshow::State_Stopped);
    ASSERT_EQ(player.Run(), S_OK);
    RunTo(50);
    std::lock_guard lock(held.mu);
    ASSERT_FALSE(held.last.empty());
    EXPECT_EQ(held.last[0], Expected(0, 0, 0));
}

TEST_F(DShowTest, SoundPlaysThroughTheMixerAtTheMovieVolume) {
    ASSERT_TRUE(WriteMovie(dir.Native("s.avi"), true));
    ASSERT_EQ(player.Open(dir.Native("s.avi")), S_OK);
    ASSERT_EQ(dsound::BufferCount(), 1u);
    dsound::StartCapture();
    ASSERT_EQ(player.SetBalance(10000), S_OK);
    ASSERT_EQ(player.Run(), S_OK);
    for (os::Millis t = 0; t <= 400; t += 10) RunTo(t);
    const auto out = dsound::TakeCapture();
    dsound::StopCapture();
    size_t heard = 0;
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        // Fully right: the left side is silent.
        EXPECT_EQ(out[i], 0);
        heard += out[i + 1] == -1234;
    }
    EXPECT_GT(heard, 44100u * 3 / 10);
    player.Close();
    EXPECT_EQ(dsound::BufferCount(), 0u);
}

// Sound whose header gives a rate no movie has (a damaged file's: resampled
// from there it could take minutes and gigabytes) is left out: the pictures
// play, silent.  The rate is that of the sound's WAVE format in the AVI.
TEST_F(DShowTest, SoundAtARateNoMovieHasIsLeftOut) {
    ASSERT_TRUE(WriteMovie(dir.Native("s.avi"), true));
    std::string avi = dir.ReadAll("s.avi");
    const size_t format = avi.find("strf", avi.find("auds"));
    ASSERT_NE(format, std::string::npos);
    for (const uint32_t rate : {4000u, 400000u}) {
        SCOPED_TRACE(rate);
        for (int i = 0; i < 4; ++i) avi[format + 12 + i] = static_cast<char>(rate >> (8 * i));
        dir.Write("rate.avi", avi);
        ASSERT_EQ(player.Open(dir.Native("rate.avi")), S_OK);
        EXPECT_EQ(dsound::BufferCount(), 0u);
        ASSERT_EQ(player.Run(), S_OK);
        RunFor(1000);
        EXPECT_EQ(player.FramesDelivered(), static_cast<uint64_t>(kFrames));
        player.Close();
    }
}

// Planar 4:2:0 pictures of every small width and an even and an odd height
// (the last chroma row and column may cover one pixel) come out in their
// colour at every pixel: one solid colour a frame, so the shared chroma
// loses nothing.
TEST_F(DShowTest, SmallPlanarYuvPicturesOfEveryWidthKeepTheirColour) {
    // Within what the 8-bit limited-range round trip can lose.
    constexpr int kTolerance = 4;
    const uint32_t colours[] = {0xC82864, 0x14B4F0, 0x808080};
    for (int cell = 0; cell < 17 * 2; ++cell) {
        const int width = cell / 2 + 1, height = cell % 2 == 0 ? 4 : 5;
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        gloam::testing::MovieSpec spec;
        spec.width = width;
        spec.height = height;
        spec.frames = 3;
        spec.pixelFormat = AV_PIX_FMT_YUV420P;
        spec.container = "avi";
        const std::string path = dir.Native("yuv" + std::to_string(cell) + ".avi");
        ASSERT_TRUE(gloam::testing::WriteMovie(path, spec, [&](int f, int, int) { return colours[f]; }));
        ASSERT_EQ(player.Open(path), S_OK);
        const int pitch = (width * 3 + 3) & ~3;
        ASSERT_EQ(renderer.format.pitch, pitch);
        ASSERT_EQ(player.Run(), S_OK);
        for (int f = 0; f < spec.frames; ++f) {
            RunTo(clock.Now() + 100 * (f > 0));
            ASSERT_EQ(player.FramesDelivered(), static_cast<uint64_t>(f + 1));
            std::lock_guard lock(renderer.mu);
            ASSERT_EQ(renderer.last.size(), static_cast<size_t>(pitch * height));
            int worst = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width * 3; ++x) {
                    const int want = static_cast<int>(colours[f] >> (8 * (x % 3)) & 0xFF);
                    worst = std::max(worst, std::abs(renderer.last[y * pitch + x] - want));
                }
            }
            EXPECT_LE(worst, kTolerance) << "frame " << f;
        }
        player.Close();
    }
}

// A minute of movie with sound, its sound taken by a sound card whose clock
// runs 2% fast or slow against the program's: the pictures keep to the
// sound the card has played, not to the program's clock.  Time goes in
// steps of 50 ms, so that no picture comes late enough to be left out.
TEST_F(DShowTest, FramesKeepToTheSoundThroughALongMovie) {
    constexpr int kLongFrames = 600;
    gloam::testing::MovieSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.frames = kLongFrames;
    spec.withSound = true;
    ASSERT_TRUE(gloam::testing::WriteMovie(dir.Native("long.avi"), spec, Numbered));
    dsound::SetOutputMode(dsound::Output::Pull);
    struct Case {
        const char* card;
        uint32_t framesPer50Ms;
    };
    for (const Case& c : {Case{"2% fast", 2249}, Case{"2% slow", 2161}}) {
        SCOPED_TRACE(c.card);
        ASSERT_EQ(player.Open(dir.Native("long.avi")), S_OK);
        ASSERT_EQ(player.Run(), S_OK);
        std::vector<int16_t> card(size_t{c.framesPer50Ms} * 2);
        uint64_t played = 0;
        for (int step = 1; step <= 1160; ++step) {
            dsound::Render(card.data(), c.framesPer50Ms);
            played += c.framesPer50Ms;
            RunTo(clock.Now() + 50);
            if (step % 40 != 0) continue;
            // The sound played so far, in whole milliseconds.
            const uint64_t heard = (played * 1000 + 22050) / 44100;
            const uint64_t frame = std::min<uint64_t>(heard / 100, kLongFrames - 1);
            ASSERT_EQ(player.FramesDelivered(), frame + 1) << "at step " << step;
            std::lock_guard lock(renderer.mu);
            ASSERT_EQ(renderer.last[0] | renderer.last[1] << 8, static_cast<int>(frame)) << "at step " << step;
        }
        player.Close();
    }
    dsound::SetOutputMode(dsound::Output::Clock);
}

// Movies as games ship them: pictures in MPEG-4 part 2 and in Motion JPEG
// (each that this libavcodec can encode), sound in MPEG-1 layer II (or what
// else it can encode into the container), made here with libavcodec's own
// encoders.  Each frame comes at its time in its colour, within what the
// compression loses, and the tone is heard on both sides, opposite in sign.
std::atomic<int> g_ScalerWarnings{0};

// Counts libswscale's warnings, which it gives each time it builds a
// converter for a full-range picture named by its deprecated format.
void CountScalerWarnings(void* object, int level, const char*, va_list) {
    const AVClass* type = object != nullptr ? *static_cast<const AVClass**>(object) : nullptr;
    if (level <= AV_LOG_WARNING && type != nullptr && std::strcmp(type->class_name, "SWScaler") == 0) ++g_ScalerWarnings;
}

TEST_F(DShowTest, CompressedMoviesDecodeTheirPicturesAndSound) {
    struct LogBack {
        ~LogBack() { av_log_set_callback(&av_log_default_callback); }
    } logBack;
    constexpr int kTolerance = 8;
    const auto colour = [](int f, int, int) {
        const uint32_t colours[] = {0xC82864, 0x14B4F0, 0x808080, 0x3CA03C, 0xF0F0F0};
        return colours[f % 5];
    };
    int tried = 0;
    for (AVCodecID video : {AV_CODEC_ID_MPEG4, AV_CODEC_ID_MJPEG}) {
        gloam::testing::MovieSpec spec;
        spec.width = 32;
        spec.height = 24;
        spec.frames = 10;
        spec.withSound = true;
        spec.toneHz = 441;
        spec.left = 8000;
        spec.right = -8000;
        spec.videoCodec = gloam::testing::FirstEncoder({video}, spec.container);
        spec.audioCodec = gloam::testing::FirstEncoder(
            {AV_CODEC_ID_MP2, AV_CODEC_ID_MP3, AV_CODEC_ID_AC3, AV_CODEC_ID_PCM_S16LE}, spec.container);
        if (spec.videoCodec == AV_CODEC_ID_NONE) continue;
        ++tried;
        ASSERT_NE(spec.audioCodec, AV_CODEC_ID_NONE);
        SCOPED_TRACE(std::string(avcodec_get_name(spec.videoCodec)) + " and " + avcodec_get_name(spec.audioCodec));
        const std::string path = dir.Native(std::string(avcodec_get_name(video)) + ".avi");
        ASSERT_TRUE(gloam::testing::WriteMovie(path, spec, colour));
        g_ScalerWarnings = 0;
        av_log_set_callback(&CountScalerWarnings);
        ASSERT_EQ(player.Open(path), S_OK);
        EXPECT_EQ(renderer.format.width, 32);
        EXPECT_EQ(renderer.format.height, 24);
        EXPECT_EQ(renderer.format.pitch, 96);
        dsound::StartCapture();
        ASSERT_EQ(player.Run(), S_OK);
        const os::Millis start = clock.Now();
        for (int f = 0; f < spec.frames; ++f) {
            for (os::Millis t = 0; t < 100; t += 10) RunTo(start + f * 100 + t);
            ASSERT_EQ(player.FramesDelivered(), static_cast<uint64_t>(f + 1));
            std::lock_guard lock(renderer.mu);
            ASSERT_EQ(renderer.last.size(), 96u * 24);
            int worst = 0;
            for (int y = 0; y < 24; ++y) {
                for (int x = 0; x < 32 * 3; ++x) {
                    const int want = static_cast<int>(colour(f, 0, 0) >> (8 * (x % 3)) & 0xFF);
                    worst = std::max(worst, std::abs(renderer.last[y * 96 + x] - want));
                }
            }
            EXPECT_LE(worst, kTolerance) << "frame " << f;
        }
        const auto out = dsound::TakeCapture();
        dsound::StopCapture();
        size_t heard = 0, together = 0;
        for (size_t i = 0; i + 1 < out.size(); i += 2) {
            heard += std::abs(out[i]) > 2000 && std::abs(out[i + 1]) > 2000;
            together += (out[i] > 2000 && out[i + 1] > 2000) || (out[i] < -2000 && out[i + 1] < -2000);
        }
        EXPECT_GT(heard, 44100u * 3 / 10);
        EXPECT_EQ(together, 0u);
        player.Close();
        // One converter for the whole movie, built without complaint.
        EXPECT_EQ(g_ScalerWarnings, 0);
    }
    EXPECT_GT(tried, 0) << "no compressed video encoder";
}

}  // namespace
