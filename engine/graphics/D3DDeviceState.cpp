// The call wrappers of CD3DDevice and the record of the last states set.
#include <cstring>

#include "engine/base/AppManager.h"
#include "engine/base/DebugLog.h"
#include "engine/base/Matrix.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DVertexBuffer.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/WinUser.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

namespace {

// Serves only the log text of a failed call. A state missing here still works and is merely logged
// as D3DRS_UNKNOWN, so a new state setter should add its case.
const char* RenderStateName(D3DRENDERSTATETYPE state) {
    switch (state) {
        case D3DRS_ZENABLE: return "D3DRS_ZENABLE";
        case D3DRS_FILLMODE: return "D3DRS_FILLMODE";
        case D3DRS_SHADEMODE: return "D3DRS_SHADEMODE";
        case D3DRS_ZWRITEENABLE: return "D3DRS_ZWRITEENABLE";
        case D3DRS_ALPHATESTENABLE: return "D3DRS_ALPHATESTENABLE";
        case D3DRS_SRCBLEND: return "D3DRS_SRCBLEND";
        case D3DRS_DESTBLEND: return "D3DRS_DESTBLEND";
        case D3DRS_CULLMODE: return "D3DRS_CULLMODE";
        case D3DRS_ZFUNC: return "D3DRS_ZFUNC";
        case D3DRS_ALPHAREF: return "D3DRS_ALPHAREF";
        case D3DRS_ALPHAFUNC: return "D3DRS_ALPHAFUNC";
        case D3DRS_DITHERENABLE: return "D3DRS_DITHERENABLE";
        case D3DRS_ALPHABLENDENABLE: return "D3DRS_ALPHABLENDENABLE";
        case D3DRS_FOGENABLE: return "D3DRS_FOGENABLE";
        case D3DRS_SPECULARENABLE: return "D3DRS_SPECULARENABLE";
        case D3DRS_FOGCOLOR: return "D3DRS_FOGCOLOR";
        case D3DRS_FOGSTART: return "D3DRS_FOGSTART";
        case D3DRS_FOGEND: return "D3DRS_FOGEND";
        case D3DRS_EDGEANTIALIAS: return "D3DRS_EDGEANTIALIAS";
        case D3DRS_RANGEFOGENABLE: return "D3DRS_RANGEFOGENABLE";
        case D3DRS_STENCILENABLE: return "D3DRS_STENCILENABLE";
        case D3DRS_LIGHTING: return "D3DRS_LIGHTING";
        case D3DRS_AMBIENT: return "D3DRS_AMBIENT";
        default: return "D3DRS_UNKNOWN";
    }
}

// The counterpart for texture stage states, used by _SetStageStates when a call fails.
const char* StageStateName(D3DTEXTURESTAGESTATETYPE type) {
    switch (type) {
        case D3DTSS_COLOROP: return "D3DTSS_COLOROP";
        case D3DTSS_COLORARG1: return "D3DTSS_COLORARG1";
        case D3DTSS_COLORARG2: return "D3DTSS_COLORARG2";
        case D3DTSS_ALPHAOP: return "D3DTSS_ALPHAOP";
        case D3DTSS_ALPHAARG1: return "D3DTSS_ALPHAARG1";
        case D3DTSS_ALPHAARG2: return "D3DTSS_ALPHAARG2";
        case D3DTSS_ADDRESSU: return "D3DTSS_ADDRESSU";
        case D3DTSS_ADDRESSV: return "D3DTSS_ADDRESSV";
        case D3DTSS_MAGFILTER: return "D3DTSS_MAGFILTER";
        case D3DTSS_MINFILTER: return "D3DTSS_MINFILTER";
        default: return "D3DTSS_UNKNOWN";
    }
}

// SetRenderState takes only DWORDs, and a float state expects its bit pattern there, not a
// converted number: 1.0f becomes 0x3F800000, whereas a cast would give 1.
DWORD FloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

// "<method>() <call>に失敗[APIReturnValue:<name>]"; `call` carries its own
// brackets ("Clear()", "SetRenderState(D3DRS_CULLMODE)").
bool CD3DDevice::_Check(const char* method, const char* call, HRESULT hr) {
    // Passes success on as true, so a wrapper can make its Direct3D call as the last argument and
    // return the result directly. Only a failure builds the name and logs.
    if (SUCCEEDED(hr)) return true;
    DebugLog("%s() %s%s%s]", method, call, SJIS("に失敗[APIReturnValue:"), HResultToString(hr).c_str());
    return false;
}

template <class R>
R* CD3DDevice::_Create(const char* method, const char* call, HRESULT hr, R** created) {
    // The out pointer comes by address because the call that fills it is an argument of the same
    // call, and the order of evaluating arguments is unspecified. By value it could be read while
    // still null. On success the caller receives the reference and must release it.
    if (_Check(method, call, hr)) return *created;
    // A failed call that still left an object behind has it released here, so the null result
    // leaks nothing.
    if (*created != nullptr) (*created)->Release();
    return nullptr;
}

// Applies the states in list order and records each one right after the device accepts it. The
// first failure ends the loop, and the earlier states stay both set and recorded: if the fill mode
// of SetShadeMode fails, the new shade mode remains in force. Values equal to the record are sent
// as well.
bool CD3DDevice::_SetRenderStates(const char* method, std::initializer_list<StateValue> values) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    for (const StateValue& v : values) {
        const HRESULT hr = m_Device->SetRenderState(v.state, v.value);
        // The call's name is spelled out only for the log line of a failure.
        if (FAILED(hr)) {
            return _Check(method, (std::string("SetRenderState(") + RenderStateName(v.state) + ")").c_str(), hr);
        }
        *v.record = v.value;
    }
    return true;
}

