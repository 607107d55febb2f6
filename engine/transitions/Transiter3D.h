// Runs one screen transition for a task control: gets the effect from the
// factory, captures the outgoing and incoming pictures the effect's draw type
// needs and draws the effect at the control's progress.  Two forms: on
// devices whose textures reach 1024 x 1024 both scenes are drawn straight
// into render-target textures of the device's pool (Inner2); otherwise they
// are drawn into the back buffer and copied out into tiled textures (Inner1).
// Both drop their textures when the device is lost and make the effect again
// on reset, so a transition survives a loss in its middle.
#pragma once

#include <memory>

#include "engine/graphics/D3DDeviceReference.h"
#include "engine/graphics/D3DSurface.h"
#include "engine/graphics/D3DViewport.h"
#include "engine/graphics/Restore3DResource.h"
#include "engine/graphics/TextureMulti.h"
#include "engine/transitions/Trans3DBase.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {
class CD3DTexture;
}

namespace DuruZudo {

class ITransiter3D {
public:
    virtual void SetFactory(ITrans3DFactory* factory) = 0;
    virtual bool Create(int id) = 0;
    virtual void Release() = 0;
    virtual bool IsCreated() = 0;
    virtual bool BeginCaptureOld() = 0;
    virtual bool EndCaptureOld() = 0;
    virtual bool BeginCaptureNew() = 0;
    virtual bool EndCaptureNew() = 0;
    virtual bool Draw(int progress) = 0;
    virtual ~ITransiter3D() = default;
};

// What both capture forms share: the factory, the effect and its id, and
// the rebuild after a device loss.
class CTransiter3DInnerBase : public ITransiter3D,
                              public TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference,
                              public TovoGameSDK4th::Base::Graphics::Graphics3D::IRestore3DResource {
public:
    CTransiter3DInnerBase();
    ~CTransiter3DInnerBase() override;
    CTransiter3DInnerBase(const CTransiter3DInnerBase&) = delete;
    CTransiter3DInnerBase& operator=(const CTransiter3DInnerBase&) = delete;

    void SetFactory(ITrans3DFactory* factory) override { m_Factory = factory; }
    bool Create(int id) override;
    bool IsCreated() override { return m_Effect != nullptr; }
    int GetTransId() const { return m_TransId; }

    void OnLostDevice() override;
    void OnResetDevice() override;
    void OnDestroyDevice() override { Release(); }

protected:
    // The capture textures of the effect's draw type; false after logging.
    virtual bool _CreateTextures(CD3DDevice* device) = 0;
    // Gives the effect back to the factory; clears id and lost flag.
    void _ReleaseEffect();
    int _DrawType() { return m_Effect->GetDrawType(); }
    // The effect's draw of its type with the pictures given.
    bool _DrawEffect(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress);

    ITrans3DFactory* m_Factory = nullptr;
    int m_TransId = 0;
    ITrans3DBase* m_Effect = nullptr;
    bool m_Lost = false;
    int m_LostId = 0;
};

// Scenes drawn into the back buffer and copied out.
class CTransiter3DInner1 : public CTransiter3DInnerBase {
public:
    ~CTransiter3DInner1() override;
    void Release() override;
    bool BeginCaptureOld() override { return IsCreated(); }
    bool EndCaptureOld() override;
    bool BeginCaptureNew() override { return true; }
    bool EndCaptureNew() override;
    bool Draw(int progress) override;

private:
    bool _CreateTextures(CD3DDevice* device) override;
    static bool _CopyTarget(CD3DDevice* device, ITexture* picture);

    TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_First;
    TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Second;
};

// Scenes drawn straight into render-target textures of the device's pool.
class CTransiter3DInner2 : public CTransiter3DInnerBase {
public:
    ~CTransiter3DInner2() override;
    void Release() override;
    bool BeginCaptureOld() override;
    bool EndCaptureOld() override;
    bool BeginCaptureNew() override;
    bool EndCaptureNew() override;
    bool Draw(int progress) override;

private:
    using CD3DTexture = TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture;
    using CD3DSurface = TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DSurface;

    bool _CreateTextures(CD3DDevice* device) override;
    bool _CreateDepth(CD3DDevice* device);
    bool _SaveTarget();
    bool _SetTarget(CD3DTexture* texture);
    bool _SetTargetOld() { return _SetTarget(m_Old); }
    bool _SetTargetNew() { return _SetTarget(m_New); }
    bool _RestoreTarget();

    CD3DTexture* m_Old = nullptr;
    CD3DTexture* m_New = nullptr;
    CD3DSurface m_SavedTarget;
    CD3DSurface m_SavedDepth;
    CD3DSurface m_Depth;
    TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DViewport m_SavedViewport;
    bool m_CapturingOld = false;
    bool m_CapturingNew = false;
};

// The transiter a task control holds: the form is chosen once, from the
// current device's texture size limits.
class CTransiter3D : public ITransiter3D,
                     public TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference {
public:
    CTransiter3D();

    void SetFactory(ITrans3DFactory* factory) override;
    bool Create(int id) override;
    void Release() override;
    bool IsCreated() override;
    bool BeginCaptureOld() override;
    bool EndCaptureOld() override;
    bool BeginCaptureNew() override;
    bool EndCaptureNew() override;
    bool Draw(int progress) override;

    // Whether the render-target form was chosen (tests).
    bool IsRenderTargetForm() const { return m_RenderTargetForm; }

private:
    std::unique_ptr<CTransiter3DInnerBase> m_Inner;
    bool m_RenderTargetForm = false;
};

}  // namespace DuruZudo
