// The software Direct3D 8 device.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/d3d8/Objects.h"
#include "platform/d3d8/Rasterizer.h"
#include "platform/os/Clock.h"

namespace d3d8 {

// A shader object: its tokens are kept; running them is the interpreter's.
struct ShaderObject {
    std::vector<DWORD> declaration;
    std::vector<DWORD> function;
    DWORD usage = 0;
    // The compiled program, when a compiler was registered and could run it.
    std::shared_ptr<const IPixelCombiner> program;
    std::shared_ptr<const IVertexProgram> vertexProgram;
};

// The shaders of one kind and the one bound.  Handles are odd, so they never
// collide with vertex format codes (which are even).
struct ShaderTable {
    std::map<DWORD, ShaderObject> objects;
    DWORD current = 0;

    DWORD Add(ShaderObject shader, DWORD& nextHandle);
    // Binds `handle`; any value without the handle bit is accepted as is when
    // `plainValues` (vertex format codes), 0 always.
    HRESULT Select(DWORD handle, bool plainValues);
    HRESULT Remove(DWORD handle);
};

// Shader constant registers, four floats each.
template <UINT N>
struct ConstantBank {
    float registers[N][4]{};

    HRESULT Write(DWORD reg, const void* data, DWORD count);
    HRESULT Read(DWORD reg, void* data, DWORD count) const;
};

// A vertex in clip space with its attributes as floats (colour 0-255).
struct ClipVertex {
    float p[4];
    float color[4];  // a, r, g, b
    float tex[kMaxTexCoordSets][2];
    bool clipped = false;  // made by clipping, on a clip plane
};

// Where each part of a flexible-vertex-format vertex lies.
struct VertexLayout {
    bool transformed = false;
    UINT size = 0;
    int diffuse = -1;
    int sets = 0;
    int tex[kMaxTexCoordSets] = {};
    int texFloats[kMaxTexCoordSets] = {};
};

class Device final : public os::RefCounted<IDirect3DDevice8> {
public:
    Device(Direct3D* d3d, D3DDEVTYPE type, HWND focus, DWORD flags);
    // Builds the swap chain; D3D_OK or the reason the parameters are refused.
    HRESULT Initialise(D3DPRESENT_PARAMETERS& params);

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT ResourceManagerDiscardBytes(DWORD bytes) override;
    HRESULT GetDirect3D(IDirect3D8** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      IDirect3DSurface8** surface) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count, IDirect3DSurface8* dest,
                      const POINT* points) override;
    HRESULT GetFrontBuffer(IDirect3DSurface8* dest) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** target) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** depth) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT DeleteVertexShader(DWORD handle) override;
    HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT GetVertexShaderConstant(DWORD reg, void* data, DWORD count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT GetPixelShader(DWORD* handle) override;
    HRESULT DeletePixelShader(DWORD handle) override;
    HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT GetPixelShaderConstant(DWORD reg, void* data, DWORD count) override;

    // Loss from outside (display-mode change, test trigger).
    void MarkLost();
    const std::shared_ptr<DeviceCore>& core() const { return core_; }
    const D3DPRESENT_PARAMETERS& presentParameters() const { return params_; }

    static constexpr UINT kVertexShaderConstants = 96;
    static constexpr UINT kPixelShaderConstants = 8;

private:
    ~Device() override;
    HRESULT BuildSwapChain(D3DPRESENT_PARAMETERS& params);
    void ReleaseBindings();
    void SetDefaultState();
    void ResetViewport();
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* vertices, size_t available, UINT stride);
    // Untransformed vertices in clip space: through the fixed-function
    // transform, or through a vertex program.
    std::vector<ClipVertex> TransformFixed(const VertexLayout& layout, const uint8_t* data, UINT count, UINT stride);
    std::vector<ClipVertex> RunVertexProgram(const IVertexProgram& program, const uint8_t* data, UINT count,
                                             UINT stride);
    void DrawClipped(const RenderContext& ctx, D3DPRIMITIVETYPE type, UINT count, const std::vector<ClipVertex>& clip);
    RenderContext BuildContext(int texCoordSets);
    void WaitForVerticalBlank();

    std::shared_ptr<DeviceCore> core_;
    Direct3D* d3d_;
    D3DDEVTYPE type_;
    HWND focus_;
    DWORD flags_;
    D3DPRESENT_PARAMETERS params_{};
    // Set from other threads (display-mode changes) without the device lock.
    std::atomic<bool> lost_{false};
    bool inScene_ = false;
    os::Millis clockOrigin_ = 0;

    Surface* backBuffer_ = nullptr;
    Surface* autoDepth_ = nullptr;
    Surface* renderTarget_ = nullptr;
    Surface* depthStencil_ = nullptr;
    Image front_;  // the last presented frame
    HWND presentedTo_ = nullptr;          // the window it went to
    IPresenter* presentedVia_ = nullptr;  // and the presenter that took it

    DWORD renderStates_[kD3DRenderStateCount]{};
    DWORD stageStates_[kD3DTextureStages][kD3DTextureStageStateCount]{};
    Texture* textures_[kD3DTextureStages]{};
    D3DMATRIX transforms_[512]{};
    D3DVIEWPORT8 viewport_{};
    D3DMATERIAL8 material_{};
    struct Light {
        D3DLIGHT8 light{};
        BOOL enabled = FALSE;
    };
    std::map<DWORD, Light> lights_;
    VertexBuffer* stream_ = nullptr;
    UINT streamStride_ = 0;
    ShaderTable vertexShaders_, pixelShaders_;
    DWORD nextShaderHandle_ = 1;
    ConstantBank<kVertexShaderConstants> vsConstants_;
    ConstantBank<kPixelShaderConstants> psConstants_;
};

// Every live device (for loss triggers).
void ForEachDevice(void (*fn)(Device&));

}  // namespace d3d8
