// A sound file on a sound device: files shorter than 3 seconds are decoded
// whole into one buffer (CWaveSoundDSStatic), longer ones streamed
// (CWaveSoundDSStream).  Every live CWaveSoundDS is registered so that the
// sounds of a device can be closed before the device goes.
#pragma once

#include <vector>

#include "engine/base/CriticalSection.h"
#include "engine/sound/Sound.h"

namespace TovoGameSDK4th::Base::Sound {

class CDirectSound;
class IAudioFile;

class IWaveSoundDSBase : public IWaveSound {
public:
    // Takes the sound out of an opened decoder.
    virtual bool CreateFromAudioFile(const std::string& name, IAudioFile* decoder) = 0;
};

class CWaveSoundDS : public TSoundForwarder<IWaveSound> {
public:
    // Files at least this long are streamed.
    static constexpr double kStreamSeconds = 3.0;

    explicit CWaveSoundDS(CDirectSound* device);
    ~CWaveSoundDS() override;
    CWaveSoundDS(const CWaveSoundDS&) = delete;
    CWaveSoundDS& operator=(const CWaveSoundDS&) = delete;

    bool Open(const std::string& name) override;
    void Close() override;
    bool Restore() override { return m_Player != nullptr && m_Player->Restore(); }
    CDirectSound* GetDevice() const { return m_Device; }

protected:
    ISound* _Inner() const override { return m_Player; }

private:
    bool _Open(const std::string& name);

    CDirectSound* m_Device;
    IWaveSoundDSBase* m_Player = nullptr;
};

class CWaveSoundDSManager {
public:
    static CWaveSoundDSManager* GetInstance();

    CWaveSoundDSManager() = default;
    virtual ~CWaveSoundDSManager() = default;

    void Register(CWaveSoundDS* sound);
    void Unregister(CWaveSoundDS* sound);
    // Closes (does not delete) every registered sound of the device.
    void CloseAll(CDirectSound* device);

private:
    struct Entry {
        CDirectSound* device;
        CWaveSoundDS* sound;
        bool alive;
    };
    static void _Erase(std::vector<Entry>& list, CWaveSoundDS* sound);

    std::vector<Entry> m_Main;
    std::vector<Entry> m_Pending;
    bool m_Walking = false;
    CWaveSoundDS* m_Closing = nullptr;
    Thread::CCriticalSection m_Lock;
};

}  // namespace TovoGameSDK4th::Base::Sound
