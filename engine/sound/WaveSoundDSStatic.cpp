/*
 * Decodes a whole file into one device buffer and plays it from there, without a thread or lock of
 * its own. CreateFromAudioFile fills the buffer and then records the byte rate and frame size with
 * which seconds and bytes are converted. Play, Stop and Pause go through IsPlay, which may call
 * Restore and so put a new object into m_Buffer; the pointer must be read afresh after such a
 * call.
 */
#include "engine/sound/WaveSoundDSStatic.h"

#include <algorithm>

#include "engine/sound/AudioFile.h"
#include "engine/sound/DirectSound.h"
#include "engine/sound/DirectSoundBuffer.h"
#include "platform/os/Clock.h"

namespace TovoGameSDK4th::Base::Sound {

namespace {
constexpr int kRampMs = 20;
}  // namespace

bool StopWithRamp(CDirectSoundBuffer& buffer) {
    int32_t volume = 0;
    buffer.GetVolume(&volume);
    // Volumes are hundredths of a decibel down to -10000. From 0 the step is 10000 / 20 = 500 per
    // millisecond, so -5000 after 10 ms; from -2000 it is 400, so -6000 after 10 ms.
    const int32_t step = (volume + 10000) / kRampMs;
    const os::Millis start = os::Now();
    int32_t elapsed = 0;
    do {
        buffer.SetVolume(std::max(volume - step * elapsed, DSBVOLUME_MIN));
        os::Sleep(1);
        // Elapsed time is read from the clock, as a sleep may last longer than asked; a late wake
        // skips steps instead of stretching the ramp.
        elapsed = static_cast<int32_t>(os::Now() - start);
    } while (elapsed < kRampMs);
    buffer.SetVolume(DSBVOLUME_MIN);
    const bool stopped = buffer.Stop();
    // Put back only after the stop, so the old level is not heard again but the next play has it.
    buffer.SetVolume(volume);
    return stopped;
}

// A script may pass any time: NaN, as a time before the start, gives 0.
uint32_t SecondsToBytes(double seconds, uint32_t rate, uint32_t align) {
    if (!(seconds > 0.0)) return 0;
    const double bytes = seconds * rate;
    // A product that does not fit 32 bits also gives 0, since converting it would be undefined.
    if (bytes >= 4294967295.0) return 0;
    const uint32_t whole = static_cast<uint32_t>(bytes);
    // At 176400 bytes a second and 4 byte frames, 0.0001 s gives 17.64, cut to 17 and then to 16.
    // An offset inside a frame would mix up samples and channels.
    return align > 1 ? whole - whole % align : whole;
}

bool CWaveSoundDSStatic::IsValid() const { return m_Device != nullptr && m_Buffer != nullptr; }

bool CWaveSoundDSStatic::Open(const std::string& name) {
    Close();
    CAudioFile decoder;
    return decoder.Open(name) && CreateFromAudioFile(name, &decoder);
}

void CWaveSoundDSStatic::Close() {
    // Fades out a playing sound while the buffer still exists; without a buffer it does nothing
    // but clear the pause.
    Stop();
    _ReleaseBuffer();
    m_Name.clear();
    m_Length = 0.0;
    m_Rate = 0;
    m_Align = 1;
    m_Loop = false;
    m_Paused = false;
}

bool CWaveSoundDSStatic::CreateFromAudioFile(const std::string& name, IAudioFile* decoder) {
    Close();
    const WAVEFORMATEX* format = decoder != nullptr ? decoder->GetFormat() : nullptr;
    if (format == nullptr) return false;
    const uint32_t bytes = SecondsToBytes(decoder->GetLength(), format->nAvgBytesPerSec, format->nBlockAlign);
    if (bytes == 0 || !_CreateBuffer(format, bytes)) return false;
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t size1 = 0, size2 = 0;
    // The lock spans the whole buffer from offset 0, so it does not wrap and the first part takes
    // all the data.
    if (m_Buffer->Lock(0, bytes, &part1, &size1, &part2, &size2) != 1) {
        Close();
        return false;
    }
    decoder->Read(part1, size1, false, nullptr);
    if (!m_Buffer->Unlock(part1, size1, part2, size2)) {
        Close();
        return false;
    }
    m_Name = name;
    m_Length = decoder->GetLength();
    m_Rate = format->nAvgBytesPerSec;
    m_Align = format->nBlockAlign;
    m_Loop = false;
    m_Paused = false;
    // Needs m_Rate and m_Align from above; with a zero rate it would refuse.
    SetCurrentPos(0.0);
    return true;
}

bool CWaveSoundDSStatic::_CreateBuffer(const WAVEFORMATEX* format, uint32_t bytes) {
    _ReleaseBuffer();
    m_Buffer = new CDirectSoundBuffer(m_Device);
    if (m_Buffer->Create(format, bytes, false)) return true;
    _ReleaseBuffer();
    return false;
}

void CWaveSoundDSStatic::_ReleaseBuffer() {
    delete m_Buffer;
    m_Buffer = nullptr;
}

bool CWaveSoundDSStatic::_PlayBuffer(bool loop) {
    const int played = m_Buffer->Play(loop);
    // -1 means the buffer was lost. It is restored and tried once more, on whatever buffer
    // m_Buffer then holds.
    if (played != -1) return played == 1;
    return Restore() && m_Buffer->Play(loop) == 1;
}

bool CWaveSoundDSStatic::Play(bool loop, double start) {
    m_Paused = false;
    if (!IsValid()) return false;
    if (IsPlay()) Stop();
    SetCurrentPos(start);
    m_Loop = loop;
    return _PlayBuffer(loop);
}

bool CWaveSoundDSStatic::Stop() {
    m_Paused = false;
    if (!IsValid()) return false;
    // A sound that is not playing counts as stopped and keeps its position, which Play sets
    // anyway.
    if (!IsPlay()) return true;
    const bool stopped = StopWithRamp(*m_Buffer);
    SetCurrentPos(0.0);
    return stopped;
}

bool CWaveSoundDSStatic::Pause() {
    if (!IsValid() || m_Paused) return false;
    m_Paused = true;
    if (!IsPlay()) return true;
    // Unlike Stop, this leaves the play cursor where it halted, and Replay goes on from there.
    return StopWithRamp(*m_Buffer);
}

bool CWaveSoundDSStatic::Replay() {
    if (!IsValid() || !m_Paused) return false;
    m_Paused = false;
    return _PlayBuffer(m_Loop);
}

bool CWaveSoundDSStatic::SetCurrentPos(double seconds) {
    if (!IsValid() || m_Rate == 0) return false;
    return m_Buffer->SetCurrentPosition(SecondsToBytes(seconds, m_Rate, m_Align));
}

double CWaveSoundDSStatic::GetCurrentPos() {
    uint32_t play = 0;
    if (!IsValid() || m_Rate == 0 || !m_Buffer->GetCurrentPosition(&play, nullptr)) return 0.0;
    return static_cast<double>(play) / m_Rate;
}

bool CWaveSoundDSStatic::SetVolume(int volume) { return IsValid() && m_Buffer->SetVolume(volume); }

int CWaveSoundDSStatic::GetVolume() {
    int32_t volume = 0;
    return IsValid() && m_Buffer->GetVolume(&volume) ? volume : 0;
}

bool CWaveSoundDSStatic::SetPan(int pan) { return IsValid() && m_Buffer->SetPan(pan); }

int CWaveSoundDSStatic::GetPan() {
    int32_t pan = 0;
    return IsValid() && m_Buffer->GetPan(&pan) ? pan : 0;
}

bool CWaveSoundDSStatic::SetFrequency(int frequency) {
    // A negative value is refused, as the cast would turn it into a huge frequency.
    return IsValid() && frequency >= 0 && m_Buffer->SetFrequency(static_cast<uint32_t>(frequency));
}

int CWaveSoundDSStatic::GetFrequency() {
    uint32_t frequency = 0;
    return IsValid() && m_Buffer->GetFrequency(&frequency) ? static_cast<int>(frequency) : 0;
}

bool CWaveSoundDSStatic::IsPlay() {
    if (!IsValid()) return false;
    uint32_t status = 0;
    const int got = m_Buffer->GetStatus(&status);
    if (got == 1) return _IsPlaying(status);
    if (got != -1 || !Restore()) return false;
    return m_Buffer->GetStatus(&status) == 1 && _IsPlaying(status);
}

bool CWaveSoundDSStatic::Restore() {
    if (!IsValid()) return false;
    uint32_t status = 0;
    if (m_Buffer->GetStatus(&status) == 1) return true;
    // A lost DirectSound buffer comes back without its contents, so the file is decoded again
    // below into a new one.
    m_Buffer->Restore();
    CDirectSoundConfig config;
    // Must be a copy: the Close inside Open clears m_Name before the file is opened.
    const std::string name = m_Name;
    const int volume = GetVolume();
    const int pan = config.IsEnablePan() ? GetPan() : 0;
    const int frequency = config.IsEnableFrequency() ? GetFrequency() : 0;
    const double position = GetCurrentPos();
    const bool paused = m_Paused;
    const bool loop = m_Loop;
    // The playing state comes from the status word already read: asking
    // IsPlay here would come back to Restore while the buffer stays lost.
    const bool playing = _IsPlaying(status);
    // The lost buffer goes first, so the re-open's Close has nothing to stop.
    _ReleaseBuffer();
    // When the file cannot be opened again the sound is left closed, without a buffer, and later
    // calls fail on IsValid.
    if (!Open(name) || !IsValid()) return false;
    SetCurrentPos(position);
    SetVolume(volume);
    if (config.IsEnablePan()) SetPan(pan);
    if (config.IsEnableFrequency()) SetFrequency(frequency);
    m_Loop = loop;
    if (playing) {
        // Played directly, since _PlayBuffer would call Restore again if this buffer were lost
        // too.
        m_Buffer->Play(loop);
    } else {
        m_Paused = paused;
    }
    return true;
}

}  // namespace TovoGameSDK4th::Base::Sound
