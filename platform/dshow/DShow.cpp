#include "platform/dshow/DShow.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dsound/DSound.h"
#include "platform/dsound/DSoundControl.h"
#include "platform/os/Clock.h"

namespace dshow {
namespace {

constexpr int kIoBufferSize = 32768;
// The movie's sound goes through a looping buffer of this many bytes of
// 44.1 kHz 16-bit stereo, fed this often while the movie runs.
constexpr DWORD kAudioRate = 44100;
constexpr DWORD kRingBytes = kAudioRate * 4;
constexpr os::Millis kFeedMs = 50;

class FileSource final : public IMovieSource {
public:
    explicit FileSource(std::FILE* file) : m_File(file) {}
    ~FileSource() override { std::fclose(m_File); }
    int Read(uint8_t* buffer, int size) override {
        const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), m_File);
        return static_cast<int>(got);
    }
    int64_t Seek(int64_t offset, int whence) override {
        if (std::fseek(m_File, static_cast<long>(offset), whence) != 0) return -1;
        return std::ftell(m_File);
    }
    int64_t Size() override {
        const long here = std::ftell(m_File);
        std::fseek(m_File, 0, SEEK_END);
        const long size = std::ftell(m_File);
        std::fseek(m_File, here, SEEK_SET);
        return size;
    }

private:
    std::FILE* m_File;
};

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    const int got = static_cast<IMovieSource*>(opaque)->Read(buffer, size);
    return got > 0 ? got : AVERROR_EOF;
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
    auto* source = static_cast<IMovieSource*>(opaque);
    if ((whence & AVSEEK_SIZE) != 0) return source->Size();
    return source->Seek(offset, whence & ~AVSEEK_FORCE);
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

// The converted picture handed to the renderer.
class PixelSample final : public IMediaSample {
public:
    explicit PixelSample(std::vector<uint8_t>& pixels) : m_Pixels(pixels) {}
    HRESULT GetPointer(BYTE** buffer) override {
        if (buffer == nullptr) return E_POINTER;
        *buffer = m_Pixels.data();
        return S_OK;
    }
    LONG GetActualDataLength() override { return static_cast<LONG>(m_Pixels.size()); }

private:
    std::vector<uint8_t>& m_Pixels;
};

}  // namespace

struct CMoviePlayer::Impl {
    std::mutex mu;
    std::condition_variable cv;
    std::thread thread;
    CBaseVideoRenderer* renderer = nullptr;
    std::unique_ptr<IMovieSource> source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    bool swsFullRange = false;  // the range the converter was last told
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    double timeBase = 0.0;
    VideoFormat video;
    std::vector<uint8_t> pixels;
    // Top-down rows the converter writes, aligned and with room past each
    // row's end (libswscale may store a little beyond the width).
    uint8_t* scratch = nullptr;
    int scratchPitch = 0;
    FilterState state = State_Stopped;
    // While running, the media time is the time at the last Run plus what
    // has played since: the frames the mixer has taken when the movie has
    // sound (its pictures keep to its sound, whatever pace the sound card
    // sets), else the clock's time since the Run.
    os::Millis runClock = 0;   // clock time of the last Run
    uint64_t runMixed = 0;     // the mixer's frames at the last Run
    os::Millis pausedAt = 0;   // media time while not running, and at the last Run
    double duration = 0.0;
    double stopTime = 0.0;
    bool rewind = false;
    bool ended = false;
    bool quit = false;
    LONG volume = 0;
    LONG balance = 0;
    uint64_t delivered = 0;
    // Calls that changed the playback, and what the thread last caught up
    // with: that call count at that clock time (tests).
    uint64_t commands = 0;
    uint64_t idleCommands = ~uint64_t{0};
    os::Millis idleAt = 0;
    std::condition_variable idleCv;
    // Sound.
    int audioStream = -1;
    AVCodecContext* audioCodec = nullptr;
    SwrContext* swr = nullptr;
    IDirectSound* sound = nullptr;
    IDirectSoundBuffer* ring = nullptr;
    DWORD writeAt = 0;
    std::vector<uint8_t> pending;

