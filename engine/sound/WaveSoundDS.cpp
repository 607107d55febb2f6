/*
 * Picks a player for a file by its length and keeps a locked registry of the live sounds, from
 * which CloseAll closes those of one device. While CloseAll walks m_Main, that list must not
 * change shape: new sounds wait in m_Pending and removed ones are only marked dead, and both are
 * settled after the walk.
 */
#include "engine/sound/WaveSoundDS.h"

#include <algorithm>

#include "engine/base/Singleton.h"
#include "engine/sound/AudioFile.h"
#include "engine/sound/WaveSoundDSStatic.h"
#include "engine/sound/WaveSoundDSStream.h"

namespace TovoGameSDK4th::Base::Sound {

using Thread::CCriticalLock;

CWaveSoundDS::CWaveSoundDS(CDirectSound* device) : m_Device(device) {
    CWaveSoundDSManager::GetInstance()->Register(this);
}

CWaveSoundDS::~CWaveSoundDS() {
    // Unregistering first waits out a CloseAll running on another thread, so the player is not
    // torn down from two sides at once.
    CWaveSoundDSManager::GetInstance()->Unregister(this);
    Close();
}

bool CWaveSoundDS::Open(const std::string& name) {
    if (_Open(name)) return true;
    Close();
    return false;
}

void CWaveSoundDS::Close() {
    if (m_Player == nullptr) return;
    m_Player->Close();
    delete m_Player;
    m_Player = nullptr;
}

bool CWaveSoundDS::_Open(const std::string& name) {
    Close();
    CAudioFile decoder;
    if (!decoder.Open(name)) return false;
    // A file of 2.9 s gets the static player, one of exactly 3.0 s the stream.
    if (decoder.GetLength() < kStreamSeconds) {
        m_Player = new CWaveSoundDSStatic(m_Device);
    } else {
        m_Player = new CWaveSoundDSStream(m_Device);
    }
    // The static player reads its data out of this decoder; the stream only checks it and opens
    // the file again by name.
    if (m_Player->CreateFromAudioFile(name, &decoder)) return true;
    delete m_Player;
    m_Player = nullptr;
    return false;
}

CWaveSoundDSManager* CWaveSoundDSManager::GetInstance() {
    return Thread::LazySingleton<CWaveSoundDSManager>::GetInstance();
}

void CWaveSoundDSManager::_Erase(std::vector<Entry>& list, CWaveSoundDS* sound) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Entry& e) { return e.sound == sound; }),
               list.end());
}

void CWaveSoundDSManager::Register(CWaveSoundDS* sound) {
    CCriticalLock lock(m_Lock);
    const Entry entry{sound->GetDevice(), sound, true};
    if (!m_Walking) {
        m_Main.push_back(entry);
    } else if (sound != m_Closing) {
        m_Pending.push_back(entry);
    }
}

void CWaveSoundDSManager::Unregister(CWaveSoundDS* sound) {
    CCriticalLock lock(m_Lock);
    if (!m_Walking) {
        _Erase(m_Main, sound);
        return;
    }
    // The walk does not visit m_Pending, so an entry there can be erased outright.
    _Erase(m_Pending, sound);
    if (sound == m_Closing) return;
    for (Entry& e : m_Main) {
        if (e.sound == sound) e.alive = false;
    }
}

void CWaveSoundDSManager::CloseAll(CDirectSound* device) {
    CCriticalLock lock(m_Lock);
    m_Walking = true;
    // The list may only grow at its pending end during the walk.
    for (size_t i = 0; i < m_Main.size(); ++i) {
        if (m_Main[i].device != device || !m_Main[i].alive) continue;
        m_Closing = m_Main[i].sound;
        m_Closing->Close();
        m_Closing = nullptr;
    }
    m_Walking = false;
    // Sounds registered during the walk join only now, so this call has not closed them.
    m_Main.insert(m_Main.end(), m_Pending.begin(), m_Pending.end());
    m_Pending.clear();
    m_Main.erase(std::remove_if(m_Main.begin(), m_Main.end(), [](const Entry& e) { return !e.alive; }),
                 m_Main.end());
}

}  // namespace TovoGameSDK4th::Base::Sound
