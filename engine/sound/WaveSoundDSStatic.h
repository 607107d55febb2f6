// A short sound decoded whole into one buffer at open.
#pragma once

#include "engine/sound/WaveSoundDS.h"
#include "platform/dsound/DSound.h"

namespace TovoGameSDK4th::Base::Sound {

class CDirectSoundBuffer;

// Lowers the buffer's volume to silence over 20 ms, stops it and puts the
// volume back; the result is the buffer's Stop.
bool StopWithRamp(CDirectSoundBuffer& buffer);
// truncate(seconds x rate) cut to whole frames of `align` bytes.
uint32_t SecondsToBytes(double seconds, uint32_t rate, uint32_t align);

class CWaveSoundDSStatic : public IWaveSoundDSBase {
public:
    explicit CWaveSoundDSStatic(CDirectSound* device) : m_Device(device) {}
    ~CWaveSoundDSStatic() override { Close(); }
    CWaveSoundDSStatic(const CWaveSoundDSStatic&) = delete;
    CWaveSoundDSStatic& operator=(const CWaveSoundDSStatic&) = delete;

    bool Open(const std::string& name) override;
    void Close() override;
    bool Play(bool loop, double start) override;
    bool Stop() override;
    bool Pause() override;
    bool Replay() override;
    bool SetCurrentPos(double seconds) override;
    double GetCurrentPos() override;
    bool SetVolume(int volume) override;
    int GetVolume() override;
    bool SetPan(int pan) override;
    int GetPan() override;
    bool SetFrequency(int frequency) override;
    int GetFrequency() override;
    bool IsPlay() override;
    bool IsPause() override { return m_Paused; }
    bool IsLoop() override { return m_Loop; }
    double GetLength() override { return m_Length; }
    std::string GetFileName() override { return m_Name; }
    bool Restore() override;
    bool CreateFromAudioFile(const std::string& name, IAudioFile* decoder) override;

    bool IsValid() const;

private:
    bool _CreateBuffer(const WAVEFORMATEX* format, uint32_t bytes);
    void _ReleaseBuffer();
    // Plays the buffer, restoring it once when it was lost.
    bool _PlayBuffer(bool loop);
    // The playing bits of the status, with no restore.
    bool _IsPlaying(uint32_t status) const { return (status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) != 0; }

    CDirectSound* m_Device;
    CDirectSoundBuffer* m_Buffer = nullptr;
    std::string m_Name;
    double m_Length = 0.0;
    uint32_t m_Rate = 0;
    uint32_t m_Align = 1;
    bool m_Loop = false;
    bool m_Paused = false;
};

}  // namespace TovoGameSDK4th::Base::Sound
