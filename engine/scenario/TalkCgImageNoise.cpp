/*
 * Draws a moving patch of a pooled noise texture over the canvas. _Take borrows the texture from
 * the pool, Update counts calls and now and then picks a new random window, and Draw stretches
 * that window back to the image's full size. Release hands the texture back and clears the state,
 * so it runs before each new load and at destruction.
 */
#include "engine/scenario/TalkCgImageNoise.h"

#include "engine/base/Matrix.h"
#include "engine/tasks/TexturePool.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
using TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;

namespace {

constexpr uint32_t kPoolColorKey = 0xff00ff00;
const char* const kNoiseImage = "sys\\noise2_small.bmp";

}  // namespace

CTalkCgImageNoise::CTalkCgImageNoise() : m_Random(MakeEffectRandom()) {}

CTalkCgImageNoise::~CTalkCgImageNoise() { CTalkCgImageNoise::Release(); }

bool CTalkCgImageNoise::Create(int width, int height) { return _Take(kNoiseImage, width, height); }

// Release zeroes the stored size, so the new one has to be set after it. When no texture comes
// back, the second Release clears that size again.
bool CTalkCgImageNoise::_Take(const std::string& fileName, int width, int height) {
    Release();
    m_Width = width, m_Height = height;
    ITexturePool* pool = GetTexturePool();
    m_Texture = pool != nullptr ? pool->GetTexture(fileName, false, kPoolColorKey) : nullptr;
    if (m_Texture != nullptr) return true;
    Release();
    return false;
}

void CTalkCgImageNoise::Release() {
    ITexturePool* pool = GetTexturePool();
    if (m_Texture != nullptr && pool != nullptr) pool->ReleaseTexture(m_Texture);
    m_Texture = nullptr;
    m_Counter = 0;
    m_Window = POINT{0, 0};
    m_Width = m_Height = 0;
}

void CTalkCgImageNoise::Update() {
    if (m_Texture == nullptr || !m_Texture->IsCreated()) return;
    // With a period of 3 the counter runs 1, 2, 3, 0, and the window moves only on the 0.
    if (++m_Counter > _Period()) m_Counter = 0;
    if (m_Counter != 0) return;
    const SIZE size = m_Texture->GetSize();
    // The window is half the image each way, so an offset below half keeps it inside. The y draw
    // comes first; swapping the two changes what a given seed produces.
    m_Window.y = static_cast<LONG>(RandomBelow(m_Random, size.cy / 2));
    m_Window.x = static_cast<LONG>(RandomBelow(m_Random, size.cx / 2));
}

void CTalkCgImageNoise::Draw() {
    if (!_IsEffectOn() || m_Texture == nullptr || !m_Texture->IsCreated()) return;
    const SIZE size = m_Texture->GetSize();
    const float w = static_cast<float>(size.cx / 2), h = static_cast<float>(size.cy / 2);
    const float ox = static_cast<float>(m_Window.x), oy = static_cast<float>(m_Window.y);
    D3DMATRIX doubled;
    Math::MatrixScaling(&doubled, 2.0f, 2.0f, 0.0f);
    m_Texture->DrawTransformed(&doubled, FloatRect{0, 0, w, h}, FloatRect{ox, oy, ox + w, oy + h}, 0xffffffffu);
}

}  // namespace DuruZudo
