/*
 * Wraps a DirectSound buffer so that calls on it run under the object's lock and give plain
 * results. Most methods pass a lambda to _Call or _CallLost, which check IsValid first and then
 * translate the HRESULT. Create or CreatePrimary must succeed before the other operations can
 * work; until then, and after Release, they answer false or 0. Methods that hold the lock call
 * others that take it again, so the critical section has to allow re-entry by its own thread.
 */
#include "engine/sound/DirectSoundBuffer.h"

#include <cstring>

#include "engine/sound/DirectSound.h"

namespace TovoGameSDK4th::Base::Sound {

using Thread::CCriticalLock;

namespace {
// A lost buffer gets its own answer because the caller can react to it with Restore; other errors
// become 0.
int ThreeWay(HRESULT hr) {
    if (hr == S_OK) return 1;
    return hr == DSERR_BUFFERLOST ? -1 : 0;
}
}  // namespace

CDirectSoundBuffer::~CDirectSoundBuffer() {
    CCriticalLock lock(m_Lock);
    // The class is named because a virtual call in a destructor would not reach a derived override
    // anyway.
    CDirectSoundBuffer::Release();
}

bool CDirectSoundBuffer::IsValid() {
    CCriticalLock lock(m_Lock);
    return m_Owner != nullptr && m_Buffer != nullptr;
}

template <class F>
bool CDirectSoundBuffer::_Call(F call) {
    CCriticalLock lock(m_Lock);
    return IsValid() && call(m_Buffer) == S_OK;
}

template <class F>
int CDirectSoundBuffer::_CallLost(F call) {
    CCriticalLock lock(m_Lock);
    return IsValid() ? ThreeWay(call(m_Buffer)) : 0;
}

// Replaces the buffer already held, if there is one. The configuration is read here, so switching
// it later does not change existing buffers. On failure the object is left empty.
bool CDirectSoundBuffer::Create(const WAVEFORMATEX* format, uint32_t size, bool notify) {
    CCriticalLock lock(m_Lock);
    Release();
    if (m_Owner == nullptr || m_Owner->GetInterface() == nullptr || format == nullptr) return false;
    CDirectSoundConfig config;
    // Controls have to be requested at creation: without the pan or frequency flag, DirectSound
    // rejects SetPan or SetFrequency on this buffer later.
    DWORD flags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME;
    if (config.IsEnablePan()) flags |= DSBCAPS_CTRLPAN;
    if (config.IsEnableFrequency()) flags |= DSBCAPS_CTRLFREQUENCY;
    if (!config.IsHardwareMixing()) flags |= DSBCAPS_LOCSOFTWARE;
    if (config.IsGlobalFocus()) flags |= DSBCAPS_GLOBALFOCUS;
    if (notify) flags |= DSBCAPS_CTRLPOSITIONNOTIFY;
    const DSBUFFERDESC desc{sizeof(DSBUFFERDESC), flags, size, 0, format};
    if (m_Owner->GetInterface()->CreateSoundBuffer(&desc, &m_Buffer, nullptr) != S_OK) {
        m_Buffer = nullptr;
        return false;
    }
    if (notify) {
        void* out = nullptr;
        // A missing notify interface does not fail the creation; GetNotify then returns null,
        // which callers who asked for it must check.
        if (m_Buffer->QueryInterface(DSoundIid::DirectSoundNotify, &out) == S_OK) {
            m_Notify = static_cast<IDirectSoundNotify*>(out);
        }
    }
    // A new buffer always starts silent.
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t size1 = 0, size2 = 0;
    // Compared with 1 because a lost buffer answers -1, which would pass a plain truth test. A
    // lock of the whole buffer from offset 0 does not wrap, so part1 covers everything and the
    // clearing below can leave part2 alone.
    if (Lock(0, size, &part1, &size1, &part2, &size2) != 1) {
        Release();
        return false;
    }
    std::memset(part1, 0, size1);
    if (!Unlock(part1, size1, part2, size2)) {
        Release();
        return false;
    }
    return true;
}

// Clears both pointers after releasing them, so it can be called repeatedly and on an object that
// was never created.
void CDirectSoundBuffer::Release() {
    CCriticalLock lock(m_Lock);
    if (m_Notify != nullptr) m_Notify->Release();
    if (m_Buffer != nullptr) m_Buffer->Release();
    m_Notify = nullptr;
    m_Buffer = nullptr;
}

bool CDirectSoundBuffer::SetFormat(const WAVEFORMATEX* format) {
    return _Call([&](IDirectSoundBuffer* b) { return b->SetFormat(format); });
}

bool CDirectSoundBuffer::GetFormat(WAVEFORMATEX* format) {
    return _Call([&](IDirectSoundBuffer* b) { return b->GetFormat(format, 18, nullptr); });
}

bool CDirectSoundBuffer::SetVolume(int32_t volume) {
    return _Call([&](IDirectSoundBuffer* b) { return b->SetVolume(volume); });
}

bool CDirectSoundBuffer::GetVolume(int32_t* volume) {
    return _Call([&](IDirectSoundBuffer* b) { return b->GetVolume(volume); });
}

bool CDirectSoundBuffer::SetPan(int32_t pan) {
    return _Call([&](IDirectSoundBuffer* b) { return b->SetPan(pan); });
}

bool CDirectSoundBuffer::GetPan(int32_t* pan) {
    return _Call([&](IDirectSoundBuffer* b) { return b->GetPan(pan); });
}

bool CDirectSoundBuffer::SetFrequency(uint32_t frequency) {
    return _Call([&](IDirectSoundBuffer* b) { return b->SetFrequency(frequency); });
}

bool CDirectSoundBuffer::GetFrequency(uint32_t* frequency) {
    return _Call([&](IDirectSoundBuffer* b) { return b->GetFrequency(frequency); });
}

bool CDirectSoundBuffer::SetCurrentPosition(uint32_t position) {
    return _Call([&](IDirectSoundBuffer* b) { return b->SetCurrentPosition(position); });
}

bool CDirectSoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
    return _Call([&](IDirectSoundBuffer* b) { return b->GetCurrentPosition(play, write); });
}

