// Tiny movies for the movie tests, written with libavformat: uncompressed
// video (24-bit BGR or planar YUV) or video compressed by one of libavcodec's
// encoders, optionally with a 44.1 kHz stereo sound track (PCM or
// compressed) of one constant sample pair or a tone.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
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
    // Raw video is stored in `pixelFormat`; any other codec gets the
    // pictures converted to the first format its encoder takes.
    AVCodecID videoCodec = AV_CODEC_ID_RAWVIDEO;
    AVCodecID audioCodec = AV_CODEC_ID_PCM_S16LE;
    // The sound's two sides: constant, or with a tone of toneHz the peaks
    // of a sine.
    int16_t left = 1234, right = -1234;
    int toneHz = 0;
};

// The first codec of `ids` that this libavcodec can encode and the container
// can hold; AV_CODEC_ID_NONE when none.
inline AVCodecID FirstEncoder(std::initializer_list<AVCodecID> ids, const char* container) {
    const AVOutputFormat* format = av_guess_format(container, nullptr, nullptr);
    for (AVCodecID id : ids) {
        if (avcodec_find_encoder(id) != nullptr &&
            (format == nullptr || avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) == 1)) {
            return id;
        }
    }
    return AV_CODEC_ID_NONE;
}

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
    const AVCodec* codec = avcodec_find_encoder(id);
    AVCodecContext* enc = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (*stream == nullptr || enc == nullptr) return enc;
    set(enc);
    if ((out->oformat->flags & AVFMT_GLOBALHEADER) != 0) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc, enc->codec, nullptr) < 0 || avcodec_parameters_from_context((*stream)->codecpar, enc) < 0) {
        avcodec_free_context(&enc);
        return nullptr;
    }
    (*stream)->time_base = enc->time_base;
    return enc;
}