// Works like _SetRenderStates, but finds the record slot from stage and type instead of a pointer.
bool CD3DDevice::_SetStageStates(const char* method, DWORD stage, std::initializer_list<StageValue> values) {
    Thread::CCriticalLock lock(m_Lock);
    // The stage is tested first because it indexes the record below.
    if (stage >= kD3DTextureStages || !IsDeviceValid()) return false;
    for (const StageValue& v : values) {
        const HRESULT hr = m_Device->SetTextureStageState(stage, v.type, v.value);
        if (FAILED(hr)) {
            return _Check(method, (std::string("SetTextureStageState(") + StageStateName(v.type) + ")").c_str(), hr);
        }
        m_State.stage[stage][v.type] = v.value;
    }
    return true;
}

// ---- recorded states ----

bool CD3DDevice::SetVertexShader(DWORD handle) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    // Handle 0 clears the record without a device call, so the device keeps the shader it has. A
    // real handle is recorded only once the device accepts it.
    if (handle == 0) {
        m_State.vertexShader = 0;
        return true;
    }
    if (!_Check("CD3DDevice::SetVertexShader", "SetVertexShader()", m_Device->SetVertexShader(handle))) return false;
    m_State.vertexShader = handle;
    return true;
}

bool CD3DDevice::SetVertexBuffer(CD3DVertexBuffer* buffer) {
    Thread::CCriticalLock lock(m_Lock);
    // Cleared before anything can fail, so that after a refused or failed call DrawPrimitive finds
    // no buffer and draws nothing, rather than drawing from the previous one.
    m_State.vertexBuffer = nullptr;
    if (!IsDeviceValid()) return false;
    // A null buffer unbinds stream 0 with a stride of 0.
    IDirect3DVertexBuffer8* raw = buffer != nullptr ? buffer->GetBuffer() : nullptr;
    const UINT stride = buffer != nullptr ? buffer->GetVertexSize() : 0;
    if (!_Check("CD3DDevice::SetVertexBuffer", "SetStreamSource()", m_Device->SetStreamSource(0, raw, stride)))
        return false;
    // The record is a bare pointer and keeps nothing alive: the buffer must outlive it, or be
    // replaced by another SetVertexBuffer call first.
    m_State.vertexBuffer = buffer;
    return true;
}

