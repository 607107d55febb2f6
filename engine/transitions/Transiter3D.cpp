/*
 * Carries a transition from an effect id to drawn frames: Create gets the effect and makes the
 * textures its draw type calls for, the capture calls fill them, and Draw hands them to the
 * effect. The outgoing scene is captured before the incoming one, because the render-target form
 * can save the device's target in the first capture and put it back only after the second. A
 * device loss leaves the object uncreated but remembering the id, and the reset runs Create again.
 */
#include "engine/transitions/Transiter3D.h"

#include <new>

#include "engine/base/DebugLog.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/TextureSingle.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::DebugLog;
using namespace TovoGameSDK4th::Base::Graphics::Graphics3D;

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000;
// Texture sides the render-target form needs.
constexpr DWORD kRenderTargetSide = 1024;

}  // namespace

// ---- shared parts ----

CTransiter3DInnerBase::CTransiter3DInnerBase() { RegisterRestore3DResource(this); }

// The derived part is gone by now and its Release can no longer be reached, so each form's own
// destructor calls Release first.
CTransiter3DInnerBase::~CTransiter3DInnerBase() { UnregisterRestore3DResource(this); }

bool CTransiter3DInnerBase::Create(int id) {
    Release();
    if (m_Factory == nullptr) return false;
    m_Effect = m_Factory->Create(id);
    m_TransId = id;
    if (m_Effect == nullptr) return false;
    // An effect that takes no picture is ready at once, with neither device nor textures.
    if (_DrawType() == Trans3DDrawNone) return true;
    CD3DDevice* device = GetDevice();
    if (device != nullptr && _CreateTextures(device)) return true;
    // Drops the effect and whichever textures were made, so IsCreated is false after this failure.
    Release();
    return false;
}

void CTransiter3DInnerBase::_ReleaseEffect() {
    // The effect goes to the factory set at this moment, so the factory must not be changed while
    // an effect is held.
    if (m_Factory != nullptr) m_Factory->Release(m_Effect);
    m_Effect = nullptr;
    m_TransId = 0;
    m_Lost = false;
}

void CTransiter3DInnerBase::OnLostDevice() {
    if (!IsCreated()) return;
    // Release zeroes m_TransId and clears m_Lost, so the id is copied before it and the flag set
    // after it. A second loss before the reset stops at IsCreated and keeps the remembered id.
    const int id = m_TransId;
    Release();
    m_LostId = id;
    m_Lost = true;
}

void CTransiter3DInnerBase::OnResetDevice() {
    // Create clears m_Lost through its Release, so a rebuild that fails is not tried again at the
    // next reset.
    if (m_Lost) Create(m_LostId);
}

// The draw type is read from the effect without a null test, so callers check IsCreated first.
bool CTransiter3DInnerBase::_DrawEffect(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture,
                                        int progress) {
    switch (_DrawType()) {
        case Trans3DDrawNone:
            return m_Effect->DrawNone(device, progress);
        case Trans3DDrawOld:
            return m_Effect->DrawOld(device, oldPicture, progress);
        case Trans3DDrawNew:
            return m_Effect->DrawNew(device, newPicture, progress);
        case Trans3DDrawOldNew:
            return m_Effect->DrawOldNew(device, oldPicture, newPicture, progress);
        default:
            return false;
    }
}

// ---- copy form ----

CTransiter3DInner1::~CTransiter3DInner1() { Release(); }

bool CTransiter3DInner1::_CreateTextures(CD3DDevice* device) {
    const SIZE screen = device->GetScreenSize();
    const int format = device->GetBackBufferFormat();
    const auto make = [&](CTextureMulti& picture) {
        // OnResetDevice makes the pictures anew through Create, so they need no restoring of their
        // own.
        picture.SetAutoRestore(false);
        return picture.Create(screen.cx, screen.cy, format, D3DPOOL_DEFAULT, false);
    };
    // The first picture is made even for Trans3DDrawNew, where Draw puts it back under the effect;
    // only Trans3DDrawOld does without the second.
    bool made = make(m_First);
    if (made && _DrawType() != Trans3DDrawOld) made = make(m_Second);
    if (!made) DebugLog("%s", SJIS("CTransiter3DInner1::Create() レンダリングテクスチャ作成失敗"));
    return made;
}

void CTransiter3DInner1::Release() {
    m_First.Release();
    m_Second.Release();
    _ReleaseEffect();
}

// Copies whatever the current render target holds, so it must run before anything else is drawn
// over the finished scene.
bool CTransiter3DInner1::_CopyTarget(CD3DDevice* device, ITexture* picture) {
    if (device == nullptr) return false;
    CD3DSurface target;
    if (!target.Attach(device->GetRenderTargetSurface())) return false;
    const SIZE size = target.GetSize();
    return picture->CopyFromSurface(&target, 0, 0, 0, 0, size.cx, size.cy);
}

