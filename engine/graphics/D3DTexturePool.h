// Render-target textures lent out by the device to the effects that draw
// into textures (blur, transitions, captures).  A texture given back is kept
// and handed out again to the next request with the same parameters; new
// textures are refused once the bytes held reach the budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/D3DTexture.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

// One texture of the pool with its loan count and the parameters it was
// asked for.
class CD3DPoolTexture : public CD3DTexture {
public:
    CD3DPoolTexture() = default;
    ~CD3DPoolTexture() override = default;

    int32_t GetReferences() const { return m_References; }
    uint32_t GetBytes() const { return m_Bytes; }
    bool IsKeep() const { return m_Keep; }

private:
    friend class CD3DTexturePool;

    bool _Matches(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget) const {
        return m_Width == width && m_Height == height && m_Format == format && m_Pool == pool &&
               m_RenderTarget == renderTarget;
    }

    int32_t m_References = 0;
    uint32_t m_Bytes = 0;
    int m_Width = 0;
    int m_Height = 0;
    D3DFORMAT m_Format = D3DFMT_UNKNOWN;
    D3DPOOL m_Pool = D3DPOOL_DEFAULT;
    bool m_RenderTarget = false;
    bool m_Keep = true;
};

class CD3DTexturePool {
public:
    CD3DTexturePool() = default;
    virtual ~CD3DTexturePool();
    CD3DTexturePool(const CD3DTexturePool&) = delete;
    CD3DTexturePool& operator=(const CD3DTexturePool&) = delete;

    void SetBudget(uint32_t bytes) { m_Budget = bytes; }
    uint32_t GetBudget() const { return m_Budget; }
    // Bytes held: 4 a texel of every texture's allocated size.
    uint32_t GetUsed() const { return m_Used; }
    size_t GetCount() const { return m_Entries.size(); }

    // A free texture of equal parameters, else a new one while the bytes
    // held are below the budget; null (and one log line) otherwise.
    CD3DPoolTexture* CreateTexture(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget,
                                   bool keep);
    // Ends one loan; a texture without keep is destroyed at its last one.
    void ReleaseTexture(CD3DTexture* texture);
    void _ReleaseAllTexture();

private:
    CD3DPoolTexture* _Reuse(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget);
    CD3DPoolTexture* _Make(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget, bool keep);

    std::vector<std::unique_ptr<CD3DPoolTexture>> m_Entries;
    uint32_t m_Budget = 0x1000000;
    uint32_t m_Used = 0;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
