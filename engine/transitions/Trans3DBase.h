// One screen transition effect and the factory that makes effects by id.
// An effect draws onto the current render target from the captured outgoing
// and incoming pictures at a progress from 0 (all old) to 1024 (all new); it
// names, through its draw type, the pictures it needs.
#pragma once

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {
class CD3DDevice;
class ITexture;
}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D

namespace DuruZudo {

using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;
using TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;

// The pictures an effect needs captured.
enum Trans3DDrawType { Trans3DDrawNone = 0, Trans3DDrawOld = 1, Trans3DDrawNew = 2, Trans3DDrawOldNew = 3 };

// Progress runs from 0 to 1024.
constexpr int kTrans3DProgressEnd = 1024;

class ITrans3DBase {
public:
    virtual int GetDrawType() = 0;
    // Each effect overrides the one draw of its type; the others refuse.
    virtual bool DrawNone(CD3DDevice* device, int progress);
    virtual bool DrawOld(CD3DDevice* device, ITexture* oldPicture, int progress);
    virtual bool DrawNew(CD3DDevice* device, ITexture* newPicture, int progress);
    virtual bool DrawOldNew(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress);
    virtual ~ITrans3DBase() = default;
};

class ITrans3DFactory {
public:
    // A new effect for the id; the caller gives it back through Release.
    virtual ITrans3DBase* Create(int id) = 0;
    // Destroys an effect made by Create; null is allowed.
    virtual void Release(ITrans3DBase* effect) = 0;
    virtual ~ITrans3DFactory() = default;
};

}  // namespace DuruZudo
