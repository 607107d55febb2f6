// A wave sound bound to a window: opens on that window's sound device.
#pragma once

#include "engine/sound/Sound.h"

namespace TovoGameSDK4th::Base::Sound {

class CWaveSoundDS;

class CWaveSound : public TSoundForwarder<IWaveSound> {
public:
    explicit CWaveSound(HWND window) : m_Window(window) {}
    ~CWaveSound() override { _Release(); }
    CWaveSound(const CWaveSound&) = delete;
    CWaveSound& operator=(const CWaveSound&) = delete;

    // Opens on the window's sound device; fails without one.
    bool Open(const std::string& name) override;
    void Close() override { _Release(); }
    bool Restore() override;

protected:
    ISound* _Inner() const override;

private:
    void _Release();

    HWND m_Window;
    CWaveSoundDS* m_Sound = nullptr;
};

}  // namespace TovoGameSDK4th::Base::Sound
