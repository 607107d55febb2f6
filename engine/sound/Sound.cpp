/*
 * Keeps at most one wave sound, which Open replaces and the forwarder's playback calls reach
 * through _Inner. The object hooks window messages for its whole life.
 */
#include "engine/sound/Sound.h"

#include "engine/sound/WaveSound.h"
#include "platform/window/WinUser.h"

namespace TovoGameSDK4th::Base::Sound {

using Thread::CCriticalLock;

CSound::CSound() : m_Window(GetSoundWindow()) { AddSoundWinMsgHook(this); }

CSound::~CSound() {
    RemoveSoundWinMsgHook(this);
    m_Volume = 0;
    _Release();
}

ISound* CSound::_Inner() const { return m_Sound; }

bool CSound::_Create(const std::string& name) {
    _Release();
    m_Sound = new CWaveSound(m_Window);
    if (m_Sound->Open(name)) return true;
    // A failed open leaves no sound behind, so forwarded calls answer false or 0.
    _Release();
    return false;
}

void CSound::_Release() {
    delete m_Sound;
    m_Sound = nullptr;
}

bool CSound::Open(const std::string& name) { return _Create(name); }

void CSound::Close() {
    m_Volume = 0;
    _Release();
}

bool CSound::SetVolume(int volume) {
    m_Volume = volume;
    return TSoundForwarder::SetVolume(volume);
}

void CSound::SetWindow(HWND window) { m_Window = window; }

LRESULT CSound::OnMessage(HWND, UINT message, WPARAM, LPARAM) {
    // SetVolume is virtual: in a CSoundEx it also ends a running volume fade.
    if ((message == WM_ACTIVATE || message == WM_ACTIVATEAPP) && m_Sound != nullptr) SetVolume(m_Volume);
    return 0;
}


}  // namespace TovoGameSDK4th::Base::Sound
