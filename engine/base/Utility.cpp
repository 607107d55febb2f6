/*
 * Supplies the engine's string, path, folder, geometry and system helpers. The Shift-JIS-aware
 * code steps through text by CharLength, because the second byte of a double-byte character can
 * equal the byte of a letter or of "\". Engine paths are turned into native ones by os::MapPath
 * just before a system call. The one piece of state kept here is the name source that
 * GetUserDataDirectory asks.
 */
#include "engine/base/Utility.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/base/AppManager.h"
#include "engine/graphics/DirectDraw.h"
#include "platform/os/Clock.h"
#include "platform/os/Cpu.h"
#include "platform/os/PathMap.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Auxiliary {
namespace {

constexpr size_t kMaxPath = 260;

// Length in bytes of the character at `i`: 2 for a lead byte with a byte
// after it, else 1.
size_t CharLength(const std::string& s, size_t i) {
    // The bytes 0x95 0x5C are one character, though 0x5C alone is a backslash. A lead byte at the
    // very end counts as 1, so stepping never passes the end.
    return (IsSJISLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

// Copies `s`, replacing each single-byte character through `map`.
template <class Map>
std::string MapSingleBytes(const std::string& s, Map map) {
    std::string out = s;
    for (size_t i = 0; i < out.size();) {
        const size_t n = CharLength(out, i);
        if (n == 1) out[i] = map(out[i]);
        i += n;
    }
    return out;
}

// Position of the last "\" or "/" outside double-byte characters, or npos.
size_t LastSeparator(const std::string& s) {
    size_t found = std::string::npos;
    for (size_t i = 0; i < s.size(); i += CharLength(s, i)) {
        if (s[i] == '\\' || s[i] == '/') found = i;
    }
    return found;
}

size_t LeadingBackslashes(const std::string& s) {
    size_t n = 0;
    while (n < s.size() && s[n] == '\\') ++n;
    return n;
}

// Resolves "." and ".." in a "\"-separated path after its root prefix.
std::string Canonicalize(const std::string& path) {
    // The root prefix is copied unchanged and ".." cannot climb above it: "\\server" has a root of
    // 2 bytes, "C:\a" of 3 and "C:a" of 2.
    size_t rootLength = LeadingBackslashes(path);
    if (rootLength == 0 && path.size() >= 2 && path[1] == ':') rootLength = path.size() > 2 && path[2] == '\\' ? 3 : 2;
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&] {
        if (part == "..") {
            // With no part left to drop, ".." is ignored. So "C:\a\.\b\..\..\..\c" ends as "C:\c".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    bool endsInBackslash = false;  // a lone one, not the trail byte of a pair
    for (size_t i = rootLength; i < path.size();) {
        const size_t n = CharLength(path, i);
        endsInBackslash = n == 1 && path[i] == '\\';
        if (endsInBackslash) {
            flush();
        } else {
            part.append(path, i, n);
        }
        i += n;
    }
    // The last part has no separator after it, so it is still pending here.
    flush();
    std::string out = path.substr(0, rootLength);
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "\\" : "") + parts[i];
    // Without parts the result is the root alone, which already carries its own backslash if it
    // had one.
    const bool trailing = endsInBackslash && !parts.empty();
    if (trailing) out += '\\';
    return out;
}

bool DirectoryOrFileExists(const std::string& enginePath) {
    struct stat st;
    return stat(os::MapPath(enginePath).c_str(), &st) == 0;
}

UserDataDirectoryNameSource g_UserDataDirectoryName = nullptr;

}  // namespace

bool IsSJISLeadByte(uint8_t c) { return os::IsSjisLeadByte(c); }

std::string ToLowerString(const std::string& s) {
    return MapSingleBytes(s, [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
}

std::string ToUpperString(const std::string& s) {
    return MapSingleBytes(s, [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
}

std::string SlashToBackslash(const std::string& s) {
    return MapSingleBytes(s, [](char c) { return c == '/' ? '\\' : c; });
}

std::string BackslashToSlash(const std::string& s) {
    return MapSingleBytes(s, [](char c) { return c == '\\' ? '/' : c; });
}

std::string RemoveDoubleBackslash(const std::string& s) {
    std::string out;
    bool previousBackslash = false;
    for (size_t i = 0; i < s.size();) {
        const size_t n = CharLength(s, i);
        const bool backslash = n == 1 && s[i] == '\\';
        // A repeated backslash is kept only while the output is one byte long, which must be the
        // first backslash itself. "\\\srv" therefore keeps two, while "a\\b" becomes "a\b".
        if (!(backslash && previousBackslash && out.size() != 1)) out.append(s, i, n);
        previousBackslash = backslash;
        i += n;
    }
    return out;
}

std::string RemoveCR(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const size_t n = CharLength(s, i);
        if (!(n == 1 && s[i] == '\r')) out.append(s, i, n);
        i += n;
    }
    return out;
}

std::string FormatString(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    // The limit of 1024 includes the terminator that vsnprintf writes, so longer text is cut at
    // 1023 characters.
    vsnprintf(buffer, 1024, format, args);
    va_end(args);
    std::string out(buffer);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string IntToString(int value) { return std::to_string(value); }

int StringToInt(const std::string& s) {
    if (s.empty()) return 0;
    errno = 0;
    // Parsing goes through a wider type so that large values clamp instead of wrapping:
    // "99999999999" gives 2147483647, and "12abc" gives 12.
    const long long v = strtoll(s.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

float StringToFloat(const std::string& s) {
    if (s.empty()) return 0.0f;
    // strtof takes its decimal point from the current C locale.
    return strtof(s.c_str(), nullptr);
}

bool IsAbsolutePath(const std::string& path) {
    if (path.size() < 2) return false;
    if (path[0] == '\\' && path[1] == '\\') return true;
    for (size_t i = 0; i < path.size(); i += CharLength(path, i)) {
        if (path[i] == ':') return true;
    }
    return false;
}

std::string GetFullPath(const std::string& path) {
    if (path.empty()) return {};
    std::string full;
    if (IsAbsolutePath(path)) {
        // Paths with a colon or a leading pair only get their separators tidied; "." and ".." are
        // resolved in the other two branches.
        full = RemoveDoubleBackslash(SlashToBackslash(path));
    } else {
        const std::string normalised = SlashToBackslash(path);
        if (normalised[0] == '\\') {
            full = Canonicalize(RemoveDoubleBackslash(normalised));
        } else {
            const std::string cwd = os::CurrentDirectory();
            if (cwd.empty()) return {};
            full = Canonicalize(RemoveDoubleBackslash(os::FromNativePath(cwd) + "\\" + normalised));
        }
    }
    // One of the 260 bytes is left for a terminator, so 259 is the longest result.
    return full.size() < kMaxPath ? full : std::string();
}

std::string GetParentPath(const std::string& path) {
    const std::string normalised = RemoveDoubleBackslash(SlashToBackslash(path));
    const size_t leading = LeadingBackslashes(normalised);
    size_t cut = std::string::npos;
    for (size_t i = leading; i < normalised.size(); i += CharLength(normalised, i)) {
        if (normalised[i] == '\\' && i + 1 < normalised.size()) cut = i;
    }
    return cut == std::string::npos ? normalised : normalised.substr(0, cut);
}

void SplitFileName(const std::string& path, std::string* name, std::string* extension) {
    const size_t separator = LastSeparator(path);
    const std::string file = separator == std::string::npos ? path : path.substr(separator + 1);
    size_t dot = std::string::npos;
    for (size_t i = 0; i < file.size(); i += CharLength(file, i)) {
        if (file[i] == '.') dot = i;
    }
    // Without a dot, the npos length takes the whole file name. "a.tar.gz" splits into "a.tar" and
    // "gz", and ".ini" into an empty name and "ini".
    if (name) *name = file.substr(0, dot);
    if (extension) *extension = dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

void SplitPath(const std::string& path, std::string* directory, std::string* fileName) {
    const size_t driveLength = path.size() >= 2 && path[1] == ':' && !IsSJISLeadByte(static_cast<uint8_t>(path[0])) ? 2 : 0;
    const size_t separator = LastSeparator(path);
    const size_t fileStart = separator == std::string::npos ? driveLength : separator + 1;
    std::string folder = path.substr(driveLength, fileStart - driveLength);
    // A folder that is empty or only backslashes is a root and stays as it is: "C:\x.txt" gives
    // "C:\", while "C:\a\b.txt" gives "C:\a". The check also keeps back() off an empty string.
    const bool onlyLeading = LeadingBackslashes(folder) == folder.size();
    if (!onlyLeading && folder.back() == '\\') folder.pop_back();
    if (directory) *directory = path.substr(0, driveLength) + folder;
    if (fileName) *fileName = path.substr(fileStart);
}

std::string GetProgramPath() {
    const std::string exe = os::ExecutablePath();
    return exe.empty() ? std::string() : GetFullPath(os::FromNativePath(exe));
}

std::string GetProgramDirectory() {
    std::string directory;
    SplitPath(GetProgramPath(), &directory, nullptr);
    return directory;
}

// chdir acts on the whole process, so relative paths on other threads change their meaning too.
bool SetCurrentDirectoryPath(const std::string& path) { return chdir(os::MapPath(path).c_str()) == 0; }

std::string GetSpecialFolderPath(int csidl) {
    std::string native;
    // Both application data ids share one folder; ids not handled here leave the string empty.
    if (csidl == CSIDL_APPDATA || csidl == CSIDL_LOCAL_APPDATA) native = os::AppDataDirectory();
    if (csidl == CSIDL_PERSONAL) native = os::HomeDirectory();
    return native.empty() ? std::string() : os::FromNativePath(native);
}

void SetUserDataDirectoryNameSource(UserDataDirectoryNameSource source) { g_UserDataDirectoryName = source; }

std::string GetUserDataDirectory() {
    std::string name = g_UserDataDirectoryName ? g_UserDataDirectoryName() : std::string();
    if (name.empty()) name = "Pellow";
    return RemoveDoubleBackslash(GetSpecialFolderPath(CSIDL_APPDATA) + "\\" + name);
}

bool CreateDirectoryOne(const std::string& path) {
    if (path.empty()) return false;
    // An existing entry counts as success, so repeated calls return true.
    return mkdir(os::MapPath(path).c_str(), 0755) == 0 || errno == EEXIST;
}

bool CreateDirectoryTree(const std::string& path) {
    const std::string parent = GetParentPath(path);
    // Recursion creates the missing parents from the outermost inwards and ends at an existing one
    // or at a path that is its own parent. A failed parent shows in the result of the last mkdir.
    if (parent != path && !parent.empty() && !DirectoryOrFileExists(parent)) {
        CreateDirectoryTree(parent);
    }
    return CreateDirectoryOne(path);
}

bool DeleteFilePath(const std::string& path) { return unlink(os::MapPath(path).c_str()) == 0; }

bool MoveFileReplace(const std::string& from, const std::string& to) {
    // rename replaces the target atomically but fails when the two paths lie on different file
    // systems.
    return rename(os::MapPath(from).c_str(), os::MapPath(to).c_str()) == 0;
}

bool GetLocalDateTime(int* year, int* month, int* day, int* hour, int* minute, int* second) {
    const time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local)) return false;
    *year = local.tm_year + 1900;
    *month = local.tm_mon + 1;
    *day = local.tm_mday;
    *hour = local.tm_hour;
    *minute = local.tm_min;
    *second = local.tm_sec;
    return true;
}

bool IsPointInRect(const RECT& rect, const POINT& point) {
    // Left and top belong to the rectangle, right and bottom do not, so adjoining rectangles never
    // share a point.
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

bool IsRectIntersect(const RECT& a, const RECT& b) {
    // Empty rectangles need their own test: one from 5 to 5 inside another from 0 to 10 would pass
    // the comparisons below. Rectangles that only touch, such as 0 to 10 and 10 to 20, do not
    // intersect.
    const bool emptyA = a.right <= a.left || a.bottom <= a.top;
    const bool emptyB = b.right <= b.left || b.bottom <= b.top;
    if (emptyA || emptyB) return false;
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool IsWindowsNT() { return true; }

int GetWindowsVersionEx(int* servicePackMajor) {
    // This system answers as the newest known platform.
    if (servicePackMajor) *servicePackMajor = 0;
    return 12;
}

int GetWindowsVersion() { return GetWindowsVersionEx(nullptr); }

bool GetVideoMemorySize(uint32_t* total, uint32_t* free) {
    using Graphics::Graphics2D::CDirectDrawManager;
    CDirectDrawManager* manager = CDirectDrawManager::GetInstance();
    const HWND window = AppFrame::GetCurrentHWnd();
    bool created = false;
    if (manager->Get(window) == nullptr) {
        if (!manager->Initialize(window)) return false;
        // Remembers that the DirectDraw object was made for this question, so that only then it is
        // released at the end.
        created = true;
    }
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_TEXTURE;
    DWORD totalBytes = 0, freeBytes = 0;
    const HRESULT hr = manager->Get(window)->GetDirectDraw()->GetAvailableVidMem(&caps, &totalBytes, &freeBytes);
    if (FAILED(hr)) totalBytes = freeBytes = 0;
    if (total != nullptr) *total = totalBytes;
    if (free != nullptr) *free = freeBytes;
    if (created) manager->Release(window);
    return SUCCEEDED(hr);
}

uint64_t MeasureCPUClock(uint32_t ms) {
    if (ms == 0) return 0;
    const uint64_t start = os::ReadTimeStampCounter();
    os::Sleep(ms);
    const uint64_t end = os::ReadTimeStampCounter();
    // Ticks become ticks per second, then millions of them: 300000000 ticks in 100 ms give 3000. A
    // zero `ms` is refused above because it is the divisor.
    return (end - start) * 1000 / ms / 1000 / 1000;
}

}  // namespace TovoGameSDK4th::Base::Auxiliary