bool CD3DDevice::EnableDither(bool enable) {
    return _SetRenderStates("CD3DDevice::EnableDither", {{D3DRS_DITHERENABLE, enable, &m_State.dither}});
}
bool CD3DDevice::EnableSpecular(bool enable) {
    return _SetRenderStates("CD3DDevice::EnableSpecular", {{D3DRS_SPECULARENABLE, enable, &m_State.specular}});
}
bool CD3DDevice::EnableAntialias(bool enable) {
    return _SetRenderStates("CD3DDevice::EnableAntialias", {{D3DRS_EDGEANTIALIAS, enable, &m_State.antialias}});
}
// Two independent states in one call; the shade mode is sent first.
bool CD3DDevice::SetShadeMode(DWORD shade, DWORD fill) {
    return _SetRenderStates("CD3DDevice::SetShadeMode",
                            {{D3DRS_SHADEMODE, shade, &m_State.shadeMode}, {D3DRS_FILLMODE, fill, &m_State.fillMode}});
}
bool CD3DDevice::SetRenderState(DWORD cullMode) {
    return _SetRenderStates("CD3DDevice::SetRenderState", {{D3DRS_CULLMODE, cullMode, &m_State.cullMode}});
}
// Does nothing on a device without a depth buffer and leaves the record as it was. Test and write
// are separate: (true, false) compares against the depth buffer but doesn't change it, and records
// 1 and 0.
bool CD3DDevice::EnableZBuffer(bool test, bool write) {
    if (!IsUseZBuffer()) return false;
    return _SetRenderStates("CD3DDevice::EnableZBuffer",
                            {{D3DRS_ZENABLE, test, &m_State.zEnable}, {D3DRS_ZWRITEENABLE, write, &m_State.zWrite}});
}
// The comparison matters only while EnableZBuffer has switched the test on.
bool CD3DDevice::SetZBufferFunc(DWORD function) {
    if (!IsUseZBuffer()) return false;
    return _SetRenderStates("CD3DDevice::SetZBufferFunc", {{D3DRS_ZFUNC, function, &m_State.zFunc}});
}
bool CD3DDevice::EnableStencil(bool enable) {
    if (!IsUseZBuffer()) return false;
    return _SetRenderStates("CD3DDevice::EnableStencil", {{D3DRS_STENCILENABLE, enable, &m_State.stencil}});
}
bool CD3DDevice::EnableAlphaBlend(bool enable) {
    return _SetRenderStates("CD3DDevice::EnableAlphaBlend", {{D3DRS_ALPHABLENDENABLE, enable, &m_State.alphaBlend}});
}
// Only the factors are set here; they take effect while EnableAlphaBlend is on.
bool CD3DDevice::SetAlphaBlendMode(DWORD source, DWORD destination) {
    return _SetRenderStates("CD3DDevice::SetAlphaBlendMode", {{D3DRS_SRCBLEND, source, &m_State.srcBlend},
                                                              {D3DRS_DESTBLEND, destination, &m_State.destBlend}});
}
bool CD3DDevice::EnableAlphaBlendTest(bool enable) {
    return _SetRenderStates("CD3DDevice::EnableAlphaBlendTest", {{D3DRS_ALPHATESTENABLE, enable, &m_State.alphaTest}});
}
// The reference is a BYTE and so lies in 0 to 255. It goes first: if the function then fails, the
// new reference is already in force with the old function.
bool CD3DDevice::SetAlphaBlendTestFunc(DWORD function, BYTE reference) {
    return _SetRenderStates("CD3DDevice::SetAlphaBlendTestFunc", {{D3DRS_ALPHAREF, reference, &m_State.alphaRef},
                                                                  {D3DRS_ALPHAFUNC, function, &m_State.alphaFunc}});
}
bool CD3DDevice::EnableLight(bool enable) {
    return _SetRenderStates("CD3DDevice::EnableLight", {{D3DRS_LIGHTING, enable, &m_State.lighting}});
}
bool CD3DDevice::SetLightAmbient(D3DCOLOR ambient) {
    return _SetRenderStates("CD3DDevice::SetLightAmbient", {{D3DRS_AMBIENT, ambient, &m_State.ambient}});
}
bool CD3DDevice::EnableFog(bool enable) {
    return _SetRenderStates("CD3DDevice::EnableFog", {{D3DRS_FOGENABLE, enable, &m_State.fog}});
}
bool CD3DDevice::SetFogColor(D3DCOLOR color) {
    return _SetRenderStates("CD3DDevice::SetFogColor", {{D3DRS_FOGCOLOR, color, &m_State.fogColor}});
}
// The distances are sent and recorded as bit patterns: a start of 100.0f is kept as 0x42C80000, so
// a reader of the record must turn it back with memcpy. With range set, the fog uses the distance
// from the eye instead of the depth.
bool CD3DDevice::SetFogRange(float start, float end, bool range) {
    return _SetRenderStates("CD3DDevice::SetFogRange", {{D3DRS_FOGSTART, FloatBits(start), &m_State.fogStart},
                                                        {D3DRS_FOGEND, FloatBits(end), &m_State.fogEnd},
                                                        {D3DRS_RANGEFOGENABLE, range, &m_State.rangeFog}});
}

