// The software mixer behind the DirectSound object model.
#include "platform/dsound/DSound.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dsound/DSoundControl.h"
#include "platform/os/Clock.h"
#include "platform/os/RefCounted.h"
#include "platform/window/WinUser.h"

namespace dsound {
namespace {

// Applied once the size is cut to whole frames, so 7 bytes of 16-bit stereo count as 4 and just
// pass.
constexpr DWORD kMinBufferBytes = 4;
constexpr DWORD kMaxBufferBytes = 0x0FFFFFFF;
constexpr DWORD kMinRate = 8000;
constexpr DWORD kMaxRate = 48000;
// 1.0 in Q16: a sample times a gain is shifted right by 16 to return to sample scale.
constexpr int kUnityGain = 65536;
// Frames per pass in CatchUpLocked, which keeps the scratch block small however long the clock ran
// unattended.
constexpr uint32_t kMixChunk = 4096;

// A format that passes has a non-zero nBlockAlign, which CreateSoundBuffer relies on when it
// divides by it. 16-bit stereo at 44100 Hz must state a block of 4 and 176400 bytes per second.
bool IsPcmFormat(const WAVEFORMATEX& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f.nChannels != 1 && f.nChannels != 2) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    if (f.nSamplesPerSec < kMinRate || f.nSamplesPerSec > kMaxRate) return false;
    if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
    return f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

// Hundredths of a decibel to a Q16 gain; -10000 is silence.
int GainOf(LONG hundredths) {
    // The floor needs its own case: the formula would round -10000 to a gain of 1, not 0.
    // Elsewhere 2000 hundredths are a factor of ten, so -600 gives 10^-0.3 * 65536 = 32846.
    if (hundredths <= DSBVOLUME_MIN) return 0;
    if (hundredths >= 0) return kUnityGain;
    return static_cast<int>(std::lround(std::pow(10.0, hundredths / 2000.0) * kUnityGain));
}

bool DefaultFocus(HWND window) { return GetForegroundWindow() == window; }

class Buffer;

// One mixer serves all devices. Its mutex also guards the state of every Buffer, and methods
// ending in Locked expect the caller to hold it. Frames are produced from one of three sides: the
// SDL callback, the clock through CatchUpLocked, or explicit Render calls.
struct Mixer {
    std::mutex mu;
    std::vector<Buffer*> buffers;
    int devices = 0;
    Output mode = Output::Auto;
    bool running = false;
    SDL_AudioDeviceID sdl = 0;
    bool pulled = false;  // only Render mixes
    // Clock reading at the start of output; with the count of frames mixed since, it tells
    // CatchUpLocked how many are due.
    os::Millis base = 0;
    uint64_t mixed = 0;
    bool capturing = false;
    std::vector<int16_t> capture;
    // Sums are 32 bits wide so that several full-scale voices can add up before MixLocked clamps
    // them.
    std::vector<int32_t> acc;
    std::vector<int16_t> scratch;
    DeviceSettings settings;
    // Atomic because SetFocusQuery stores it without taking the mutex.
    std::atomic<FocusQuery> focus{&DefaultFocus};
    bool restoreFails = false;

    void MixLocked(int16_t* out, uint32_t frames);
    void CatchUpLocked();
    void StartLocked(std::unique_lock<std::mutex>& lock);
    void StopLocked(std::unique_lock<std::mutex>& lock);
};

Mixer& TheMixer() {
    static Mixer mixer;
    return mixer;
}

// SDL passes a length in bytes and a stereo 16-bit frame takes 4, so 4096 bytes ask for 1024
// frames. Render takes the mixer's lock, so no thread may wait for this callback while holding it.
void SdlCallback(void*, Uint8* stream, int len) {
    Render(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len) / 4);
}

// SDL2 output; false (nothing left open) when no device can be started.
SDL_AudioDeviceID OpenSdl() {
    // The program's entry handles the stop signals; SDL's own handlers
    // would turn them into quit events nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL counts subsystem starts, so each success here is paired with one SDL_QuitSubSystem,
    // below on failure or in StopLocked.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kOutputRate);
    want.format = AUDIO_S16SYS;
    want.channels = kOutputChannels;
    want.samples = 1024;
    want.callback = &SdlCallback;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id != 0 && have.format == want.format && have.channels == want.channels &&
        have.freq == want.freq) {
        return id;
    }
    // A device that opened with another format, or did not open, is released
    // and the start fails.
    if (id != 0) SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
}

