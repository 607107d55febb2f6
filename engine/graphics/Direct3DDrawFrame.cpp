/*
 * Ties the Direct3D object of the current application window to the lifetime of one frame object
 * and forwards the per-frame calls to its device. Without a window or a Direct3D object GetDevice
 * gives null, and the drawing calls then return false. BeginScene and the two present calls also
 * try to recover a lost device when they fail.
 */
#include "engine/graphics/Direct3DDrawFrame.h"

#include "engine/base/AppManager.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/Direct3D8.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

CDirect3DDrawFrame::CDirect3DDrawFrame() : m_HWnd(AppFrame::GetCurrentHWnd()) {
    if (m_HWnd == nullptr) return;
    // The pointer is kept only when this call made the object; otherwise m_Direct3D stays null.
    if (CDirect3DManager::Initialize(m_HWnd)) m_Direct3D = CDirect3DManager::Get(m_HWnd);
}

CDirect3DDrawFrame::~CDirect3DDrawFrame() {
    if (m_HWnd != nullptr) CDirect3DManager::Release(m_HWnd);
    m_HWnd = nullptr;
    m_Direct3D = nullptr;
}

CD3DDevice* CDirect3DDrawFrame::GetDevice() const {
    return m_Direct3D != nullptr ? m_Direct3D->GetDevice() : nullptr;
}

bool CDirect3DDrawFrame::Clear(D3DCOLOR color) {
    CD3DDevice* device = GetDevice();
    if (device == nullptr || !device->ClearTarget(color)) return false;
    return device->ClearZBuffer(1.0f);
}

bool CDirect3DDrawFrame::_RestoreIfFailed(bool succeeded) {
    // The outcome of the restore is not reported: the caller still gets false for this call and
    // can draw again on the next frame.
    if (!succeeded && IsDeviceLost()) Restore();
    return succeeded;
}

bool CDirect3DDrawFrame::BeginScene() {
    CD3DDevice* device = GetDevice();
    return device != nullptr && _RestoreIfFailed(device->BeginScene());
}

bool CDirect3DDrawFrame::EndScene() {
    CD3DDevice* device = GetDevice();
    return device != nullptr && device->EndScene();
}

bool CDirect3DDrawFrame::Present() {
    CD3DDevice* device = GetDevice();
    return device != nullptr && _RestoreIfFailed(device->Present());
}

bool CDirect3DDrawFrame::PresentRect(const RECT& rect) {
    CD3DDevice* device = GetDevice();
    return device != nullptr && _RestoreIfFailed(device->Present(rect));
}

bool CDirect3DDrawFrame::IsDeviceLost() {
    CD3DDevice* device = GetDevice();
    return device != nullptr && device->IsDeviceLost();
}

bool CDirect3DDrawFrame::Restore() {
    CD3DDevice* device = GetDevice();
    return device != nullptr && device->Restore();
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