    os::Millis MediaAt(os::Millis now) const;
    HRESULT OpenLocked();
    // Offers the picture to the renderer.
    HRESULT ConnectLocked();
    // Waits on the clock until `deadline`, noting that all that was due at
    // `now` is done.
    void Idle(std::unique_lock<std::mutex>& lock, os::Millis now, os::Millis deadline);
    void Changed() {
        ++commands;
        cv.notify_all();
    }
    void ReleaseLocked();
    // The next decoded frame (false at the end or on failure).
    bool DecodeNext(double* pts);
    void OpenAudio();
    void ReleaseAudio();
    void DecodeAudio(const AVPacket* packet);
    // Moves decoded sound into the ring and silences what lies beyond it.
    void FeedAudio();
    void ResetAudio();
    void WriteRing(DWORD offset, const uint8_t* data, DWORD bytes);
    void Convert();
    void ThreadProc();
};

os::Millis CMoviePlayer::Impl::MediaAt(os::Millis now) const {
    if (state != State_Running) return pausedAt;
    if (ring == nullptr) return pausedAt + (now - runClock);
    // Whole milliseconds, to the nearest: the mixer counts 44.1 frames a
    // millisecond.
    const uint64_t played = dsound::MixedFrames() - runMixed;
    return pausedAt + (played * 1000 + kAudioRate / 2) / kAudioRate;
}

HRESULT CMoviePlayer::Impl::OpenLocked() {
    auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    io = avio_alloc_context(ioBuffer, kIoBufferSize, 0, source.get(), &ReadPacket, nullptr, &SeekSource);
    if (io == nullptr) {
        av_free(ioBuffer);
        return E_OUTOFMEMORY;
    }
    format = avformat_alloc_context();
    format->pb = io;
    if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) {
        format = nullptr;
        return E_FAIL;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) return E_FAIL;
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return E_FAIL;
    AVStream* st = format->streams[stream];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (decoder == nullptr) return E_FAIL;
    codec = avcodec_alloc_context3(decoder);
    if (codec == nullptr || avcodec_parameters_to_context(codec, st->codecpar) < 0 ||
        avcodec_open2(codec, decoder, nullptr) < 0 || codec->width <= 0 || codec->height <= 0) {
        return E_FAIL;
    }
    timeBase = av_q2d(st->time_base);
    duration = format->duration > 0 ? static_cast<double>(format->duration) / AV_TIME_BASE
                                     : st->duration * timeBase;
    stopTime = duration;
    video.width = codec->width;
    video.height = codec->height;
    video.pitch = (codec->width * 3 + 3) & ~3;
    pixels.assign(static_cast<size_t>(video.pitch) * video.height, 0);
    scratchPitch = FFALIGN(video.width * 3, 64) + 64;
    scratch = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(scratchPitch) * (video.height + 1)));
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    OpenAudio();
    return frame != nullptr && packet != nullptr && scratch != nullptr ? S_OK : E_OUTOFMEMORY;
}

void CMoviePlayer::Impl::OpenAudio() {
    audioStream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audioStream < 0) return;
    AVStream* st = format->streams[audioStream];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    audioCodec = decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 2, kAudioRate, kAudioRate * 4, 4, 16, 0};
    const DSBUFFERDESC desc{sizeof(DSBUFFERDESC),
                            DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2,
                            kRingBytes, 0, &pcm};
    const bool ok = audioCodec != nullptr && avcodec_parameters_to_context(audioCodec, st->codecpar) >= 0 &&
                    avcodec_open2(audioCodec, decoder, nullptr) >= 0 &&
                    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &audioCodec->ch_layout,
                                        audioCodec->sample_fmt, audioCodec->sample_rate, 0, nullptr) >= 0 &&
                    swr_init(swr) >= 0 && CoCreateDirectSound(&sound) == S_OK && sound->Initialize(nullptr) == S_OK &&
                    sound->SetCooperativeLevel(nullptr, DSSCL_NORMAL) == S_OK &&
                    sound->CreateSoundBuffer(&desc, &ring, nullptr) == S_OK;
    // A movie whose sound cannot be played plays silent.
    if (!ok) ReleaseAudio();
    ResetAudio();
}

void CMoviePlayer::Impl::ReleaseAudio() {
    if (ring != nullptr) ring->Release();
    if (sound != nullptr) sound->Release();
    ring = nullptr;
    sound = nullptr;
    swr_free(&swr);
    avcodec_free_context(&audioCodec);
    audioStream = -1;
    pending.clear();
}

