// Vertex declaration tokens of Direct3D 8 vertex shaders (stream 0 data).
#pragma once

#include "platform/os/WinTypes.h"

constexpr DWORD D3DVSDT_FLOAT1 = 0;
constexpr DWORD D3DVSDT_FLOAT2 = 1;
constexpr DWORD D3DVSDT_FLOAT3 = 2;
constexpr DWORD D3DVSDT_FLOAT4 = 3;
constexpr DWORD D3DVSDT_D3DCOLOR = 4;

// Selects the stream the following registers read.
constexpr DWORD D3DVSD_STREAM(DWORD stream) { return 0x20000000u | stream; }
// Register `reg` reads the next field of the stream, of data type `type`.
constexpr DWORD D3DVSD_REG(DWORD reg, DWORD type) { return 0x40000000u | type << 16 | reg; }
// Skips `count` 32-bit words of the stream.
constexpr DWORD D3DVSD_SKIP(DWORD count) { return 0x50000000u | count << 16; }
constexpr DWORD D3DVSD_END() { return 0xFFFFFFFFu; }
