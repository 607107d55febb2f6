/*
 * Lays the kept frame over the render target at the current strength, then copies the result back
 * into the texture, so the trail feeds on itself from frame to frame. Begin sets the strength and
 * makes the texture, FadeOut and Update run the strength down until End, and the device callbacks
 * drop and remake the texture around a reset. A null texture is the off state, in which Draw does
 * nothing and still returns true. m_Fresh marks a texture that holds no frame yet, which Draw
 * fills without blending it first.
 */
#include "engine/transitions/MotionBlur3D.h"

#include "engine/base/DataValue.h"
#include "engine/base/DebugLog.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/D3DSurface.h"
#include "engine/graphics/D3DTexture.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::DebugLog;
using namespace TovoGameSDK4th::Base::Graphics::Graphics3D;

namespace {

// Texture memory the blur needs more than.
constexpr uint32_t kSmallTextureMemory = 0x2800000;
// From this strength on the kept frame is laid three times at half strength.
constexpr int kLayeredAlpha = 128;

uint32_t WhiteWithAlpha(int alpha) { return (static_cast<uint32_t>(alpha) << 24) | 0xFFFFFFu; }

}  // namespace

CMotionBlur3D::CMotionBlur3D() { RegisterRestore3DResource(this); }

CMotionBlur3D::~CMotionBlur3D() {
    _ReleaseTexture();
    UnregisterRestore3DResource(this);
}

void CMotionBlur3D::_ReleaseTexture() {
    if (m_Texture != nullptr) {
        if (CD3DDevice* device = GetDevice()) device->ReleasePoolTexture(m_Texture);
    }
    m_Texture = nullptr;
    m_Lost = false;
}

bool CMotionBlur3D::_Create() {
    _ReleaseTexture();
    CD3DDevice* device = GetDevice();
    if (device != nullptr) {
        const SIZE screen = device->GetScreenSize();
        m_Texture = device->CreatePoolTexture(screen.cx, screen.cy, static_cast<D3DFORMAT>(kBackBufferFormat), true);
    }
    if (m_Texture != nullptr) return true;
    DebugLog("%s", SJIS("CMotionBlur3D::_Create() レンダリングテクスチャ作成失敗"));
    return false;
}

void CMotionBlur3D::Begin(int alpha) {
    End();
    const CD3DDeviceCaps* caps = GetDeviceCaps();
    if (caps == nullptr || caps->GetTotalVideoMemory() <= kSmallTextureMemory) return;
    _Create();
    // Scenarios and saves hand the strength over as they hold it; outside
    // 0..255 it would wrap around in the blend colour.
    m_Alpha = TovoGameSDK4th::Base::DataValue::Clamp(alpha, 0, 255, "CMotionBlur3D::Begin() strength");
    m_Fresh = true;
    m_Lost = false;
}

void CMotionBlur3D::End() {
    _ReleaseTexture();
    m_Alpha = 0;
    m_Fresh = false;
    m_Ending = false;
}

void CMotionBlur3D::FadeOut(int frames) {
    if (frames <= 0) {
        End();
        return;
    }
    m_Ending = true;
    m_Counter.Set(m_Alpha, 0, frames);
}

void CMotionBlur3D::Update() {
    if (!m_Ending) return;
    m_Alpha = m_Counter.Next();
    // End also clears m_Ending, so later calls return at the first test.
    if (m_Counter.IsEnd()) End();
}

bool CMotionBlur3D::Draw() {
    if (m_Texture == nullptr) return true;
    if (!m_Fresh) {
        // Strength 200 gives three layers at 100, which together cover 1 - (155/255)^3, about 78
        // percent, close to a single layer at 200.
        const bool layered = m_Alpha >= kLayeredAlpha;
        const uint32_t colour = WhiteWithAlpha(layered ? m_Alpha / 2 : m_Alpha);
        for (int layer = 0; layer < (layered ? 3 : 1); ++layer) m_Texture->Draw(0.0f, 0.0f, colour);
    }
    if (CD3DDevice* device = GetDevice()) {
        CD3DSurface target;
        if (target.Attach(device->GetRenderTargetSurface())) {
            const SIZE size = target.GetSize();
            m_Texture->CopyFromSurface(&target, 0, 0, 0, 0, size.cx, size.cy);
        }
    }
    m_Fresh = false;
    return true;
}

void CMotionBlur3D::OnLostDevice() {
    if (m_Texture == nullptr) return;
    _ReleaseTexture();
    // Set after the release, which clears the flag; without it OnResetDevice would not remake the
    // texture.
    m_Lost = true;
}

void CMotionBlur3D::OnResetDevice() {
    if (!m_Lost) return;
    // This clears m_Lost whether or not it succeeds, so a failed remake leaves the blur off until
    // the next Begin.
    _Create();
    m_Fresh = true;
}

}  // namespace DuruZudo
