// The patch installer's run: find the installed game, ask, copy the patch
// files with a progress dialog, record them for the uninstaller, report.
#pragma once

#include <cstdint>
#include <memory>

#include "installer/SetupHelper2.h"
#include "installer/SetupUI.h"

namespace TovoGameSDK4th::Installer {

constexpr const char* kAppName = "Gloamer";
constexpr const char* kSourceDirectory = "GameData";
constexpr const char* kUninstallListName = "uninstall.ini";
// The patch's files, relative to both folders, in copy order.
constexpr const char* kPatchFiles[] = {"Gloamer", "obj\\small.pak", "obj\\c_000_013.alp", "obj\\c_000_013.bmp"};
// The byte count the run declares (not the sum of the files).
constexpr uint64_t kDeclaredTotal = 40000000;

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

// Everything after start-up, with the given UI and copy engine.  Returns the
// exit status: 0 after success or a cancel at the confirmation, 1 otherwise.
int RunPatchSetup(ISetupUI& ui, Base::Auxiliary::CSetupHelper2& helper);

// The UI of this run: the terminal form (reads standard input, writes
// standard output).
std::unique_ptr<ISetupUI> CreateSetupUI();

// The program: start-up (settings, program folder as current folder), the
// run, teardown.
int SetupMain();

}  // namespace TovoGameSDK4th::Installer
