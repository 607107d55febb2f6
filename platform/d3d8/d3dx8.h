// The D3DX 8 helpers the engine calls besides the maths.
#pragma once

#include "platform/d3d8/d3d8.h"

// Writes the symbolic name of `hr` ("D3DERR_DEVICELOST", ...) or
// "Unrecognized error: 0x%0.8x" into `buffer` (always terminated when size > 0).
HRESULT D3DXGetErrorStringA(HRESULT hr, char* buffer, UINT size);