void CMoviePlayer::Impl::ResetAudio() {
    pending.clear();
    writeAt = 0;
    if (ring == nullptr) return;
    ring->Stop();
    ring->SetCurrentPosition(0);
    const std::vector<uint8_t> silence(kRingBytes, 0);
    WriteRing(0, silence.data(), kRingBytes);
}

void CMoviePlayer::Impl::WriteRing(DWORD offset, const uint8_t* data, DWORD bytes) {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD s1 = 0, s2 = 0;
    if (bytes == 0 || ring->Lock(offset, bytes, &p1, &s1, &p2, &s2, 0) != S_OK) return;
    std::memcpy(p1, data, s1);
    if (p2 != nullptr) std::memcpy(p2, data + s1, s2);
    ring->Unlock(p1, s1, p2, s2);
}

void CMoviePlayer::Impl::DecodeAudio(const AVPacket* audioPacket) {
    if (ring == nullptr || avcodec_send_packet(audioCodec, audioPacket) < 0) return;
    AVFrame* decoded = av_frame_alloc();
    while (decoded != nullptr && avcodec_receive_frame(audioCodec, decoded) == 0) {
        const int room = swr_get_out_samples(swr, decoded->nb_samples);
        if (room > 0) {
            const size_t at = pending.size();
            pending.resize(at + static_cast<size_t>(room) * 4);
            uint8_t* out = pending.data() + at;
            const int got = swr_convert(swr, &out, room, const_cast<const uint8_t**>(decoded->extended_data),
                                        decoded->nb_samples);
            pending.resize(at + static_cast<size_t>(std::max(got, 0)) * 4);
        }
        av_frame_unref(decoded);
    }
    av_frame_free(&decoded);
}

void CMoviePlayer::Impl::FeedAudio() {
    if (ring == nullptr) return;
    DWORD play = 0;
    ring->GetCurrentPosition(&play, nullptr);
    // Free bytes up to the frame before the play cursor.
    const DWORD free = (play + kRingBytes - writeAt - 4) % kRingBytes;
    const DWORD bytes = std::min<DWORD>(free, static_cast<DWORD>(pending.size()));
    WriteRing(writeAt, pending.data(), bytes);
    pending.erase(pending.begin(), pending.begin() + bytes);
    writeAt = (writeAt + bytes) % kRingBytes;
    // What follows the sound written so far is silence, so a late feed
    // gives a gap rather than old sound.
    const std::vector<uint8_t> silence(free - bytes, 0);
    WriteRing(writeAt, silence.data(), free - bytes);
}

void CMoviePlayer::Impl::ReleaseLocked() {
    ReleaseAudio();
    sws_freeContext(sws);
    sws = nullptr;
    av_freep(&scratch);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format != nullptr) avformat_close_input(&format);
    if (io != nullptr) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    source.reset();
    stream = -1;
    state = State_Stopped;
    pausedAt = 0;
    duration = stopTime = 0.0;
    ended = rewind = false;
}

