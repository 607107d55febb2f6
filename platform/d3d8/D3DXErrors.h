// The D3DX 8 error text (the maths live in their own header).
#pragma once

#include "platform/d3d8/d3d8.h"

// Writes the symbolic name of `hr` ("D3DERR_DEVICELOST", ...) or
// "Unrecognized error: 0x%0.8x" into `buffer` (always terminated when size > 0).
HRESULT D3DXGetErrorStringA(HRESULT hr, char* buffer, UINT size);
