// The installer's setup information file ("Information.reg" in the user's
// data folder) searched for the records of a game.
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "installer/SetupHelper2.h"

namespace {

using TovoGameSDK4th::Base::Auxiliary::CSetupHelper2;
using TovoGameSDK4th::Base::Auxiliary::CSetupInformation;

// The data folder is the workspace's, whoever runs the fuzzer.
void UseWorkspaceData() {
    unsetenv("SUDO_USER");
    unsetenv("PKEXEC_UID");
    setenv("XDG_DATA_HOME", (gloam::fuzz::Workspace() + "/data").c_str(), 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (UseWorkspaceData(), true);
    (void)once;
    gloam::fuzz::WriteFile("data/Pellow/SetupInformation/Information.reg",
                           std::string_view(reinterpret_cast<const char*>(data), size));
    CSetupHelper2 helper;
    for (const char* name : {"Gloamer", "", "GloamSetup"}) {
        CSetupInformation found;
        helper.FindSetupInformation(name, found);
    }
    return 0;
}
