// Pixel and vertex shaders assembled from their program text at run time.
// Each keeps its text (and a vertex shader its declaration) so that it makes
// itself again after device loss; owners read the handle again afterwards.
#pragma once

#include <vector>

#include "engine/graphics/D3DDeviceReference.h"
#include "engine/graphics/Restore3DResource.h"
#include "platform/d3d8/d3d8.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

// What a shader is made from: the program text and, for vertex shaders, the
// declaration up to and including its end token.
struct CD3DShaderSource {
    std::vector<char> text;
    std::vector<DWORD> declaration;
    bool Empty() const { return text.empty(); }
};

class CD3DPixelShader : public CD3DDeviceReference, public IRestore3DResource {
public:
    // Registers for restore at once, before any shader exists.
    CD3DPixelShader();
    ~CD3DPixelShader() override;
    CD3DPixelShader(const CD3DPixelShader&) = delete;
    CD3DPixelShader& operator=(const CD3DPixelShader&) = delete;

    bool CreateShader(const char* source, DWORD length);
    void Release();
    DWORD GetHandle() const { return m_Handle; }

    void OnLostDevice() override;
    void OnResetDevice() override;
    void OnDestroyDevice() override;

private:
    DWORD m_Handle = 0;
    CD3DShaderSource m_Source;
    bool m_Saved = false;
    CD3DShaderSource m_SavedSource;
};

class CD3DVertexShader : public CD3DDeviceReference, public IRestore3DResource {
public:
    CD3DVertexShader();
    ~CD3DVertexShader() override;
    CD3DVertexShader(const CD3DVertexShader&) = delete;
    CD3DVertexShader& operator=(const CD3DVertexShader&) = delete;

    // `declaration` ends with D3DVSD_END (0xFFFFFFFF).
    bool CreateShader(const DWORD* declaration, const char* source, DWORD length);
    void Release();
    DWORD GetHandle() const { return m_Handle; }
    const std::vector<DWORD>& GetDeclaration() const { return m_Source.declaration; }

    void OnLostDevice() override;
    void OnResetDevice() override;
    void OnDestroyDevice() override;

private:
    DWORD m_Handle = 0;
    CD3DShaderSource m_Source;
    bool m_Saved = false;
    CD3DShaderSource m_SavedSource;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
