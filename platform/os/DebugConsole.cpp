/*
 * Converts debug text from Shift-JIS and flushes it, so each call's output appears at once.
 */
#include "platform/os/DebugConsole.h"

#include <cstdio>
#include <string>

#include "platform/os/ShiftJis.h"

namespace os {

void OutputDebugString(std::string_view sjisText) {
    std::string text = SjisToUtf8(sjisText);
    std::erase(text, '\r');
    fwrite(text.data(), 1, text.size(), stderr);
    fflush(stderr);
}

}  // namespace os
