// The debug log: every failure and notable event of the engine is one line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace TovoGameSDK4th::Base {

// The bytes a log line holds.  A longer text is told in as many lines as it
// takes, never cut.
constexpr size_t kMaxLogLine = 1023;

// Formats a text (printf rules) and hands it to DebugOutput.  One trailing
// "\n" is dropped.
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As DebugLog, but only while the debug window is enabled ("DebugMode").
void DebugLogInDebugMode(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The one sink of every line: debug window, debugger output and "log.txt";
// a text longer than kMaxLogLine goes on in the lines after it.
void DebugOutput(const char* line);

// `head` and the items after it, ", " between them, in as many lines as it
// takes: a line ends before an item that would take it past kMaxLogLine, and
// the next starts with `again`.
void DebugLogList(const std::string& head, const std::string& again, const std::vector<std::string>& items);

bool IsDebugWindowEnabled();
// Whether the lines reach "log.txt" (and the debugger output): false before
// EnableLogFile, and when the file could not be opened.
bool IsLogFileEnabled();
void ShowDebugWindow();
void EnableLogFile();
void ClearDebugWindow();

}  // namespace TovoGameSDK4th::Base
