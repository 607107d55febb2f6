// Ships the demo game as a packed game is shipped, so that every lookup the
// file layer makes is used: loose files, folder archives ("obj.pak" holds
// files below obj\) and single-file archives ("bgm\bgm_005.ogg" shipped as
// "bgm\bgm_005111103103.pak"), then writes the result into a folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/demo/GameFolder.h"

namespace demo {

enum class Shipping { Loose, FolderArchive, SingleFileArchive };

// Files whose game path starts with `prefix` are shipped `how`; a folder
// archive is "<folder>.pak" and holds them by their path below `folder`.
// The first matching rule counts; files no rule matches stay loose.
struct PackRule {
    std::string_view prefix;
    Shipping how;
    std::string_view folder;
};

// The demo's own plan.
const std::vector<PackRule>& ShippingPlan();

// The files as shipped: members moved into their archives.  False (with a
// reason) for a rule whose prefix lies outside its folder or an archive that
// cannot be built.
bool Pack(const GameFolder& files, const std::vector<PackRule>& plan, GameFolder* shipped,
          std::string* error);

// The file on disk for a game path below `root`.
std::filesystem::path NativePath(const std::filesystem::path& root, const std::string& gamePath);

// Writes the files below `root`; a file whose bytes are already there is left
// untouched.  With a manifest (the list of files written the time before),
// files written then and not now are removed, and the manifest is rewritten.
bool WriteGameFolder(const GameFolder& shipped, const std::filesystem::path& root,
                     const std::filesystem::path& manifest, std::string* error);

}  // namespace demo