// Only Auto may open SDL, and the environment value "null" turns even that into output on the
// clock.
bool WantsSdl(Output mode) {
    if (mode != Output::Auto) return false;
    const char* env = std::getenv("GLOAM_AUDIO");
    return env == nullptr || std::strcmp(env, "null") != 0;
}

// A buffer sits in the mixer's list as a plain pointer from creation until LastReleased takes it
// out. Calls from its owner go through Locked, while MixInto and the small accessors run with the
// lock already held by the mixer or device.
class Buffer final : public os::RefCounted<IDirectSoundBuffer> {
public:
    Buffer(HWND window, DWORD flags, const WAVEFORMATEX& format, DWORD bytes, bool primary)
        : m_Window(window), m_Flags(flags), m_Format(format), m_Primary(primary), m_Data(bytes, 0) {
        m_Frequency = format.nSamplesPerSec;
    }

    HRESULT QueryInterface(DSoundIid, void** out) override {
        if (out != nullptr) *out = nullptr;
        return DSERR_NOINTERFACE;
    }

    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        auto lock = Locked();
        // The position may stand at or past the end: a finished one-shot is parked there, and a
        // loop wraps only when its next frame is mixed. The minimum limits the cursor to Size().
        const DWORD p = static_cast<DWORD>(std::min<uint64_t>(m_Pos >> 32, Frames())) * Align();
        DWORD w = p;
        if (m_Playing && Size() > 0) {
            // The lead is rounded up to whole frames before it becomes bytes: one millisecond at
            // 22050 Hz would be (22050 + 999) / 1000 = 23 frames. The sum is taken in 64 bits and
            // wraps at the buffer's end.
            const DWORD lead = (m_Frequency * kWriteLeadMs + 999) / 1000 * Align();
            w = static_cast<DWORD>((uint64_t{p} + lead) % Size());
        }
        if (play != nullptr) *play = p;
        if (write != nullptr) *write = w;
        return S_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
        // Either pointer may be null, so a caller can ask for the size alone.
        if (format == nullptr && written == nullptr) return DSERR_INVALIDPARAM;
        auto lock = Locked();
        if (format != nullptr) {
            // 18 is the sum of the field sizes; sizeof may be larger through padding. A smaller
            // size is refused, not partly filled.
            if (size < 18) return DSERR_INVALIDPARAM;
            *format = m_Format;
            format->cbSize = 0;
        }
        if (written != nullptr) *written = 18;
        return S_OK;
    }
    HRESULT GetVolume(LONG* volume) override { return GetControl(DSBCAPS_CTRLVOLUME, m_Volume, volume); }
    HRESULT GetPan(LONG* pan) override { return GetControl(DSBCAPS_CTRLPAN, m_Pan, pan); }
    HRESULT GetFrequency(DWORD* frequency) override {
        return GetControl(DSBCAPS_CTRLFREQUENCY, m_Frequency, frequency);
    }
    HRESULT GetStatus(DWORD* status) override {
        if (status == nullptr) return DSERR_INVALIDPARAM;
        auto lock = Locked();
        DWORD s = 0;
        if (m_Lost) s |= DSBSTATUS_BUFFERLOST;
        // Looping is reported only together with playing; a stopped buffer may still hold the flag
        // from its last Play.
        if (m_Playing) s |= DSBSTATUS_PLAYING | (m_Looping ? DSBSTATUS_LOOPING : 0);
        *status = s;
        return S_OK;
    }
    // Hands out pointers straight into m_Data, which is never resized, so they hold for the
    // buffer's lifetime. The mutex is released on return and does not stay held until Unlock. With
    // 1000 bytes, offset 900 and 300 wanted, part1 is 100 bytes at 900 and part2 is 200 bytes at
    // 0.
    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* size1, void** part2, DWORD* size2,
                 DWORD) override {
        if (part1 == nullptr || size1 == nullptr) return DSERR_INVALIDPARAM;
        auto lock = Locked();
        if (m_Primary) return DSERR_PRIOLEVELNEEDED;
        if (m_Lost) return DSERR_BUFFERLOST;
        if (offset >= Size() || bytes == 0 || bytes > Size()) return DSERR_INVALIDPARAM;
        const DWORD first = std::min(bytes, Size() - offset);
        *part1 = m_Data.data() + offset;
        *size1 = first;
        if (part2 != nullptr) *part2 = first < bytes ? m_Data.data() : nullptr;
        if (size2 != nullptr) *size2 = bytes - first;
        return S_OK;
    }
    HRESULT Play(DWORD, DWORD, DWORD flags) override {
        auto lock = Locked();
        if (m_Lost) return DSERR_BUFFERLOST;
        if (m_Primary && (flags & DSBPLAY_LOOPING) == 0) return DSERR_INVALIDPARAM;
        // A one-shot that ran out starts again from the beginning; one that was stopped midway
        // goes on from where it was.
        if ((m_Pos >> 32) >= Frames()) m_Pos = 0;
        m_Playing = true;
        m_Looping = (flags & DSBPLAY_LOOPING) != 0;
        return S_OK;
    }
    HRESULT SetCurrentPosition(DWORD position) override {
        auto lock = Locked();
        if (m_Primary) return DSERR_INVALIDCALL;
        if (position >= Size()) return DSERR_INVALIDPARAM;
        // Whole frames only: a position inside a frame starts at that frame.
        m_Pos = uint64_t{position / Align()} << 32;
        return S_OK;
    }
    HRESULT SetFormat(const WAVEFORMATEX* format) override {
        if (format == nullptr) return DSERR_INVALIDPARAM;
        auto lock = Locked();
        if (!m_Primary) return DSERR_INVALIDCALL;
        // The level is the one the device had when it created this primary buffer.
        if (m_Level < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
        if (!IsPcmFormat(*format)) return DSERR_BADFORMAT;
        // Only the answers of GetFormat and GetFrequency change: the primary buffer is never
        // mixed, and the output keeps its fixed format.
        m_Format = *format;
        m_Frequency = format->nSamplesPerSec;
        return S_OK;
    }
    HRESULT SetVolume(LONG volume) override {
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        return SetControl(DSBCAPS_CTRLVOLUME, m_Volume, volume);
    }
    HRESULT SetPan(LONG pan) override {
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
        return SetControl(DSBCAPS_CTRLPAN, m_Pan, pan);
    }
    HRESULT SetFrequency(DWORD frequency) override {
        // The constant is 0, which the range test below would refuse, so it is replaced first.
        if (frequency == DSBFREQUENCY_ORIGINAL) frequency = m_Format.nSamplesPerSec;
        if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
        return SetControl(DSBCAPS_CTRLFREQUENCY, m_Frequency, frequency);
    }
    // Locked mixes up to the present before the flag falls, so on the clock's output the position
    // kept is the one reached now.
    HRESULT Stop() override {
        auto lock = Locked();
        m_Playing = false;
        return S_OK;
    }
    // Lock gave out the real memory, so there is nothing to copy back; only part1 is checked to
    // lie inside the data, and null fails that test.
    HRESULT Unlock(void* part1, DWORD, void*, DWORD) override {
        auto lock = Locked();
        if (m_Primary) return DSERR_INVALIDCALL;
        const auto* p = static_cast<const uint8_t*>(part1);
        if (p < m_Data.data() || p >= m_Data.data() + m_Data.size()) return DSERR_INVALIDPARAM;
        return S_OK;
    }
    HRESULT Restore() override {
        auto lock = Locked();
        if (!m_Lost) return S_OK;
        if (TheMixer().restoreFails) return DSERR_BUFFERLOST;
        // The memory comes back silent and the buffer stopped: its owner
        // writes it anew and plays it again.
        m_Lost = false;
        // Drops the playing state that Lose had kept. The position is left alone, so a later Play
        // continues from it unless it lies at the end.
        m_Playing = false;
        return S_OK;
    }

    // Under the mixer's lock.  The lost buffer neither sounds nor advances,
    // but its status keeps the playing bits it had: what its owner restores.
    void Lose() {
        if (m_Primary) return;
        m_Lost = true;
        std::fill(m_Data.begin(), m_Data.end(), 0);
    }
    void SetLevel(DWORD level) { m_Level = level; }
    // Says whether the buffer takes part in mixing, not whether it is heard: one muted by focus or
    // volume still counts. The frame test also protects the division by the frame count in
    // MixInto.
    bool IsAudible() const { return m_Playing && !m_Lost && !m_Primary && Frames() > 0; }
    HWND Window() const { return m_Window; }
    bool IsPrimary() const { return m_Primary; }
    bool NeedsFocus() const { return (m_Flags & DSBCAPS_GLOBALFOCUS) == 0; }
    void MixInto(int32_t* acc, uint32_t frames, bool audible);

private:
    // Brings the clock's output up to date before the caller reads or changes anything. Frames
    // already due are thus mixed with the old state, and cursors read afterwards are current.
    std::unique_lock<std::mutex> Locked() {
        std::unique_lock<std::mutex> lock(TheMixer().mu);
        TheMixer().CatchUpLocked();
        return lock;
    }
    template <class T, class U>
    HRESULT GetControl(DWORD flag, const T& value, U* out) {
        if (out == nullptr) return DSERR_INVALIDPARAM;
        auto lock = Locked();
        if ((m_Flags & flag) == 0) return DSERR_CONTROLUNAVAIL;
        *out = value;
        return S_OK;
    }
    // A control works only if its capability flag was given at creation. Range checks are left to
    // the callers.
    template <class T>
    HRESULT SetControl(DWORD flag, T& value, T newValue) {
        auto lock = Locked();
        if ((m_Flags & flag) == 0) return DSERR_CONTROLUNAVAIL;
        value = newValue;
        return S_OK;
    }
    // Leaves the mixer's list, then goes.
    void LastReleased() override;
    DWORD Size() const { return static_cast<DWORD>(m_Data.size()); }
    // Never 0, so the divisions by it hold for any stored format.
    DWORD Align() const { return m_Format.nBlockAlign != 0 ? m_Format.nBlockAlign : 1; }
    DWORD Frames() const { return Size() / Align(); }
    void ReadFrame(uint32_t frame, int& left, int& right) const;

    HWND m_Window;
    DWORD m_Flags;
    WAVEFORMATEX m_Format;
    bool m_Primary;
    std::vector<uint8_t> m_Data;
    DWORD m_Level = DSSCL_NORMAL;
    uint64_t m_Pos = 0;  // frames, 32.32 fixed point
    bool m_Playing = false;
    bool m_Looping = false;
    bool m_Lost = false;
    LONG m_Volume = 0;
    LONG m_Pan = 0;
    DWORD m_Frequency = 0;
};

