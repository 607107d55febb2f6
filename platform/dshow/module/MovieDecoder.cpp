// The movie decoder module (gloam_movie): libav behind the C entry point of
// platform/dshow/MovieCodec.h.  Nothing of the engine is linked in: the
// module's only state is the decoders it hands out.
#include "platform/dshow/MovieCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kIoBufferSize = 32768;
constexpr int kAudioRate = 44100;
// The largest picture played: the largest texture the graphics device makes
// (a movie's frame buffers are made at open, from the size the file gives).
constexpr int kMostSide = 2048;
// The sound's rates and channels taken.
constexpr int kLeastRate = 8000;
constexpr int kMostRate = 192000;
constexpr int kMostChannels = 8;
// The most pictures a second a movie has (twice those of the fastest
// cameras' films, for the rate that containers work out from a short
// movie's timestamps): a stream header that claims more (1 000 000, say) is
// a damaged file's.
constexpr double kMostFrameRate = 2000.0;

// The containers and codecs of the movies games ship, and nothing else:
// every demuxer and decoder is code that a hostile file could reach.
// Containers by their demuxers' names: AVI, MPEG program streams, QuickTime
// and MP4, Ogg.
constexpr char kContainers[] = "avi,mpeg,mov,ogg";
// Pictures: uncompressed, MPEG-1 and -2, MPEG-4 part 2, H.264, Motion JPEG,
// Theora.  Sound: 8- and 16-bit PCM, the ADPCMs of WAVE files, MPEG audio
// layers II and III, AC-3, AAC, Vorbis.
constexpr AVCodecID kCodecs[] = {
    AV_CODEC_ID_RAWVIDEO,  AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO,    AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264,
    AV_CODEC_ID_MJPEG,     AV_CODEC_ID_THEORA,     AV_CODEC_ID_PCM_U8,        AV_CODEC_ID_PCM_S16LE,
    AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_ADPCM_MS,   AV_CODEC_ID_ADPCM_IMA_WAV, AV_CODEC_ID_MP2,   AV_CODEC_ID_MP3,
    AV_CODEC_ID_AC3,       AV_CODEC_ID_AAC,        AV_CODEC_ID_VORBIS};

struct Movie {
    GloamMovieIo io{};
    AVIOContext* avio = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    bool swsFullRange = false;  // the range the converter was last told
    // The last picture decoded, the one before it, and the frame the next
    // one is decoded into.
    AVFrame* frame = nullptr;
    AVFrame* prior = nullptr;
    AVFrame* next = nullptr;
    AVFrame* audioFrame = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    double timeBase = 0.0;
    int width = 0;
    int height = 0;
    // Top-down rows the converter writes, aligned and with room past each
    // row's end (libswscale may store a little beyond the width).
    uint8_t* scratch = nullptr;
    int scratchPitch = 0;
    int audioStream = -1;
    AVCodecContext* audioCodec = nullptr;
    SwrContext* swr = nullptr;
    // The sound the resampler was set for.
    AVSampleFormat swrFormat = AV_SAMPLE_FMT_NONE;
    int swrRate = 0;
    AVChannelLayout swrLayout{};
    std::vector<uint8_t> pcm;
};

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    const GloamMovieIo* io = static_cast<const GloamMovieIo*>(opaque);
    const int got = io->read(io->opaque, buffer, size);
    return got > 0 ? got : AVERROR_EOF;
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
    const GloamMovieIo* io = static_cast<const GloamMovieIo*>(opaque);
    if ((whence & AVSEEK_SIZE) != 0) return io->size(io->opaque);
    return io->seek(io->opaque, offset, whence & ~AVSEEK_FORCE);
}

bool Allowed(AVCodecID id) { return std::find(std::begin(kCodecs), std::end(kCodecs), id) != std::end(kCodecs); }

// The decoders of kCodecs by name: the only ones libav may open while it
// looks at the streams.
std::string DecoderNames() {
    std::string names;
    for (AVCodecID id : kCodecs) {
        const AVCodec* decoder = avcodec_find_decoder(id);
        if (decoder == nullptr) continue;
        if (!names.empty()) names += ',';
        names += decoder->name;
    }
    return names;
}

// The first sound or picture stream whose codec is not one of kCodecs, or
// null.
const AVStream* RefusedStream(const AVFormatContext* format) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* p = format->streams[i]->codecpar;
        const bool media = p->codec_type == AVMEDIA_TYPE_VIDEO || p->codec_type == AVMEDIA_TYPE_AUDIO;
        if (media && !Allowed(p->codec_id)) return format->streams[i];
    }
    return nullptr;
}

// Says why the movie does not open; false.
__attribute__((format(printf, 2, 3))) bool Fail(GloamMovieInfo* info, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(info->reason, sizeof info->reason, format, args);
    va_end(args);
    return false;
}