HRESULT CMoviePlayer::Impl::ConnectLocked() {
    if (renderer == nullptr) return S_OK;
    CMediaType type;
    type.video = video;
    if (FAILED(renderer->CheckMediaType(&type)) || FAILED(renderer->SetMediaType(&type))) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

void CMoviePlayer::Impl::Idle(std::unique_lock<std::mutex>& lock, os::Millis now, os::Millis deadline) {
    idleCommands = commands;
    idleAt = now;
    idleCv.notify_all();
    os::Clock().WaitUntil(lock, cv, deadline);
    idleCommands = ~uint64_t{0};
}

bool CMoviePlayer::Impl::DecodeNext(double* pts) {
    for (;;) {
        const int r = avcodec_receive_frame(codec, frame);
        if (r == 0) {
            const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
            *pts = static_cast<double>(ts) * timeBase;
            return true;
        }
        if (r != AVERROR(EAGAIN)) return false;
        for (;;) {
            if (av_read_frame(format, packet) < 0) {
                avcodec_send_packet(codec, nullptr);
                break;
            }
            const bool ours = packet->stream_index == stream;
            if (ours) avcodec_send_packet(codec, packet);
            if (packet->stream_index == audioStream) DecodeAudio(packet);
            av_packet_unref(packet);
            if (ours) break;
        }
    }
}

void CMoviePlayer::Impl::Convert() {
    // Point sampling at the same size; accurate rounding keeps libswscale off
    // its fast 4:2:0 converter, and full chroma interpolation off its
    // half-width chroma writers: both give wrong colours or write whole pixel
    // pairs or blocks at widths that are odd or not a multiple of 8.
    // Full-range YUV (Motion JPEG's) is named to libswscale by its plain
    // format with the range set apart: under its own name the converter
    // would be built anew for every frame.
    bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat format = PlainFormat(static_cast<AVPixelFormat>(frame->format), &fullRange);
    SwsContext* const previous = sws;
    sws = sws_getCachedContext(sws, frame->width, frame->height, format, video.width, video.height, AV_PIX_FMT_BGR24,
                               SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (sws == nullptr || scratch == nullptr) return;
    if (sws != previous || fullRange != swsFullRange) {
        int *inverse = nullptr, *table = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(sws, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast,
                                     &saturation) >= 0) {
            sws_setColorspaceDetails(sws, inverse, fullRange ? 1 : 0, table, dstRange, brightness, contrast, saturation);
        }
        swsFullRange = fullRange;
    }
    uint8_t* dst[4] = {scratch, nullptr, nullptr, nullptr};
    const int dstStride[4] = {scratchPitch, 0, 0, 0};
    if (sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) != video.height) return;
    // Decoded pictures are top-down; the frame handed on is bottom-up.
    const size_t rowBytes = static_cast<size_t>(video.width) * 3;
    for (int y = 0; y < video.height; ++y) {
        std::memcpy(pixels.data() + static_cast<size_t>(video.pitch) * (video.height - 1 - y),
                    scratch + static_cast<size_t>(scratchPitch) * y, rowBytes);
    }
}

void CMoviePlayer::Impl::ThreadProc() {
    std::unique_lock lock(mu);
    while (!quit) {
        if (rewind) {
            av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(codec);
            if (audioCodec != nullptr) avcodec_flush_buffers(audioCodec);
            ResetAudio();
            rewind = ended = false;
        }
        if (state != State_Running || ended) {
            FeedAudio();
            const bool feeding = state == State_Running && !pending.empty();
            const os::Millis now = os::Now();
            Idle(lock, now, feeding ? now + kFeedMs : os::kNever);
            continue;
        }
        double pts = 0.0;
        if (!DecodeNext(&pts) || pts > stopTime) {
            // The last frame shown stays.
            ended = true;
            continue;
        }
        const os::Millis due = static_cast<os::Millis>(pts * 1000.0 + 0.5);
        for (;;) {
            const os::Millis now = os::Now();
            const os::Millis media = MediaAt(now);
            if (quit || rewind || (state == State_Running && media >= due)) break;
            FeedAudio();
            // Looked at again when the frame is due if the media time keeps
            // to the clock, and at the next feed of the sound at the latest.
            Idle(lock, now, state == State_Running ? now + std::min(due - media, kFeedMs) : os::kNever);
        }
        FeedAudio();
        if (quit || rewind) continue;
        Convert();
        PixelSample sample(pixels);
        if (renderer != nullptr) renderer->DoRenderSample(&sample);
        ++delivered;
    }
}

CMoviePlayer::CMoviePlayer() : m_Impl(std::make_unique<Impl>()) {}

CMoviePlayer::~CMoviePlayer() { Close(); }

void CMoviePlayer::SetRenderer(CBaseVideoRenderer* renderer) {
    std::lock_guard lock(m_Impl->mu);
    m_Impl->renderer = renderer;
}

HRESULT CMoviePlayer::Open(const std::string& nativePath) {
    std::FILE* file = std::fopen(nativePath.c_str(), "rb");
    if (file == nullptr) return E_FAIL;
    return Open(std::make_unique<FileSource>(file));
}

HRESULT CMoviePlayer::Open(std::unique_ptr<IMovieSource> source) {
    Close();
    if (source == nullptr) return E_POINTER;
    std::lock_guard lock(m_Impl->mu);
    m_Impl->source = std::move(source);
    m_Impl->delivered = 0;
    m_Impl->quit = false;
    m_Impl->Changed();
    HRESULT hr = m_Impl->OpenLocked();
    if (SUCCEEDED(hr)) hr = m_Impl->ConnectLocked();
    if (FAILED(hr)) {
        m_Impl->ReleaseLocked();
        return hr;
    }
    m_Impl->thread = std::thread([impl = m_Impl.get()] { impl->ThreadProc(); });
    return S_OK;
}

