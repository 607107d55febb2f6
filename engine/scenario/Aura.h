// The companions of the aura picture: CAura, strips of small textures whose
// pixels a fire-like procedure recomputes (a seed row of a swinging band
// and random sparks at the bottom, rising and fading row by row), and
// CAuraOutline, a glow image that pulses over the picture.
//
// Strip file (beside the picture's image, with its name and ".txt"):
//   any first line
//   #aura_pos
//   H, x1, x2      one strip of height H over the columns x1..x2
//   ##             (optional) the end
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Random.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/TextureMulti.h"

namespace DuruZudo {

class IEffectImageSource;

// One generation of a strip's pixels (A8R8G8B8, or X4R4G4B4 in a 16-bit
// texture of format 26): the seed row H - 2 and the rise of every row by
// one.  Colour kinds: 0 yellow-red, 1 blue, 2 cyan-green.  Strips narrower
// or lower than 3 pixels and other formats are left alone (false).  A caller
// that knows the colour has not yet climbed above fromRow (the rows above
// it still opaque black) passes it, and those rows are left as they are.
bool GenerateAura(uint8_t* bits, int pitch, int width, int height, int format, int phase, int counter,
                  int colourKind, TovoGameSDK4th::Base::Math::CRandom& random, int fromRow = 0);

class CAura {
public:
    static constexpr int kMinStripSide = 3;
    // What a strip file may ask for.  A strip larger than the 800 x 600
    // canvas is shown only in part, so its sides are held to the canvas's;
    // all strips of a file together stop at the canvas's area (they
    // overlap beyond that), which also bounds the pre-roll at load (H / 2
    // generations of every strip) to 300 generations of one canvas.  An
    // aura is a few flames along a figure (the demo's has three): 64 strips
    // are far more than any file needs.
    static constexpr int kCanvasWidth = 800;
    static constexpr int kCanvasHeight = 600;
    static constexpr int64_t kMaxStripArea = int64_t{kCanvasWidth} * kCanvasHeight;
    static constexpr int kMaxStrips = 64;
    struct Strip {
        size_t texture = 0;
        RECT dst{0, 0, 0, 0};
        RECT src{0, 0, 0, 0};
        int32_t phase = 0;
        int32_t step = 1;
        int32_t counter = 1;
    };

    CAura() = default;
    virtual ~CAura();
    CAura(const CAura&) = delete;
    CAura& operator=(const CAura&) = delete;

    // Reads the strip file and pre-rolls every strip; false when it is
    // missing or malformed.  Strips below 3 pixels either way are skipped;
    // larger ones are held to the limits above (one log line each), and
    // reading ends at the strip count or area limit.
    bool Load(const std::string& fileName, int colourKind);
    void Release();
    // Release, then Load with the kept file and colour kind.
    void Reload();
    void Draw();
    void Generate(TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture* texture, int phase, int counter,
                  int colourKind);
    void SetPosition(POINT p) { m_Position = p; }
    void ClearDrawn() { m_Drawn = false; }

    const std::vector<Strip>& GetStrips() const { return m_Strips; }
    TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture* GetTexture(size_t i) const {
        return i < m_Textures.size() ? m_Textures[i].get() : nullptr;
    }
    // The flag every aura shares: regenerations happen when it is set.
    static bool GetSharedFlip();
    static void SetSharedFlip(bool value);

private:
    // The strip of one line; false when it would pass the area limit.
    bool _AddStrip(int height, int x1, int x2);
    // The generations of a new strip before it is first drawn.
    void _PreRoll(TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture& texture, Strip& strip);

    std::vector<std::unique_ptr<TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture>> m_Textures;
    std::vector<Strip> m_Strips;
    bool m_Drawn = false;
    POINT m_Position{0, 0};
    std::string m_FileName;
    int32_t m_ColourKind = 0;
    int64_t m_Area = 0;  // of the strips so far
};

class CAuraOutline {
public:
    using ITexture = TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;

    CAuraOutline() = default;
    virtual ~CAuraOutline() = default;
    CAuraOutline(const CAuraOutline&) = delete;
    CAuraOutline& operator=(const CAuraOutline&) = delete;

    bool Load(IEffectImageSource& images, const std::string& fileName);
    void Release() { m_Texture.reset(); }
    // The pulse: alpha swings between 128 and 255 every 128 updates.
    void Update();
    void Draw();
    void SetPosition(POINT p) { m_Position = p; }
    bool IsLoaded() const { return m_Texture != nullptr; }
    int GetAlpha() const { return m_Alpha; }
    int GetPhase() const { return m_Phase; }

private:
    std::unique_ptr<ITexture> m_Texture;
    POINT m_Position{0, 0};
    int32_t m_Phase = 0;
    int32_t m_Alpha = 0;
};

}  // namespace DuruZudo
