#include "engine/base/DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/base/DebugWindow.h"

namespace TovoGameSDK4th::Base {
namespace {

void FormatAndOutput(const char* format, va_list args) {
    char buffer[2048];
    vsnprintf(buffer, 1024, format, args);
    const size_t n = strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n') buffer[n - 1] = '\0';
    DebugOutput(buffer);
}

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
    if (CDebugWindow* window = CDebugWindow::GetInstance()) window->Output(line);
}

bool IsDebugWindowEnabled() {
    const CDebugWindow* window = CDebugWindow::GetInstance();
    return window && window->IsWindowEnabled();
}

bool IsLogFileEnabled() {
    const CDebugWindow* window = CDebugWindow::GetInstance();
    return window && window->IsLogEnabled();
}

void ShowDebugWindow() {
    if (CDebugWindow* window = CDebugWindow::GetInstance()) window->ShowWindow();
}

void EnableLogFile() {
    if (CDebugWindow* window = CDebugWindow::GetInstance()) window->EnableLogFile();
}

void ClearDebugWindow() {
    if (CDebugWindow* window = CDebugWindow::GetInstance()) window->Clear();
}

}  // namespace TovoGameSDK4th::Base
