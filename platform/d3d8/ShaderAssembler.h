// The D3DX 8 shader assembler: vs.1.0/1.1 and ps.1.0-1.4 text to tokens.
#pragma once

#include "platform/d3d8/VertexDeclaration.h"
#include "platform/d3d8/d3d8.h"

// A block of bytes handed out by D3DX (reference counted).
class ID3DXBuffer {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    virtual ~ID3DXBuffer() = default;
};
using LPD3DXBUFFER = ID3DXBuffer*;

// The text could not be assembled.
constexpr HRESULT D3DXERR_INVALIDDATA = MakeD3DHResult(2905);

// Assembles `SrcDataLen` bytes of shader text.  On success
// `*ppCompiledShader` holds the tokens (version token to end token); on failure
// it is null and `*ppCompilationErrors` (when asked for) holds the message,
// naming the line.  `ppConstants` is always given null: the texts carry their
// constants in `def` lines.  `Flags` is ignored.
HRESULT D3DXAssembleShader(LPCVOID pSrcData, UINT SrcDataLen, DWORD Flags, LPD3DXBUFFER* ppConstants,
                           LPD3DXBUFFER* ppCompiledShader, LPD3DXBUFFER* ppCompilationErrors);
