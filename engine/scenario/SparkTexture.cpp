/*
 * Spawns, ages and draws sparks that each show one of two images. Load has to come before Spawn,
 * which sizes a spark by its image. Update counts down the lifetime and removes ended sparks,
 * while Draw itself advances the brightness, so fading follows the number of draws and not of
 * updates.
 */
#include "engine/pixel/Pixel.h"
#include "engine/scenario/SparkTexture.h"

#include "engine/scenario/TalkCgImageEffect.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;

namespace {

namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;
constexpr int kPoolManaged = 1;
constexpr const char* kSparkImages[2] = {"zanobj\\zan006-000.bmp", "zanobj\\zan006-001.bmp"};

FloatRect Float(RECT r, POINT by) {
    return FloatRect{static_cast<float>(r.left + by.x), static_cast<float>(r.top + by.y),
                     static_cast<float>(r.right + by.x), static_cast<float>(r.bottom + by.y)};
}

}  // namespace

bool CSparkTexture::Load() {
    bool both = true;
    // Load stands left of the &&, so the second image is loaded even when the first fails.
    for (int i = 0; i < 2; ++i) both = m_Images[i].Load(kSparkImages[i], PixelFormat::A8R8G8B8, kPoolManaged, false) && both;
    return both;
}

void CSparkTexture::Spawn(int x, int y) {
    TovoGameSDK4th::Base::Math::CRandom random = MakeEffectRandom();
    Spark spark;
    spark.firstImage = random.Random(2) != 0;
    const SIZE size = m_Images[spark.firstImage ? 0 : 1].GetSize();
    // Halves are whole numbers: a width of 33 gives a target 32 wide.
    const int hw = size.cx / 2, hh = size.cy / 2;
    spark.dst = RECT{x - hw, y - hh, x + hw, y + hh};
    spark.src = RECT{0, 0, size.cx, size.cy};
    spark.brightness.Set(256, 0, 30);
    spark.lifetime.Set(0, 30, 35);
    m_Sparks.push_back(spark);
}

void CSparkTexture::Update() {
    for (Spark& spark : m_Sparks) {
        spark.lifetime.Next();
        if (spark.lifetime.IsEnd()) spark.alive = false;
    }
    m_Sparks.remove_if([](const Spark& spark) { return !spark.alive; });
}

void CSparkTexture::Draw() {
    for (Spark& spark : m_Sparks) {
        spark.brightness.Next();
        // Brightness goes into the alpha byte over white.
        const D3DCOLOR colour = (static_cast<D3DCOLOR>(spark.brightness.GetValue()) << 24) | 0xffffffu;
        // The offset is added only here, so changing it moves live sparks too.
        m_Images[spark.firstImage ? 0 : 1].DrawAdd(Float(spark.dst, m_Offset), Float(spark.src, POINT{0, 0}), colour);
    }
}

}  // namespace DuruZudo
