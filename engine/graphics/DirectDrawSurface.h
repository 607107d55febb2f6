// DirectDraw offscreen surfaces and the registry that empties them before
// their DirectDraw object goes.
#pragma once

#include <vector>

#include "engine/base/CriticalSection.h"
#include "engine/base/Singleton.h"
#include "engine/pixel/Pixel.h"
#include "platform/ddraw/ddraw.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

class CDirectDraw;

// Pixel formats are the Direct3D format numbers (20 R8G8B8, 21 A8R8G8B8,
// 22 X8R8G8B8, 23 R5G6B5, 24 X1R5G5B5, 25 A1R5G5B5); 103 is the display's.
constexpr int kDisplayFormat = PixelFormat::Screen;

// The surface operations as callers and the registry see them. Blits take their source through
// this interface too and use its GetDirectDrawSurface.
class IDDrawSurface {
public:
    virtual void Release() = 0;
    virtual void GetSize(int* width, int* height) = 0;
    virtual int GetFormat() = 0;
    virtual bool HasAlpha() = 0;
    virtual int GetParam() = 0;
    virtual HDC GetDC() = 0;
    virtual bool ReleaseDC() = 0;
    virtual bool Lock() = 0;
    virtual bool Unlock() = 0;
    virtual void* GetBits() = 0;
    virtual int GetPitch() = 0;
    virtual bool Blt(IDDrawSurface* source, RECT* destRect, RECT* sourceRect, bool useColorKey) = 0;
    virtual bool BltFast(IDDrawSurface* source, int x, int y, RECT* sourceRect, bool useColorKey) = 0;
    virtual bool IsCreated() = 0;
    virtual bool IsLost() = 0;
    virtual bool Restore() = 0;
    virtual bool IsSystemMemory() = 0;
    virtual IDirectDrawSurface7* GetDirectDrawSurface() = 0;
    virtual ~IDDrawSurface() = default;
    virtual bool CreateOffscreen(int width, int height, int format, bool systemMemory) = 0;
    virtual bool Create(int width, int height, int format, bool systemMemory, DWORD flags,
                        DWORD caps) = 0;
};

// Owns one DirectDraw surface and starts empty; the object can be created, released and created
// again. Lock and GetDC exclude each other in use, so one must be ended before the other begins.
class CDirectDrawSurface : public IDDrawSurface {
public:
    explicit CDirectDrawSurface(CDirectDraw* owner);
    ~CDirectDrawSurface() override;
    CDirectDrawSurface(const CDirectDrawSurface&) = delete;
    CDirectDrawSurface& operator=(const CDirectDrawSurface&) = delete;

    void Release() override;
    void GetSize(int* width, int* height) override;
    int GetFormat() override;
    bool HasAlpha() override { return false; }
    // Returns m_Reserved, which is zero after construction and after Release.
    int GetParam() override { return static_cast<int>(m_Reserved); }
    HDC GetDC() override;
    bool ReleaseDC() override;
    bool Lock() override;
    bool Unlock() override;
    // Null outside a lock, so the address must be fetched again after each Lock.
    void* GetBits() override { return m_Locked ? m_LockDesc.lpSurface : nullptr; }
    // Bytes from one row to the next, which can exceed the width times the pixel size; 0 outside a
    // lock.
    int GetPitch() override { return m_Locked ? m_LockDesc.lPitch : 0; }
    bool Blt(IDDrawSurface* source, RECT* destRect, RECT* sourceRect, bool useColorKey) override;
    bool BltFast(IDDrawSurface* source, int x, int y, RECT* sourceRect, bool useColorKey) override;
    bool IsCreated() override { return m_Surface != nullptr; }
    bool IsLost() override;
    bool Restore() override;
    bool IsSystemMemory() override { return m_SystemMemory; }
    // The pointer stays owned by this object: a caller that keeps it beyond Release needs its own
    // reference.
    IDirectDrawSurface7* GetDirectDrawSurface() override { return m_Surface; }
    bool CreateOffscreen(int width, int height, int format, bool systemMemory) override;
    bool Create(int width, int height, int format, bool systemMemory, DWORD flags,
                DWORD caps) override;

    // 15, 16, 24 or 32 after an ordinary creation, 0 when empty; 15 tells 5-5-5 from 5-6-5.
    int GetBitDepth() const { return m_BitDepth; }

private:
    // Runs once m_Surface exists; false means the depth is unsupported and the surface has already
    // been released.
    bool _ReadBitDepth(int format);

    // Not owned. Release leaves it set, so a later Create goes through the same DirectDraw object.
    CDirectDraw* m_Owner;
    IDirectDrawSurface7* m_Surface = nullptr;
    bool m_SystemMemory = false;
    int m_BitDepth = 0;
    // The size asked for in Create, 0 when the surface is empty.
    int m_Width = 0;
    int m_Height = 0;
    uint32_t m_Reserved = 0;
    // Filled by a successful Lock and zeroed by Unlock; meaningful only while m_Locked is true.
    DDSURFACEDESC2 m_LockDesc{};
    bool m_Locked = false;
    // The context lent out by GetDC, null when none is held; while it is set, Lock refuses.
    HDC m_DC = nullptr;
};

// Links surfaces to the DirectDraw object they were made through, so that object's destructor can
// have them emptied first.
class CDirectDrawSurfaceManager {
public:
    static CDirectDrawSurfaceManager* GetInstance() {
        return Thread::LazySingleton<CDirectDrawSurfaceManager>::GetInstance();
    }

    CDirectDrawSurfaceManager() = default;
    virtual ~CDirectDrawSurfaceManager() = default;

    // Called by the surface's constructor, so a surface is listed even before it has any memory.
    void Register(IDDrawSurface* surface, CDirectDraw* owner);
    // Called first in the surface's destructor, while the object is still whole.
    void Unregister(IDDrawSurface* surface);
    // Empties every surface made through `owner` (the objects stay usable).
    void ReleaseSurfacesOf(CDirectDraw* owner);

private:
    // Pairs a surface with its owner, the key by which ReleaseSurfacesOf selects.
    struct Entry {
        IDDrawSurface* surface;
        CDirectDraw* owner;
        bool alive;
    };
    std::vector<Entry> m_List;
    std::vector<Entry> m_Pending;
    bool m_Releasing = false;
    IDDrawSurface* m_Current = nullptr;
    Thread::CCriticalSection m_Lock;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
