// Spoils flock(2) on the files under some folders, as a file system without
// locks would (the stand-in of tests/support/FlockStandIn.c, linked into the
// base tests and preloaded into the game by the end-to-end tests).
#pragma once

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace gloam::testing {

inline constexpr char kFlockFailsVariable[] = "GLOAM_TEST_FLOCK_FAILS";

// The stand-in's setting: every flock on a file under `folders` fails with
// `error`.
inline std::string FlockFailsSetting(int error, const std::vector<std::string>& folders) {
    std::string setting = std::to_string(error);
    for (const std::string& folder : folders) setting += ":" + folder;
    return setting;
}

// For a scope, in this process.
class ScopedFlockFails {
public:
    ScopedFlockFails(int error, const std::vector<std::string>& folders)
        : env_(kFlockFailsVariable, FlockFailsSetting(error, folders)) {}

private:
    ScopedEnv env_;
};

}  // namespace gloam::testing
