/*
 * Opens a DirectSound device per window, chooses its cooperative level and starts its primary
 * buffer. The manager holds the devices in a locked list: Initialize adds one, Find looks it up,
 * and Release closes the sounds that use it before deleting it. While starting, a device also
 * writes the hardware mixing switch in the process-wide configuration, which sound buffers read
 * when they are created.
 */
#include "engine/sound/DirectSound.h"

#include <algorithm>

#include "engine/base/DebugLog.h"
#include "engine/base/Singleton.h"
#include "engine/base/ThreadLocal.h"
#include "engine/sound/DirectSoundBuffer.h"
#include "engine/sound/WaveSoundDS.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Sound {

using Thread::CCriticalLock;

namespace {
// More hardware buffers than this let the card mix.
constexpr DWORD kHardwareMixingBuffers = 16;
}  // namespace

// All CDirectSoundConfig objects reach the same record here, so a value set through a temporary
// object lasts.
CDirectSoundConfig::_InnerConfig& CDirectSoundConfig::Inner() {
    return *Thread::LazySingleton<_InnerConfig>::GetInstance();
}

void CDirectSoundConfig::SetGlobalFocus(bool on) { Inner().globalFocus = on ? 1 : 0; }
void CDirectSoundConfig::SetHardwareMixing(bool on) { Inner().hardwareMixing = on ? 1 : 0; }
bool CDirectSoundConfig::IsEnablePan() { return Inner().pan != 0; }
bool CDirectSoundConfig::IsEnableFrequency() { return Inner().frequency != 0; }
bool CDirectSoundConfig::IsGlobalFocus() { return Inner().globalFocus != 0; }
bool CDirectSoundConfig::IsHardwareMixing() { return Inner().hardwareMixing != 0; }

// A constructor cannot return failure, so a failed start shows as a null GetInterface(), which
// CDirectSoundManager::Initialize checks.
CDirectSound::CDirectSound(HWND window, const WAVEFORMATEX* format) : m_Window(window) {
    if (!_Initialize(format)) {
        DebugLog("%s", SJIS("CDirectSound::CDirectSound() DirectSound作成に失敗しました"));
    }
}

CDirectSound::~CDirectSound() { _Release(); }

bool CDirectSound::SetCooperativeLevel(DWORD level) {
    if (m_DirectSound == nullptr) return false;
    return m_DirectSound->SetCooperativeLevel(m_Window, level) == S_OK;
}

// Tries the priority level with a primary buffer first, then falls back to the normal level
// without one. Both outcomes return true; the paths that return false leave no device and no
// runtime start behind.
bool CDirectSound::_Initialize(const WAVEFORMATEX* format) {
    if (!Thread::ComInitializeThread()) return false;
    m_ComStarted = true;
    if (CoCreateDirectSound(&m_DirectSound) != S_OK) {
        m_DirectSound = nullptr;
        DebugLog("%s", SJIS("CDirectSound::_Initialize() CoCreateInstanceに失敗しました"));
        Thread::ComUninitializeThread();
        // Cleared because the start has just been undone; otherwise the _Release in the destructor
        // would undo it a second time.
        m_ComStarted = false;
        return false;
    }
    if (m_DirectSound->Initialize(nullptr) != S_OK) {
        // A device that did not start is let go: the window runs without one.
        DebugLog("%s", SJIS("CDirectSound::_Initialize() Initializeに失敗しました"));
        _Release();
        return false;
    }
    m_Caps = DSCAPS{};
    m_Caps.dwSize = sizeof(DSCAPS);
    // A failed query leaves all capabilities at zero, which also turns hardware mixing off below.
    if (m_DirectSound->GetCaps(&m_Caps) != S_OK) m_Caps = DSCAPS{};
    const DWORD both = DSCAPS_SECONDARY16BIT | DSCAPS_SECONDARYSTEREO;
    // Needs both the 16-bit and the stereo flag and more than 16 mixing buffers: 16 keeps software
    // mixing, 17 allows the card. The switch is shared by the process, so the device started last
    // decides for buffers created afterwards.
    CDirectSoundConfig().SetHardwareMixing((m_Caps.dwFlags & both) == both &&
                                           m_Caps.dwMaxHwMixingAllBuffers > kHardwareMixingBuffers);
    if (SetCooperativeLevel(DSSCL_PRIORITY)) {
        // Comes after the priority level is set, because DirectSound refuses to change the primary
        // buffer's format at the normal level.
        if (_CreatePrimaryBuffer(format)) return true;
        DebugLog("%s", SJIS("CDirectSound::_Initialize() PrimaryBuffer作成に失敗しました"));
    } else {
        DebugLog("%s", SJIS("CDirectSound::_Initialize() SetCooperativeLevel(DSSCL_PRIORITY)に失敗しました"));
    }
    // No primary buffer exists at this point: either none was tried or _CreatePrimaryBuffer has
    // already removed it.
    if (SetCooperativeLevel(DSSCL_NORMAL)) return true;
    DebugLog("%s", SJIS("CDirectSound::_Initialize() SetCooperativeLevel(DSSCL_NORMAL)に失敗しました"));
    _Release();
    return false;
}

