// One record of the setup information file "Information.reg", and where that
// file lives.
//
// File layout (little-endian): a u32 record count, then records of 1044
// bytes: four 260-byte NUL-terminated text slots (name, install folder, check
// path, extra) and a u32 flag.  Paths in the file are native absolute paths;
// a record in memory holds them in engine form ("\home\user\Game").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TovoGameSDK4th::Base::Auxiliary {

class CSetupInformation {
public:
    static constexpr uint32_t kTextSize = 260;
    static constexpr uint32_t kRecordSize = 4 * kTextSize + 4;

    CSetupInformation() = default;
    virtual ~CSetupInformation() = default;
    CSetupInformation(const CSetupInformation&) = default;
    CSetupInformation& operator=(const CSetupInformation&) = default;

    // Fills the record from one 1044-byte slot of the file.
    void Decode(const uint8_t* record);

    std::string m_Name;
    std::string m_InstallDirectory;
    std::string m_CheckPath;
    std::string m_Extra;
    bool m_Flag = false;
};

// The per-user base folder of application data (native): the invoking user's
// when run through sudo (SUDO_USER) or pkexec (PKEXEC_UID), else
// $XDG_DATA_HOME (absolute) or $HOME/.local/share.  "" when unknown.
std::string GetSetupUserDataBase();
// Native paths of `nativeFolder` and of its parents that do not exist,
// outermost first.
std::vector<std::string> MissingFolders(const std::string& nativeFolder);
// Run as root through sudo or pkexec: gives the paths to the invoking user,
// so that what the program makes in that user's folder stays theirs.
// Otherwise nothing.
void HandOverToInvokingUser(const std::vector<std::string>& nativePaths);
// Engine form of "<base>\Pellow\SetupInformation"; "" without a base.
std::string GetSetupInformationFolder();

}  // namespace TovoGameSDK4th::Base::Auxiliary
