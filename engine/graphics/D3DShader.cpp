#include "engine/graphics/D3DShader.h"

#include "engine/base/DebugLog.h"
#include "engine/graphics/D3DDevice.h"
#include "platform/d3d8/ShaderAssembler.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

namespace {

constexpr DWORD kDeclarationEnd = 0xFFFFFFFF;

// The assembled tokens of `source`, or an empty array after the failure line
// "<where> D3DXAssembleShader()に失敗[APIReturnValue:<name>]".
std::vector<DWORD> Assemble(const char* where, const char* source, DWORD length) {
    LPD3DXBUFFER compiled = nullptr;
    const HRESULT hr = D3DXAssembleShader(source, length, 0, nullptr, &compiled, nullptr);
    if (FAILED(hr) || compiled == nullptr) {
        DebugLog("%s D3DXAssembleShader()%s%s]", where, SJIS("に失敗[APIReturnValue:"), HResultToString(hr).c_str());
        if (compiled != nullptr) compiled->Release();
        return {};
    }
    const auto* tokens = static_cast<const DWORD*>(compiled->GetBufferPointer());
    std::vector<DWORD> result(tokens, tokens + compiled->GetBufferSize() / sizeof(DWORD));
    compiled->Release();
    return result;
}

std::vector<DWORD> CopyDeclaration(const DWORD* declaration) {
    std::vector<DWORD> copy;
    if (declaration == nullptr) return copy;
    for (const DWORD* token = declaration;; ++token) {
        copy.push_back(*token);
        if (*token == kDeclarationEnd) return copy;
    }
}

// OnLostDevice of both kinds: keep the source across the release.
template <class Shader>
void SaveAndRelease(Shader& shader, DWORD handle, const CD3DShaderSource& source, bool* saved,
                    CD3DShaderSource* savedSource) {
    if (handle == 0) return;
    CD3DShaderSource copy = source;
    shader.Release();
    *savedSource = std::move(copy);
    *saved = true;
}

}  // namespace

// ---- pixel shader ----

CD3DPixelShader::CD3DPixelShader() { RegisterRestore3DResource(this); }

CD3DPixelShader::~CD3DPixelShader() {
    UnregisterRestore3DResource(this);
    Release();
}

bool CD3DPixelShader::CreateShader(const char* source, DWORD length) {
    Release();
    CD3DDevice* device = GetDevice();
    if (device == nullptr) return false;
    const std::vector<DWORD> tokens = Assemble("CD3DPixelShader::CreateShader()", source, length);
    if (tokens.empty()) return false;
    m_Handle = device->CreatePixelShader(tokens.data());
    m_Source.text.assign(source, source + length);
    return m_Handle != 0;
}

void CD3DPixelShader::Release() {
    CD3DDevice* device = GetDevice();
    if (device != nullptr && m_Handle != 0) {
        if (device->GetPixelShader() == m_Handle) device->SetPixelShader(0);
        device->DeletePixelShader(m_Handle);
    }
    m_Handle = 0;
    m_Source = CD3DShaderSource{};
    m_Saved = false;
    m_SavedSource = CD3DShaderSource{};
}

void CD3DPixelShader::OnLostDevice() { SaveAndRelease(*this, m_Handle, m_Source, &m_Saved, &m_SavedSource); }

void CD3DPixelShader::OnResetDevice() {
    if (!m_Saved) return;
    const CD3DShaderSource saved = std::move(m_SavedSource);
    CreateShader(saved.text.data(), static_cast<DWORD>(saved.text.size()));
}

void CD3DPixelShader::OnDestroyDevice() { Release(); }

// ---- vertex shader ----

CD3DVertexShader::CD3DVertexShader() { RegisterRestore3DResource(this); }

CD3DVertexShader::~CD3DVertexShader() {
    UnregisterRestore3DResource(this);
    Release();
}

bool CD3DVertexShader::CreateShader(const DWORD* declaration, const char* source, DWORD length) {
    Release();
    CD3DDevice* device = GetDevice();
    if (device == nullptr) return false;
    const std::vector<DWORD> tokens = Assemble("CD3DVertexShader::CreateShader()", source, length);
    if (tokens.empty()) return false;
    m_Handle = device->CreateVertexShader(declaration, tokens.data());
    m_Source.text.assign(source, source + length);
    m_Source.declaration = CopyDeclaration(declaration);
    return m_Handle != 0;
}

void CD3DVertexShader::Release() {
    CD3DDevice* device = GetDevice();
    if (device != nullptr && m_Handle != 0) {
        if (device->GetVertexShader() == m_Handle) device->SetVertexShader(0);
        device->DeleteVertexShader(m_Handle);
    }
    m_Handle = 0;
    m_Source = CD3DShaderSource{};
    m_Saved = false;
    m_SavedSource = CD3DShaderSource{};
}

void CD3DVertexShader::OnLostDevice() { SaveAndRelease(*this, m_Handle, m_Source, &m_Saved, &m_SavedSource); }

void CD3DVertexShader::OnResetDevice() {
    if (!m_Saved) return;
    const CD3DShaderSource saved = std::move(m_SavedSource);
    CreateShader(saved.declaration.data(), saved.text.data(), static_cast<DWORD>(saved.text.size()));
}

void CD3DVertexShader::OnDestroyDevice() { Release(); }

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
