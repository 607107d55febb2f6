// A picture of a given size that draws nothing and records every draw call
// (blend group, matrix, destination and source rectangles, colour) and every
// copy into it, for tests of what is drawn where. Given a recording tile, it
// is a picture of that one tile, whose own vertex draws are recorded.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/graphics/Texture.h"

namespace gloam::testing {

// A tile of a requested and an allocated size that records the vertices of
// its DrawVertices calls (as textured screen vertices) and draws nothing.
class RecordingTile : public TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture {
public:
    using Vertex = TovoGameSDK4th::Base::Graphics::Graphics3D::TextureVertex;
    struct Primitive {
        DWORD fvf;
        D3DPRIMITIVETYPE type;
        UINT count;
        std::vector<Vertex> vertices;
    };
    RecordingTile(SIZE size, SIZE allocated) : m_Size(size), m_Allocated(allocated) {}
    SIZE GetSize() override { return m_Size; }
    SIZE GetTextureSize() override { return m_Allocated; }
    using CD3DTexture::DrawVertices;
    bool DrawVertices(const void* vertices, UINT stride, DWORD fvf, D3DPRIMITIVETYPE type, UINT count) override {
        Primitive p{fvf, type, count, {}};
        const auto* bytes = static_cast<const uint8_t*>(vertices);
        const UINT n = type == D3DPT_TRIANGLELIST ? 3 * count : count + 2;
        for (UINT i = 0; i < n; ++i) p.vertices.push_back(*reinterpret_cast<const Vertex*>(bytes + i * stride));
        primitives.push_back(std::move(p));
        return true;
    }
    std::vector<Primitive> primitives;

private:
    SIZE m_Size, m_Allocated;
};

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
    // A copy out of a surface: destination point, source point, size, and
    // how many draws came before it.
    struct Copy {
        int dx, dy, sx, sy, width, height;
        size_t afterCalls;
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
    TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture* GetTile(int column, int row) override {
        return column == 0 && row == 0 ? tile : nullptr;
    }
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
    // Each rectangle as its own Draw call.
    bool DrawRects(const FloatRect* dst, const FloatRect* src, int count, D3DCOLOR c) override {
        for (int i = 0; i < count; ++i) Draw(dst[i], src[i], c);
        return true;
    }

    bool CopyFromSurface(TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DSurface*, int dx, int dy, int sx, int sy,
                         int width, int height) override {
        copies.push_back(Copy{dx, dy, sx, sy, width, height, calls.size()});
        return true;
    }

    std::vector<Call> calls;
    std::vector<Copy> copies;
    RecordingTile* tile = nullptr;

private:
    bool Record(Group group, const D3DMATRIX* m, FloatRect dst, FloatRect src, D3DCOLOR c) {
        calls.push_back(Call{group, m != nullptr ? std::optional<D3DMATRIX>(*m) : std::nullopt, dst, src, c});
        return true;
    }
    SIZE m_Size;
};

}  // namespace gloam::testing