// What the game's movies do not use: the movie is refused.
constexpr char kNotOurs[] = "is not one the game's movies use";

bool CodecsAllowed(const AVFormatContext* format, GloamMovieInfo* info) {
    const AVStream* refused = RefusedStream(format);
    if (refused == nullptr) return true;
    info->refused = 1;
    return Fail(info, "codec %s in container %s %s", avcodec_get_name(refused->codecpar->codec_id),
                format->iformat->name, kNotOurs);
}

// The picture stream's rate: its average, else the rate its timestamps
// are counted in.
bool FrameRateAllowed(const AVFormatContext* format, const AVStream* st, GloamMovieInfo* info) {
    const AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate
                                                                                      : st->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) <= kMostFrameRate) return true;
    info->refused = 1;
    return Fail(info, "a frame rate of %.0f a second in container %s %s", av_q2d(rate), format->iformat->name,
                kNotOurs);
}

// A movie reads nothing but its own bytes: no playlists, references to
// other files or URLs, or image sequences.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// The container, probed first so that a refused one is named, then read by
// its own demuxer.  The codecs are looked at once the header is read, and
// again after libav's look at the streams (some containers, MPEG program
// streams, name their streams only there; it decodes allowed codecs only).
bool OpenContainer(Movie* m, GloamMovieInfo* info) {
    auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    m->avio = avio_alloc_context(ioBuffer, kIoBufferSize, 0, &m->io, &ReadPacket, nullptr, &SeekSource);
    if (m->avio == nullptr) {
        av_free(ioBuffer);
        return Fail(info, "out of memory");
    }
    const AVInputFormat* container = nullptr;
    if (av_probe_input_buffer2(m->avio, &container, "", nullptr, 0, 0) < 0 || container == nullptr) {
        return Fail(info, "not a container libav knows");
    }
    if (av_match_list(container->name, kContainers, ',') <= 0) {
        info->refused = 1;
        return Fail(info, "container %s %s", container->name, kNotOurs);
    }
    m->format = avformat_alloc_context();
    if (m->format == nullptr) return Fail(info, "out of memory");
    m->format->pb = m->avio;
    m->format->io_open = &RefuseNestedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kContainers, 0);
    av_dict_set(&options, "codec_whitelist", DecoderNames().c_str(), 0);
    const int opened = avformat_open_input(&m->format, nullptr, container, &options);
    av_dict_free(&options);
    if (opened < 0) {
        m->format = nullptr;
        return Fail(info, "the header of its %s container does not read", container->name);
    }
    if (!CodecsAllowed(m->format, info)) return false;
    if (avformat_find_stream_info(m->format, nullptr) < 0) {
        return Fail(info, "the streams of its %s container do not read", container->name);
    }
    return CodecsAllowed(m->format, info);
}

// The format libswscale knows a decoded picture by: the full-range YUV
// formats by their plain names, `fullRange` then set.
AVPixelFormat PlainFormat(AVPixelFormat format, bool* fullRange) {
    struct Pair {
        AVPixelFormat full, plain;
    };
    static constexpr Pair kPairs[] = {{AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P},
                                      {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
                                      {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P},
                                      {AV_PIX_FMT_YUVJ440P, AV_PIX_FMT_YUV440P},
                                      {AV_PIX_FMT_YUVJ411P, AV_PIX_FMT_YUV411P}};
    for (const Pair& p : kPairs) {
        if (p.full != format) continue;
        *fullRange = true;
        return p.plain;
    }
    return format;
}

void ReleaseAudio(Movie* m) {
    swr_free(&m->swr);
    av_channel_layout_uninit(&m->swrLayout);
    avcodec_free_context(&m->audioCodec);
    av_frame_free(&m->audioFrame);
    m->audioStream = -1;
}

void Close(void* handle) {
    auto* m = static_cast<Movie*>(handle);
    if (m == nullptr) return;
    ReleaseAudio(m);
    sws_freeContext(m->sws);
    av_freep(&m->scratch);
    av_frame_free(&m->frame);
    av_frame_free(&m->prior);
    av_frame_free(&m->next);
    av_packet_free(&m->packet);
    avcodec_free_context(&m->codec);
    if (m->format != nullptr) avformat_close_input(&m->format);
    if (m->avio != nullptr) {
        av_freep(&m->avio->buffer);
        avio_context_free(&m->avio);
    }
    delete m;
}

// Sound a movie could have: at other rates the resampler's filter grows
// with the ratio to 44.1 kHz, and a rate from a damaged header can make it
// take minutes and gigabytes.
bool SoundFits(int rate, const AVChannelLayout& layout) {
    return rate >= kLeastRate && rate <= kMostRate && layout.nb_channels >= 1 && layout.nb_channels <= kMostChannels;
}

// The resampler set for sound of this kind, converting it to 44.1 kHz
// 16-bit stereo; false (and no resampler) when the sound does not fit.
bool SetResampler(Movie* m, AVChannelLayout* layout, AVSampleFormat format, int rate) {
    swr_free(&m->swr);
    av_channel_layout_uninit(&m->swrLayout);
    if (!SoundFits(rate, *layout)) return false;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&m->swr, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, layout, format, rate, 0, nullptr) < 0 ||
        swr_init(m->swr) < 0 || av_channel_layout_copy(&m->swrLayout, layout) < 0) {
        swr_free(&m->swr);
        return false;
    }
    m->swrFormat = format;
    m->swrRate = rate;
    return true;
}

