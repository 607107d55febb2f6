// A save whose files belong together but whose records are not a game's
// (written by another program, or edited by hand), with its thumbnail: the
// game's and the script frame's load screens show it damaged.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/base/FileWin32.h"
#include "engine/scenario/SaveSlot.h"
#include "platform/os/PathMap.h"
#include "tests/support/BmpFixture.h"

namespace gloam::testing {

// Slot `number` (its files "save%03d") in the user data folder `userData`.
inline void PutDamagedSave(const std::string& userData, int number) {
    const std::string folder = userData + "/Pellow/save";
    std::filesystem::create_directories(folder);
    char base[16];
    std::snprintf(base, sizeof base, "\\save%03d", number);
    const auto bytes = [](std::string data) {
        return [data](const std::string& path) {
            return TovoGameSDK4th::Base::File::ReplaceFileDurably(path, data.data(), static_cast<uint32_t>(data.size()));
        };
    };
    const std::string junk = "not a game record";
    DuruZudo::CSaveSlot slot(os::FromNativePath(folder) + base);
    ASSERT_TRUE(slot.Save({bytes(junk), bytes(MakeBmp({100, 75})), bytes(junk)})) << number;
}

}  // namespace gloam::testing
