#include "platform/os/PathMap.h"

#include <dirent.h>
#include <fcntl.h>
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
// The folder is read in blocks into a buffer on the stack, not through a
// directory stream and the heap block it takes: the lookups that miss (an
// archive asked for beside every folder above a file) are many.
std::string FindEntry(const std::string& folder, const std::string& name) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    alignas(dirent64) char block[8192];
    std::string found;
    ssize_t size = 0;
    while (found.empty() && (size = getdents64(fd, block, sizeof block)) > 0) {
        for (ssize_t at = 0; at < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block + at);
            if (EqualsIgnoringAsciiCase(entry->d_name, name)) {
                found = entry->d_name;
                break;
            }
            at += entry->d_reclen;
        }
    }
    close(fd);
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

// The first `count` components, from the root when the path is absolute.
std::string Prefix(bool absolute, const std::vector<std::string>& parts, size_t count) {
    std::string path = absolute ? "/" : "";
    for (size_t i = 0; i < count; ++i) path = Join(path, parts[i]);
    return path;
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
    const std::vector<std::string> parts = SplitComponents(nativePath);
    // The longest leading part that exists as written needs no matching:
    // each folder on its way exists too.  The search for it goes from the
    // end, as most paths asked for miss at most their last components (a
    // file's archive looked for in every folder above it, say).
    size_t i = parts.empty() ? 0 : parts.size() - 1;
    std::string current;
    for (; i > 0; --i) {
        current = Prefix(absolute, parts, i);
        if (Exists(current)) break;
    }
    if (i == 0) {
        current.clear();
        if (absolute) current.push_back('/');
    }
    for (; i < parts.size(); ++i) {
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

// The buffer is on the stack: every relative file name the engine opens
// asks for the current directory.
std::string CurrentDirectory() {
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) return {};
    return std::string(buffer);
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
