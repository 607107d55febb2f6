// The device's own shader interpreters: what the compiler slots hold while
// nothing else is registered (d3d8::SetPixelShaderCompiler(nullptr) and
// d3d8::SetVertexShaderCompiler(nullptr) bring them back).
#pragma once

#include "platform/d3d8/Rasterizer.h"

namespace d3d8 {

IPixelShaderCompiler& BuiltInPixelShaderCompiler();
IVertexShaderCompiler& BuiltInVertexShaderCompiler();

}  // namespace d3d8
