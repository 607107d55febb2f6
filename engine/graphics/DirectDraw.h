// The per-window DirectDraw object with its clipper, and the process-wide
// registry that holds one per window.
#pragma once

#include <vector>

#include "engine/base/CriticalSection.h"
#include "engine/base/Singleton.h"
#include "platform/ddraw/ddraw.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

class CDirectDraw;

// Owns one IDirectDrawClipper. After a failed construction the object exists but GetClipper
// returns null, so callers check the pointer.
class CDirectDrawClipper {
public:
    explicit CDirectDrawClipper(CDirectDraw* owner);
    virtual ~CDirectDrawClipper();
    CDirectDrawClipper(const CDirectDrawClipper&) = delete;
    CDirectDrawClipper& operator=(const CDirectDrawClipper&) = delete;

    IDirectDrawClipper* GetClipper() const { return m_Clipper; }

private:
    IDirectDrawClipper* m_Clipper = nullptr;
};

// Owns the interface and the clipper. A failed construction shows as a null GetDirectDraw, which
// the manager checks before listing the object.
class CDirectDraw {
public:
    explicit CDirectDraw(HWND window);
    virtual ~CDirectDraw();
    CDirectDraw(const CDirectDraw&) = delete;
    CDirectDraw& operator=(const CDirectDraw&) = delete;

    // Takes DDSCL_ flags and records whether DDSCL_FULLSCREEN was among them; false leaves the
    // recorded state as it was.
    bool SetCooperativeLevel(DWORD flags);
    bool SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate);
    bool RestoreDisplayMode();
    IDirectDraw7* GetDirectDraw() const { return m_DirectDraw; }
    HWND GetHWnd() const { return m_HWnd; }
    bool IsFullScreen() const { return m_FullScreen; }
    CDirectDrawClipper* GetClipper() const { return m_Clipper; }

private:
    bool _Initialize();
    void _CreateClipper();

    // Not owned; it serves as the registry key and as the window for the cooperative level and the
    // clipper.
    HWND m_HWnd;
    IDirectDraw7* m_DirectDraw = nullptr;
    CDirectDrawClipper* m_Clipper = nullptr;
    bool m_FullScreen = false;
};

// Owns the listed objects: a pointer from Get is valid until Release is called for that window or
// the manager is destroyed.
class CDirectDrawManager {
public:
    static CDirectDrawManager* GetInstance() {
        return Thread::LazySingleton<CDirectDrawManager>::GetInstance();
    }

    CDirectDrawManager() = default;
    virtual ~CDirectDrawManager();
    CDirectDrawManager(const CDirectDrawManager&) = delete;
    CDirectDrawManager& operator=(const CDirectDrawManager&) = delete;

    // Makes the window's DirectDraw object; false when it has one already or
    // DirectDraw cannot be made.
    bool Initialize(HWND window);
    // Null when the window has no entry.
    CDirectDraw* Get(HWND window);
    // Deletes the window's object; does nothing for an unlisted window.
    void Release(HWND window);

private:
    std::vector<CDirectDraw*> m_List;
    Thread::CCriticalSection m_Lock;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