bool CTransiter3DInner1::EndCaptureOld() {
    if (!IsCreated()) return false;
    if (_DrawType() == Trans3DDrawNone) return true;
    return _CopyTarget(GetDevice(), &m_First);
}

bool CTransiter3DInner1::EndCaptureNew() {
    if (!IsCreated()) return true;
    const int type = _DrawType();
    if (type != Trans3DDrawNew && type != Trans3DDrawOldNew) return true;
    return _CopyTarget(GetDevice(), &m_Second);
}

bool CTransiter3DInner1::Draw(int progress) {
    // Between a loss and the reset there is no effect; the frame is passed over and still counts
    // as success.
    if (!IsCreated()) return true;
    // The effect of a new picture draws over the old one put back.
    if (_DrawType() == Trans3DDrawNew) m_First.Draw(0.0f, 0.0f, 0xFFFFFFFFu);
    return _DrawEffect(GetDevice(), &m_First, &m_Second, progress);
}

// ---- render-target form ----

CTransiter3DInner2::~CTransiter3DInner2() { Release(); }

bool CTransiter3DInner2::_CreateTextures(CD3DDevice* device) {
    const SIZE screen = device->GetScreenSize();
    const auto make = [&] {
        return device->CreatePoolTexture(screen.cx, screen.cy, static_cast<D3DFORMAT>(kBackBufferFormat), true);
    };
    const int type = _DrawType();
    if (type != Trans3DDrawNew) m_Old = make();
    if (type != Trans3DDrawOld) m_New = make();
    // A missing texture is a failure only if the draw type needs it: for Trans3DDrawNew a null
    // m_Old is expected, for Trans3DDrawOld a null m_New.
    const bool made = (type == Trans3DDrawNew || m_Old != nullptr) && (type == Trans3DDrawOld || m_New != nullptr);
    if (!made) {
        DebugLog("%s", SJIS("CTransiter3DInner2::Create() レンダリングテクスチャ作成失敗"));
        return false;
    }
    return _CreateDepth(device);
}

bool CTransiter3DInner2::_CreateDepth(CD3DDevice* device) {
    CD3DSurface deviceDepth;
    // A device without a depth buffer is no failure: m_Depth stays empty and _SetTarget binds the
    // colour target alone.
    if (!deviceDepth.Attach(device->GetRenderZBufferSurface())) return true;
    const D3DFORMAT format = deviceDepth.GetDesc().Format;
    deviceDepth.Release();
    // Measured on the texture, not the screen, as Direct3D wants a depth buffer no smaller than
    // its target. One buffer serves both captures.
    const SIZE size = (m_Old != nullptr ? m_Old : m_New)->GetTextureSize();
    if (m_Depth.CreateDepthStencil(size.cx, size.cy, format)) return true;
    DebugLog("%s", SJIS("CTransiter3DInner2::Create() ZBuffer作成に失敗"));
    return false;
}

void CTransiter3DInner2::Release() {
    // A capture still open may have the device drawing into m_Old or m_New, so the target is put
    // back before they return to the pool.
    if (m_CapturingOld || m_CapturingNew) _RestoreTarget();
    if (CD3DDevice* device = GetDevice()) {
        if (m_Old != nullptr) device->ReleasePoolTexture(m_Old);
        if (m_New != nullptr) device->ReleasePoolTexture(m_New);
    }
    m_Old = m_New = nullptr;
    m_SavedTarget.Release();
    m_SavedDepth.Release();
    m_Depth.Release();
    _ReleaseEffect();
    m_CapturingOld = m_CapturingNew = false;
}

bool CTransiter3DInner2::_SaveTarget() {
    CD3DDevice* device = GetDevice();
    if (device == nullptr) return false;
    m_SavedTarget.Release();
    m_SavedDepth.Release();
    if (!m_SavedTarget.Attach(device->GetRenderTargetSurface())) return false;
    // The result is not tested because there may be no depth buffer; _RestoreTarget looks at
    // m_SavedDepth to tell.
    m_SavedDepth.Attach(device->GetRenderZBufferSurface());
    m_SavedViewport = device->GetViewport();
    return true;
}

bool CTransiter3DInner2::_SetTarget(CD3DTexture* texture) {
    CD3DDevice* device = GetDevice();
    if (texture == nullptr || device == nullptr || !texture->AcquireSurface()) return false;
    CD3DSurface* surface = texture->GetSurfaceObject();
    const bool bound = m_Depth.IsCreated() ? device->SetRenderTargetAndZBuffer(surface, &m_Depth)
                                           : device->SetRenderTarget(surface);
    // The surface is needed only for the bind, since the device keeps its own reference to a bound
    // target. It is released before the result is tested, so both outcomes pass here.
    texture->ReleaseSurface();
    if (!bound) return false;
    const SIZE screen = device->GetScreenSize();
    CD3DViewport viewport;
    // Binding a target resets the viewport in Direct3D, so it is set afterwards, to the screen's
    // size even if the texture is larger.
    viewport.SetSize(static_cast<DWORD>(screen.cx), static_cast<DWORD>(screen.cy));
    if (!device->SetViewport(&viewport)) return false;
    device->ClearTarget(kOpaqueBlack);
    return true;
}

