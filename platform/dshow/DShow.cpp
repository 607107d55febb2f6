#include "platform/dshow/DShow.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dshow/MovieModule.h"
#include "platform/dsound/DSound.h"
#include "platform/dsound/DSoundControl.h"
#include "platform/os/Clock.h"

namespace dshow {
namespace {

// The movie's sound goes through a looping buffer of this many bytes of
// 44.1 kHz 16-bit stereo, fed this often while the movie runs.
constexpr DWORD kAudioRate = 44100;
constexpr DWORD kRingBytes = kAudioRate * 4;
constexpr os::Millis kFeedMs = 50;
// A picture that comes this late (the decoding could not keep up, or the
// clock jumped) is decoded but neither converted nor shown, so that the
// movie catches up; yet one is shown at least this often.
constexpr os::Millis kLateMs = 100;
constexpr os::Millis kMostHeldMs = 250;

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

int ReadSource(void* opaque, uint8_t* buffer, int size) {
    return static_cast<IMovieSource*>(opaque)->Read(buffer, size);
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
    return static_cast<IMovieSource*>(opaque)->Seek(offset, whence);
}

int64_t SourceSize(void* opaque) { return static_cast<IMovieSource*>(opaque)->Size(); }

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
    std::string name;  // the movie's, for the log
    // The decoder module's functions and the open movie's decoder.
    const GloamMovieApi* codec = nullptr;
    GloamMovieIo io{};
    void* movie = nullptr;
    VideoFormat video;
    std::vector<uint8_t> pixels;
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
    bool hasAudio = false;
    IDirectSound* sound = nullptr;
    IDirectSoundBuffer* ring = nullptr;
    DWORD writeAt = 0;
    std::vector<uint8_t> pending;

