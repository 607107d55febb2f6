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
};

// What both kinds share: the handle, the kept source, and the copy of it
// held across device loss.  Registered for restore from construction on.
class CD3DShaderBase : public CD3DDeviceReference, public IRestore3DResource {
public:
    CD3DShaderBase(const CD3DShaderBase&) = delete;
    CD3DShaderBase& operator=(const CD3DShaderBase&) = delete;

    DWORD GetHandle() const { return m_Handle; }

    void OnLostDevice() override;
    void OnResetDevice() override;
    void OnDestroyDevice() override;

protected:
    CD3DShaderBase();
    ~CD3DShaderBase() override = default;

    // Assembles `source.text`, then asks the device for a handle.
    bool _Create(CD3DShaderSource source);
    const CD3DShaderSource& _GetSource() const { return m_Source; }
    // "CD3DPixelShader::CreateShader()": where the assembler's failure is logged.
    virtual const char* _CreateName() const = 0;
    // Unbinds and deletes the handle; frees the copies.
    void _Release();
    virtual DWORD _CreateHandle(CD3DDevice* device, const CD3DShaderSource& source, const DWORD* tokens) = 0;
    virtual void _DeleteHandle(CD3DDevice* device, DWORD handle) = 0;

private:
    DWORD m_Handle = 0;
    CD3DShaderSource m_Source;
    bool m_Saved = false;
    CD3DShaderSource m_SavedSource;
};

class CD3DPixelShader : public CD3DShaderBase {
public:
    CD3DPixelShader() = default;
    ~CD3DPixelShader() override;

    bool CreateShader(const char* source, DWORD length);
    void Release() { _Release(); }

private:
    DWORD _CreateHandle(CD3DDevice* device, const CD3DShaderSource& source, const DWORD* tokens) override;
    void _DeleteHandle(CD3DDevice* device, DWORD handle) override;
    const char* _CreateName() const override { return "CD3DPixelShader::CreateShader()"; }
};

class CD3DVertexShader : public CD3DShaderBase {
public:
    CD3DVertexShader() = default;
    ~CD3DVertexShader() override;

    // `declaration` ends with D3DVSD_END (0xFFFFFFFF).
    bool CreateShader(const DWORD* declaration, const char* source, DWORD length);
    void Release() { _Release(); }
    const std::vector<DWORD>& GetDeclaration() const { return _GetSource().declaration; }

private:
    DWORD _CreateHandle(CD3DDevice* device, const CD3DShaderSource& source, const DWORD* tokens) override;
    void _DeleteHandle(CD3DDevice* device, DWORD handle) override;
    const char* _CreateName() const override { return "CD3DVertexShader::CreateShader()"; }
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