bool CTransiter3DInner2::_RestoreTarget() {
    CD3DDevice* device = GetDevice();
    if (device == nullptr) return false;
    bool restored = false;
    if (m_SavedTarget.IsCreated()) {
        restored = m_SavedDepth.IsCreated() ? device->SetRenderTargetAndZBuffer(&m_SavedTarget, &m_SavedDepth)
                                            : device->SetRenderTarget(&m_SavedTarget);
        restored = restored && device->SetViewport(&m_SavedViewport);
    } else {
        // With nothing saved, the device goes back to its default target, depth buffer and
        // viewport.
        restored = device->DefaultRenderTargetAndZBuffer() && device->SetDefaultViewport();
    }
    // After a failure the saved surfaces are kept, so a later call can try again.
    if (restored) {
        m_SavedTarget.Release();
        m_SavedDepth.Release();
    }
    return restored;
}

bool CTransiter3DInner2::BeginCaptureOld() {
    if (!IsCreated()) return false;
    // Set before the target changes, so that Release restores it even if the switch fails halfway.
    m_CapturingOld = true;
    const int type = _DrawType();
    if (type != Trans3DDrawOld && type != Trans3DDrawOldNew) return true;
    return _SaveTarget() && _SetTargetOld();
}

bool CTransiter3DInner2::EndCaptureOld() {
    if (!IsCreated()) return false;
    m_CapturingOld = false;
    // For Trans3DDrawOldNew the saved target is kept for EndCaptureNew to restore.
    return _DrawType() == Trans3DDrawOld ? _RestoreTarget() : true;
}

bool CTransiter3DInner2::BeginCaptureNew() {
    if (!IsCreated()) return true;
    m_CapturingNew = true;
    switch (_DrawType()) {
        case Trans3DDrawNew:
            return _SaveTarget() && _SetTargetNew();
        case Trans3DDrawOldNew:
            // No _SaveTarget here: the device still draws into m_Old, and saving now would replace
            // the real target kept since BeginCaptureOld.
            return _SetTargetNew();
        default:
            return true;
    }
}

bool CTransiter3DInner2::EndCaptureNew() {
    if (!IsCreated()) return true;
    m_CapturingNew = false;
    const int type = _DrawType();
    return type == Trans3DDrawNew || type == Trans3DDrawOldNew ? _RestoreTarget() : true;
}

bool CTransiter3DInner2::Draw(int progress) {
    if (!IsCreated()) return true;
    CTextureSingleInD3DWrapperNonOwner oldPicture;
    CTextureSingleInD3DWrapperNonOwner newPicture;
    // The wrappers only borrow the textures. One may hold null, but _DrawEffect passes on just the
    // pictures of the draw type.
    oldPicture.SetTexture(m_Old);
    newPicture.SetTexture(m_New);
    return _DrawEffect(GetDevice(), &oldPicture, &newPicture, progress);
}

// ---- the chooser ----

CTransiter3D::CTransiter3D() {
    const CD3DDeviceCaps* caps = GetDeviceCaps();
    // Both sides must reach the limit: 2048 x 512 gives the copy form, and so do missing caps.
    m_RenderTargetForm = caps != nullptr && caps->GetMaxTextureWidth() >= kRenderTargetSide &&
                         caps->GetMaxTextureHeight() >= kRenderTargetSide;
    // A failed allocation leaves m_Inner null; the calls below then do nothing or return false.
    if (m_RenderTargetForm) m_Inner.reset(new (std::nothrow) CTransiter3DInner2);
    else m_Inner.reset(new (std::nothrow) CTransiter3DInner1);
}

void CTransiter3D::SetFactory(ITrans3DFactory* factory) {
    if (m_Inner) m_Inner->SetFactory(factory);
}
bool CTransiter3D::Create(int id) { return m_Inner && m_Inner->Create(id); }
void CTransiter3D::Release() {
    if (m_Inner) m_Inner->Release();
}
bool CTransiter3D::IsCreated() { return m_Inner && m_Inner->IsCreated(); }
bool CTransiter3D::BeginCaptureOld() { return m_Inner && m_Inner->BeginCaptureOld(); }
bool CTransiter3D::EndCaptureOld() { return m_Inner && m_Inner->EndCaptureOld(); }
bool CTransiter3D::BeginCaptureNew() { return m_Inner && m_Inner->BeginCaptureNew(); }
bool CTransiter3D::EndCaptureNew() { return m_Inner && m_Inner->EndCaptureNew(); }
bool CTransiter3D::Draw(int progress) { return m_Inner && m_Inner->Draw(progress); }

}  // namespace DuruZudo
