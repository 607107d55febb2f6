// Pictures of the script frame's gallery, picture viewer and replay page
// that the game's own menus do not have: the thumbnails shown while the
// cursor rests on an entry (reduced copies of the pictures the entry opens),
// the hover captions of the album, page and viewer buttons, the captions
// shown per album page, and the replay page's category buttons.  The
// layouts ("cfg\CgViewScene.ini", "cfg\CgViewSceneInner.ini",
// "cfg\PlayViewScene.ini") reuse the menu screens' backgrounds, slot frames,
// sheets and digits besides these.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/demo/Screens.h"
#include "tools/demo/Widgets.h"

namespace demo {

namespace {

constexpr uint32_t kPanel = 0x141a2e;
constexpr uint32_t kGold = 0xffd040;

bool Add(GameFolder& folder, const std::string& base, const Canvas& canvas, Plane plane = Plane::None) {
    return AddPicture(folder, base, canvas, Depth::True24, plane);
}

std::string Name(const char* folder, int group, int number) {
    char name[40];
    std::snprintf(name, sizeof name, "obj\\%s_%03d_%03d", folder, group, number);
    return name;
}

// The picture an entry opens, reduced to the thumbnail's 100 x 75 and
// framed in gold: it fades in over the entry's own thumbnail.
bool AddPreview(GameFolder& folder, int number, const std::string& picture) {
    Canvas full(1, 1);
    if (!TalkPicture(picture, &full)) return false;
    Canvas preview = full.Reduced(100, 75);
    preview.Frame(preview.Bounds(), 2, Rgb(kGold));
    return Add(folder, Name("t", 0, number), preview);
}

// A caption on a dark ribbon with a gold edge on its left.
Canvas Ribbon(int w, int h, const std::string& text) {
    Canvas c(w, h, 0x00000000);
    c.RoundBox(c.Bounds(), 4, WithAlpha(0x0c1020, 0xd0));
    c.Fill(Rect{0, 2, 3, h - 4}, Rgb(kGold));
    TextStyle style{Face::PGothic, h * 3 / 5, true, Rgb(0xf0f0ff)};
    c.TextCentred(Rect{6, 0, w - 8, h}, text, Canvas::Fit(text, style, w - 14));
    return c;
}

bool AddRibbons(GameFolder& folder, int first, int w, int h, const std::vector<std::string>& captions) {
    for (size_t i = 0; i < captions.size(); ++i) {
        if (!Add(folder, Name("s", 4, first + static_cast<int>(i)), Ribbon(w, h, captions[i]), Plane::Alpha)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool AddScriptGalleryPictures(GameFolder& folder) {
    const std::vector<ButtonState> fiveStates = {ButtonState::Normal, ButtonState::Over, ButtonState::Down,
                                                 ButtonState::DownOver, ButtonState::Locked};
    // Gallery entries (cg_view.ini) and replay entries (play_view.ini).
    return AddPreview(folder, 100, "ev\\ev_001") && AddPreview(folder, 101, "ev\\ev_003") &&
           AddPreview(folder, 102, "bg\\bg_002") && AddPreview(folder, 110, "bg\\bg_000") &&
           AddPreview(folder, 111, "bg\\bg_001") && AddPreview(folder, 112, "bg\\bg_003") &&
           // The category and page buttons' captions.
           AddRibbons(folder, 0, 200, 28, {"アルバムを選びます", "ページを選びます", "シーンの種類を選びます"}) &&
           // The viewer's buttons.
           AddRibbons(folder, 10, 100, 30,
                      {"自動で送ります", "次の差分へ", "次の絵へ", "操作盤を隠します", "ギャラリーへ戻ります"}) &&
           // Per album page, and per replay category.
           AddRibbons(folder, 20, 200, 24,
                      {"ALBUM 1  PAGE 1", "ALBUM 1  PAGE 2", "ALBUM 2  PAGE 1", "SCENES 1", "SCENES 2"}) &&
           Add(folder, Name("s", 4, 30), ButtonSheet(128, 28, {"SCENE 1", "SCENE 2"}, fiveStates, MenuLook(14), Rgb(kPanel)),
               Plane::Alpha);
}

}  // namespace demo