bool CDirectSound::_CreatePrimaryBuffer(const WAVEFORMATEX* format) {
    _ReleasePrimaryBuffer();
    m_Primary = new CDirectSoundPrimaryBuffer(this);
    // The fields agree with each other: 2 channels of 16 bits make 4-byte frames, and 44100 * 4 =
    // 176400 bytes per second.
    static constexpr WAVEFORMATEX kDefault{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    if (!m_Primary->CreatePrimary(format != nullptr ? format : &kDefault)) {
        _ReleasePrimaryBuffer();
        return false;
    }
    // A primary buffer that does not play is logged and kept; its format is set all the same.
    if (m_Primary->Play(true) != 1) {
        DebugLog("%s", SJIS("CDirectSound::_CreatePrimaryBuffer() プライマリバッファ再生失敗"));
    }
    return true;
}

void CDirectSound::_ReleasePrimaryBuffer() {
    if (m_Primary == nullptr) return;
    m_Primary->Stop();
    m_Primary->Release();
    delete m_Primary;
    m_Primary = nullptr;
}

// Takes things down in reverse order: the primary buffer was made by the device, and the device
// needs the runtime until it is released. Each step checks and clears its own member, so a second
// call, such as the destructor's after a failed start, does nothing.
void CDirectSound::_Release() {
    _ReleasePrimaryBuffer();
    if (m_DirectSound != nullptr) {
        SetCooperativeLevel(DSSCL_NORMAL);
        m_DirectSound->Release();
        m_DirectSound = nullptr;
    }
    if (m_ComStarted) Thread::ComUninitializeThread();
    m_ComStarted = false;
}

CDirectSoundManager* CDirectSoundManager::GetInstance() {
    return Thread::LazySingleton<CDirectSoundManager>::GetInstance();
}

CDirectSoundManager::~CDirectSoundManager() {
    if (m_Devices.empty()) return;
    DebugLog("%s", SJIS("CDirectSoundManager::~CDirectSoundManager() DirectSoundが解放されずにいるものがあります"));
    for (CDirectSound* device : m_Devices) delete device;
    m_Devices.clear();
}

bool CDirectSoundManager::Initialize(HWND window, const WAVEFORMATEX* format) {
    CCriticalLock lock(m_Lock);
    // A second start for the same window is refused, and the first device stays as it was.
    if (_FindLocked(window) != nullptr) {
        DebugLog("%s", SJIS("CDirectSoundManager::Initialize() hWndにDirectSoundが複数作成されようとしました"));
        return false;
    }
    auto* device = new CDirectSound(window, format);
    if (device->GetInterface() == nullptr) {
        delete device;
        return false;
    }
    m_Devices.push_back(device);
    return true;
}

// The pointer is borrowed and stays good until Release is called for that window.
CDirectSound* CDirectSoundManager::Find(HWND window) {
    CCriticalLock lock(m_Lock);
    return _FindLocked(window);
}

CDirectSound* CDirectSoundManager::_FindLocked(HWND window) {
    for (CDirectSound* device : m_Devices) {
        if (device->GetWindow() == window) return device;
    }
    return nullptr;
}

void CDirectSoundManager::Release(HWND window) {
    CCriticalLock lock(m_Lock);
    CDirectSound* device = _FindLocked(window);
    if (device == nullptr) return;
    // Must come before the delete, since sound buffers keep a plain pointer to their device. The
    // lock is held throughout, so Find cannot return the device while it is being taken down.
    CWaveSoundDSManager::GetInstance()->CloseAll(device);
    m_Devices.erase(std::find(m_Devices.begin(), m_Devices.end(), device));
    delete device;
}

}  // namespace TovoGameSDK4th::Base::Sound
