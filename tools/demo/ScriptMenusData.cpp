// Pictures of the script frame's save and load screens (cfg\DataScene.ini)
// that the game's own menus do not have: the phase labels shown with a
// hovered slot's data.  The slots, digits, backgrounds and menu bar are the
// menu screens' pictures; the hover captions are the script menus' own.
#include <string>

#include "tools/demo/Screens.h"
#include "tools/demo/Widgets.h"

namespace demo {

namespace {

constexpr uint32_t kPanel = 0x141a2e;
constexpr uint32_t kAccent = 0x8fa6d8;

// The phase of the saved game: a small plate with its name.
Canvas PhaseLabel(const std::string& english, const std::string& japanese) {
    Canvas c(200, 24, Rgb(kPanel));
    c.Frame(c.Bounds(), 1, Rgb(kAccent));
    c.Text(8, 4, english, TextStyle{Face::PGothic, 15, true, Rgb(0xffffff)});
    c.Text(112, 5, japanese, TextStyle{Face::PGothic, 14, false, Rgb(0xc8d0e8)});
    return c;
}

}  // namespace

bool AddScriptDataPictures(GameFolder& folder) {
    return AddPicture(folder, "obj\\s_000_030", PhaseLabel("PROLOGUE", "序章"), Depth::True24, Plane::None) &&
           AddPicture(folder, "obj\\s_000_031", PhaseLabel("CHAPTER 1", "第一章"), Depth::True24, Plane::None);
}

}  // namespace demo
