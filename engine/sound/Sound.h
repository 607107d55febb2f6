// The playback interface every sound implements, and the first facades of
// the sound object: CSound binds a sound to the current window, CSharedSound
// makes it safe from several threads.
//
// Volumes are hundredths of a decibel (-10000 silent, 0 full), pans -10000
// (left) to 10000 (right), times seconds.  A sound that is not open answers
// false, 0, 0.0 or "".
#pragma once

#include <string>

#include "engine/base/CriticalSection.h"
#include "engine/sound/SoundHost.h"

namespace TovoGameSDK4th::Base::Sound {

class ISound {
public:
    virtual bool Open(const std::string& name) = 0;
    virtual void Close() = 0;
    virtual bool Play(bool loop, double start) = 0;
    virtual bool Stop() = 0;
    virtual bool Pause() = 0;
    virtual bool Replay() = 0;
    virtual bool SetCurrentPos(double seconds) = 0;
    virtual double GetCurrentPos() = 0;
    virtual bool SetVolume(int volume) = 0;
    virtual int GetVolume() = 0;
    virtual bool SetPan(int pan) = 0;
    virtual int GetPan() = 0;
    virtual bool SetFrequency(int frequency) = 0;
    virtual int GetFrequency() = 0;
    virtual bool IsPlay() = 0;
    virtual bool IsPause() = 0;
    virtual bool IsLoop() = 0;
    virtual double GetLength() = 0;
    virtual std::string GetFileName() = 0;
    virtual ~ISound() = default;
};

class IWaveSound : public ISound {
public:
    // Brings a lost buffer back; true when the sound is fine afterwards.
    virtual bool Restore() = 0;
};

// The playback operations passed on to an inner sound; without one they
// answer false, 0, 0.0 or "".  Open and Close are the holder's own.
template <class Base>
class TSoundForwarder : public Base {
public:
    bool Play(bool loop, double start) override { ISound* s = _Inner(); return s && s->Play(loop, start); }
    bool Stop() override { ISound* s = _Inner(); return s && s->Stop(); }
    bool Pause() override { ISound* s = _Inner(); return s && s->Pause(); }
    bool Replay() override { ISound* s = _Inner(); return s && s->Replay(); }
    bool SetCurrentPos(double seconds) override { ISound* s = _Inner(); return s && s->SetCurrentPos(seconds); }
    double GetCurrentPos() override { ISound* s = _Inner(); return s ? s->GetCurrentPos() : 0.0; }
    bool SetVolume(int volume) override { ISound* s = _Inner(); return s && s->SetVolume(volume); }
    int GetVolume() override { ISound* s = _Inner(); return s ? s->GetVolume() : 0; }
    bool SetPan(int pan) override { ISound* s = _Inner(); return s && s->SetPan(pan); }
    int GetPan() override { ISound* s = _Inner(); return s ? s->GetPan() : 0; }
    bool SetFrequency(int frequency) override { ISound* s = _Inner(); return s && s->SetFrequency(frequency); }
    int GetFrequency() override { ISound* s = _Inner(); return s ? s->GetFrequency() : 0; }
    bool IsPlay() override { ISound* s = _Inner(); return s && s->IsPlay(); }
    bool IsPause() override { ISound* s = _Inner(); return s && s->IsPause(); }
    bool IsLoop() override { ISound* s = _Inner(); return s && s->IsLoop(); }
    double GetLength() override { ISound* s = _Inner(); return s ? s->GetLength() : 0.0; }
    std::string GetFileName() override { ISound* s = _Inner(); return s ? s->GetFileName() : std::string(); }

protected:
    // Where the operations go; null while closed.
    virtual ISound* _Inner() const = 0;
};

class CWaveSound;

class CSound : public TSoundForwarder<ISound>, public ISoundWinMsgHook {
public:
    CSound();
    ~CSound() override;
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    bool Open(const std::string& name) override;
    void Close() override;
    // Remembered for the window's next activation.
    bool SetVolume(int volume) override;
    virtual void SetWindow(HWND window);

    // Activation of the window puts the remembered volume back.
    LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    bool _HasSound() const { return m_Sound != nullptr; }
    ISound* _Inner() const override;

private:
    bool _Create(const std::string& name);
    void _Release();

    HWND m_Window;
    CWaveSound* m_Sound = nullptr;
    int m_Volume = 0;
};

// Every playback operation of Base under a lock of its own.
template <class Base>
class TLockedSound : public Base {
public:
    bool Open(const std::string& name) override { return _Locked([&] { return Base::Open(name); }); }
    void Close() override { _Locked([&] { Base::Close(); }); }
    bool Play(bool loop, double start) override { return _Locked([&] { return Base::Play(loop, start); }); }
    bool Stop() override { return _Locked([&] { return Base::Stop(); }); }
    bool Pause() override { return _Locked([&] { return Base::Pause(); }); }
    bool Replay() override { return _Locked([&] { return Base::Replay(); }); }
    bool SetCurrentPos(double seconds) override { return _Locked([&] { return Base::SetCurrentPos(seconds); }); }
    double GetCurrentPos() override { return _Locked([&] { return Base::GetCurrentPos(); }); }
    bool SetVolume(int volume) override { return _Locked([&] { return Base::SetVolume(volume); }); }
    int GetVolume() override { return _Locked([&] { return Base::GetVolume(); }); }
    bool SetPan(int pan) override { return _Locked([&] { return Base::SetPan(pan); }); }
    int GetPan() override { return _Locked([&] { return Base::GetPan(); }); }
    bool SetFrequency(int frequency) override { return _Locked([&] { return Base::SetFrequency(frequency); }); }
    int GetFrequency() override { return _Locked([&] { return Base::GetFrequency(); }); }
    bool IsPlay() override { return _Locked([&] { return Base::IsPlay(); }); }
    bool IsPause() override { return _Locked([&] { return Base::IsPause(); }); }
    bool IsLoop() override { return _Locked([&] { return Base::IsLoop(); }); }
    double GetLength() override { return _Locked([&] { return Base::GetLength(); }); }
    std::string GetFileName() override { return _Locked([&] { return Base::GetFileName(); }); }
    void SetWindow(HWND window) override { _Locked([&] { Base::SetWindow(window); }); }

protected:
    template <class F>
    auto _Locked(F call) {
        Thread::CCriticalLock lock(m_SoundLock);
        return call();
    }

    Thread::CCriticalSection m_SoundLock;
};

// A CSound safe from several threads.
class CSharedSound : public TLockedSound<CSound> {};

}  // namespace TovoGameSDK4th::Base::Sound
