// The demo game's files while the generator builds them: game paths as the
// program asks for them (Shift-JIS, '\' separators, exact case) and bytes.
#pragma once

#include <map>
#include <string>

#include "tools/demo/Canvas.h"

namespace demo {

class GameFolder {
public:
    // False (and nothing changes) when the path is taken or empty.
    bool Add(const std::string& path, std::string bytes);
    // Takes every file of another folder; false when a path is taken twice.
    bool Merge(GameFolder&& other);
    bool Has(const std::string& path) const { return m_Files.count(path) != 0; }
    const std::map<std::string, std::string>& Files() const { return m_Files; }

private:
    std::map<std::string, std::string> m_Files;
};

// How a picture is stored: palette (8 bits) or true colour (24 bits), with or
// without an .alp plane beside it.
enum class Depth { Palette8, True24 };
enum class Plane { None, Alpha };

// Adds "<base>.bmp" and, with Plane::Alpha, "<base>.alp".
bool AddPicture(GameFolder& folder, const std::string& base, const Canvas& canvas, Depth depth,
                Plane plane);

}  // namespace demo
