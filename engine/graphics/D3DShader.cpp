/*
 * Turns shader program text into device handles and rebuilds those handles after device loss.
 * Creation runs through _Create, which clears the old shader, assembles the text into tokens and
 * lets the derived class ask the device for the handle. On loss the source moves into a saved copy
 * and the handle is deleted; on reset the saved copy goes through _Create again. A handle of 0
 * means no shader throughout.
 */
#include "engine/graphics/D3DShader.h"

#include "engine/base/DebugLog.h"
#include "engine/graphics/D3DDevice.h"
#include "platform/d3d8/ShaderAssembler.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

namespace {

constexpr DWORD kDeclarationEnd = 0xFFFFFFFF;

// The assembled tokens of `text`, or an empty array after the failure line
// "<where> D3DXAssembleShader()に失敗[APIReturnValue:<name>]".
std::vector<DWORD> Assemble(const char* where, const std::vector<char>& text) {
    LPD3DXBUFFER compiled = nullptr;
    const HRESULT hr =
        D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, nullptr, &compiled, nullptr);
    if (FAILED(hr) || compiled == nullptr) {
        DebugLog("%s D3DXAssembleShader()%s%s]", where, SJIS("に失敗[APIReturnValue:"), HResultToString(hr).c_str());
        if (compiled != nullptr) compiled->Release();
        return {};
    }
    const auto* tokens = static_cast<const DWORD*>(compiled->GetBufferPointer());
    // GetBufferSize() counts bytes, so 20 bytes become 5 tokens. The copy has to be taken before
    // Release(), since the pointer belongs to the buffer.
    std::vector<DWORD> result(tokens, tokens + compiled->GetBufferSize() / sizeof(DWORD));
    compiled->Release();
    return result;
}

std::vector<DWORD> CopyDeclaration(const DWORD* declaration) {
    std::vector<DWORD> copy;
    if (declaration == nullptr) return copy;
    for (const DWORD* token = declaration;; ++token) {
        // Pushing before the test keeps the end token: {a, b, 0xFFFFFFFF} gives three entries. A
        // declaration without that token would be read past its end.
        copy.push_back(*token);
        if (*token == kDeclarationEnd) return copy;
    }
}

}  // namespace

// ---- shared ----

CD3DShaderBase::CD3DShaderBase() { RegisterRestore3DResource(this); }

// The source comes by value because _Release() empties the members. Any failure returns false with
// the previous shader already gone.
bool CD3DShaderBase::_Create(CD3DShaderSource source) {
    _Release();
    CD3DDevice* device = GetDevice();
    if (device == nullptr) return false;
    const std::vector<DWORD> tokens = Assemble(_CreateName(), source.text);
    if (tokens.empty()) return false;
    m_Handle = _CreateHandle(device, source, tokens.data());
    // Moved only now, because _CreateHandle still reads the declaration from it.
    m_Source = std::move(source);
    return m_Handle != 0;
}

void CD3DShaderBase::_Release() {
    CD3DDevice* device = GetDevice();
    if (device != nullptr && m_Handle != 0) _DeleteHandle(device, m_Handle);
    m_Handle = 0;
    m_Source = CD3DShaderSource{};
    m_Saved = false;
    m_SavedSource = CD3DShaderSource{};
}

void CD3DShaderBase::OnLostDevice() {
    if (m_Handle == 0) return;
    // _Release() clears both m_Source and the saved pair, so the copy is taken before it and
    // stored after it.
    CD3DShaderSource copy = m_Source;
    _Release();
    m_SavedSource = std::move(copy);
    m_Saved = true;
}

void CD3DShaderBase::OnResetDevice() {
    if (!m_Saved) return;
    CD3DShaderSource saved = std::move(m_SavedSource);
    // A second reset with no loss in between finds nothing to rebuild.
    m_Saved = false;
    // The creation's own registration is ignored inside this callback.
    _Create(std::move(saved));
}

void CD3DShaderBase::OnDestroyDevice() { _Release(); }

// ---- pixel shader ----

CD3DPixelShader::~CD3DPixelShader() {
    UnregisterRestore3DResource(this);
    // Released here and not in the base destructor, where the derived _DeleteHandle could no
    // longer be reached.
    Release();
}

bool CD3DPixelShader::CreateShader(const char* source, DWORD length) {
    return _Create(CD3DShaderSource{{source, source + length}, {}});
}

DWORD CD3DPixelShader::_CreateHandle(CD3DDevice* device, const CD3DShaderSource&, const DWORD* tokens) {
    return device->CreatePixelShader(tokens);
}

void CD3DPixelShader::_DeleteHandle(CD3DDevice* device, DWORD handle) {
    // A handle still bound on the device is unbound before it is deleted; another shader's binding
    // stays untouched.
    if (device->GetPixelShader() == handle) device->SetPixelShader(0);
    device->DeletePixelShader(handle);
}

// ---- vertex shader ----

CD3DVertexShader::~CD3DVertexShader() {
    UnregisterRestore3DResource(this);
    Release();
}

bool CD3DVertexShader::CreateShader(const DWORD* declaration, const char* source, DWORD length) {
    // Text and declaration are both copied, so the caller's buffers need not outlive the call.
    return _Create(CD3DShaderSource{{source, source + length}, CopyDeclaration(declaration)});
}

DWORD CD3DVertexShader::_CreateHandle(CD3DDevice* device, const CD3DShaderSource& source, const DWORD* tokens) {
    return device->CreateVertexShader(source.declaration.data(), tokens);
}

void CD3DVertexShader::_DeleteHandle(CD3DDevice* device, DWORD handle) {
    if (device->GetVertexShader() == handle) device->SetVertexShader(0);
    device->DeleteVertexShader(handle);
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
