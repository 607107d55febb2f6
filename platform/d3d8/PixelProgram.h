// Pixel programs inside the device: the checks every decoded ps.1.x program
// passes, the reference interpreter and the compiled form the device runs.
#pragma once

#include <memory>

#include "platform/d3d8/ShaderCompilers.h"
#include "platform/d3d8/ShaderTokens.h"

namespace d3d8 {

// Whether the device can run a decoded pixel program (instructions,
// registers, co-issue pairs, an r0 write).
bool ValidPixelProgram(const shader::Program& program);

// The reference: the decoded instructions interpreted one after another.
std::shared_ptr<const IPixelCombiner> InterpretPixelProgram(shader::Program program);

// The program translated once into operations over register lanes; the same
// bits as the interpreter.
std::shared_ptr<const IPixelCombiner> CompilePixelProgram(const shader::Program& program);

// One pixel as a block of one.
PixelBlock SinglePixel(const PixelInput& in);

}  // namespace d3d8
