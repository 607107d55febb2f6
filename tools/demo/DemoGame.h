// The demo game as a whole: the converted texts of demo/ plus every screen
// group's pictures and sounds, packed as shipped and written into a folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/demo/GameFolder.h"

namespace demo {

struct ScreenGroup {
    const char* name;
    bool (*add)(GameFolder& folder);
};
const std::vector<ScreenGroup>& ScreenGroups();

// One group's files into the folder; false with the reason when the group
// fails or draws a caption that Shift-JIS cannot hold (the game would show
// '?' for its character).
bool RunScreenGroup(const ScreenGroup& group, GameFolder& folder, std::string* error);

// Every file of the demo game by the path the program asks for (before
// packing).  The screen groups are drawn side by side.
bool BuildDemoGame(const std::filesystem::path& textSources, GameFolder* files, std::string* error);

// Builds, packs (ShippingPlan) and writes the game below `root`; see
// WriteGameFolder for the manifest.
bool WriteDemoGame(const std::filesystem::path& textSources, const std::filesystem::path& root,
                   const std::filesystem::path& manifest, std::string* error);

}  // namespace demo
