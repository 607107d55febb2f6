// One Direct3D vertex buffer that remembers how it was made and makes itself
// again after device loss (its contents are the owner's to write again).
#pragma once

#include "engine/graphics/D3DDeviceReference.h"
#include "engine/graphics/Restore3DResource.h"
#include "platform/d3d8/d3d8.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

// Lets an owner release or delete a vertex buffer without knowing its concrete class.
class ID3DVertexBuffer {
public:
    virtual void Release() = 0;
    virtual ~ID3DVertexBuffer() = default;
};

// Holds one buffer reference, the parameters it was made with and its lock state. A non-null
// m_LockedData means locked, and a second Lock is refused until Unlock.
class CD3DVertexBuffer : public ID3DVertexBuffer, public CD3DDeviceReference, public IRestore3DResource {
public:
    CD3DVertexBuffer() = default;
    ~CD3DVertexBuffer() override;
    // Copying is barred because two objects would release the same buffer reference.
    CD3DVertexBuffer(const CD3DVertexBuffer&) = delete;
    CD3DVertexBuffer& operator=(const CD3DVertexBuffer&) = delete;

    bool Create(DWORD vertexSize, DWORD fvf, DWORD vertexCount, D3DPOOL pool, bool dynamic, bool writeOnly);
    void Release() override;
    // Read only at the end of Create, so a change affects the next Create and does not register or
    // unregister an existing buffer.
    virtual void SetAutoRestore(bool autoRestore) { m_AutoRestore = autoRestore; }
    virtual bool IsAutoRestore() { return m_AutoRestore; }
    bool Lock();
    // Null unless locked; the pointer must not be used after Unlock or Release.
    void* GetLockedData() const { return m_LockedData; }
    void Unlock();

    IDirect3DVertexBuffer8* GetBuffer() const { return m_Buffer; }
    DWORD GetVertexSize() const { return m_VertexSize; }
    DWORD GetVertexCount() const { return m_VertexCount; }
    DWORD GetFVF() const { return m_FVF; }
    DWORD GetUsage() const { return m_Usage; }
    D3DPOOL GetPool() const { return m_Pool; }

    void OnLostDevice() override;
    void OnResetDevice() override;
    void OnDestroyDevice() override;

private:
    // The order here is size, count, FVF, while Create takes size, FVF, count; keep that in mind
    // when passing values between them.
    struct Saved {
        bool valid;
        DWORD vertexSize, vertexCount, fvf, usage;
        D3DPOOL pool;
    };

    IDirect3DVertexBuffer8* m_Buffer = nullptr;
    DWORD m_VertexSize = 0;
    DWORD m_VertexCount = 0;
    DWORD m_FVF = 0;
    DWORD m_Usage = 0;
    D3DPOOL m_Pool = D3DPOOL_DEFAULT;
    bool m_AutoRestore = true;
    void* m_LockedData = nullptr;
    Saved m_Saved{};
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
