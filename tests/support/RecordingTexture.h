// A picture of a given size that draws nothing and records every draw call
// (blend group, matrix, destination and source rectangles, colour), for tests
// of what is drawn where.
#pragma once

#include <optional>
#include <vector>

#include "engine/graphics/Texture.h"

namespace gloam::testing {

class RecordingTexture : public TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture {
public:
    using FloatRect = TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;
    enum class Group { Alpha, Add, Sub };
    struct Call {
        Group group;
        std::optional<D3DMATRIX> matrix;  // none: the plain draw
        FloatRect dst, src;
        D3DCOLOR colour;
    };

    RecordingTexture(int width, int height) : m_Size{width, height} {}

    void Release() override {}
    bool IsCreated() override { return true; }
    int GetFormat() override { return 21; }
    int GetPool() override { return 1; }
    SIZE GetTileCount() override { return SIZE{1, 1}; }
    SIZE GetTileSize(int, int) override { return m_Size; }
    SIZE GetSize() override { return m_Size; }
    SIZE GetTileTextureSize(int, int) override { return m_Size; }
    SIZE GetTextureSize() override { return m_Size; }
    TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture* GetTile(int, int) override { return nullptr; }
    void SaveAndRelease() override {}
    void Restore() override {}
    void OnLostDevice() override {}
    void OnResetDevice() override {}
    void OnDestroyDevice() override {}

    using ITexture::Draw;
    using ITexture::DrawAdd;
    using ITexture::DrawAddTransformed;
    using ITexture::DrawSubTransformed;
    using ITexture::DrawTransformed;
    bool Draw(FloatRect dst, FloatRect src, D3DCOLOR c) override { return Record(Group::Alpha, nullptr, dst, src, c); }
    bool DrawTransformed(const D3DMATRIX* m, FloatRect dst, FloatRect src, D3DCOLOR c) override {
        return Record(Group::Alpha, m, dst, src, c);
    }
    bool DrawAddTransformed(const D3DMATRIX* m, FloatRect dst, FloatRect src, D3DCOLOR c) override {
        return Record(Group::Add, m, dst, src, c);
    }
    bool DrawAdd(FloatRect dst, FloatRect src, D3DCOLOR c) override { return Record(Group::Add, nullptr, dst, src, c); }
    bool DrawSubTransformed(const D3DMATRIX* m, FloatRect dst, FloatRect src, D3DCOLOR c) override {
        return Record(Group::Sub, m, dst, src, c);
    }

    std::vector<Call> calls;

private:
    bool Record(Group group, const D3DMATRIX* m, FloatRect dst, FloatRect src, D3DCOLOR c) {
        calls.push_back(Call{group, m != nullptr ? std::optional<D3DMATRIX>(*m) : std::nullopt, dst, src, c});
        return true;
    }
    SIZE m_Size;
};

}  // namespace gloam::testing