// The first of `preferred` that the encoder takes (or its first format).
template <class T>
T Choose(const T* offered, std::initializer_list<T> preferred, T none) {
    if (offered == nullptr) return *preferred.begin();
    for (T want : preferred) {
        for (const T* p = offered; *p != none; ++p) {
            if (*p == want) return want;
        }
    }
    return offered[0];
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

// The sound's sample pair number i, each side in -1..1.
inline void SoundAt(const MovieSpec& spec, int64_t i, double* left, double* right) {
    const double wave = spec.toneHz > 0 ? std::sin(2 * M_PI * spec.toneHz * static_cast<double>(i) / 44100) : 1.0;
    *left = spec.left * wave / 32768;
    *right = spec.right * wave / 32768;
}

// Fills `frame` (in its encoder's sample format) from sample pair `first` on.
inline void FillSound(AVFrame* frame, const MovieSpec& spec, int64_t first) {
    av_frame_make_writable(frame);
    const auto fmt = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(fmt) != 0;
    for (int i = 0; i < frame->nb_samples; ++i) {
        double side[2];
        SoundAt(spec, first + i, &side[0], &side[1]);
        for (int c = 0; c < 2; ++c) {
            uint8_t* plane = frame->data[planar ? c : 0];
            const int at = planar ? i : i * 2 + c;
            if (av_get_packed_sample_fmt(fmt) == AV_SAMPLE_FMT_FLT) {
                reinterpret_cast<float*>(plane)[at] = static_cast<float>(side[c]);
            } else {
                reinterpret_cast<int16_t*>(plane)[at] = static_cast<int16_t>(std::lround(side[c] * 32768));
            }
        }
    }
    frame->pts = first;
}

// The sound of a video frame period: pieces of the encoder's frame size
// (or the whole period) until `until` sample pairs are written.
struct SoundWriter {
    AVFormatContext* out = nullptr;
    AVCodecContext* enc = nullptr;
    AVStream* st = nullptr;
    AVFrame* frame = nullptr;
    int64_t written = 0;

    bool Open(AVFormatContext* format, const MovieSpec& spec) {
        const AVCodec* codec = avcodec_find_encoder(spec.audioCodec);
        if (codec == nullptr) return false;
        out = format;
        enc = OpenStream(out, spec.audioCodec, [&](AVCodecContext* c) {
            c->sample_fmt = Choose(codec->sample_fmts,
                                   {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT},
                                   AV_SAMPLE_FMT_NONE);
            c->sample_rate = 44100;
            c->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
            c->time_base = AVRational{1, 44100};
            c->bit_rate = 192000;
        }, &st);
        frame = av_frame_alloc();
        if (enc == nullptr || frame == nullptr) return false;
        const bool fixed = enc->frame_size > 0 && (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) == 0;
        frame->nb_samples = fixed ? enc->frame_size : 44100 / spec.fps;
        frame->format = enc->sample_fmt;
        frame->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        return av_frame_get_buffer(frame, 0) >= 0;
    }
    bool WriteUntil(const MovieSpec& spec, int64_t until, AVPacket* packet) {
        for (; written < until; written += frame->nb_samples) {
            FillSound(frame, spec, written);
            if (!Encode(out, enc, st, frame, packet)) return false;
        }
        return true;
    }
    bool Flush(AVPacket* packet) { return Encode(out, enc, st, nullptr, packet); }
    ~SoundWriter() {
        av_frame_free(&frame);
        avcodec_free_context(&enc);
    }
};

// Pictures for a compressed video encoder: painted in BGR24, then converted
// to the encoder's own format.
struct PictureWriter {
    AVCodecContext* enc = nullptr;
    AVStream* st = nullptr;
    AVFrame* painted = nullptr;
    AVFrame* converted = nullptr;
    SwsContext* sws = nullptr;

    bool Open(AVFormatContext* out, const MovieSpec& spec) {
        const AVCodec* codec = avcodec_find_encoder(spec.videoCodec);
        if (codec == nullptr) return false;
        const bool raw = spec.videoCodec == AV_CODEC_ID_RAWVIDEO;
        enc = OpenStream(out, spec.videoCodec, [&](AVCodecContext* c) {
            c->width = spec.width;
            c->height = spec.height;
            c->time_base = AVRational{1, spec.fps};
            c->pix_fmt = raw ? spec.pixelFormat
                             : Choose(codec->pix_fmts, {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P}, AV_PIX_FMT_NONE);
            if (!raw) {
                // Fine quantisation: the pictures stay close to what was painted.
                c->flags |= AV_CODEC_FLAG_QSCALE;
                c->global_quality = FF_QP2LAMBDA * 2;
            }
        }, &st);
        painted = av_frame_alloc();
        if (enc == nullptr || painted == nullptr) return false;
        painted->width = spec.width;
        painted->height = spec.height;
        painted->format = raw ? spec.pixelFormat : AV_PIX_FMT_BGR24;
        if (av_frame_get_buffer(painted, 0) < 0) return false;
        if (raw) return true;
        converted = av_frame_alloc();
        if (converted == nullptr) return false;
        converted->width = spec.width;
        converted->height = spec.height;
        converted->format = enc->pix_fmt;
        sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGR24, spec.width, spec.height, enc->pix_fmt,
                             SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        return sws != nullptr && av_frame_get_buffer(converted, 0) >= 0;
    }
    bool Write(AVFormatContext* out, const MovieSpec& spec, const MoviePixels& pixels, int f, AVPacket* packet) {
        MovieSpec painting = spec;
        painting.pixelFormat = static_cast<AVPixelFormat>(painted->format);
        Paint(painted, painting, pixels, f);
        if (converted == nullptr) return Encode(out, enc, st, painted, packet);
        av_frame_make_writable(converted);
        sws_scale(sws, painted->data, painted->linesize, 0, spec.height, converted->data, converted->linesize);
        converted->pts = f;
        converted->quality = enc->global_quality;
        return Encode(out, enc, st, converted, packet);
    }
    bool Flush(AVFormatContext* out, AVPacket* packet) { return Encode(out, enc, st, nullptr, packet); }
    ~PictureWriter() {
        sws_freeContext(sws);
        av_frame_free(&painted);
        av_frame_free(&converted);
        avcodec_free_context(&enc);
    }
};

}  // namespace movie_detail

// Writes a movie of spec.frames pictures; false when libav refuses.
inline bool WriteMovie(const std::string& path, const MovieSpec& spec, const MoviePixels& pixels) {
    using namespace movie_detail;
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, spec.container, path.c_str()) < 0) return false;
    bool ok = true;
    {
        PictureWriter pictures;
        SoundWriter sound;
        AVPacket* packet = av_packet_alloc();
        ok = pictures.Open(out, spec) && (!spec.withSound || sound.Open(out, spec)) && packet != nullptr &&
             avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
        for (int f = 0; ok && f < spec.frames; ++f) {
            // The sound of each frame's period goes in first.
            if (spec.withSound) ok = sound.WriteUntil(spec, int64_t{f + 1} * 44100 / spec.fps, packet);
            ok = ok && pictures.Write(out, spec, pixels, f, packet);
        }
        ok = ok && pictures.Flush(out, packet) && (!spec.withSound || sound.Flush(packet)) && av_write_trailer(out) >= 0;
        av_packet_free(&packet);
    }
    avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

}  // namespace gloam::testing
