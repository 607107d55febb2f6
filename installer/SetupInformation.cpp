/*
 * Decodes one record of the setup information file and works out which user's folder that file
 * belongs in. GetSetupInformationFolder builds on GetSetupUserDataBase, which asks
 * LookUpInvokingUser whether sudo or pkexec started the program. HandOverToInvokingUser uses the
 * same lookup, so the folder and its owner refer to the same account. MissingFolders has to run
 * before the folders are made, because afterwards it can no longer tell which ones were new.
 */
#include "installer/SetupInformation.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/DebugLog.h"
#include "engine/base/Utility.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/PathMap.h"

namespace TovoGameSDK4th::Base::Auxiliary {
namespace {

// One text slot: the bytes up to its NUL, at most the slot.
std::string SlotText(const uint8_t* slot) {
    const char* text = reinterpret_cast<const char*>(slot);
    // A slot filled to its last byte has no NUL, so the length stops at 260 instead of running
    // into the next slot.
    return std::string(text, strnlen(text, CSetupInformation::kTextSize));
}

std::string HomeOfUser(const passwd* user) {
    if (!user || !user->pw_dir || user->pw_dir[0] != '/') return {};
    return user->pw_dir;
}

// The user who ran the program through sudo (SUDO_USER) or pkexec
// (PKEXEC_UID).  False when not run that way; *user is null when that user
// is unknown.
bool LookUpInvokingUser(std::vector<char>& buffer, passwd& entry, const passwd** user) {
    // The strings in entry point into this buffer, so the caller keeps both alive for as long as
    // it uses *user.
    buffer.resize(16384);
    passwd* found = nullptr;
    *user = nullptr;
    if (const char* name = getenv("SUDO_USER"); name && *name) {
        getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found);
    } else if (const char* uid = getenv("PKEXEC_UID"); uid && *uid) {
        char* end = nullptr;
        const unsigned long value = strtoul(uid, &end, 10);
        // Trailing characters void the number: "1000x" stops at the x, no lookup is made, and the
        // user stays null while the result is still true.
        if (*end == '\0') getpwuid_r(static_cast<uid_t>(value), &entry, buffer.data(), buffer.size(), &found);
    } else {
        return false;
    }
    *user = found;
    return true;
}

}  // namespace

// The caller supplies all 1044 bytes; the slots start at 0, 260, 520 and 780, and the flag at
// 1040.
void CSetupInformation::Decode(const uint8_t* record) {
    m_Name = SlotText(record);
    m_InstallDirectory = os::FromNativePath(SlotText(record + kTextSize));
    m_CheckPath = os::FromNativePath(SlotText(record + 2 * kTextSize));
    m_Extra = SlotText(record + 3 * kTextSize);
    m_Flag = os::le::Read32(record + 4 * kTextSize) != 0;
}

std::string GetSetupUserDataBase() {
    std::vector<char> buffer;
    passwd entry{};
    const passwd* user = nullptr;
    if (!LookUpInvokingUser(buffer, entry, &user)) return os::AppDataDirectory();
    const std::string home = HomeOfUser(user);
    // An invoking user without a usable home gives "" and not the folder of the account the
    // process runs under.
    return home.empty() ? std::string() : home + "/.local/share";
}

std::vector<std::string> MissingFolders(const std::string& nativeFolder) {
    std::vector<std::string> missing;
    std::string folder = nativeFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st;
    // lstat does not follow links, so a dangling link counts as present and ends the climb.
    while (!folder.empty() && folder != "/" && lstat(folder.c_str(), &st) != 0) {
        missing.insert(missing.begin(), folder);
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos) break;
        // Cutting "/games" at its slash would leave an empty string; keeping one character gives
        // "/", which ends the loop.
        folder.resize(slash == 0 ? 1 : slash);
    }
    return missing;
}

void HandOverToInvokingUser(const std::vector<std::string>& nativePaths) {
    if (geteuid() != 0) return;
    std::vector<char> buffer;
    passwd entry{};
    const passwd* user = nullptr;
    if (!LookUpInvokingUser(buffer, entry, &user) || !user) return;
    for (const std::string& path : nativePaths) {
        // lchown changes a link itself and not its target. A failure is logged and the remaining
        // paths are still tried.
        if (lchown(path.c_str(), user->pw_uid, user->pw_gid) != 0) {
            DebugLog("Setup information: cannot give %s to its user", path.c_str());
        }
    }
}

std::string GetSetupInformationFolder() {
    const std::string base = GetSetupUserDataBase();
    // Without this return an unknown base would turn into a folder directly under the root.
    if (base.empty()) return {};
    return RemoveDoubleBackslash(os::FromNativePath(base) + "\\Pellow\\SetupInformation");
}

}  // namespace TovoGameSDK4th::Base::Auxiliary
