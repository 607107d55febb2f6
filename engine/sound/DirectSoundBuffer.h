// One DirectSound buffer behind plain results: bool operations are true only
// on S_OK; Play, Lock, GetStatus and Restore answer 1, 0 or -1 (lost).
#pragma once

#include "engine/base/CriticalSection.h"
#include "platform/dsound/DSound.h"

namespace TovoGameSDK4th::Base::Sound {

class CDirectSound;

// The operations of a sound buffer without its implementation. The virtual destructor lets an
// implementation be deleted through this type.
class IDSoundBuffer {
public:
    // `notify` asks for position notifications, which GetNotify then gives access to.
    virtual bool Create(const WAVEFORMATEX* format, uint32_t size, bool notify) = 0;
    virtual void Release() = 0;
    virtual bool SetFormat(const WAVEFORMATEX* format) = 0;
    virtual bool GetFormat(WAVEFORMATEX* format) = 0;
    virtual bool SetVolume(int32_t volume) = 0;
    virtual bool GetVolume(int32_t* volume) = 0;
    virtual bool SetPan(int32_t pan) = 0;
    virtual bool GetPan(int32_t* pan) = 0;
    virtual bool SetFrequency(uint32_t frequency) = 0;
    virtual bool GetFrequency(uint32_t* frequency) = 0;
    virtual bool SetCurrentPosition(uint32_t position) = 0;
    virtual bool GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
    // Compare the result with 1: the -1 of a lost buffer also counts as true in a condition. The
    // same goes for Lock, GetStatus and Restore.
    virtual int Play(bool loop) = 0;
    virtual bool Stop() = 0;
    virtual int Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* size1, void** part2,
                     uint32_t* size2) = 0;
    // Each successful Lock has to be followed by this call, or the written samples may not be
    // played.
    virtual bool Unlock(void* part1, uint32_t size1, void* part2, uint32_t size2) = 0;
    virtual int GetStatus(uint32_t* status) = 0;
    virtual int Restore() = 0;
    virtual IDirectSoundNotify* GetNotify() = 0;
    virtual ~IDSoundBuffer() = default;
};

// Holds the interface pointers of one buffer and releases them in Release or the destructor.
// Copying is disabled because two copies would release the same pointers twice.
class CDirectSoundBuffer : public IDSoundBuffer {
public:
    // Makes no buffer yet; until Create succeeds, operations on the buffer fail.
    explicit CDirectSoundBuffer(CDirectSound* owner) : m_Owner(owner) {}
    ~CDirectSoundBuffer() override;
    CDirectSoundBuffer(const CDirectSoundBuffer&) = delete;
    CDirectSoundBuffer& operator=(const CDirectSoundBuffer&) = delete;

    bool Create(const WAVEFORMATEX* format, uint32_t size, bool notify) override;
    void Release() override;
    bool SetFormat(const WAVEFORMATEX* format) override;
    bool GetFormat(WAVEFORMATEX* format) override;
    bool SetVolume(int32_t volume) override;
    bool GetVolume(int32_t* volume) override;
    bool SetPan(int32_t pan) override;
    bool GetPan(int32_t* pan) override;
    bool SetFrequency(uint32_t frequency) override;
    bool GetFrequency(uint32_t* frequency) override;
    bool SetCurrentPosition(uint32_t position) override;
    bool GetCurrentPosition(uint32_t* play, uint32_t* write) override;
    int Play(bool loop) override;
    bool Stop() override;
    int Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* size1, void** part2,
             uint32_t* size2) override;
    bool Unlock(void* part1, uint32_t size1, void* part2, uint32_t size2) override;
    int GetStatus(uint32_t* status) override;
    int Restore() override;
    IDirectSoundNotify* GetNotify() override;

    // True while there is both an owner and a buffer. The answer can be outdated once the lock is
    // let go, so _Call and _CallLost ask while holding it.
    bool IsValid();

protected:
    // Runs `call` on the buffer under the lock; false while not valid.
    template <class F>
    bool _Call(F call);
    // Like _Call, but with the three-way answer, and 0 while not valid. Both templates are defined
    // in the .cpp, so code elsewhere cannot use them with lambdas of its own.
    template <class F>
    int _CallLost(F call);

    // Not owned: the device must outlive this buffer, since Create reads its interface through
    // this pointer.
    CDirectSound* m_Owner;
    IDirectSoundBuffer* m_Buffer = nullptr;
    // Null unless Create was asked for notifications and the buffer offered them.
    IDirectSoundNotify* m_Notify = nullptr;
    // Guards the two interface pointers above, so that Release on one thread cannot free them
    // during a call on another.
    Thread::CCriticalSection m_Lock;
};

// The device's output buffer. It is set up with CreatePrimary in place of Create and shares the
// remaining operations.
class CDirectSoundPrimaryBuffer : public CDirectSoundBuffer {
public:
    using CDirectSoundBuffer::CDirectSoundBuffer;
    virtual bool CreatePrimary(const WAVEFORMATEX* format);
};

}  // namespace TovoGameSDK4th::Base::Sound
