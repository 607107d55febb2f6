// Tiny movies for the movie tests, written with libavformat: uncompressed
// video (24-bit BGR or planar YUV), optionally with a 44.1 kHz stereo sound
// track of one constant sample pair.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <cstdint>
#include <functional>
#include <string>

namespace gloam::testing {

struct MovieSpec {
    int width = 6;
    int height = 4;
    int frames = 5;
    int fps = 10;
    bool withSound = false;
    AVPixelFormat pixelFormat = AV_PIX_FMT_BGR24;
    // libavformat's short name of the container.
    const char* container = "avi";
    int16_t left = 1234, right = -1234;
};

// Colour (0xRRGGBB) of pixel (x, y), counted from the top, of frame f.
using MoviePixels = std::function<uint32_t(int f, int x, int y)>;

namespace movie_detail {

// Encodes `frame` (null flushes) and writes what comes out.
inline bool Encode(AVFormatContext* out, AVCodecContext* enc, AVStream* st, AVFrame* frame, AVPacket* packet) {
    if (avcodec_send_frame(enc, frame) < 0) return false;
    while (avcodec_receive_packet(enc, packet) == 0) {
        av_packet_rescale_ts(packet, enc->time_base, st->time_base);
        packet->stream_index = st->index;
        if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
    return true;
}

inline AVCodecContext* OpenStream(AVFormatContext* out, AVCodecID id, const std::function<void(AVCodecContext*)>& set,
                                  AVStream** stream) {
    *stream = avformat_new_stream(out, nullptr);
    AVCodecContext* enc = avcodec_alloc_context3(avcodec_find_encoder(id));
    if (*stream == nullptr || enc == nullptr) return enc;
    set(enc);
    if (avcodec_open2(enc, enc->codec, nullptr) < 0 || avcodec_parameters_from_context((*stream)->codecpar, enc) < 0) {
        avcodec_free_context(&enc);
        return nullptr;
    }
    (*stream)->time_base = enc->time_base;
    return enc;
}

// Frame f's picture: BGR24 drawn directly, other formats converted.
inline void Paint(AVFrame* frame, const MovieSpec& spec, const MoviePixels& pixels, int f) {
    av_frame_make_writable(frame);
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            const uint32_t rgb = pixels(f, x, y);
            const int r = static_cast<int>(rgb >> 16 & 0xFF), g = static_cast<int>(rgb >> 8 & 0xFF),
                      b = static_cast<int>(rgb & 0xFF);
            if (spec.pixelFormat == AV_PIX_FMT_BGR24) {
                uint8_t* p = frame->data[0] + y * frame->linesize[0] + x * 3;
                p[0] = static_cast<uint8_t>(b);
                p[1] = static_cast<uint8_t>(g);
                p[2] = static_cast<uint8_t>(r);
                continue;
            }
            // Planar YUV (BT.601, limited range); subsampled chroma takes
            // the last pixel of its block.
            const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(spec.pixelFormat);
            const int cx = x >> desc->log2_chroma_w, cy = y >> desc->log2_chroma_h;
            frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
            frame->data[1][cy * frame->linesize[1] + cx] = static_cast<uint8_t>((-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
            frame->data[2][cy * frame->linesize[2] + cx] = static_cast<uint8_t>((112 * r - 94 * g - 18 * b + 128) / 256 + 128);
        }
    }
    frame->pts = f;
}

inline bool WriteSound(AVFormatContext* out, AVCodecContext* enc, AVStream* st, AVFrame* frame, AVPacket* packet,
                       const MovieSpec& spec, int f) {
    av_frame_make_writable(frame);
    auto* samples = reinterpret_cast<int16_t*>(frame->data[0]);
    for (int i = 0; i < frame->nb_samples; ++i) {
        samples[i * 2] = spec.left;
        samples[i * 2 + 1] = spec.right;
    }
    frame->pts = static_cast<int64_t>(f) * frame->nb_samples;
    return Encode(out, enc, st, frame, packet);
}

}  // namespace movie_detail

// Writes a movie of spec.frames pictures; false when libav refuses.
inline bool WriteMovie(const std::string& path, const MovieSpec& spec, const MoviePixels& pixels) {
    using namespace movie_detail;
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, spec.container, path.c_str()) < 0) return false;
    AVStream* st = nullptr;
    AVStream* ast = nullptr;
    AVCodecContext* enc = OpenStream(out, AV_CODEC_ID_RAWVIDEO, [&](AVCodecContext* c) {
        c->width = spec.width;
        c->height = spec.height;
        c->pix_fmt = spec.pixelFormat;
        c->time_base = AVRational{1, spec.fps};
    }, &st);
    AVCodecContext* aenc = nullptr;
    if (spec.withSound) {
        aenc = OpenStream(out, AV_CODEC_ID_PCM_S16LE, [](AVCodecContext* c) {
            c->sample_fmt = AV_SAMPLE_FMT_S16;
            c->sample_rate = 44100;
            c->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
            c->time_base = AVRational{1, 44100};
        }, &ast);
    }
    AVFrame* frame = av_frame_alloc();
    AVFrame* aframe = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->width = spec.width;
    frame->height = spec.height;
    frame->format = spec.pixelFormat;
    aframe->nb_samples = 44100 / spec.fps;
    aframe->format = AV_SAMPLE_FMT_S16;
    aframe->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    bool ok = enc != nullptr && (!spec.withSound || (aenc != nullptr && av_frame_get_buffer(aframe, 0) >= 0)) &&
              av_frame_get_buffer(frame, 0) >= 0 && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
              avformat_write_header(out, nullptr) >= 0;
    for (int f = 0; ok && f < spec.frames; ++f) {
        if (spec.withSound) ok = WriteSound(out, aenc, ast, aframe, packet, spec, f);
        Paint(frame, spec, pixels, f);
        ok = ok && Encode(out, enc, st, frame, packet);
    }
    ok = ok && Encode(out, enc, st, nullptr, packet) && av_write_trailer(out) >= 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    av_frame_free(&aframe);
    avcodec_free_context(&enc);
    avcodec_free_context(&aenc);
    avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

}  // namespace gloam::testing