// The sound, converted to 44.1 kHz 16-bit stereo; a movie whose sound
// cannot be decoded (or does not fit) plays silent.
void OpenAudio(Movie* m) {
    m->audioStream = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m->audioStream < 0) return;
    AVStream* st = m->format->streams[m->audioStream];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    m->audioCodec = decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
    m->audioFrame = av_frame_alloc();
    const bool ok = m->audioCodec != nullptr && m->audioFrame != nullptr &&
                    avcodec_parameters_to_context(m->audioCodec, st->codecpar) >= 0 &&
                    avcodec_open2(m->audioCodec, decoder, nullptr) >= 0 &&
                    SetResampler(m, &m->audioCodec->ch_layout, m->audioCodec->sample_fmt, m->audioCodec->sample_rate);
    if (!ok) ReleaseAudio(m);
}

// The resampler set for the frame's sound.  A stream's frames may differ
// from what its header said (format, rate or channels: a damaged or joined
// file), and a frame converted with the resampler set for other sound has
// its channels read where they are not.  Sound that does not fit is left
// out.
bool FitResampler(Movie* m, AVFrame* frame) {
    const auto format = static_cast<AVSampleFormat>(frame->format);
    if (m->swr != nullptr && format == m->swrFormat && frame->sample_rate == m->swrRate &&
        av_channel_layout_compare(&frame->ch_layout, &m->swrLayout) == 0) {
        return true;
    }
    return SetResampler(m, &frame->ch_layout, format, frame->sample_rate);
}

bool OpenVideo(Movie* m, GloamMovieInfo* info) {
    if (!OpenContainer(m, info)) return false;
    m->stream = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m->stream < 0) return Fail(info, "it has no pictures");
    AVStream* st = m->format->streams[m->stream];
    if (!FrameRateAllowed(m->format, st, info)) return false;
    const char* codecName = avcodec_get_name(st->codecpar->codec_id);
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (decoder == nullptr) return Fail(info, "no decoder of codec %s", codecName);
    m->codec = avcodec_alloc_context3(decoder);
    if (m->codec == nullptr || avcodec_parameters_to_context(m->codec, st->codecpar) < 0 ||
        avcodec_open2(m->codec, decoder, nullptr) < 0) {
        return Fail(info, "the %s decoder does not open on its pictures", codecName);
    }
    if (m->codec->width <= 0 || m->codec->height <= 0 || m->codec->width > kMostSide ||
        m->codec->height > kMostSide) {
        return Fail(info, "a picture of %d x %d (at most %d x %d)", m->codec->width, m->codec->height, kMostSide,
                    kMostSide);
    }
    m->timeBase = av_q2d(st->time_base);
    info->duration = m->format->duration > 0 ? static_cast<double>(m->format->duration) / AV_TIME_BASE
                                             : static_cast<double>(st->duration) * m->timeBase;
    m->width = info->width = m->codec->width;
    m->height = info->height = m->codec->height;
    m->scratchPitch = FFALIGN(m->width * 3, 64) + 64;
    m->scratch = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(m->scratchPitch) * (m->height + 1)));
    m->frame = av_frame_alloc();
    m->prior = av_frame_alloc();
    m->next = av_frame_alloc();
    m->packet = av_packet_alloc();
    if (m->frame == nullptr || m->prior == nullptr || m->next == nullptr || m->packet == nullptr ||
        m->scratch == nullptr) {
        return Fail(info, "out of memory");
    }
    return true;
}

void* Open(const GloamMovieIo* io, int wantAudio, GloamMovieInfo* info) {
    if (io == nullptr || info == nullptr) return nullptr;
    *info = GloamMovieInfo{};
    auto* m = new (std::nothrow) Movie;
    if (m == nullptr) {
        Fail(info, "out of memory");
        return nullptr;
    }
    m->io = *io;
    if (!OpenVideo(m, info)) {
        Close(m);
        return nullptr;
    }
    if (wantAudio != 0) OpenAudio(m);
    info->hasAudio = m->audioStream >= 0 ? 1 : 0;
    return m;
}

