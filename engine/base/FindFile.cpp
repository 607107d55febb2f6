/*
 * Looks a path up on disk, with stat for a plain name and glob for one with a wildcard, and keeps
 * the first match in m_Found.
 */
#include "engine/base/FindFile.h"

#include <glob.h>
#include <sys/stat.h>

#include "platform/os/PathMap.h"

namespace TovoGameSDK4th::Base::File {

bool CFindFile::Find(const std::string& path) {
    Close();
    const std::string native = os::MapPath(path);
    if (native.empty()) return false;
    // A plain name skips glob, so a '[' in it is taken literally.
    if (native.find_first_of("*?") == std::string::npos) {
        struct stat st;
        if (stat(native.c_str(), &st) == 0) m_Found = native;
        return !m_Found.empty();
    }
    glob_t matches{};
    if (glob(native.c_str(), GLOB_NOSORT, nullptr, &matches) == 0 && matches.gl_pathc > 0) {
        m_Found = matches.gl_pathv[0];
    }
    globfree(&matches);
    return !m_Found.empty();
}

bool FileExists(const std::string& path) {
    CFindFile finder;
    return finder.Find(path);
}

}  // namespace TovoGameSDK4th::Base::File
