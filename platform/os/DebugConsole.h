// The debugger output of the engine: standard error on this system.
#pragma once

#include <string_view>

namespace os {

// Writes Shift-JIS text to standard error as UTF-8; carriage returns dropped.
void OutputDebugString(std::string_view sjisText);

}  // namespace os