// Unlike SetVertexShader, handle 0 goes to the device too, which returns the pixel stage to the
// fixed function.
bool CD3DDevice::SetPixelShader(DWORD handle) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    if (!_Check("CD3DTexture::SetPixelShader", "SetPixelShader()", m_Device->SetPixelShader(handle))) return false;
    m_State.pixelShader = handle;
    return true;
}

bool CD3DDevice::SetMaterial(const CD3DMaterial* material) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    // Keeps a copy, so the caller's material may go away after the call. Null selects a
    // default-constructed CD3DMaterial. The copy is made before the device call and stays even if
    // that call fails.
    m_Material = material != nullptr ? *material : CD3DMaterial();
    return _Check("CD3DDevice::SetMaterial", "SetMaterial()", m_Device->SetMaterial(&m_Material));
}

// Takes the engine's texture for the record and the Direct3D one for the device; the SetTexture
// templates derive both from one object. A stage outside the table is refused before anything
// changes.
bool CD3DDevice::_SetTexture(DWORD stage, ID3DTexture* record, IDirect3DBaseTexture8* texture) {
    Thread::CCriticalLock lock(m_Lock);
    if (stage >= kD3DTextureStages || !IsDeviceValid()) return false;
    // As with the vertex buffer, a failure leaves the stage recorded as empty instead of showing a
    // texture that may no longer be bound.
    m_State.texture[stage] = nullptr;
    if (!_Check("D3DDevice::SetTexture", "SetTexture()", m_Device->SetTexture(stage, texture))) return false;
    // A bare pointer again: the stage must be given another texture, or null, before this one is
    // destroyed.
    m_State.texture[stage] = record;
    return true;
}

bool CD3DDevice::SetTextureAddressMode(DWORD stage, DWORD u, DWORD v) {
    return _SetStageStates("CD3DDevice::SetTextureAddressMode", stage, {{D3DTSS_ADDRESSU, u}, {D3DTSS_ADDRESSV, v}});
}
bool CD3DDevice::SetTextureFilter(DWORD stage, DWORD minFilter, DWORD magFilter) {
    return _SetStageStates("CD3DDevice::SetTextureFilter", stage,
                           {{D3DTSS_MINFILTER, minFilter}, {D3DTSS_MAGFILTER, magFilter}});
}
// The operation goes first, then its two arguments; a failure in between leaves the new operation
// with old arguments.
bool CD3DDevice::SetTextureColorBlendMode(DWORD stage, DWORD op, DWORD arg1, DWORD arg2) {
    return _SetStageStates("CD3DDevice::SetTextureColorBlendMode", stage,
                           {{D3DTSS_COLOROP, op}, {D3DTSS_COLORARG1, arg1}, {D3DTSS_COLORARG2, arg2}});
}
bool CD3DDevice::SetTextureAlphaBlendMode(DWORD stage, DWORD op, DWORD arg1, DWORD arg2) {
    return _SetStageStates("CD3DDevice::SetTextureAlphaBlendMode", stage,
                           {{D3DTSS_ALPHAOP, op}, {D3DTSS_ALPHAARG1, arg1}, {D3DTSS_ALPHAARG2, arg2}});
}

