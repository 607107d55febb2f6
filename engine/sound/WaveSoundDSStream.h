// A long sound streamed through a ring buffer of three seconds, played
// looping and kept filled about two seconds ahead of the write cursor by a
// feeder thread of its own.  At the end of a file that does not loop the
// feeder writes silence and stops the buffer once the last sample played.
#pragma once

#include "engine/base/Event.h"
#include "engine/base/Thread.h"
#include "engine/sound/AudioFile.h"
#include "engine/sound/WaveSoundDS.h"

namespace TovoGameSDK4th::Base::Sound {

class CDirectSoundBuffer;

class CWaveSoundDSStream : public IWaveSoundDSBase {
public:
    explicit CWaveSoundDSStream(CDirectSound* device);
    ~CWaveSoundDSStream() override;
    CWaveSoundDSStream(const CWaveSoundDSStream&) = delete;
    CWaveSoundDSStream& operator=(const CWaveSoundDSStream&) = delete;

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
    bool IsPause() override;
    bool IsLoop() override;
    double GetLength() override;
    std::string GetFileName() override;
    bool Restore() override;
    bool CreateFromAudioFile(const std::string& name, IAudioFile* decoder) override;

    bool IsValid();
    // The feeder's body.
    void ThreadProc();

private:
    // The feeder thread; it runs the player's ThreadProc.
    class CFeeder : public Thread::CThread {
    public:
        explicit CFeeder(CWaveSoundDSStream* owner) : m_Owner(owner) {}
        void ThreadProc() override { m_Owner->ThreadProc(); }

    private:
        CWaveSoundDSStream* m_Owner;
    };
    enum class Next { Quit, NextPass, Drain };
    struct Ring {
        uint32_t size, oneSecond, twoSeconds;
    };

    bool _CreateBuffer(const WAVEFORMATEX* format);
    void _ReleaseBuffer();
    bool _Start(double position, const char* failureLog);
    // Under the lock: 1 playing or about to, 0 not, -1 the buffer is lost
    // (no restore).
    int _PlayState();
    // Stops and joins the feeder with the lock released; `paused` keeps the
    // heard position for Replay.
    bool _Halt(bool paused);
    void _ResetToStart();
    // Decoded sound into the ring: -1 the buffer is lost, 1 the sound has
    // ended (looping or not, it cannot go on), else 0.
    int _WriteBuffer(uint32_t offset, uint32_t bytes, uint32_t* written);
    int _WriteBufferZero(uint32_t offset, uint32_t bytes);
    void _StopInnerThread();
    bool _RestoreInnerThread();
    // Rebuilds a lost buffer with the sound's settings and the heard position.
    bool _Rebuild();
    Ring _Ring();
    Next _Pass(uint32_t& writeAt);
    Next _Refill(uint32_t& writeAt);
    Next _FailPass();
    void _Drain(uint32_t writeAt);
    bool _Quit() { return !m_Feeder.IsRunning(); }

    CDirectSound* m_Device;
    CDirectSoundBuffer* m_Buffer = nullptr;
    std::string m_Name;
    CAudioFile m_Decoder;
    bool m_Loop = false;
    bool m_Paused = false;
    bool m_StartPending = false;
    uint32_t m_DataEnd = 0;
    double m_PausedPos = 0.0;
    Thread::CEventManual m_StartEvent;
    Thread::CCriticalSection m_Lock;
    CFeeder m_Feeder{this};
};

}  // namespace TovoGameSDK4th::Base::Sound