// Widens either sample size to the signed 16-bit range. Unsigned 8-bit data is centred on 128, so
// 0 becomes -32768 and 255 becomes 32512. 16-bit data is read low byte first, and the cast
// restores the sign: FF FF is -1. Mono goes to both sides. The frame must be below Frames().
void Buffer::ReadFrame(uint32_t frame, int& left, int& right) const {
    const uint8_t* p = m_Data.data() + size_t{frame} * Align();
    auto sample = [&](int channel) {
        if (m_Format.wBitsPerSample == 8) return (static_cast<int>(p[channel]) - 128) * 256;
        return static_cast<int>(static_cast<int16_t>(p[channel * 2] | (p[channel * 2 + 1] << 8)));
    };
    left = sample(0);
    right = m_Format.nChannels == 2 ? sample(1) : left;
}

// Adds this buffer to the sums, resampling by linear interpolation. An inaudible buffer runs the
// same loop with zero gain, so its position and its end arrive on time while its window lacks
// focus.
void Buffer::MixInto(int32_t* acc, uint32_t frames, bool audible) {
    // Source frames per output frame in 32.32: with output at 44100 Hz, a 22050 Hz buffer moves
    // half a frame each time.
    const uint64_t step = (uint64_t{m_Frequency} << 32) / kOutputRate;
    const uint32_t count = Frames();
    const int gain = audible ? GainOf(m_Volume) : 0;
    // Pan only weakens the opposite side. At full volume a pan of 600 leaves the right at 65536
    // and lowers the left to 32846. The product needs 64 bits, as unity times unity is 2^32.
    const int gainLeft = m_Pan > 0 ? gain * int64_t{GainOf(-m_Pan)} / kUnityGain : gain;
    const int gainRight = m_Pan < 0 ? gain * int64_t{GainOf(m_Pan)} / kUnityGain : gain;
    for (uint32_t i = 0; i < frames; ++i) {
        uint32_t frame = static_cast<uint32_t>(m_Pos >> 32);
        if (frame >= count) {
            if (!m_Looping) {
                m_Playing = false;
                // Parked exactly at the end, which Play recognises as finished.
                m_Pos = uint64_t{count} << 32;
                return;
            }
            // Takes off whole loops and keeps the fraction: at 250.5 in 100 frames, 200 go and
            // 50.5 remains. One subtraction of the length would not do, since a large step can
            // cross a very short buffer more than once.
            m_Pos -= (uint64_t{count} * ((m_Pos >> 32) / count)) << 32;
            frame = static_cast<uint32_t>(m_Pos >> 32);
        }
        int l0 = 0, r0 = 0;
        ReadFrame(frame, l0, r0);
        const uint32_t frac = static_cast<uint32_t>(m_Pos) >> 16;
        if (frac != 0) {
            // The last frame blends into the first when looping; a one-shot holds its last frame
            // instead of reading past the data.
            const uint32_t next = frame + 1 < count ? frame + 1 : (m_Looping ? 0 : frame);
            int l1 = 0, r1 = 0;
            ReadFrame(next, l1, r1);
            // Halfway between 100 and 200 the fraction is 32768, which adds 50.
            l0 += static_cast<int>((int64_t{l1 - l0} * frac) >> 16);
            r0 += static_cast<int>((int64_t{r1 - r0} * frac) >> 16);
        }
        acc[i * 2] += static_cast<int32_t>((int64_t{l0} * gainLeft) >> 16);
        acc[i * 2 + 1] += static_cast<int32_t>((int64_t{r0} * gainRight) >> 16);
        m_Pos += step;
    }
}

