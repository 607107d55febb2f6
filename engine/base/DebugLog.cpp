// Interim sink: lines go to the debugger output (standard error) only, until
// the log file and debug window are in place.
#include "engine/base/DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace TovoGameSDK4th::Base {
namespace {

void FormatAndOutput(const char* format, va_list args) {
    char buffer[2048];
    vsnprintf(buffer, 1024, format, args);
    const size_t n = strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n') buffer[n - 1] = '\0';
    DebugOutput(buffer);
}

bool g_DebugWindowEnabled = false;

}  // namespace

void DebugLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatAndOutput(format, args);
    va_end(args);
}

void DebugLogInDebugMode(const char* format, ...) {
    if (!IsDebugWindowEnabled()) return;
    va_list args;
    va_start(args, format);
    FormatAndOutput(format, args);
    va_end(args);
}

void DebugOutput(const char* line) {
    char buffer[2048];
    snprintf(buffer, 1024, "%s", line);
    const size_t n = strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n') buffer[n - 1] = '\0';
    fprintf(stderr, "%s\n", buffer);
}

bool IsDebugWindowEnabled() { return g_DebugWindowEnabled; }
void ShowDebugWindow() { g_DebugWindowEnabled = true; }
void EnableLogFile() {}
void ClearDebugWindow() {}

}  // namespace TovoGameSDK4th::Base
