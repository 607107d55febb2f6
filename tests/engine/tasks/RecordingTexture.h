// A texture that draws nothing and records every transformed draw: the
// matrix, the destination and source rectangles, the colour and the stage-0
// filter of the current device at that moment (0 without a device).
#pragma once

#include <vector>

#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/Texture.h"

namespace gloam::testing {

namespace g3d = TovoGameSDK4th::Base::Graphics::Graphics3D;

struct RecordedDraw {
    D3DMATRIX matrix;
    g3d::FloatRect dst, src;
    D3DCOLOR colour;
    DWORD minFilter, magFilter;
};

class RecordingTexture : public g3d::ITexture {
public:
    explicit RecordingTexture(SIZE size) : m_Size(size) {}

    void Release() override {}
    bool IsCreated() override { return true; }
    int GetFormat() override { return 21; }
    int GetPool() override { return 1; }
    SIZE GetTileCount() override { return SIZE{1, 1}; }
    SIZE GetTileSize(int, int) override { return m_Size; }
    SIZE GetSize() override { return m_Size; }
    SIZE GetTileTextureSize(int, int) override { return m_Size; }
    SIZE GetTextureSize() override { return m_Size; }
    g3d::CD3DTexture* GetTile(int, int) override { return nullptr; }
    void SaveAndRelease() override {}
    void Restore() override {}
    void OnLostDevice() override {}
    void OnResetDevice() override {}
    void OnDestroyDevice() override {}

    using g3d::ITexture::DrawTransformed;
    bool DrawTransformed(const D3DMATRIX* m, g3d::FloatRect dst, g3d::FloatRect src, D3DCOLOR colour) override {
        RecordedDraw draw{*m, dst, src, colour, 0, 0};
        if (g3d::CD3DDevice* device = g3d::CD3DDeviceReference::GetDevice()) {
            draw.minFilter = device->GetTextureStageRecord(0, D3DTSS_MINFILTER);
            draw.magFilter = device->GetTextureStageRecord(0, D3DTSS_MAGFILTER);
        }
        draws.push_back(draw);
        return true;
    }

    std::vector<RecordedDraw> draws;

private:
    SIZE m_Size;
};

}  // namespace gloam::testing
