/*
 * Looks up the sound device of a window and opens the file as a CWaveSoundDS on it; _Inner hands
 * out that object, or null while nothing is open.
 */
#include "engine/sound/WaveSound.h"

#include "engine/sound/DirectSound.h"
#include "engine/sound/WaveSoundDS.h"

namespace TovoGameSDK4th::Base::Sound {

bool CWaveSound::Open(const std::string& name) {
    _Release();
    CDirectSound* device = CDirectSoundManager::GetInstance()->Find(m_Window);
    if (device == nullptr) return false;
    m_Sound = new CWaveSoundDS(device);
    if (m_Sound->Open(name)) return true;
    _Release();
    return false;
}

ISound* CWaveSound::_Inner() const { return m_Sound; }

bool CWaveSound::Restore() { return m_Sound != nullptr && m_Sound->Restore(); }

void CWaveSound::_Release() {
    delete m_Sound;
    m_Sound = nullptr;
}

}  // namespace TovoGameSDK4th::Base::Sound
