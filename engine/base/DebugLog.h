// The debug log: every failure and notable event of the engine is one line.
#pragma once

namespace TovoGameSDK4th::Base {

// Formats a line (printf rules, at most 1023 characters) and hands it to
// DebugOutput.  One trailing "\n" is dropped.
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As DebugLog, but only while the debug window is enabled ("DebugMode").
void DebugLogInDebugMode(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The one sink of every line: debug window, debugger output and "log.txt".
void DebugOutput(const char* line);

bool IsDebugWindowEnabled();
// Whether the lines reach "log.txt" (and the debugger output): false before
// EnableLogFile, and when the file could not be opened.
bool IsLogFileEnabled();
void ShowDebugWindow();
void EnableLogFile();
void ClearDebugWindow();

}  // namespace TovoGameSDK4th::Base