void DecodeAudio(Movie* m, const AVPacket* packet, GloamMovieAudioSink sink, void* sinkOpaque) {
    if (sink == nullptr || m->audioCodec == nullptr || avcodec_send_packet(m->audioCodec, packet) < 0) return;
    while (avcodec_receive_frame(m->audioCodec, m->audioFrame) == 0) {
        if (!FitResampler(m, m->audioFrame)) {
            av_frame_unref(m->audioFrame);
            continue;
        }
        const int room = swr_get_out_samples(m->swr, m->audioFrame->nb_samples);
        if (room > 0) {
            m->pcm.resize(static_cast<size_t>(room) * 4);
            uint8_t* out = m->pcm.data();
            const int got = swr_convert(m->swr, &out, room, const_cast<const uint8_t**>(m->audioFrame->extended_data),
                                        m->audioFrame->nb_samples);
            if (got > 0) sink(sinkOpaque, m->pcm.data(), got * 4);
        }
        av_frame_unref(m->audioFrame);
    }
}

int DecodeVideo(void* handle, double* pts, GloamMovieAudioSink sink, void* sinkOpaque) {
    auto* m = static_cast<Movie*>(handle);
    for (;;) {
        const int r = avcodec_receive_frame(m->codec, m->next);
        if (r == 0) {
            // The picture before goes back one place; the one before that goes.
            av_frame_unref(m->prior);
            av_frame_move_ref(m->prior, m->frame);
            av_frame_move_ref(m->frame, m->next);
            const int64_t ts = m->frame->best_effort_timestamp != AV_NOPTS_VALUE ? m->frame->best_effort_timestamp : 0;
            *pts = static_cast<double>(ts) * m->timeBase;
            return 1;
        }
        if (r != AVERROR(EAGAIN)) return 0;
        for (;;) {
            if (av_read_frame(m->format, m->packet) < 0) {
                avcodec_send_packet(m->codec, nullptr);
                break;
            }
            const bool ours = m->packet->stream_index == m->stream;
            if (ours) avcodec_send_packet(m->codec, m->packet);
            if (m->packet->stream_index == m->audioStream) DecodeAudio(m, m->packet, sink, sinkOpaque);
            av_packet_unref(m->packet);
            if (ours) break;
        }
    }
}

int Convert(void* handle, int earlier, uint8_t* pixels, int pitch) {
    auto* m = static_cast<Movie*>(handle);
    AVFrame* frame = earlier != 0 ? m->prior : m->frame;
    if (frame->data[0] == nullptr) return 0;
    // Point sampling at the same size; accurate rounding keeps libswscale off
    // its fast 4:2:0 converter, and full chroma interpolation off its
    // half-width chroma writers: both give wrong colours or write whole pixel
    // pairs or blocks at widths that are odd or not a multiple of 8.
    // Full-range YUV (Motion JPEG's) is named to libswscale by its plain
    // format with the range set apart: under its own name the converter
    // would be built anew for every frame.
    bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat format = PlainFormat(static_cast<AVPixelFormat>(frame->format), &fullRange);
    SwsContext* const previous = m->sws;
    m->sws = sws_getCachedContext(m->sws, frame->width, frame->height, format, m->width, m->height, AV_PIX_FMT_BGR24,
                                  SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (m->sws == nullptr || m->scratch == nullptr) return 0;
    if (m->sws != previous || fullRange != m->swsFullRange) {
        int *inverse = nullptr, *table = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(m->sws, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast,
                                     &saturation) >= 0) {
            sws_setColorspaceDetails(m->sws, inverse, fullRange ? 1 : 0, table, dstRange, brightness, contrast,
                                     saturation);
        }
        m->swsFullRange = fullRange;
    }
    uint8_t* dst[4] = {m->scratch, nullptr, nullptr, nullptr};
    const int dstStride[4] = {m->scratchPitch, 0, 0, 0};
    if (sws_scale(m->sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) != m->height) return 0;
    // Decoded pictures are top-down; the frame handed on is bottom-up.
    const size_t rowBytes = static_cast<size_t>(m->width) * 3;
    for (int y = 0; y < m->height; ++y) {
        std::memcpy(pixels + static_cast<size_t>(pitch) * (m->height - 1 - y),
                    m->scratch + static_cast<size_t>(m->scratchPitch) * y, rowBytes);
    }
    return 1;
}

void Rewind(void* handle) {
    auto* m = static_cast<Movie*>(handle);
    av_seek_frame(m->format, m->stream, 0, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(m->codec);
    av_frame_unref(m->frame);
    av_frame_unref(m->prior);
    if (m->audioCodec != nullptr) avcodec_flush_buffers(m->audioCodec);
}

constexpr GloamMovieApi kApi = {GLOAM_MOVIE_API_VERSION, &Open, &DecodeVideo, &Convert, &Rewind, &Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const GloamMovieApi* gloam_movie_api(uint32_t version) {
    return version == GLOAM_MOVIE_API_VERSION ? &kApi : nullptr;
}