// Replaces the light at an index and always leaves it switched off, so EnableLightObject has to
// follow, even when a light that was on is only being changed.
bool CD3DDevice::SetLight(DWORD index, const D3DLIGHT8* light) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    // Removing the old entry first keeps at most one record per index: setting light 2 twice
    // leaves one entry. With a null light this is what forgets it.
    std::erase_if(m_Lights, [&](const LightRecord& r) { return r.index == index; });
    if (light != nullptr) {
        m_Lights.push_back({index, false, *light});
        if (!_Check("CD3DDevice::SetLight", "SetLight()", m_Device->SetLight(index, light))) return false;
    }
    // For a null light this is the only device call: the light is turned off there, and its record
    // is already gone.
    return EnableLightObject(index, false);
}

bool CD3DDevice::EnableLightObject(DWORD index, bool enable) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    // An index without a record changes nothing in the list, but the call still goes to the
    // device.
    for (LightRecord& r : m_Lights)
        if (r.index == index) r.enabled = enable;
    return _Check("CD3DDevice::EnableLightObject", "LightEnable()", m_Device->LightEnable(index, enable));
}

// ---- getters of the record ----

#define RECORD_GETTER(type, name, expression)  \
    type CD3DDevice::name() {                  \
        Thread::CCriticalLock lock(m_Lock);    \
        return expression;                     \
    }
// These getters read the record under the lock and ask the device nothing, so they also answer
// while it is lost. The expression is evaluated before the lock goes. A returned pointer is bare,
// and the lock no longer protects it afterwards.
RECORD_GETTER(DWORD, GetVertexShader, m_State.vertexShader)
RECORD_GETTER(CD3DVertexBuffer*, GetVertexBuffer, m_State.vertexBuffer)
RECORD_GETTER(DWORD, GetCullMode, m_State.cullMode)
RECORD_GETTER(bool, IsZBufferEnabled, m_State.zEnable != 0)
RECORD_GETTER(bool, IsZWriteEnabled, m_State.zWrite != 0)
RECORD_GETTER(bool, IsAlphaBlendEnabled, m_State.alphaBlend != 0)
RECORD_GETTER(bool, IsLightEnabled, m_State.lighting != 0)
RECORD_GETTER(DWORD, GetPixelShader, m_State.pixelShader)
#undef RECORD_GETTER

ID3DTexture* CD3DDevice::GetTexture(DWORD stage) {
    Thread::CCriticalLock lock(m_Lock);
    // An empty stage and a stage out of range both give null.
    return stage < kD3DTextureStages ? m_State.texture[stage] : nullptr;
}

DWORD CD3DDevice::GetTextureStageRecord(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    Thread::CCriticalLock lock(m_Lock);
    // Both indices are tested before the table is read. The 0 for a bad index looks the same as a
    // recorded 0.
    return stage < kD3DTextureStages && type < kD3DTextureStageStateCount ? m_State.stage[stage][type] : 0;
}

// ---- other calls ----

bool CD3DDevice::ClearTarget(D3DCOLOR color) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    // No rectangle list means the whole viewport, not the whole surface. The flag restricts the
    // call to colour, so the depth and stencil arguments have no effect.
    return _Check("CD3DDevice::ClearTarget", "Clear()", m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 0.0f, 0));
}

bool CD3DDevice::ClearZBuffer(float depth) {
    Thread::CCriticalLock lock(m_Lock);
    // Without a depth buffer Direct3D would fail the call; the test turns that into a quiet false.
    // ClearTarget doesn't touch depth, so a frame that needs both must call both.
    if (!m_UseZBuffer || !IsDeviceValid()) return false;
    return _Check("CD3DDevice::ClearZBuffer", "Clear()", m_Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, depth, 0));
}

// Direct3D counts in registers of four floats, not bytes: a count of 4, one matrix, reads 64 bytes
// from data.
bool CD3DDevice::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    return _Check("CD3DTexture::SetVertexShaderConstant", "SetVertexShaderConstant()",
                  m_Device->SetVertexShaderConstant(reg, data, count));
}

bool CD3DDevice::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    return _Check("CD3DTexture::SetPixelShaderConstant", "SetPixelShaderConstant()",
                  m_Device->SetPixelShaderConstant(reg, data, count));
}

