// The screen's motion-blur trail: the previous finished frame, kept in a
// screen-sized render texture, is blended over each new frame before the
// result is kept for the next one.  Only on devices with more than 40 MiB of
// texture memory.
#pragma once

#include "engine/base/Counter.h"
#include "engine/graphics/D3DDeviceReference.h"
#include "engine/graphics/Restore3DResource.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {
class CD3DTexture;
}

namespace DuruZudo {

class CMotionBlur3D : public TovoGameSDK4th::Base::Graphics::Graphics3D::IRestore3DResource,
                      public TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference {
public:
    CMotionBlur3D();
    ~CMotionBlur3D() override;
    CMotionBlur3D(const CMotionBlur3D&) = delete;
    CMotionBlur3D& operator=(const CMotionBlur3D&) = delete;

    // Starts the blur at this strength (0..255).
    void Begin(int alpha);
    void End();
    // Stops at once for 0 frames or less, else fades the strength out.
    void FadeOut(int frames);
    // Steps a fade-out; the blur ends at its last step.
    void Update();
    // Blends the kept frame over the target, then keeps the target.
    bool Draw();
    bool IsActive() const { return m_Texture != nullptr; }
    int GetAlpha() const { return m_Alpha; }

    void OnLostDevice() override;
    void OnResetDevice() override;
    void OnDestroyDevice() override { End(); }

private:
    bool _Create();
    void _ReleaseTexture();

    int m_Alpha = 0;
    TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture* m_Texture = nullptr;
    bool m_Fresh = false;
    bool m_Ending = false;
    TovoGameSDK4th::Base::Math::CLinearCounter m_Counter;
    bool m_Lost = false;
};

}  // namespace DuruZudo
