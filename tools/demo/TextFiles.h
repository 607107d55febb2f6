// The demo's text files: written in UTF-8 under demo/ (demo/cfg/init.ini is
// the game's cfg\init.ini) and shipped as the game reads text: Shift-JIS,
// no carriage returns, the last line ended by a line feed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tools/demo/GameFolder.h"

namespace demo {

// One text as the game reads it.  False (with the reason) for bytes that are
// not UTF-8, characters Shift-JIS lacks, or a line that begins with a tab
// (the reader would see an empty first field).
bool ToGameText(std::string_view utf8, std::string* sjis, std::string* error);

// Every file below `sourceRoot`, converted, by its path below the root; a
// scenario listing under "scenario" is compiled into "scr" instead.
bool AddTextSources(const std::filesystem::path& sourceRoot, GameFolder& folder, std::string* error);

}  // namespace demo