void Buffer::LastReleased() {
    {
        // Leaving the list under the lock, before the delete, means the mixer cannot meet a dead
        // buffer. The inner scope ends the lock first.
        std::lock_guard lock(TheMixer().mu);
        auto& list = TheMixer().buffers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    delete this;
}

// Mixes one block for whichever side drives the output. `out` must hold two samples per frame.
void Mixer::MixLocked(int16_t* out, uint32_t frames) {
    const size_t samples = size_t{frames} * 2;
    // Silence while nothing plays: no sum to make (the clock's output mixes
    // every frame of the clock, most of them silent).
    bool summing = false;
    HWND focusWindow = nullptr;
    bool focusKnown = false, focused = false;
    for (Buffer* b : buffers) {
        if (!b->IsAudible()) continue;
        if (!summing) acc.assign(samples, 0);
        summing = true;
        bool audible = true;
        if (b->NeedsFocus()) {
            // The answer is reused for neighbouring buffers of the same window within this block.
            // The separate known flag matters because a null window would equal the initial value.
            if (!focusKnown || focusWindow != b->Window()) {
                focusWindow = b->Window();
                focused = focus.load()(focusWindow);
                focusKnown = true;
            }
            audible = focused;
        }
        b->MixInto(acc.data(), frames, audible);
    }
    if (summing) {
        // Clamping happens once, on the finished sum: 40000 becomes 32767 instead of wrapping to a
        // negative sample.
        for (size_t i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(std::clamp<int32_t>(acc[i], -32768, 32767));
    } else {
        std::fill_n(out, samples, int16_t{0});
    }
    // Silent frames count too; otherwise CatchUpLocked would find them due again without end.
    mixed += frames;
    if (capturing) capture.insert(capture.end(), out, out + size_t{frames} * 2);
}

void Mixer::CatchUpLocked() {
    // Only the clock's output is advanced here. With SDL or Pull, frames come from Render, and
    // mixing here as well would move the cursors twice.
    if (!running || sdl != 0 || pulled) return;
    const os::Millis now = os::Now();
    if (now < base) return;
    // Computed from the start, not from the last call, so rounding does not build up: at 44100 Hz,
    // 1 ms gives 44 frames and 10 ms gives 441.
    const uint64_t due = (now - base) * kOutputRate / 1000;
    while (mixed < due) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(due - mixed, kMixChunk));
        scratch.resize(size_t{n} * 2);
        MixLocked(scratch.data(), n);
    }
}

