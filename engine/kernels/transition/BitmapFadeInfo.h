// The current rule image of the rule fade: an 8-bit plane of rule levels for
// the software path (and, through the device side, a texture for the
// pixel-shader path), with the edge parameter.
#pragma once

#include <cstdint>
#include <string>

#include "engine/kernels/transition/TransitionBlit.h"

namespace TovoGameSDK4th::Base::Graphics {

namespace Graphics2D {
class ISurface;
}

class CBitmapFadeInfo {
public:
    CBitmapFadeInfo() = default;
    virtual ~CBitmapFadeInfo() { Release(); }
    CBitmapFadeInfo(const CBitmapFadeInfo&) = delete;
    CBitmapFadeInfo& operator=(const CBitmapFadeInfo&) = delete;

    // Loads the picture as R8G8B8 and takes each pixel's blue as the level:
    // width and height 0 mean the picture's own; a larger plane repeats the
    // picture, a smaller one takes its top-left part. False, with no plane,
    // when the picture cannot be loaded.
    bool Load(const std::string& fileName, int width, int height);
    // The plane from a picture already in memory, repeated or cut as Load
    // does: each pixel's blue widened to 8 bits, from 24- and 32-bit
    // pictures, R5G6B5 and A4R4G4B4. False, with no plane, for no picture,
    // an empty or unlockable one, another format, a negative side, or a
    // plane (asked for or the picture's own) wider or taller than kMaxSide.
    bool CreateFromSurface(Graphics2D::ISurface* surface, int width, int height);
    static constexpr int kMaxSide = 16384;
    void Release();
    // Clamped to 0..255.
    void SetParam(int edge);
    uint8_t GetParam() const { return m_Edge; }
    const uint8_t* GetData() const { return m_Plane; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetPitch() const { return m_Pitch; }
    // The rule as the kernels read it.
    BitmapFadeRule GetRule() const { return BitmapFadeRule{m_Plane, m_Width, m_Height, m_Pitch, m_Edge}; }

private:
    uint8_t* m_Plane = nullptr;
    int m_Width = 0, m_Height = 0, m_Pitch = 0;
    uint8_t m_Edge = 255;
};

CBitmapFadeInfo* GetBitmapFadeInfo();
void ReleaseBitmapFade();
void SetBitmapFadeParam(int edge);

// The device side of the rule: loads the picture into the rule texture when
// the current window's device can run the pixel-shader path. Returns 1 when
// loaded, 0 when the load failed, -1 when the device has no such path (no
// device, fewer than two blend stages, no pixel shader 1.2).
using BitmapFadeTextureLoader = int (*)(const std::string& fileName);
// Installed by the Direct3D layer; without one the plane alone is loaded.
void SetBitmapFadeTextureLoader(BitmapFadeTextureLoader loader);

// Makes a rule current: the plane, and the texture where the device can use
// it. False, with no rule current, when either fails.
bool LoadBitmapFade(const std::string& fileName, int width, int height);

// The rule fade's software alpha over the current rule.
bool BitmapFadeAlphaDispatch(int dstFormat, int srcFormat, const BlitArgs& args);

}  // namespace TovoGameSDK4th::Base::Graphics
