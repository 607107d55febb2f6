#include "installer/SetupInformation.h"

#include <pwd.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/Utility.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/PathMap.h"

namespace TovoGameSDK4th::Base::Auxiliary {
namespace {

// One text slot: the bytes up to its NUL, at most the slot.
std::string SlotText(const uint8_t* slot) {
    const char* text = reinterpret_cast<const char*>(slot);
    return std::string(text, strnlen(text, CSetupInformation::kTextSize));
}

std::string HomeOfUser(const passwd* user) {
    if (!user || !user->pw_dir || user->pw_dir[0] != '/') return {};
    return user->pw_dir;
}

// The home folder of the user who ran the program through sudo or pkexec;
// "" when not run that way or the user is unknown.
bool InvokingUserHome(std::string* home) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (const char* name = getenv("SUDO_USER"); name && *name) {
        getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found);
        *home = HomeOfUser(found);
        return true;
    }
    if (const char* uid = getenv("PKEXEC_UID"); uid && *uid) {
        char* end = nullptr;
        const unsigned long value = strtoul(uid, &end, 10);
        if (*end == '\0') getpwuid_r(static_cast<uid_t>(value), &entry, buffer.data(), buffer.size(), &found);
        *home = HomeOfUser(found);
        return true;
    }
    return false;
}

}  // namespace

void CSetupInformation::Decode(const uint8_t* record) {
    m_Name = SlotText(record);
    m_InstallDirectory = os::FromNativePath(SlotText(record + kTextSize));
    m_CheckPath = os::FromNativePath(SlotText(record + 2 * kTextSize));
    m_Extra = SlotText(record + 3 * kTextSize);
    m_Flag = os::le::Read32(record + 4 * kTextSize) != 0;
}

std::string GetSetupUserDataBase() {
    std::string home;
    if (InvokingUserHome(&home)) return home.empty() ? std::string() : home + "/.local/share";
    return os::AppDataDirectory();
}

std::string GetSetupInformationFolder() {
    const std::string base = GetSetupUserDataBase();
    if (base.empty()) return {};
    return RemoveDoubleBackslash(os::FromNativePath(base) + "\\Pellow\\SetupInformation");
}

}  // namespace TovoGameSDK4th::Base::Auxiliary