// Only the first device starts the output; later ones just raise the count. The lock is dropped
// around the SDL calls and is held again on return.
void Mixer::StartLocked(std::unique_lock<std::mutex>& lock) {
    if (devices++ > 0) return;
    const bool trySdl = WantsSdl(mode);
    lock.unlock();
    // An id of 0 is not an error: the mixer then runs on the clock, unless the mode is Pull.
    const SDL_AudioDeviceID id = trySdl ? OpenSdl() : 0;
    lock.lock();
    sdl = id;
    pulled = mode == Output::Pull;
    running = true;
    base = os::Now();
    mixed = 0;
    // SDL opens devices paused, so the callback begins only after the counters have been reset.
    if (sdl != 0) SDL_PauseAudioDevice(sdl, 0);
}

void Mixer::StopLocked(std::unique_lock<std::mutex>& lock) {
    if (--devices > 0) return;
    // Must come before running is cleared, or the last due frames would not be mixed.
    CatchUpLocked();
    running = false;
    const SDL_AudioDeviceID id = sdl;
    sdl = 0;
    if (id == 0) return;
    // SDL_CloseAudioDevice waits for a running callback, and that callback may be waiting for this
    // mutex in Render. Holding it here would deadlock.
    lock.unlock();
    SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    lock.lock();
}

