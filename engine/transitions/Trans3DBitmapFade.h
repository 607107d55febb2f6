// The rule-image fade (id 2): the outgoing picture dissolves over the
// incoming one in the order a grey rule image gives, dark places first,
// with a soft edge as wide as the rule's edge parameter. The rule is loaded
// by the scenario's picture change (LoadBitmapFade) into the rule plane of
// the software path and, on devices with pixel shader 1.2, into the rule
// texture of the shader path. Three ways to draw: a ps.1.0 program reading
// the rule texture (full edge only), a two-stage blend of the picture with
// an alpha mask the software kernel makes from the plane, and the plain
// fade for devices that can do neither or when no rule is loaded.
#pragma once

#include "engine/transitions/Trans3DEffect.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {
class CD3DTexture;
}

namespace DuruZudo {

// The rule texture of the shader path, made on first use; kept from one load
// of a rule to the next.
TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture* GetBitmapFadeTexture();

// The ways a rule fade frame can be drawn.
enum class Trans3DBitmapFadePath { Plain, Shader, Mask };
// The way this device and picture take now.
Trans3DBitmapFadePath ChooseTrans3DBitmapFadePath(CD3DDevice* device, ITexture* oldPicture);

bool DrawTrans3DBitmapFade(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress);

using CTrans3DBitmapFade = CTrans3DEffect<Trans3DDrawOld, &DrawTrans3DBitmapFade>;

}  // namespace DuruZudo