void CMoviePlayer::Close() {
    {
        std::lock_guard lock(m_Impl->mu);
        m_Impl->quit = true;
        m_Impl->cv.notify_all();
    }
    if (m_Impl->thread.joinable()) m_Impl->thread.join();
    std::lock_guard lock(m_Impl->mu);
    m_Impl->ReleaseLocked();
}

HRESULT CMoviePlayer::Run() {
    std::lock_guard lock(m_Impl->mu);
    if (m_Impl->format == nullptr) return E_FAIL;
    if (m_Impl->state != State_Running) {
        m_Impl->runClock = os::Now();
        if (m_Impl->ring != nullptr) m_Impl->runMixed = dsound::MixedFrames();
    }
    m_Impl->state = State_Running;
    if (m_Impl->ring != nullptr) m_Impl->ring->Play(0, 0, DSBPLAY_LOOPING);
    m_Impl->Changed();
    return S_OK;
}

HRESULT CMoviePlayer::Pause() {
    std::lock_guard lock(m_Impl->mu);
    if (m_Impl->format == nullptr) return E_FAIL;
    m_Impl->pausedAt = m_Impl->MediaAt(os::Now());
    m_Impl->state = State_Paused;
    if (m_Impl->ring != nullptr) m_Impl->ring->Stop();
    m_Impl->Changed();
    return S_OK;
}

HRESULT CMoviePlayer::Stop() {
    std::lock_guard lock(m_Impl->mu);
    if (m_Impl->format == nullptr) return E_FAIL;
    m_Impl->state = State_Stopped;
    m_Impl->pausedAt = 0;
    m_Impl->rewind = true;
    if (m_Impl->ring != nullptr) m_Impl->ring->Stop();
    m_Impl->Changed();
    return S_OK;
}

HRESULT CMoviePlayer::GetState(DWORD, FilterState* state) {
    if (state == nullptr) return E_POINTER;
    std::lock_guard lock(m_Impl->mu);
    if (m_Impl->format == nullptr) return E_FAIL;
    *state = m_Impl->state;
    return S_OK;
}

HRESULT CMoviePlayer::GetDuration(double* seconds) {
    if (seconds == nullptr) return E_POINTER;
    std::lock_guard lock(m_Impl->mu);
    if (m_Impl->format == nullptr) return E_FAIL;
    *seconds = m_Impl->duration;
    return S_OK;
}

HRESULT CMoviePlayer::SetStopTime(double seconds) {
    std::lock_guard lock(m_Impl->mu);
    if (m_Impl->format == nullptr) return E_FAIL;
    m_Impl->stopTime = seconds;
    m_Impl->Changed();
    return S_OK;
}

HRESULT CMoviePlayer::SetVolume(LONG volume) {
    if (volume < -10000 || volume > 0) return E_INVALIDARG;
    std::lock_guard lock(m_Impl->mu);
    m_Impl->volume = volume;
    if (m_Impl->ring != nullptr) m_Impl->ring->SetVolume(volume);
    return S_OK;
}

HRESULT CMoviePlayer::GetVolume(LONG* volume) {
    if (volume == nullptr) return E_POINTER;
    std::lock_guard lock(m_Impl->mu);
    *volume = m_Impl->volume;
    return S_OK;
}

HRESULT CMoviePlayer::SetBalance(LONG balance) {
    if (balance < -10000 || balance > 10000) return E_INVALIDARG;
    std::lock_guard lock(m_Impl->mu);
    m_Impl->balance = balance;
    if (m_Impl->ring != nullptr) m_Impl->ring->SetPan(balance);
    return S_OK;
}

HRESULT CMoviePlayer::GetBalance(LONG* balance) {
    if (balance == nullptr) return E_POINTER;
    std::lock_guard lock(m_Impl->mu);
    *balance = m_Impl->balance;
    return S_OK;
}

uint64_t CMoviePlayer::FramesDelivered() {
    std::lock_guard lock(m_Impl->mu);
    return m_Impl->delivered;
}

bool CMoviePlayer::WaitUntilCaughtUp(uint32_t realTimeoutMs) {
    std::unique_lock lock(m_Impl->mu);
    if (!m_Impl->thread.joinable()) return false;
    return m_Impl->idleCv.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] {
        return m_Impl->idleCommands == m_Impl->commands && m_Impl->idleAt == os::Now();
    });
}

}  // namespace dshow