    os::Millis MediaAt(os::Millis now) const;
    HRESULT OpenLocked();
    // One log line saying why the decoder will not play the movie.
    HRESULT Refused(const GloamMovieInfo& info) const;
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
    // The thread's steps; each lets go of the lock while it decodes,
    // converts or draws, so that no call on the player waits for them.
    void RewindUnlocked(std::unique_lock<std::mutex>& lock);
    // The next decoded frame (false at the end or on failure).
    bool DecodeUnlocked(std::unique_lock<std::mutex>& lock, double* pts);
    // Waits until the frame due at `due` (milliseconds of media time) is
    // due; false when the playback changed meanwhile (quit or rewind).
    bool WaitUntilDue(std::unique_lock<std::mutex>& lock, os::Millis due);
    // Hands a kept picture (0 the last decoded, 1 the one before) to the
    // renderer.
    void ShowUnlocked(std::unique_lock<std::mutex>& lock, int earlier);
    void OpenAudio();
    void ReleaseAudio();
    static void TakeAudio(void* impl, const uint8_t* pcm, int bytes);
    // Moves decoded sound into the ring and silences what lies beyond it.
    void FeedAudio();
    void ResetAudio();
    void WriteRing(DWORD offset, const uint8_t* data, DWORD bytes);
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

HRESULT CMoviePlayer::Impl::Refused(const GloamMovieInfo& info) const {
    const bool refused = info.refused != 0;
    std::fprintf(stderr, "dshow: %s the movie %s: %s\n", refused ? "refused" : "cannot open", name.c_str(),
                 info.reason[0] != '\0' ? info.reason : "the decoder gave no reason");
    return refused ? VFW_E_UNSUPPORTED_STREAM : E_FAIL;
}

HRESULT CMoviePlayer::Impl::OpenLocked() {
    codec = MovieCodec();
    if (codec == nullptr) return E_FAIL;
    io = GloamMovieIo{source.get(), &ReadSource, &SeekSource, &SourceSize};
    GloamMovieInfo info{};
    movie = codec->open(&io, 1, &info);
    if (movie == nullptr) return Refused(info);
    duration = stopTime = info.duration;
    video.width = info.width;
    video.height = info.height;
    video.pitch = (info.width * 3 + 3) & ~3;
    pixels.assign(static_cast<size_t>(video.pitch) * video.height, 0);
    hasAudio = info.hasAudio != 0;
    OpenAudio();
    return S_OK;
}

void CMoviePlayer::Impl::OpenAudio() {
    if (!hasAudio) return;
    const WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 2, kAudioRate, kAudioRate * 4, 4, 16, 0};
    const DSBUFFERDESC desc{sizeof(DSBUFFERDESC),
                            DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2,
                            kRingBytes, 0, &pcm};
    const bool ok = CoCreateDirectSound(&sound) == S_OK && sound->Initialize(nullptr) == S_OK &&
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
    hasAudio = false;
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

void CMoviePlayer::Impl::TakeAudio(void* impl, const uint8_t* pcm, int bytes) {
    auto& pending = static_cast<Impl*>(impl)->pending;
    pending.insert(pending.end(), pcm, pcm + bytes);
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
    if (movie != nullptr) codec->close(movie);
    movie = nullptr;
    source.reset();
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

void CMoviePlayer::Impl::RewindUnlocked(std::unique_lock<std::mutex>& lock) {
    rewind = ended = false;
    lock.unlock();
    codec->rewind(movie);
    lock.lock();
    ResetAudio();
}

bool CMoviePlayer::Impl::DecodeUnlocked(std::unique_lock<std::mutex>& lock, double* pts) {
    const GloamMovieAudioSink sink = ring != nullptr ? &TakeAudio : nullptr;
    lock.unlock();
    const bool decoded = codec->decodeVideo(movie, pts, sink, this) != 0;
    lock.lock();
    return decoded;
}

bool CMoviePlayer::Impl::WaitUntilDue(std::unique_lock<std::mutex>& lock, os::Millis due) {
    for (;;) {
        const os::Millis now = os::Now();
        const os::Millis media = MediaAt(now);
        if (quit || rewind) return false;
        if (state == State_Running && media >= due) return true;
        FeedAudio();
        // Looked at again when the frame is due if the media time keeps to
        // the clock, and at the next feed of the sound at the latest.
        Idle(lock, now, state == State_Running ? now + std::min(due - media, kFeedMs) : os::kNever);
    }
}

void CMoviePlayer::Impl::ShowUnlocked(std::unique_lock<std::mutex>& lock, int earlier) {
    CBaseVideoRenderer* const target = renderer;
    lock.unlock();
    const bool converted = codec->convert(movie, earlier, pixels.data(), video.pitch) != 0;
    PixelSample sample(pixels);
    if (converted && target != nullptr) target->DoRenderSample(&sample);
    lock.lock();
    if (converted) ++delivered;
}

void CMoviePlayer::Impl::ThreadProc() {
    std::unique_lock lock(mu);
    // The last picture decoded was left out for being late; and the clock's
    // time when one was last shown (kNever: none since the start).
    bool skipped = false;
    os::Millis shownAt = os::kNever;
    while (!quit) {
        if (rewind) {
            RewindUnlocked(lock);
            skipped = false;
            shownAt = os::kNever;
            continue;
        }
        if (state != State_Running || ended) {
            FeedAudio();
            const bool feeding = state == State_Running && !pending.empty();
            const os::Millis now = os::Now();
            Idle(lock, now, feeding ? now + kFeedMs : os::kNever);
            continue;
        }
        double pts = 0.0;
        const bool decoded = DecodeUnlocked(lock, &pts);
        if (quit || rewind) continue;
        if (!decoded || pts > stopTime) {
            // The last frame shown stays: one left out for being late is the
            // last one after all.
            ended = true;
            if (skipped) ShowUnlocked(lock, decoded ? 1 : 0);
            skipped = false;
            continue;
        }
        const os::Millis due = static_cast<os::Millis>(pts * 1000.0 + 0.5);
        if (!WaitUntilDue(lock, due)) continue;
        FeedAudio();
        const os::Millis now = os::Now();
        skipped = MediaAt(now) > due + kLateMs && shownAt != os::kNever && now - shownAt < kMostHeldMs;
        if (skipped) continue;
        ShowUnlocked(lock, 0);
        shownAt = os::Now();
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
    if (file == nullptr) {
        std::fprintf(stderr, "dshow: cannot open the movie %s: %s\n", nativePath.c_str(), std::strerror(errno));
        return E_FAIL;
    }
    return Open(std::make_unique<FileSource>(file), nativePath);
}

HRESULT CMoviePlayer::Open(std::unique_ptr<IMovieSource> source, const std::string& name) {
    Close();
    if (source == nullptr) return E_POINTER;
    std::lock_guard lock(m_Impl->mu);
    m_Impl->source = std::move(source);
    m_Impl->name = name;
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
    if (m_Impl->movie == nullptr) return E_FAIL;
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
    if (m_Impl->movie == nullptr) return E_FAIL;
    m_Impl->pausedAt = m_Impl->MediaAt(os::Now());
    m_Impl->state = State_Paused;
    if (m_Impl->ring != nullptr) m_Impl->ring->Stop();
    m_Impl->Changed();
    return S_OK;
}

HRESULT CMoviePlayer::Stop() {
    std::lock_guard lock(m_Impl->mu);
    if (m_Impl->movie == nullptr) return E_FAIL;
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
    if (m_Impl->movie == nullptr) return E_FAIL;
    *state = m_Impl->state;
    return S_OK;
}

HRESULT CMoviePlayer::GetDuration(double* seconds) {
    if (seconds == nullptr) return E_POINTER;
    std::lock_guard lock(m_Impl->mu);
    if (m_Impl->movie == nullptr) return E_FAIL;
    *seconds = m_Impl->duration;
    return S_OK;
}

HRESULT CMoviePlayer::SetStopTime(double seconds) {
    std::lock_guard lock(m_Impl->mu);
    if (m_Impl->movie == nullptr) return E_FAIL;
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