// Transforms aren't part of the state record, so there is no getter for them here and a caller who
// needs the old matrix must keep it.
bool CD3DDevice::SetViewTransform(const D3DMATRIX* matrix) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    return _Check("CD3DDevice::SetViewTransform", "SetTransform()", m_Device->SetTransform(D3DTS_VIEW, matrix));
}

bool CD3DDevice::SetProjectionTransform(const D3DMATRIX* matrix) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    return _Check("CD3DDevice::SetProjectionTransform", "SetTransform()",
                  m_Device->SetTransform(D3DTS_PROJECTION, matrix));
}

bool CD3DDevice::SetViewLookAt(const D3DVECTOR* eye, const D3DVECTOR* at, const D3DVECTOR* up) {
    D3DMATRIX view;
    // The matrix is built on the stack without the lock; only SetViewTransform, which sends it,
    // takes the lock.
    Math::MatrixLookAt(&view, eye, at, up);
    return SetViewTransform(&view);
}

bool CD3DDevice::SetPerspective(float zNear, float zFar, float fov) {
    RECT client{};
    // Takes the proportions from the client area of the current window, not from the render
    // target. The projection is computed once, so it must be set again after the window changes
    // size.
    GetClientRect(AppFrame::GetCurrentHWnd(), &client);
    D3DMATRIX projection;
    Math::MatrixPerspectiveFov(&projection, zNear, zFar, fov, client.right - client.left, client.bottom - client.top);
    return SetProjectionTransform(&projection);
}

bool CD3DDevice::CopyRects(IDirect3DSurface8* destination, IDirect3DSurface8* source, const POINT* point,
                           const RECT* sourceRect) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    // The destination comes first in this method but the source first in Direct3D, hence the
    // crossed arguments. One rectangle is copied without scaling: (0,0)-(64,64) with the point
    // (10,20) lands on (10,20)-(74,84).
    return _Check("CD3DDevice::CopyRects", "CopyRects()", m_Device->CopyRects(source, sourceRect, 1, destination, point));
}

// The surface comes with a reference of its own, which the caller must release. A back buffer
// still held makes a device reset fail.
IDirect3DSurface8* CD3DDevice::GetBackBuffer() {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return nullptr;
    IDirect3DSurface8* surface = nullptr;
    return _Create("CD3DDevice::GetBackBuffer", "GetBackBuffer()",
                   m_Device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface), &surface);
}

// Gives whatever target is current, which is the back buffer only while no other has been set. The
// caller owns the reference.
IDirect3DSurface8* CD3DDevice::GetRenderTargetSurface() {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return nullptr;
    IDirect3DSurface8* surface = nullptr;
    return _Create("CD3DDevice::GetRenderTargetSurface", "GetRenderTarget()", m_Device->GetRenderTarget(&surface),
                   &surface);
}

// Null without a depth buffer, so callers that save and restore targets must accept a null here.
IDirect3DSurface8* CD3DDevice::GetRenderZBufferSurface() {
    Thread::CCriticalLock lock(m_Lock);
    if (!m_UseZBuffer || !IsDeviceValid()) return nullptr;
    IDirect3DSurface8* surface = nullptr;
    return _Create("CD3DDevice::GetRenderZBufferSurface", "GetDepthStencilSurface()",
                   m_Device->GetDepthStencilSurface(&surface), &surface);
}

bool CD3DDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT primitiveCount, UINT startVertex) {
    Thread::CCriticalLock lock(m_Lock);
    // Needs a buffer recorded by SetVertexBuffer; without one the call is refused without a log
    // line.
    if (!IsDeviceValid() || m_State.vertexBuffer == nullptr) return false;
    return _Check("CD3DDevice::DrawPrimitive", "DrawPrimitive()",
                  m_Device->DrawPrimitive(type, startVertex, primitiveCount));
}

// Reads the vertices from the caller's memory, so no recorded vertex buffer is required. The count
// is in primitives: a triangle list of 2 reads 6 vertices, that is 6 times stride bytes.
bool CD3DDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    return _Check("CD3DDevice::DrawPrimitiveUP", "DrawPrimitiveUP()",
                  m_Device->DrawPrimitiveUP(type, primitiveCount, vertices, stride));
}