int CDirectSoundBuffer::Play(bool loop) {
    return _CallLost([&](IDirectSoundBuffer* b) { return b->Play(0, 0, loop ? DSBPLAY_LOOPING : 0); });
}

bool CDirectSoundBuffer::Stop() {
    return _Call([](IDirectSoundBuffer* b) { return b->Stop(); });
}

// The two parts are there for a range that wraps: in a 1000-byte buffer, 300 bytes from offset 900
// give 100 bytes at the end and 200 at the start. Pass the same pointers to Unlock, with the sizes
// written.
int CDirectSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* size1, void** part2,
                             uint32_t* size2) {
    return _CallLost([&](IDirectSoundBuffer* b) { return b->Lock(offset, bytes, part1, size1, part2, size2, 0); });
}

bool CDirectSoundBuffer::Unlock(void* part1, uint32_t size1, void* part2, uint32_t size2) {
    return _Call([&](IDirectSoundBuffer* b) { return b->Unlock(part1, size1, part2, size2); });
}

// A lost buffer answers -1 but still fills *status; when the answer is 0, *status is left
// untouched.
int CDirectSoundBuffer::GetStatus(uint32_t* status) {
    CCriticalLock lock(m_Lock);
    if (!IsValid() || status == nullptr) return 0;
    DWORD word = 0;
    if (m_Buffer->GetStatus(&word) != S_OK) return 0;
    *status = word;
    return (word & DSBSTATUS_BUFFERLOST) != 0 ? -1 : 1;
}

// An answer of -1 means the buffer is still lost and the call has to be repeated later. Success
// brings back the memory but not the samples, so they must be written again.
int CDirectSoundBuffer::Restore() {
    return _CallLost([](IDirectSoundBuffer* b) { return b->Restore(); });
}

// The pointer is borrowed: Release and the next Create make it invalid, so it must not be kept
// beyond them.
IDirectSoundNotify* CDirectSoundBuffer::GetNotify() {
    CCriticalLock lock(m_Lock);
    return m_Notify;
}

bool CDirectSoundPrimaryBuffer::CreatePrimary(const WAVEFORMATEX* format) {
    CCriticalLock lock(m_Lock);
    Release();
    if (m_Owner == nullptr || m_Owner->GetInterface() == nullptr) return false;
    // DirectSound wants size 0 and no format for a primary buffer; the format is therefore applied
    // by SetFormat afterwards, and a refusal there drops the buffer again.
    const DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME, 0, 0, nullptr};
    if (m_Owner->GetInterface()->CreateSoundBuffer(&desc, &m_Buffer, nullptr) != S_OK) {
        m_Buffer = nullptr;
        return false;
    }
    if (SetFormat(format)) return true;
    Release();
    return false;
}

}  // namespace TovoGameSDK4th::Base::Sound