// The calls must come in order: Initialize, then SetCooperativeLevel, then CreateSoundBuffer; an
// earlier call gets DSERR_UNINITIALIZED. Each initialised device holds one count on the shared
// mixer's output until its last release.
class Device final : public os::RefCounted<IDirectSound> {
public:
    HRESULT Initialize(const void* device) override {
        if (device != nullptr) return DSERR_NODRIVER;
        std::unique_lock lock(TheMixer().mu);
        if (m_Initialized) return DSERR_ALREADYINITIALIZED;
        if (TheMixer().settings.failInitialize) return DSERR_NODRIVER;
        TheMixer().StartLocked(lock);
        m_Initialized = true;
        return S_OK;
    }
    HRESULT GetCaps(DSCAPS* caps) override {
        // The caller must fill in dwSize beforehand; it is written again below because the whole
        // struct is cleared.
        if (caps == nullptr || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
        std::lock_guard lock(TheMixer().mu);
        if (!m_Initialized) return DSERR_UNINITIALIZED;
        const DeviceSettings& s = TheMixer().settings;
        if (s.failGetCaps) return E_FAIL;
        *caps = DSCAPS{};
        caps->dwSize = sizeof(DSCAPS);
        caps->dwFlags = s.capsFlags;
        caps->dwMinSecondarySampleRate = kMinRate;
        caps->dwMaxSecondarySampleRate = kMaxRate;
        caps->dwPrimaryBuffers = 1;
        caps->dwMaxHwMixingAllBuffers = s.maxHwMixingAllBuffers;
        return S_OK;
    }
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        std::lock_guard lock(TheMixer().mu);
        if (!m_Initialized) return DSERR_UNINITIALIZED;
        if (level != DSSCL_NORMAL && level != DSSCL_PRIORITY) return DSERR_INVALIDPARAM;
        const DeviceSettings& s = TheMixer().settings;
        if ((level == DSSCL_PRIORITY && s.refusePriority) || (level == DSSCL_NORMAL && s.refuseNormal)) {
            return DSERR_ALLOCATED;
        }
        // Buffers copy the window when they are created, so a later change affects only new ones.
        m_Window = window;
        m_Level = level;
        return S_OK;
    }
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) override {
        if (desc == nullptr || out == nullptr || outer != nullptr) return DSERR_INVALIDPARAM;
        *out = nullptr;
        std::lock_guard lock(TheMixer().mu);
        // Both valid levels are non-zero, so 0 means that no level has been set yet.
        if (!m_Initialized || m_Level == 0) return DSERR_UNINITIALIZED;
        if ((desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0) return CreatePrimaryLocked(*desc, out);
        if (desc->lpwfxFormat == nullptr || !IsPcmFormat(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
        // Whole sample frames only.
        const DWORD bytes = desc->dwBufferBytes - desc->dwBufferBytes % desc->lpwfxFormat->nBlockAlign;
        // Tested after the cut: 1003 bytes in 4-byte frames become 1000, while 3 bytes become 0
        // and are refused.
        if (bytes < kMinBufferBytes || bytes > kMaxBufferBytes) return DSERR_INVALIDPARAM;
        auto* buffer = new Buffer(m_Window, desc->dwFlags, *desc->lpwfxFormat, bytes, false);
        TheMixer().buffers.push_back(buffer);
        *out = buffer;
        return S_OK;
    }

private:
    ~Device() override = default;

    // The output format is fixed, so a description that brings a size or a format is refused. The
    // buffer gets no data, hence no frames, and is never mixed.
    HRESULT CreatePrimaryLocked(const DSBUFFERDESC& desc, IDirectSoundBuffer** out) {
        if (desc.dwBufferBytes != 0 || desc.lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
        const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, kOutputRate, kOutputRate * 4, 4, 16, 0};
        auto* primary = new Buffer(m_Window, desc.dwFlags, format, 0, true);
        primary->SetLevel(m_Level);
        TheMixer().buffers.push_back(primary);
        *out = primary;
        return S_OK;
    }

    // Stops the mixer's output when this was the last device using it.
    void LastReleased() override {
        // A device that was never initialised added no count, so it must not take one away.
        if (m_Initialized) {
            std::unique_lock lock(TheMixer().mu);
            TheMixer().StopLocked(lock);
        }
        delete this;
    }

    bool m_Initialized = false;
    HWND m_Window = nullptr;
    DWORD m_Level = 0;
};

}  // namespace

// Read when the first device starts; output already running keeps its mode.
void SetOutputMode(Output mode) {
    std::lock_guard lock(TheMixer().mu);
    TheMixer().mode = mode;
}

bool IsSdlOutput() {
    std::lock_guard lock(TheMixer().mu);
    return TheMixer().sdl != 0;
}

DeviceSettings& Settings() { return TheMixer().settings; }

void ResetSettings() {
    std::lock_guard lock(TheMixer().mu);
    TheMixer().settings = DeviceSettings{};
    TheMixer().restoreFails = false;
}

// Null puts the foreground-window test back.
void SetFocusQuery(FocusQuery query) { TheMixer().focus.store(query != nullptr ? query : &DefaultFocus); }

void Pump() {
    std::lock_guard lock(TheMixer().mu);
    TheMixer().CatchUpLocked();
}

// Frames already due are mixed before capturing begins, so they stay out of the capture.
void StartCapture() {
    std::lock_guard lock(TheMixer().mu);
    TheMixer().CatchUpLocked();
    TheMixer().capturing = true;
    TheMixer().capture.clear();
}

// Capturing goes on with an empty store, so successive calls return adjoining pieces.
std::vector<int16_t> TakeCapture() {
    std::lock_guard lock(TheMixer().mu);
    TheMixer().CatchUpLocked();
    return std::exchange(TheMixer().capture, {});
}

void StopCapture() {
    std::lock_guard lock(TheMixer().mu);
    TheMixer().capturing = false;
    TheMixer().capture = {};
}

uint64_t MixedFrames() {
    std::lock_guard lock(TheMixer().mu);
    TheMixer().CatchUpLocked();
    return TheMixer().mixed;
}

void Render(int16_t* out, uint32_t frames) {
    std::lock_guard lock(TheMixer().mu);
    TheMixer().MixLocked(out, frames);
}

// Mixing up to now first lets each buffer play to this moment before its data is cleared.
void LoseAllBuffers() {
    std::lock_guard lock(TheMixer().mu);
    TheMixer().CatchUpLocked();
    for (Buffer* b : TheMixer().buffers) b->Lose();
}

void SetRestoreFails(bool fails) {
    std::lock_guard lock(TheMixer().mu);
    TheMixer().restoreFails = fails;
}

size_t BufferCount() {
    std::lock_guard lock(TheMixer().mu);
    const auto& list = TheMixer().buffers;
    return static_cast<size_t>(std::count_if(list.begin(), list.end(), [](Buffer* b) { return !b->IsPrimary(); }));
}

}  // namespace dsound

// Opens no output yet; that waits for Initialize.
HRESULT CoCreateDirectSound(IDirectSound** out) {
    if (out == nullptr) return E_POINTER;
    *out = new dsound::Device;
    return S_OK;
}
