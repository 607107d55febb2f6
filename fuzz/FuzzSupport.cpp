/*
 * Gives the fuzz targets a temporary folder to work in, files written and removed below it, inputs
 * cut into parts, and a running digest. The file helpers reach the folder through Workspace, so
 * whichever is called first creates it and moves the process there. The noted state digest and its
 * switch are plain globals, meant for one thread.
 */
#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "engine/base/File.h"
#include "engine/base/FileWin32.h"

namespace gloam::fuzz {

namespace fs = std::filesystem;

namespace {

class CWorkspace {
public:
    CWorkspace() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/gloam_fuzz_XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern must be a writable string; it then
        // holds the real path.
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        m_Path = pattern;
        fs::current_path(m_Path);
        // The workspace goes when the run ends: its saves need not wait
        // for the disk (on a busy disk each took a tenth of a second).
        TovoGameSDK4th::Base::File::SetDurableReplace(false);
    }
    // Steps out of the folder before deleting it, and takes errors as codes because a destructor
    // must not throw.
    ~CWorkspace() {
        std::error_code ignored;
        fs::current_path("/", ignored);
        fs::remove_all(m_Path, ignored);
    }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

}  // namespace

const std::string& Workspace() {
    static const CWorkspace workspace;
    return workspace.Path();
}

void WriteFile(const std::string& relative, std::string_view bytes) {
    // The path is built from the workspace and not from the current directory; an absolute name
    // would replace the workspace part.
    const fs::path file = fs::path(Workspace()) / relative;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void RemoveFile(const std::string& relative) {
    std::error_code ignored;
    fs::remove(fs::path(Workspace()) / relative, ignored);
}

// The parts are views into the input and are valid only as long as its bytes.
std::vector<std::string_view> SplitParts(const uint8_t* data, size_t size, size_t count) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    // Stops one short of count, so the rest stays whole: with count 2, three joined parts a, b and
    // c give "a" and then b, separator and c as one.
    while (parts.size() + 1 < count) {
        const size_t at = rest.find(kPartSeparator);
        if (at == std::string_view::npos) break;
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + kPartSeparator.size());
    }
    parts.push_back(rest);
    // Fills up with empty views when separators were too few, so callers may index up to count -
    // 1.
    parts.resize(count);
    return parts;
}

// SplitParts with the same count undoes this, provided no part contains the separator.
std::string JoinParts(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += kPartSeparator;
        out += parts[i];
    }
    return out;
}

uint64_t Digest(std::string_view bytes, uint64_t into) {
    // The cast keeps bytes from 0x80 up from being sign-extended, which would flip the upper bits
    // too. Empty bytes return `into` unchanged.
    for (const char c : bytes) into = (into ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    return into;
}

namespace {
bool g_StateDigestWanted = false;
uint64_t g_StateDigest = 0;
}  // namespace

bool StateDigestWanted() { return g_StateDigestWanted; }
void SetStateDigestWanted(bool wanted) { g_StateDigestWanted = wanted; }
void NoteStateDigest(uint64_t digest) { g_StateDigest = digest; }
uint64_t TakeStateDigest() { return std::exchange(g_StateDigest, 0); }

void LooseFilesOnly() { TovoGameSDK4th::Base::File::SetArchiveBackends(TovoGameSDK4th::Base::File::SArchiveBackends{}); }

void PreferPlainSchedule(int* argc, char*** argv) {
    // Static, because argv points into it after the call returns. {"prog", "-runs=1"} becomes
    // {"prog", "-entropic=0", "-runs=1", null} with a count of 3: the closing null is not counted.
    static std::vector<char*> args;
    static char plain[] = "-entropic=0";
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + (args.empty() ? 0 : 1), plain);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
}

}  // namespace gloam::fuzz
