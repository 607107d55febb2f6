// Shared helpers of the engine: Shift-JIS-aware strings and paths, number
// parsing, formatting, date and time, folders and system facts.  Every
// function returns a plain value; none logs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Auxiliary {

// Strings (Shift-JIS: a lead byte and its trail byte are one character).
bool IsSJISLeadByte(uint8_t c);
std::string ToLowerString(const std::string& s);
std::string ToUpperString(const std::string& s);
std::string SlashToBackslash(const std::string& s);
std::string BackslashToSlash(const std::string& s);
// Runs of backslashes shrink to one, except a leading pair (network path).
std::string RemoveDoubleBackslash(const std::string& s);
std::string RemoveCR(const std::string& s);
// printf rules, at most 1023 characters; one trailing "\n" dropped.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string IntToString(int value);
// The decimal number at the start of `s`; 0 when there is none.
int StringToInt(const std::string& s);
float StringToFloat(const std::string& s);

// Paths.  Engine paths use "\" separators; an absolute path of this system
// reads "\home\user\...".
bool IsAbsolutePath(const std::string& path);
// The full form of `path` ("" when it is empty or does not fit in 260 bytes).
std::string GetFullPath(const std::string& path);
std::string GetParentPath(const std::string& path);
// File name without extension, and the extension without its ".".
void SplitFileName(const std::string& path, std::string* name, std::string* extension);
// Drive and folder (one trailing "\" removed), and name with extension.
void SplitPath(const std::string& path, std::string* directory, std::string* fileName);
std::string GetProgramPath();
std::string GetProgramDirectory();
bool SetCurrentDirectoryPath(const std::string& path);

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
// "" when the folder is unknown.
std::string GetSpecialFolderPath(int csidl);
// %APPDATA% + "\" + the "UserDataDirectory" setting ("Pellow" when empty).
std::string GetUserDataDirectory();
// The source of the "UserDataDirectory" setting; start-up points it at the
// init.ini key.  Null (the default) or an empty answer means "Pellow".
using UserDataDirectoryNameSource = std::string (*)();
void SetUserDataDirectoryNameSource(UserDataDirectoryNameSource source);
bool CreateDirectoryOne(const std::string& path);
bool CreateDirectoryTree(const std::string& path);
bool DeleteFilePath(const std::string& path);
// Renames `from` to `to`, replacing `to` in one step when it exists.
bool MoveFileReplace(const std::string& from, const std::string& to);

// Time, geometry and system.
bool GetLocalDateTime(int* year, int* month, int* day, int* hour, int* minute, int* second);
bool IsPointInRect(const RECT& rect, const POINT& point);
bool IsRectIntersect(const RECT& a, const RECT& b);
bool IsWindowsNT();
int GetWindowsVersionEx(int* servicePackMajor);
int GetWindowsVersion();
// Texture memory of the display, asked through the calling thread's window's
// DirectDraw object (one is made for the question when the window has none);
// false when DirectDraw cannot be made.
bool GetVideoMemorySize(uint32_t* total, uint32_t* free);
// Processor clock in MHz, measured over `ms` milliseconds.
uint64_t MeasureCPUClock(uint32_t ms);

}  // namespace TovoGameSDK4th::Base::Auxiliary
