// The sound device of a window, the process-wide registry of devices and the
// switches that decide the capabilities of every secondary buffer.
#pragma once

#include <vector>

#include "engine/base/CriticalSection.h"
#include "platform/dsound/DSound.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Sound {

class CDirectSoundPrimaryBuffer;

// Accessor of one process-wide record; any number may exist.
class CDirectSoundConfig {
public:
    virtual ~CDirectSoundConfig() = default;

    void SetGlobalFocus(bool on);
    void SetHardwareMixing(bool on);
    bool IsEnablePan();
    bool IsEnableFrequency();
    bool IsGlobalFocus();
    bool IsHardwareMixing();

    class _InnerConfig {
    public:
        virtual ~_InnerConfig() = default;
        uint8_t pan = 1;
        uint8_t frequency = 0;
        uint8_t globalFocus = 1;
        uint8_t hardwareMixing = 0;
    };

private:
    static _InnerConfig& Inner();
};

class CDirectSound {
public:
    // `format` is the primary buffer's format, null for 44.1 kHz 16-bit stereo.
    CDirectSound(HWND window, const WAVEFORMATEX* format);
    virtual ~CDirectSound();
    CDirectSound(const CDirectSound&) = delete;
    CDirectSound& operator=(const CDirectSound&) = delete;

    bool SetCooperativeLevel(DWORD level);
    IDirectSound* GetInterface() const { return m_DirectSound; }
    HWND GetWindow() const { return m_Window; }
    const DSCAPS& GetCaps() const { return m_Caps; }
    // The primary buffer, null at the normal level.
    CDirectSoundPrimaryBuffer* GetPrimaryBuffer() const { return m_Primary; }

    bool _Initialize(const WAVEFORMATEX* format);
    bool _CreatePrimaryBuffer(const WAVEFORMATEX* format);
    void _ReleasePrimaryBuffer();
    void _Release();

private:
    HWND m_Window;
    IDirectSound* m_DirectSound = nullptr;
    DSCAPS m_Caps{};
    CDirectSoundPrimaryBuffer* m_Primary = nullptr;
    bool m_ComStarted = false;
};

class CDirectSoundManager {
public:
    static CDirectSoundManager* GetInstance();

    CDirectSoundManager() = default;
    virtual ~CDirectSoundManager();
    CDirectSoundManager(const CDirectSoundManager&) = delete;
    CDirectSoundManager& operator=(const CDirectSoundManager&) = delete;

    bool Initialize(HWND window, const WAVEFORMATEX* format);
    CDirectSound* Find(HWND window);
    // Closes every wave sound of the window's device, then deletes it.
    void Release(HWND window);

private:
    CDirectSound* _FindLocked(HWND window);

    std::vector<CDirectSound*> m_Devices;
    Thread::CCriticalSection m_Lock;
};

}  // namespace TovoGameSDK4th::Base::Sound
