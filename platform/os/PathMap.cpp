#include "platform/os/PathMap.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/os/ShiftJis.h"

namespace os {
namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// The entry of `folder` whose name matches `name` ignoring ASCII case, or "".
std::string FindEntry(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* entry = readdir(dir)) {
        if (EqualsIgnoringAsciiCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::vector<std::string> SplitComponents(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string EnvPath(const char* name) {
    const char* value = getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

std::string ToNativePath(std::string_view enginePath) {
    std::string path = SjisToUtf8(enginePath);  // a 0x5C trail byte is gone after this
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    const bool hasDrive = path.size() >= 2 && path[1] == ':' &&
                          ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (hasDrive) path.erase(0, 2);
    return path;
}

std::string ResolveCase(const std::string& nativePath) {
    if (nativePath.empty() || Exists(nativePath)) return nativePath;
    const bool absolute = nativePath[0] == '/';
    std::string current = absolute ? "/" : "";
    const std::vector<std::string> parts = SplitComponents(nativePath);
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string next = Join(current, parts[i]);
        if (!Exists(next) && parts[i] != "." && parts[i] != "..") {
            const std::string match = FindEntry(current, parts[i]);
            if (match.empty()) {
                for (size_t j = i; j < parts.size(); ++j) current = Join(current, parts[j]);
                return current;
            }
            next = Join(current, match);
        }
        current = next;
    }
    if (nativePath.back() == '/' && !current.empty() && current.back() != '/') current += '/';
    return current;
}

std::string MapPath(std::string_view enginePath) { return ResolveCase(ToNativePath(enginePath)); }

std::string FromNativePath(std::string_view nativePath) {
    std::string path = Utf8ToSjis(nativePath);
    for (size_t i = 0; i < path.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(path[i]);
        if (IsSjisLeadByte(c)) {
            ++i;
            continue;
        }
        if (c == '/') path[i] = '\\';
    }
    return path;
}

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string CurrentDirectory() {
    std::vector<char> buffer(4096);
    if (!getcwd(buffer.data(), buffer.size())) return {};
    return std::string(buffer.data());
}

std::string HomeDirectory() { return EnvPath("HOME"); }

std::string AppDataDirectory() {
    const std::string xdg = EnvPath("XDG_DATA_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg;
    const std::string home = HomeDirectory();
    if (home.empty()) return {};
    return Join(home, ".local/share");
}

}  // namespace os
