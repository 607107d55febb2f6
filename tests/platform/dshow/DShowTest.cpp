#include "platform/dshow/DShow.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dsound/DSoundControl.h"
#include "platform/os/Clock.h"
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

// One tenth of a second of sound: left 1234, right -1234.
bool WriteSound(AVFormatContext* out, AVCodecContext* enc, AVStream* st, AVFrame* frame, AVPacket* packet, int f) {
    av_frame_make_writable(frame);
    auto* samples = reinterpret_cast<int16_t*>(frame->data[0]);
    for (int i = 0; i < frame->nb_samples; ++i) {
        samples[i * 2] = 1234;
        samples[i * 2 + 1] = -1234;
    }
    frame->pts = static_cast<int64_t>(f) * frame->nb_samples;
    if (avcodec_send_frame(enc, frame) < 0) return false;
    while (avcodec_receive_packet(enc, packet) == 0) {
        av_packet_rescale_ts(packet, enc->time_base, st->time_base);
        packet->stream_index = st->index;
        if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
    return true;
}

// A tiny uncompressed movie at 10 frames a second, made with libavformat,
// with a 44.1 kHz stereo sound track when asked.
bool WriteMovie(const std::string& path, bool withSound = false) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
    AVStream* st = avformat_new_stream(out, nullptr);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->width = kWidth;
    enc->height = kHeight;
    enc->pix_fmt = AV_PIX_FMT_BGR24;
    enc->time_base = AVRational{1, 10};
    bool ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, enc) >= 0;
    st->time_base = enc->time_base;
    AVStream* ast = nullptr;
    AVCodecContext* aenc = nullptr;
    AVFrame* aframe = av_frame_alloc();
    if (withSound) {
        const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        ast = avformat_new_stream(out, nullptr);
        aenc = avcodec_alloc_context3(pcm);
        aenc->sample_fmt = AV_SAMPLE_FMT_S16;
        aenc->sample_rate = 44100;
        aenc->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        aenc->time_base = AVRational{1, 44100};
        ok = ok && avcodec_open2(aenc, pcm, nullptr) >= 0 && avcodec_parameters_from_context(ast->codecpar, aenc) >= 0;
        ast->time_base = aenc->time_base;
        aframe->nb_samples = 4410;
        aframe->format = AV_SAMPLE_FMT_S16;
        aframe->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        ok = ok && av_frame_get_buffer(aframe, 0) >= 0;
    }
    ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    frame->width = kWidth;
    frame->height = kHeight;
    frame->format = AV_PIX_FMT_BGR24;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    AVPacket* packet = av_packet_alloc();
    for (int f = 0; ok && f <= kFrames; ++f) {
        const bool flush = f == kFrames;
        if (withSound && !flush) ok = WriteSound(out, aenc, ast, aframe, packet, f);
        if (!flush) {
            av_frame_make_writable(frame);
            for (int r = 0; r < kHeight; ++r) {
                for (int x = 0; x < kWidth * 3; ++x) frame->data[0][r * frame->linesize[0] + x] = Expected(f, r, x % 3);
            }
            frame->pts = f;
        }
        ok = avcodec_send_frame(enc, flush ? nullptr : frame) >= 0;
        while (ok && avcodec_receive_packet(enc, packet) == 0) {
            av_packet_rescale_ts(packet, enc->time_base, st->time_base);
            packet->stream_index = st->index;
            ok = av_interleaved_write_frame(out, packet) >= 0;
        }
    }
    ok = ok && av_write_trailer(out) >= 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    av_frame_free(&aframe);
    avcodec_free_context(&enc);
    avcodec_free_context(&aenc);
    avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

class DShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dsound::SetOutputMode(dsound::Output::Clock);
        ASSERT_TRUE(WriteMovie(dir.Native("m.avi")));
        player.SetSinks([this](const dshow::VideoFormat& f) { format = f; },
                        [this](const dshow::VideoFormat& f, const uint8_t* p) {
                            std::lock_guard lock(mu);
                            last.assign(p, p + static_cast<size_t>(f.pitch) * f.height);
                        });
    }
    // Moves the clock to `t` and waits (real time) until `frames` frames came.
    void RunTo(os::Millis t, uint64_t frames, int waitMs = 2000) {
        clock.Set(t);
        for (int i = 0; i < waitMs && player.FramesDelivered() < frames; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    int Blue() {
        std::lock_guard lock(mu);
        return last.empty() ? -1 : last[0];
    }

    os::VirtualClock clock{0};
    os::ScopedClock scoped{&clock};
    TempDir dir;
    dshow::CMoviePlayer player;
    dshow::VideoFormat format;
    std::mutex mu;
    std::vector<uint8_t> last;
};

TEST_F(DShowTest, FramesArriveAtTheirTimesBottomUpAndTheLastOneHolds) {
    ASSERT_EQ(player.Open(dir.Native("m.avi")), S_OK);
    double duration = 0.0;
    ASSERT_EQ(player.GetDuration(&duration), S_OK);
    EXPECT_NEAR(duration, 0.5, 1e-6);
    dshow::FilterState state{};
    player.GetState(1, &state);
    EXPECT_EQ(state, dshow::State_Stopped);
    ASSERT_EQ(player.Run(), S_OK);
    RunTo(0, 1);
    ASSERT_EQ(player.FramesDelivered(), 1u);
    EXPECT_EQ(format.width, kWidth);
    EXPECT_EQ(format.height, kHeight);
    EXPECT_EQ(format.pitch, 20);
    {
        std::lock_guard lock(mu);
        // The first row in memory is the picture's bottom row.
        for (int r = 0; r < kHeight; ++r) EXPECT_EQ(last[r * format.pitch + 1], Expected(0, kHeight - 1 - r, 1));
    }
    RunTo(250, 3);
    EXPECT_EQ(player.FramesDelivered(), 3u);
    EXPECT_EQ(Blue(), Expected(2, 0, 0));
    ASSERT_EQ(player.Pause(), S_OK);
    RunTo(5000, 4, 100);
    EXPECT_EQ(player.FramesDelivered(), 3u);
    ASSERT_EQ(player.Run(), S_OK);
    RunTo(5060, 4);
    EXPECT_EQ(player.FramesDelivered(), 4u);
    RunTo(9000, 5);
    EXPECT_EQ(player.FramesDelivered(), 5u);
    EXPECT_EQ(Blue(), Expected(4, 0, 0));
    player.GetState(1, &state);
    EXPECT_EQ(state, dshow::State_Running);
    // Stop rewinds; the next run starts from the first frame.
    ASSERT_EQ(player.Stop(), S_OK);
    ASSERT_EQ(player.Run(), S_OK);
    RunTo(9000, 6);
    EXPECT_EQ(Blue(), Expected(0, 0, 0));
    EXPECT_EQ(player.SetVolume(1), E_INVALIDARG);
    EXPECT_EQ(player.SetBalance(-10000), S_OK);
    player.Close();
}

TEST_F(DShowTest, StopTimeEndsEarlyAndBadFilesFail) {
    ASSERT_EQ(player.Open(dir.Native("m.avi")), S_OK);
    player.SetStopTime(0.15);
    player.Run();
    RunTo(1000, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(player.FramesDelivered(), 2u);
    dir.Write("bad.avi", "RIFF not a movie");
    EXPECT_NE(player.Open(dir.Native("bad.avi")), S_OK);
    EXPECT_NE(player.Run(), S_OK);
    EXPECT_NE(player.Open(dir.Native("missing.avi")), S_OK);
}

TEST_F(DShowTest, SoundPlaysThroughTheMixerAtTheMovieVolume) {
    ASSERT_TRUE(WriteMovie(dir.Native("s.avi"), true));
    ASSERT_EQ(player.Open(dir.Native("s.avi")), S_OK);
    ASSERT_EQ(dsound::BufferCount(), 1u);
    dsound::StartCapture();
    ASSERT_EQ(player.SetBalance(10000), S_OK);
    ASSERT_EQ(player.Run(), S_OK);
    for (os::Millis t = 0; t <= 400; t += 10) RunTo(t, t / 100 + 1);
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

}  // namespace
