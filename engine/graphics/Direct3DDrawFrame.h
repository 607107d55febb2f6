// The application's handle on drawing: brings the Direct3D object and device
// of the application window into being and offers the per-frame calls with
// the loss check and the restore.
#pragma once

#include "platform/d3d8/D3DTypes.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

class CDirect3D8;
class CD3DDevice;

class CDirect3DDrawFrame {
public:
    // For the calling thread's application window; nothing without one.
    CDirect3DDrawFrame();
    virtual ~CDirect3DDrawFrame();
    CDirect3DDrawFrame(const CDirect3DDrawFrame&) = delete;
    CDirect3DDrawFrame& operator=(const CDirect3DDrawFrame&) = delete;

    // The target, then the depth buffer (which this device never has).
    virtual bool Clear(D3DCOLOR color);
    virtual bool BeginScene();
    virtual bool EndScene();
    virtual bool PresentRect(const RECT& rect);
    virtual bool Present();
    virtual bool IsDeviceLost();
    virtual bool Restore();

    CD3DDevice* GetDevice() const;

private:
    // A failed begin or present on a lost device restores at once.
    bool _RestoreIfFailed(bool succeeded);

    HWND m_HWnd = nullptr;
    CDirect3D8* m_Direct3D = nullptr;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
