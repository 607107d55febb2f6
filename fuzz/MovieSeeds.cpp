// Seeds of the movie target: the demo generator's own uncompressed AVI, and
// movies of each container and codec the player takes (and one it refuses)
// written with the movie tests' libav writer.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/SeedRegistry.h"
#include "tests/support/MovieFixture.h"
#include "tools/demo/Canvas.h"
#include "tools/demo/MovieWriter.h"

namespace {

using gloam::fuzz::Seeds;

// The demo's moving colour bar, small.
std::string DemoAvi() {
    std::vector<demo::Canvas> frames;
    for (int f = 0; f < 4; ++f) {
        demo::Canvas canvas(8, 6, demo::Rgb(0x102030));
        canvas.Fill(demo::Rect{f * 2, 0, 2, 6}, demo::Rgb(0xF0C040));
        frames.push_back(std::move(canvas));
    }
    std::string avi;
    demo::EncodeAvi(frames, 12, &avi);
    return avi;
}

// A movie written by the tests' writer into the workspace and read back;
// empty when this libav cannot write it.
std::string Written(const char* file, const gloam::testing::MovieSpec& spec) {
    const auto pixels = [](int f, int x, int y) { return static_cast<uint32_t>(f * 0x203040 + x * 0x1100 + y * 0x11); };
    if (!gloam::testing::WriteMovie(file, spec, pixels)) return {};
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Seeds Movies() {
    using gloam::testing::FirstEncoder;
    struct Kind {
        const char* file;
        const char* container;
        AVCodecID video;
        AVCodecID audio;  // AV_CODEC_ID_NONE: silent
        AVPixelFormat pixels;
    };
    const Kind kinds[] = {
        {"yuv_pcm.avi", "avi", AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_PCM_S16LE, AV_PIX_FMT_YUV420P},
        {"mpeg4_mp2.avi", "avi", AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP2, AV_PIX_FMT_BGR24},
        {"mjpeg.avi", "avi", AV_CODEC_ID_MJPEG, AV_CODEC_ID_NONE, AV_PIX_FMT_BGR24},
        {"mpeg1_mp2.mpg", "mpeg", AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MP2, AV_PIX_FMT_BGR24},
        {"mpeg4.mp4", "mp4", AV_CODEC_ID_MPEG4, AV_CODEC_ID_NONE, AV_PIX_FMT_BGR24},
        {"theora_vorbis.ogv", "ogg", AV_CODEC_ID_THEORA, AV_CODEC_ID_VORBIS, AV_PIX_FMT_BGR24},
        {"refused.nut", "nut", AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_NONE, AV_PIX_FMT_BGR24},
    };
    Seeds seeds{{"demo.avi", DemoAvi()}};
    for (const Kind& kind : kinds) {
        gloam::testing::MovieSpec spec;
        spec.width = 16;
        spec.height = 8;
        spec.frames = 4;
        // A rate MPEG-1 knows.
        spec.fps = 25;
        spec.container = kind.container;
        spec.pixelFormat = kind.pixels;
        spec.videoCodec = FirstEncoder({kind.video}, kind.container);
        spec.withSound = kind.audio != AV_CODEC_ID_NONE;
        if (spec.withSound) spec.audioCodec = FirstEncoder({kind.audio}, kind.container);
        if (spec.videoCodec == AV_CODEC_ID_NONE || (spec.withSound && spec.audioCodec == AV_CODEC_ID_NONE)) continue;
        if (std::string bytes = Written(kind.file, spec); !bytes.empty()) seeds.emplace_back(kind.file, std::move(bytes));
    }
    return seeds;
}

const gloam::fuzz::SeedGroup kMovieSeeds{"movie", Movies};

}  // namespace
