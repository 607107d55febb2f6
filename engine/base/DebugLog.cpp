/*
 * Turns printf-style calls and item lists into text and passes it to the debug window, where one
 * exists. Formatting and list joining both end in DebugOutput; the remaining functions ask or
 * steer the window and do nothing, or answer false, without one.
 */
#include "engine/base/DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/DebugWindow.h"

namespace TovoGameSDK4th::Base {
namespace {

void FormatAndOutput(const char* format, va_list args) {
    char buffer[2048];
    va_list again;
    // The first vsnprintf uses up args, so a second pass over a long text needs its own copy.
    va_copy(again, args);
    const int length = vsnprintf(buffer, sizeof buffer, format, args);
    std::string text;
    // The length leaves out the terminator: 2047 characters still fit the buffer, 2048 do not and
    // are formatted again into a string of 2049 bytes, whose last one is then dropped.
    if (length >= static_cast<int>(sizeof buffer)) {
        text.resize(static_cast<size_t>(length) + 1);
        vsnprintf(text.data(), text.size(), format, again);
        text.pop_back();
    } else {
        text = length > 0 ? buffer : "";
    }
    va_end(again);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    DebugOutput(text.c_str());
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

void DebugLogList(const std::string& head, const std::string& again, const std::vector<std::string>& items) {
    std::string line = head;
    bool first = true;
    for (const std::string& item : items) {
        // The 2 counts the ", " separator. The first item of a line skips this test, so an item
        // too long by itself is still added rather than starting new lines forever.
        if (!first && line.size() + 2 + item.size() > kMaxLogLine) {
            DebugOutput(line.c_str());
            line = again;
            first = true;
        }
        if (!first) line += ", ";
        line += item;
        first = false;
    }
    DebugOutput(line.c_str());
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
