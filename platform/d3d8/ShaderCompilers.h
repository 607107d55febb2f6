// The device's own shader compilers: what the compiler slots hold while
// nothing else is registered (d3d8::SetPixelShaderCompiler(nullptr) and
// d3d8::SetVertexShaderCompiler(nullptr) bring them back).
#pragma once

#include "platform/d3d8/Rasterizer.h"

namespace d3d8 {

// Pixel programs translated at creation into operations over blocks of
// pixels (interpreted at the reference instruction-set level).
IPixelShaderCompiler& BuiltInPixelShaderCompiler();
// The reference interpreter the built-in programs match bit for bit.
IPixelShaderCompiler& ReferencePixelShaderCompiler();
IVertexShaderCompiler& BuiltInVertexShaderCompiler();

}  // namespace d3d8