// Shared end of the public target setters, with their name passed along for the log. The target
// isn't written to the state record.
bool CD3DDevice::_SetRenderTarget(const char* method, IDirect3DSurface8* target, IDirect3DSurface8* depth) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    return _Check(method, "SetRenderTarget()", m_Device->SetRenderTarget(target, depth));
}

bool CD3DDevice::DefaultRenderTargetAndZBuffer() {
    // Held across the read of the saved surfaces and the call, so a restore on another thread
    // can't replace them in between. The nested lock in _SetRenderTarget is fine because the
    // section is re-entrant.
    Thread::CCriticalLock lock(m_Lock);
    return _SetRenderTarget("CD3DDevice::DefaultRenderTargetAndZBuffer", m_SavedRenderTarget,
                            m_UseZBuffer ? m_SavedDepthSurface : nullptr);
}

bool CD3DDevice::SetViewport(const CD3DViewport* viewport) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    return _Check("CD3DDevice::SetViewport", "SetViewport()", m_Device->SetViewport(viewport));
}

CD3DViewport CD3DDevice::GetViewport() {
    Thread::CCriticalLock lock(m_Lock);
    CD3DViewport viewport;
    // While the device is lost, the caller gets a default-constructed viewport, which it can't
    // tell from a real answer without asking IsDeviceValid.
    if (!IsDeviceValid()) return viewport;
    // Returns a fresh viewport rather than the local one, which the failed call may have partly
    // filled.
    if (!_Check("CD3DDevice::GetViewport", "GetViewport()", m_Device->GetViewport(&viewport))) return CD3DViewport();
    return viewport;
}

bool CD3DDevice::SetDefaultViewport() {
    Thread::CCriticalLock lock(m_Lock);
    // Copied under the lock, then sent through SetViewport, which does the checks.
    const CD3DViewport viewport = m_DefaultViewport;
    return SetViewport(&viewport);
}

bool CD3DDevice::BeginScene() {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    if (!_Check("CD3DDevice::BeginScene", "BeginScene()", m_Device->BeginScene())) return false;
    // Set only after the device has accepted the scene, so a failed BeginScene doesn't count as
    // open.
    m_InScene = true;
    return true;
}

bool CD3DDevice::EndScene() {
    Thread::CCriticalLock lock(m_Lock);
    // Cleared before the validity test: if the device was lost in mid-scene, EndScene returns
    // false, but the flag doesn't survive into the restored device.
    m_InScene = false;
    if (!IsDeviceValid()) return false;
    return _Check("CD3DDevice::EndScene", "EndScene()", m_Device->EndScene());
}

// Shows the whole back buffer in the device's own window. Direct3D expects the scene to be closed
// with EndScene first.
bool CD3DDevice::Present() {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    return _Check("CD3DDevice::Present", "Present()", m_Device->Present(nullptr, nullptr, nullptr, nullptr));
}

bool CD3DDevice::Present(const RECT& rect) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    // The same rectangle serves as source and destination, so that part appears in place and
    // unscaled. Direct3D 8 accepts rectangles only with a copying swap effect.
    return _Check("CD3DDevice::Present", "Present()", m_Device->Present(&rect, &rect, nullptr, nullptr));
}

bool CD3DDevice::IsInScene() {
    Thread::CCriticalLock lock(m_Lock);
    // A lost device counts as outside a scene even if the flag is still set.
    return IsDeviceValid() && m_InScene;
}

// Evicts managed resources from video memory; their system copies remain. Direct3D takes 0 as a
// request to discard all of them.
bool CD3DDevice::ResourceManagerDiscardBytes(DWORD bytes) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    return _Check("CD3DDevice::ResourceManagerDiscardBytes", "ResourceManagerDiscardBytes()",
                  m_Device->ResourceManagerDiscardBytes(bytes));
}

