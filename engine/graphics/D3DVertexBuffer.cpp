/*
 * Wraps one Direct3D 8 vertex buffer through creation, locking and device loss. Create starts from
 * an empty object and records its parameters once the buffer exists. OnLostDevice carries those
 * parameters across Release, and OnResetDevice feeds them back into Create. The vertex data itself
 * is not saved.
 */
#include "engine/graphics/D3DVertexBuffer.h"

#include "engine/base/DebugLog.h"
#include "engine/graphics/D3DDevice.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

CD3DVertexBuffer::~CD3DVertexBuffer() { Release(); }

bool CD3DVertexBuffer::Create(DWORD vertexSize, DWORD fvf, DWORD vertexCount, D3DPOOL pool, bool dynamic,
                              bool writeOnly) {
    Release();
    // Dynamic wins when both flags are set, so the write-only usage is then dropped.
    const DWORD usage = dynamic ? D3DUSAGE_DYNAMIC : writeOnly ? D3DUSAGE_WRITEONLY : 0;
    CD3DDevice* device = GetDevice();
    if (device == nullptr) return false;
    m_Buffer = device->CreateVertexBuffer(vertexSize * vertexCount, usage, fvf, pool);
    if (m_Buffer == nullptr) return false;
    m_VertexSize = vertexSize;
    m_VertexCount = vertexCount;
    m_FVF = fvf;
    m_Usage = usage;
    m_Pool = pool;
    if (m_AutoRestore) RegisterRestore3DResource(this);
    return true;
}

bool CD3DVertexBuffer::Lock() {
    if (m_Buffer == nullptr || m_LockedData != nullptr) return false;
    BYTE* data = nullptr;
    // Discard is valid only for dynamic buffers. It abandons the old contents, so a caller must
    // rewrite every vertex it still needs.
    const DWORD flags = (m_Usage & D3DUSAGE_DYNAMIC) != 0 ? D3DLOCK_DISCARD : 0;
    const HRESULT hr = m_Buffer->Lock(0, 0, &data, flags);
    if (FAILED(hr)) {
        DebugLog(SJIS("CD3DVertexBuffer::Lock() Lock()に失敗[APIReturnValue：%d]"), static_cast<int>(hr));
        return false;
    }
    m_LockedData = data;
    return true;
}

void CD3DVertexBuffer::Unlock() {
    if (m_Buffer == nullptr || m_LockedData == nullptr) return;
    const HRESULT hr = m_Buffer->Unlock();
    if (FAILED(hr)) DebugLog(SJIS("CD3DVertexBuffer::Unlock() Unlock()に失敗[APIReturnValue：%d]"), static_cast<int>(hr));
    // Cleared even if the call failed, so the object counts as unlocked and a later Lock can try
    // again.
    m_LockedData = nullptr;
}

void CD3DVertexBuffer::Release() {
    Unlock();
    UnregisterRestore3DResource(this);
    // The device must let go of this buffer before its reference is released.
    if (CD3DDevice* device = GetDevice(); device != nullptr && device->GetVertexBuffer() == this)
        device->SetVertexBuffer(nullptr);
    if (m_Buffer != nullptr) m_Buffer->Release();
    m_Buffer = nullptr;
    m_VertexSize = m_VertexCount = m_FVF = m_Usage = 0;
    m_Pool = D3DPOOL_DEFAULT;
    m_LockedData = nullptr;
    m_Saved = Saved{};
}

void CD3DVertexBuffer::OnLostDevice() {
    if (m_Buffer == nullptr) return;
    // Copied first because Release zeroes the fields, and stored afterwards because Release also
    // clears m_Saved.
    const Saved saved{true, m_VertexSize, m_VertexCount, m_FVF, m_Usage, m_Pool};
    Release();
    m_Saved = saved;
}

void CD3DVertexBuffer::OnResetDevice() {
    if (!m_Saved.valid) return;
    // Create begins with Release, which wipes m_Saved, so the values must come from a local copy.
    // If Create fails, nothing is left for another attempt.
    const Saved saved = m_Saved;
    Create(saved.vertexSize, saved.fvf, saved.vertexCount, saved.pool, (saved.usage & D3DUSAGE_DYNAMIC) != 0,
           (saved.usage & D3DUSAGE_WRITEONLY) != 0);
}

void CD3DVertexBuffer::OnDestroyDevice() { Release(); }

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
