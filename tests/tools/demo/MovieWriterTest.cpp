// The demo's movie writer: an uncompressed AVI that the movie decoder reads
// back frame for frame, pixel for pixel.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tools/demo/MovieWriter.h"

namespace {

// The frames of a file as bottom-up BGR rows (the stored layout), or none.
std::vector<std::vector<uint8_t>> ReadFrames(const std::string& path, int* width, int* height, int* fps) {
    std::vector<std::vector<uint8_t>> frames;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return frames;
    if (avformat_find_stream_info(in, nullptr) >= 0 && in->nb_streams == 1) {
        const AVCodecParameters* par = in->streams[0]->codecpar;
        *width = par->width, *height = par->height;
        *fps = in->streams[0]->avg_frame_rate.den != 0 ? in->streams[0]->avg_frame_rate.num / in->streams[0]->avg_frame_rate.den : 0;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(in, packet) >= 0) {
            frames.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&in);
    return frames;
}

TEST(MovieWriter, AviReadsBackFrameForFrame) {
    std::vector<demo::Canvas> frames;
    for (int f = 0; f < 3; ++f) {
        demo::Canvas c(5, 3, 0xff000000);
        c.Set(f, 1, 0xff102030);
        frames.push_back(c);
    }
    std::string avi;
    ASSERT_TRUE(demo::EncodeAvi(frames, 12, &avi));
    TempDir dir;
    dir.Write("m.avi", avi);
    int w = 0, h = 0, fps = 0;
    const auto read = ReadFrames(dir.Native("m.avi"), &w, &h, &fps);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(fps, 12);
    ASSERT_EQ(read.size(), 3u);
    const int pitch = 16;  // 5 x 3 bytes padded to 4
    for (int f = 0; f < 3; ++f) {
        ASSERT_EQ(read[f].size(), static_cast<size_t>(pitch * 3));
        const uint8_t* pixel = read[f].data() + pitch * 1 + f * 3;  // row 1 is the middle either way
        EXPECT_EQ(pixel[0], 0x30);
        EXPECT_EQ(pixel[1], 0x20);
        EXPECT_EQ(pixel[2], 0x10);
    }
    std::string none;
    EXPECT_FALSE(demo::EncodeAvi({}, 12, &none));
    frames.push_back(demo::Canvas(4, 3));
    EXPECT_FALSE(demo::EncodeAvi(frames, 12, &none)) << "frames of another size";
}

}  // namespace