// An image surface lives in system memory: it can be locked and used with CopyRects but can't be a
// render target. The caller releases it.
IDirect3DSurface8* CD3DDevice::CreateSurface(UINT width, UINT height, D3DFORMAT format) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return nullptr;
    IDirect3DSurface8* surface = nullptr;
    return _Create("CD3DDevice::CreateSurface", "CreateImageSurface()",
                   m_Device->CreateImageSurface(width, height, format, &surface), &surface);
}

IDirect3DSurface8* CD3DDevice::CreateStencilSurface(UINT width, UINT height, D3DFORMAT format) {
    Thread::CCriticalLock lock(m_Lock);
    // Refused on a device without a depth buffer, in line with GetRenderZBufferSurface.
    if (!m_UseZBuffer || !IsDeviceValid()) return nullptr;
    IDirect3DSurface8* surface = nullptr;
    return _Create("CD3DDevice::CreateStencilSurface", "CreateDepthStencilSurface()",
                   m_Device->CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE, &surface), &surface);
}

IDirect3DTexture8* CD3DDevice::CreateTexture(UINT width, UINT height, UINT levels, D3DFORMAT format, D3DPOOL pool,
                                             bool renderTarget, bool depthStencil) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return nullptr;
    // The flags become usage bits, and either of them requires the default pool in Direct3D.
    // Levels of 0 ask for the full mipmap chain: 256 by 256 gives 9 levels, down to 1 by 1.
    const DWORD usage = (renderTarget ? D3DUSAGE_RENDERTARGET : 0) | (depthStencil ? D3DUSAGE_DEPTHSTENCIL : 0);
    IDirect3DTexture8* texture = nullptr;
    return _Create("CD3DDevice::CreateTexture", "CreateTexture()",
                   m_Device->CreateTexture(width, height, levels, usage, format, pool, &texture), &texture);
}

// Usage and pool pass through unchanged. A buffer in the default pool has to be released before a
// reset and created again afterwards.
IDirect3DVertexBuffer8* CD3DDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return nullptr;
    IDirect3DVertexBuffer8* buffer = nullptr;
    return _Create("CD3DDevice::CreateVertexBuffer", "CreateVertexBuffer()",
                   m_Device->CreateVertexBuffer(length, usage, fvf, pool, &buffer), &buffer);
}

DWORD CD3DDevice::CreateVertexShader(const DWORD* declaration, const DWORD* function) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return 0;
    // The shader has to be created for the vertex processing in use, so the device is asked for
    // it. If the query fails, software is assumed, and the value is set again in case the call
    // altered it.
    DWORD software = TRUE;
    if (FAILED(m_Device->GetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, &software))) software = TRUE;
    DWORD handle = 0;
    const HRESULT hr = m_Device->CreateVertexShader(declaration, function, &handle,
                                                    software ? D3DUSAGE_SOFTWAREPROCESSING : 0);
    // 0 reports failure and is also what SetVertexShader takes as "no shader", so it must not be
    // treated as a usable handle.
    return _Check("CD3DDevice::CreateVertexShader", "CreateVertexShader()", hr) ? handle : 0;
}

// Frees the device's shader but leaves the recorded handle alone; SetVertexShader(0) is what
// clears that.
bool CD3DDevice::DeleteVertexShader(DWORD handle) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    return _Check("CD3DDevice::DeleteVertexShader", "DeleteVertexShader()", m_Device->DeleteVertexShader(handle));
}

// Needs no processing flag, unlike the vertex version. It returns 0 on failure, and
// SetPixelShader(0) selects the fixed function, so drawing can continue without the shader.
DWORD CD3DDevice::CreatePixelShader(const DWORD* function) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return 0;
    DWORD handle = 0;
    return _Check("CD3DDevice::CreatePixelShader", "CreatePixelShader()", m_Device->CreatePixelShader(function, &handle))
               ? handle
               : 0;
}

// Handles belong to the device that made them, so this refuses while the device is lost. The
// record of the current pixel shader isn't changed.
bool CD3DDevice::DeletePixelShader(DWORD handle) {
    Thread::CCriticalLock lock(m_Lock);
    if (!IsDeviceValid()) return false;
    return _Check("CD3DDevice::DeletePixelShader", "DeletePixelShader()", m_Device->DeletePixelShader(handle));
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
