// Every script function of the scene script object, called from a Squirrel
// script with its argument types and with wrong ones; the script checks the
// effects itself, and a table of rows drives the runs.
#include <algorithm>
#include <climits>
#include <functional>
#include <set>
#include <sstream>

#include "engine/scenario/ParticleBase.h"
#include "engine/sound/SoundEx.h"
#include "platform/window/Window.h"
#include "tests/engine/sound/SoundFixtures.h"
#include "tests/engine/sound/SoundTestSupport.h"
#include "platform/window/WinUser.h"
#include "tests/engine/scriptframe/ScriptFrameFixture.h"
#include "tests/support/LogCapture.h"

namespace gloam::testing {
namespace {

// Runs short Squirrel bodies against the native script object and counts the Check calls they
// reach, so that a wrong effect and a script that stops early both show up. Two tables of rows
// feed two parameterised tests: picture, input and arithmetic calls run frame by frame on the
// GameScriptTest fixture, while sound calls run under Drive as the virtual clock moves. Native
// state is checked afterwards through a row's callback. Three further tests cover drawing with
// extreme centres, the cap on particle counts, and whether the names in both tables match the
// functions really bound.
struct InputStep {
    POINT mouse{0, 0};
    // Numbers of the mouse buttons that are down at this step; the rows use 0 for the left and 2
    // for the middle one. This is a state, not an event: a press arises when a button is here and
    // was absent in the step before. A second click therefore needs a step without the button in
    // between, as in the toggle row's {0}, {}, {0}.
    std::set<int> mouseHeld;
    // Windows virtual key codes, 0x1B being VK_ESCAPE. An empty set after a step that held keys is
    // what makes them count as released, which the key row asks for with mode 2.
    std::set<int> keysHeld;
};

// One run of a test: a script body, the input it is fed and what must hold afterwards. Both tables
// share the type, so a row must suit the fixture that runs its table.
struct FunctionRow {
    // Separated by white space. The coverage test at the end splits this text and looks each word
    // up in the script, so a misspelt name fails there even if the body is right. A name may stand
    // in several rows, since the words are gathered in a set.
    const char* functions;  // the script functions the row calls, by name
    // Put between the braces of test() with kPrelude in front, so it may call near() and
    // LoadButton(). Ids, files and other state must be set up in the body itself, as each row gets
    // a run of its own.
    const char* body;       // the body of the script function test()
    // Counts calls, not conditions: a Check joining three tests with && is one. Calls after a
    // Suspend() count too, so the number must be changed together with the body.
    int checks;             // Check calls the body must reach
    // Each Suspend() in the body needs a frame to resume it, or the checks behind it are not
    // reached. The first entry is the input seen after the first Suspend(). The Suspend row has
    // three frames for two calls, so a spare one does no harm. The sound test does not use this
    // field; a row with a callback but no frames passes {} to get to the next field.
    std::vector<InputStep> frames = {};  // input of each frame after the first run
    // Looks at the native objects once the script has run, for values the body does not read back,
    // such as the brightness of a particle sprite. Left null, it is skipped. The script object is
    // still alive when it is called.
    std::function<void(DuruZudo::CGameScript&)> after = nullptr;
};

// Script helpers put before every row's body. near() allows a difference just under 0.001 either
// way, because scale factors and sines are floats that need not compare equal to the literal.
// LoadButton() fixes all but the id and the kind, cutting button.bmp into 1 by 3 cells, so that
// rows can vary the kind alone.
const char* kPrelude = R"sq(
function near(a, b) { return a - b < 0.001 && b - a < 0.001; }
function LoadButton(id, kind) {
  return LoadButtonSprite(id, kind, "button.bmp", false, 1, 3, 0, 0, 0, 1, 0, 2, 0, 2, 0, 2);
}
)sq";

// Most bodies follow one pattern: set a value, read it back, then pass a wrong type. A wrong type
// reads as 0, false, 0.0 or an empty text and raises no error, so ReleaseSprite("1") releases id 0
// and leaves sprite 1 loaded. An integer does not pass for a float either: a factor of 2 reads as
// 0.0. The raw strings need the delimiter sq because some texts, such as "mode 0 (an OK box)",
// contain a bracket followed by a quote, which would end a plain raw string.
const FunctionRow kRows[] = {
    {"LoadSprite ReleaseSprite IsEnableSprite", R"sq(
      Check(LoadSprite(1, "a.bmp", false), "load");
      Check(IsEnableSprite(1), "enabled");
      Check(!LoadSprite(2, "missing.bmp", false) && !IsEnableSprite(2), "a missing file loads nothing");
      Check(!LoadSprite("3", 5, 1) && !IsEnableSprite(0), "wrong types load nothing");
      ReleaseSprite("1");
      Check(IsEnableSprite(1), "a wrong id type releases id 0");
      ReleaseSprite(1);
      Check(!IsEnableSprite(1), "released at once");)sq", 6},
    {"SetSpritePos GetSpritePosX GetSpritePosY GetSpriteWidth GetSpriteHeight", R"sq(
      LoadSprite(1, "a.bmp", true);
      SetSpritePos(1, 5, -6);
      Check(GetSpritePosX(1) == 5 && GetSpritePosY(1) == -6, "position");
      Check(GetSpriteWidth(1) == 8 && GetSpriteHeight(1) == 4, "size");
      SetSpritePos(1, 1.5, "2");
      Check(GetSpritePosX(1) == 0 && GetSpritePosY(1) == 0, "wrong types read 0");
      Check(GetSpritePosX(9) == 0 && GetSpriteWidth(9) == 0 && GetSpriteHeight("1") == 0, "no sprite");)sq", 4},
    {"SetSpriteBright GetSpriteBright", R"sq(
      LoadSprite(1, "a.bmp", false);
      Check(GetSpriteBright(1) == 255, "default");
      SetSpriteBright(1, 300); Check(GetSpriteBright(1) == 255, "clamped high");
      SetSpriteBright(1, -5); Check(GetSpriteBright(1) == 0, "clamped low");
      SetSpriteBright(1, 100); Check(GetSpriteBright(1) == 100, "set");
      SetSpriteBright(1, 100.0); Check(GetSpriteBright(1) == 0, "a float reads 0");
      Check(GetSpriteBright(2) == 0, "no sprite");)sq", 6},
    {"SetSpriteScale GetSpriteScaleX GetSpriteScaleY GetSpriteScaleCenterX GetSpriteScaleCenterY", R"sq(
      LoadSprite(1, "a.bmp", false);
      Check(near(GetSpriteScaleX(1), 1.0) && near(GetSpriteScaleY(1), 1.0), "default factors");
      Check(GetSpriteScaleCenterX(1) == 4 && GetSpriteScaleCenterY(1) == 2, "default centre: the middle");
      SetSpriteScale(1, 2.0, 0.5, 1, 3);
      Check(near(GetSpriteScaleX(1), 2.0) && near(GetSpriteScaleY(1), 0.5), "factors");
      Check(GetSpriteScaleCenterX(1) == 1 && GetSpriteScaleCenterY(1) == 3, "centre");
      SetSpriteScale(1, 2, 1, 1.0, 3);
      Check(GetSpriteScaleX(1) == 0.0 && GetSpriteScaleY(1) == 0.0 && GetSpriteScaleCenterX(1) == 0, "integers for floats read 0.0");
      Check(GetSpriteScaleX(7) == 0.0 && GetSpriteScaleCenterY(7) == 0, "no sprite");)sq", 6},
    {"SetSpriteRotate GetSpriteRotateX GetSpriteRotateY GetSpriteRotateZ GetSpriteRotateCenterX GetSpriteRotateCenterY", R"sq(
      LoadSprite(1, "a.bmp", false);
      Check(GetSpriteRotateZ(1) == 0 && GetSpriteRotateCenterX(1) == 4 && GetSpriteRotateCenterY(1) == 2, "defaults");
      SetSpriteRotate(1, 1, 2, 256, 7, 8);
      Check(GetSpriteRotateX(1) == 1 && GetSpriteRotateY(1) == 2 && GetSpriteRotateZ(1) == 256, "angles");
      Check(GetSpriteRotateCenterX(1) == 7 && GetSpriteRotateCenterY(1) == 8, "centre");
      SetSpriteRotate(1, 1.0, 2, "3", 7, 8);
      Check(GetSpriteRotateX(1) == 0 && GetSpriteRotateZ(1) == 0 && GetSpriteRotateY(1) == 2, "wrong types read 0");
      Check(GetSpriteRotateY(3) == 0, "no sprite");)sq", 5},
    {"SetSpriteLinear IsSpriteLinear", R"sq(
      LoadSprite(1, "a.bmp", false);
      Check(IsSpriteLinear(1), "default on");
      SetSpriteLinear(1, false); Check(!IsSpriteLinear(1), "off");
      SetSpriteLinear(1, true); SetSpriteLinear(1, 1); Check(!IsSpriteLinear(1), "an integer reads false");
      Check(!IsSpriteLinear(2), "no sprite");)sq", 4},
    {"LoadDivideSprite ReleaseDivideSprite IsEnableDivideSprite GetDivideSpriteWidth GetDivideSpriteHeight", R"sq(
      Check(LoadDivideSprite(1, "cells.bmp", false, 2, 3), "load");
      Check(IsEnableDivideSprite(1) && !IsEnableSprite(1), "its own kind");
      Check(GetDivideSpriteWidth(1) == 4 && GetDivideSpriteHeight(1) == 2, "one cell");
      Check(!LoadDivideSprite(2, "missing.bmp", false, 2, 3), "missing file");
      Check(!LoadDivideSprite(2, 1, false, 2, 3) && !IsEnableDivideSprite(2), "a wrong file type");
      ReleaseDivideSprite(1);
      Check(!IsEnableDivideSprite(1) && GetDivideSpriteWidth(1) == 0, "released");)sq", 6},
    {"SetDivideSpriteNum GetDivideSpriteNumX GetDivideSpriteNumY SetDivideSpritePos GetDivideSpritePosX GetDivideSpritePosY", R"sq(
      LoadDivideSprite(1, "cells.bmp", false, 2, 3);
      Check(GetDivideSpriteNumX(1) == 0 && GetDivideSpriteNumY(1) == 0, "cell 0, 0");
      SetDivideSpriteNum(1, 1, 2);
      Check(GetDivideSpriteNumX(1) == 1 && GetDivideSpriteNumY(1) == 2, "cell");
      SetDivideSpriteNum(1, "1", 2.0);
      Check(GetDivideSpriteNumX(1) == 0 && GetDivideSpriteNumY(1) == 0, "wrong types");
      SetDivideSpritePos(1, 3, 4);
      Check(GetDivideSpritePosX(1) == 3 && GetDivideSpritePosY(1) == 4, "position");
      SetDivideSpritePos(1, null, 4);
      Check(GetDivideSpritePosX(1) == 0 && GetDivideSpritePosX(2) == 0, "null reads 0");)sq", 5},
    {"SetDivideSpriteBright GetDivideSpriteBright SetDivideSpriteLinear IsDivideSpriteLinear", R"sq(
      LoadDivideSprite(1, "cells.bmp", false, 2, 3);
      SetDivideSpriteBright(1, 999); Check(GetDivideSpriteBright(1) == 255, "clamped");
      SetDivideSpriteBright(1, 40); Check(GetDivideSpriteBright(1) == 40, "set");
      SetDivideSpriteBright(1, "40"); Check(GetDivideSpriteBright(1) == 0, "a string reads 0");
      Check(IsDivideSpriteLinear(1), "linear by default");
      SetDivideSpriteLinear(1, false); Check(!IsDivideSpriteLinear(1) && !IsDivideSpriteLinear(5), "off");)sq", 5},
    {"SetDivideSpriteScale GetDivideSpriteScaleX GetDivideSpriteScaleY GetDivideSpriteScaleCenterX GetDivideSpriteScaleCenterY", R"sq(
      LoadDivideSprite(1, "cells.bmp", false, 2, 3);
      Check(GetDivideSpriteScaleCenterX(1) == 2 && GetDivideSpriteScaleCenterY(1) == 1, "centre of one cell");
      SetDivideSpriteScale(1, 3.0, 4.0, 5, 6);
      Check(near(GetDivideSpriteScaleX(1), 3.0) && near(GetDivideSpriteScaleY(1), 4.0), "factors");
      Check(GetDivideSpriteScaleCenterX(1) == 5 && GetDivideSpriteScaleCenterY(1) == 6, "centre");
      SetDivideSpriteScale(1, 3, 4, 5, 6);
      Check(GetDivideSpriteScaleX(1) == 0.0 && GetDivideSpriteScaleY(1) == 0.0, "integer factors read 0.0");)sq", 4},
    {"SetDivideSpriteRotate GetDivideSpriteRotateX GetDivideSpriteRotateY GetDivideSpriteRotateZ GetDivideSpriteRotateCenterX GetDivideSpriteRotateCenterY", R"sq(
      LoadDivideSprite(1, "cells.bmp", false, 2, 3);
      SetDivideSpriteRotate(1, 3, 4, 5, 6, 7);
      Check(GetDivideSpriteRotateX(1) == 3 && GetDivideSpriteRotateY(1) == 4 && GetDivideSpriteRotateZ(1) == 5, "angles");
      Check(GetDivideSpriteRotateCenterX(1) == 6 && GetDivideSpriteRotateCenterY(1) == 7, "centre");
      SetDivideSpriteRotate(1, 3, 4, 5, 6.0, true);
      Check(GetDivideSpriteRotateCenterX(1) == 0 && GetDivideSpriteRotateCenterY(1) == 0, "wrong types read 0");)sq", 3},
    {"LoadButtonSprite ReleaseButtonSprite IsEnableButtonSprite GetButtonSpriteWidth GetButtonSpriteHeight", R"sq(
      Check(LoadButton(1, 0), "load");
      Check(IsEnableButtonSprite(1) && GetButtonSpriteWidth(1) == 4 && GetButtonSpriteHeight(1) == 2, "one cell");
      Check(LoadButton(2, 6) && IsEnableButtonSprite(2), "a kind outside 0..5 loads its image");
      Check(GetButtonSpriteWidth(2) == 0 && !IsPushButtonSprite(2), "without a button");
      Check(LoadButtonSprite(3, 0, "button.bmp", false, 1, 3, 0, 0, 0, 1, 0, 2, 0, 2, 0, "2"), "a wrong cell type reads 0");
      Check(!LoadButtonSprite(4, 0, 7, false, 1, 3, 0, 0, 0, 1, 0, 2, 0, 2, 0, 2), "a wrong file type");
      ReleaseButtonSprite(1);
      Check(!IsEnableButtonSprite(1), "released");)sq", 7},
    {"SetButtonSpritePos GetButtonSpritePosX GetButtonSpritePosY IsIntersectButtonSprite", R"sq(
      LoadButton(1, 0);
      SetButtonSpritePos(1, 10, 20);
      Check(GetButtonSpritePosX(1) == 10 && GetButtonSpritePosY(1) == 20, "position");
      Check(IsIntersectButtonSprite(1, 11, 21) && !IsIntersectButtonSprite(1, 9, 21), "hit rectangle moved");
      Check(!IsIntersectButtonSprite(1, "11", 21.0), "wrong types");
      SetButtonSpritePos(1, "a", 20);
      Check(GetButtonSpritePosX(1) == 0 && GetButtonSpritePosX(8) == 0, "a string reads 0");)sq", 4},
    {"IsIntersectMouseButtonSprite IsIntersectMouseButtonSpriteFirst IsPushDownButtonSprite IsPushButtonSprite IsPushUpButtonSprite", R"sq(
      LoadButton(1, 2);
      SetButtonSpritePos(1, 10, 20);
      Suspend();
      Check(IsIntersectMouseButtonSprite(1) && IsIntersectMouseButtonSpriteFirst(1), "over and entered");
      Check(IsPushDownButtonSprite(1) && IsPushButtonSprite(1) && !IsPushUpButtonSprite(1), "went down");
      Check(!IsIntersectMouseButtonSprite("1") && !IsPushDownButtonSprite(1.0), "wrong id types");
      Suspend();
      Suspend();
      Check(IsIntersectMouseButtonSprite(1) && !IsIntersectMouseButtonSpriteFirst(1), "still over");
      Check(IsPushUpButtonSprite(1) && !IsPushButtonSprite(1), "a toggle goes up on the next click");)sq", 5,
     {{{11, 21}, {0}, {}}, {{11, 21}, {}, {}}, {{11, 21}, {0}, {}}}},
    {"PushDownButtonSprite PushUpButtonSprite DisableButtonSprite IsDisableButtonSprite", R"sq(
      LoadButton(1, 0);
      PushDownButtonSprite(1); Check(IsPushButtonSprite(1), "down");
      PushUpButtonSprite(1); Check(!IsPushButtonSprite(1), "up");
      PushDownButtonSprite("1"); Check(!IsPushButtonSprite(1), "a string id does nothing here");
      DisableButtonSprite(1); Check(IsDisableButtonSprite(1) && !IsDisableButtonSprite(2), "locked");
      PushUpButtonSprite(1); Check(!IsDisableButtonSprite(1), "putting it up unlocks it");)sq", 5},
    {"SetButtonSpriteEnableIntersect SetButtonSpriteEnableIntersectModeAlpha GetButtonSpriteEnableIntersect", R"sq(
      LoadButton(1, 0);
      Check(GetButtonSpriteEnableIntersect(1), "fed after load");
      SetButtonSpriteEnableIntersect(1, false);
      Check(!GetButtonSpriteEnableIntersect(1), "off");
      SetButtonSpriteEnableIntersectModeAlpha(1, true);
      Check(GetButtonSpriteEnableIntersect(1), "the alpha name only switches the feed on");
      SetButtonSpriteEnableIntersect(1, 1);
      Check(!GetButtonSpriteEnableIntersect(1) && !GetButtonSpriteEnableIntersect(2), "an integer reads false");
      SetButtonSpriteEnableIntersect(1, false);
      Suspend();
      Check(!IsIntersectMouseButtonSprite(1) && !IsPushButtonSprite(1), "without the feed the pointer is not seen");)sq", 5,
     {{{1, 1}, {0}, {}}}},
    {"SetButtonSpriteBright GetButtonSpriteBright SetButtonSpriteScale GetButtonSpriteScaleX GetButtonSpriteScaleY GetButtonSpriteScaleCenterX GetButtonSpriteScaleCenterY", R"sq(
      LoadButton(1, 3);
      SetButtonSpriteBright(1, 256); Check(GetButtonSpriteBright(1) == 255, "clamped");
      SetButtonSpriteBright(1, "1"); Check(GetButtonSpriteBright(1) == 0 && GetButtonSpriteBright(2) == 0, "a string reads 0");
      Check(GetButtonSpriteScaleCenterX(1) == 2 && GetButtonSpriteScaleCenterY(1) == 1, "centre of one cell");
      SetButtonSpriteScale(1, 1.5, 2.5, 3, 4);
      Check(near(GetButtonSpriteScaleX(1), 1.5) && near(GetButtonSpriteScaleY(1), 2.5), "factors");
      Check(GetButtonSpriteScaleCenterX(1) == 3 && GetButtonSpriteScaleCenterY(1) == 4, "centre");
      SetButtonSpriteScale(1, 1, 2, 3, 4);
      Check(GetButtonSpriteScaleX(1) == 0.0, "integers for floats read 0.0");)sq", 6},
    {"SetButtonSpriteRotate GetButtonSpriteRotateX GetButtonSpriteRotateY GetButtonSpriteRotateZ GetButtonSpriteRotateCenterX GetButtonSpriteRotateCenterY", R"sq(
      LoadButton(1, 4);
      SetButtonSpriteRotate(1, 9, 8, 7, 6, 5);
      Check(GetButtonSpriteRotateX(1) == 9 && GetButtonSpriteRotateY(1) == 8 && GetButtonSpriteRotateZ(1) == 7, "angles");
      Check(GetButtonSpriteRotateCenterX(1) == 6 && GetButtonSpriteRotateCenterY(1) == 5, "centre");
      SetButtonSpriteRotate(1, "9", 8, 7, 6, 5);
      Check(GetButtonSpriteRotateX(1) == 0 && GetButtonSpriteRotateX(3) == 0, "wrong types read 0");)sq", 3},
    {"LoadParticleSprite ReleaseParticleSprite IsEnableParticleSprite SetParticleSpriteBright", R"sq(
      Check(LoadParticleSprite(1, "a.bmp", "", "", "", "", 270, 4, 100), "load");
      Check(IsEnableParticleSprite(1) && !IsEnableParticleSprite(2), "enabled");
      Check(LoadParticleSprite(2, "x.bmp", "y.bmp", "", "", "", 90, 2, 10), "no image loads: still an emitter");
      SetParticleSpriteBright(1, 512);
      SetParticleSpriteBright(2, "9");
      Check(LoadParticleSprite(3, 1, 2, 3, 4, 5, "270", 4.0, 100), "wrong types load an empty emitter");
      ReleaseParticleSprite(3);
      Check(!IsEnableParticleSprite(3), "released");)sq", 5, {},
     [](DuruZudo::CGameScript& s) {
         // The script passed 512, so this shows the clamp to 255.
         EXPECT_EQ(s.FindParticleSprite(1)->GetBright(), 255);
         // The script passed the string "9", which reads as 0 and not as 9.
         EXPECT_EQ(s.FindParticleSprite(2)->GetBright(), 0);
         // Neither of this emitter's two image names is a file that loads. The load still answers
         // true and the sprite exists, but it has no particles, so code that walks the list must
         // cope with an empty one.
         EXPECT_TRUE(s.FindParticleSprite(2)->GetParticles().empty());
     }},
    {"MessageBox", R"sq(
      Check(MessageBox("text", "caption", 0, 1) == true, "an OK box answers true");
      Check(MessageBox("text", "caption", 1, 2) == true, "yes");
      Check(MessageBox("text", "caption", 2, 0) == null, "another mode gives null");
      Check(MessageBox(1, 2, "1", 0) == true, "wrong types: empty texts, mode 0 (an OK box)");)sq", 4},
    {"IsPushKey IsPushGameKey", R"sq(
      Suspend();
      Check(IsPushKey("VK_ESCAPE", 1) && IsPushKey("VK_ESCAPE", 0) && !IsPushKey("VK_ESCAPE", 2), "escape went down");
      Check(!IsPushKey("vk_escape", 1), "names are case-sensitive");
      Check(IsPushKey("VK_ESCAPE", 3) == null && IsPushKey("VK_ESCAPE", -1) == null, "other modes give null");
      Check(IsPushGameKey("GK_SKIP", 1) && !IsPushGameKey("GK_OK", 0), "game key 4");
      Check(IsPushGameKey("GK_SKIP", 7) == null, "game key mode outside 0..2");
      Check(!IsPushKey(27, 1), "a number is no name");
      Suspend();
      Check(IsPushKey("VK_ESCAPE", 2) && IsPushGameKey("GK_SKIP", 2), "released");)sq", 7,
     {{{0, 0}, {}, {0x1B, 0x11}}, {{0, 0}, {}, {}}}},
    {"IsPushLButton IsPushRButton IsPushMButton GetMousePosX GetMousePosY IsPushGameKey", R"sq(
      Suspend();
      Check(GetMousePosX() == 30 && GetMousePosY() == 40, "position");
      Check(IsPushLButton(1) && IsPushLButton(0) && !IsPushRButton(0) && IsPushMButton(1), "buttons");
      Check(IsPushGameKey("GK_typo", 1), "a missing game-key name asks GK_OK");
      Check(IsPushLButton(3) == null && IsPushRButton("0") == false, "a string mode reads 0 (held)");
      Check(IsPushMButton(9) == null, "no result");)sq", 5,
     {{{30, 40}, {0, 2}, {}}}},
    {"SetGuardMouse IsGuardMouse", R"sq(
      Check(!IsGuardMouse(), "free");
      SetGuardMouse(3); Check(IsGuardMouse(), "locked");
      SetGuardMouse(0); Check(!IsGuardMouse(), "unlocked");
      SetGuardMouse("3"); Check(!IsGuardMouse(), "a string reads 0");)sq", 4},
    {"GetRandom GetSin GetCos", R"sq(
      Check(GetRandom(0) == 0 && GetRandom("5") == 0, "0 for 0");
      local ok = true;
      for (local i = 0; i < 50; i++) { local r = GetRandom(10); ok = ok && r >= 0 && r < 10; }
      Check(ok, "range");
      Check(near(GetSin(128), 1.0) && near(GetSin(0), 0.0), "quarter turn");
      local same = true;
      for (local a = -600; a < 600; a += 37) same = same && GetCos(a) == GetSin(a + 128) && GetSin(a) == GetSin(a + 512);
      Check(same, "cos is sin shifted; the table repeats");
      Check(GetSin(128.0) == 0.0, "a float angle reads 0");)sq", 5},
    {"GetCos", R"sq(
      local max = 2147483647, min = -max - 1;
      Check(GetCos(max) == GetSin(127) && GetCos(min) == GetSin(128), "the ends of the range turn as any angle");)sq", 1},
    {"CreateCounter ReleaseCounter SetCounter GetCounterValue", R"sq(
      Check(CreateCounter(1, 0), "linear");
      Check(!CreateCounter(2, 4) && GetCounterValue(2, 0) == 0, "another kind");
      SetCounter(1, 0, 100, 10);
      Check(GetCounterValue(1, 9) == 100 && GetCounterValue(1, 20) == 100 && GetCounterValue(1, 0) == 0, "nine steps");
      Check(CreateCounter(3, 1) && CreateCounter(4, 2) && CreateCounter(5, 3), "curves");
      SetCounter(3, 0, 100, 10);
      Check(GetCounterValue(3, 9) == 100, "quadratic end");
      ReleaseCounter(1);
      Check(GetCounterValue(1, 9) == 0, "released");
      Check(CreateCounter(6, "0") && GetCounterValue(6, 0) == 0, "a string kind reads 0: linear");)sq", 7},
    {"Suspend", R"sq(
      ::stage <- 1;
      Suspend();
      Check(::stage == 1, "resumed after the call");
      ::stage <- 2;
      Suspend();
      Check(::stage == 2, "again");)sq", 2, {{}, {}, {}}},
};


// Sounds: "c.wav" is half a second of a constant level on both sides.
const FunctionRow kSoundRows[] = {
    {"LoadSound ReleaseSound PlaySound StopSound IsPlaySound", R"sq(
      Check(LoadSound(1, "c.wav", 1), "load");
      Check(!LoadSound(2, "missing.wav", 0), "a missing file");
      Check(!IsPlaySound(1) && PlaySound(1, 1, 0.0) && IsPlaySound(1), "plays");
      Check(!PlaySound("1", 1, 0.0) && !IsPlaySound(2), "no sound under id 0 or 2");
      Check(StopSound(1) && !IsPlaySound(1), "stopped");
      Check(!StopSound(1.0), "a float id");
      ReleaseSound(1);
      Check(!PlaySound(1, 1, 0.0) && !IsPlaySound(1), "released");)sq", 7},
    {"PauseSound ReplaySound IsPauseSound IsLoopSound", R"sq(
      LoadSound(1, "c.wav", 0);
      Check(PlaySound(1, 0, 0.0) && IsLoopSound(1), "endless");
      Check(PauseSound(1) && IsPauseSound(1), "paused");
      Check(ReplaySound(1) && !IsPauseSound(1) && IsPlaySound(1), "again");
      Check(!PauseSound(5) && !ReplaySound(5) && !IsPauseSound(5) && !IsLoopSound(5), "no sound");)sq", 4},
    {"SetVolumeSound GetVolumeSound SetPanSound GetPanSound", R"sq(
      LoadSound(1, "c.wav", 1);
      Check(SetVolumeSound(1, 50) && GetVolumeSound(1) == 50, "volume");
      Check(SetVolumeSound(1, 50.0) && GetVolumeSound(1) == 0, "a float reads 0");
      SetVolumeSound(1, 50);
      Check(SetPanSound(1, -30) && GetPanSound(1) == -30, "pan");
      Check(!SetVolumeSound(4, 10) && GetVolumeSound(4) == 0 && GetPanSound(4) == 0, "no sound");
      LoadSound(3, "c.wav", 7);
      SetVolumeSound(3, 100);)sq", 4, {},
     [](DuruZudo::CGameScript& s) {
         // The script left sound 1 at volume 50, held natively as 500 on a scale of 1000. With its
         // category at 800 the volume in effect is 500 * 800 / 1000 = 400.
         s.SetCategoryVolume(1, 800);
         EXPECT_EQ(s.FindSound(1)->GetVolume(), 400);
         // The sound's own volume stays as the script set it. Only the product changes with the
         // category, so a later category change starts from 500 again and not from 400.
         EXPECT_EQ(s.FindSound(1)->GetOwnVolume(), 500);
         // Lowers all three categories, 0 to 2, so that the check on sound 3 below means
         // something: in any of them its full volume would come out as 1000 * 100 / 1000 = 100.
         for (int c = 0; c < 3; ++c) s.SetCategoryVolume(c, 100);
         // 500 * 100 / 1000 = 50, computed from the own volume; starting from the earlier 400
         // would have given 40.
         EXPECT_EQ(s.FindSound(1)->GetVolume(), 50);
         // A category outside 0..2 has no category volume.
         EXPECT_EQ(s.FindSound(3)->GetCategory(), DuruZudo::CGameScript_SoundTask::kNoCategory);
         // Sound 3 was loaded with category 7 and set to 100, which is 1000 natively, and no
         // category scales it down.
         EXPECT_EQ(s.FindSound(3)->GetVolume(), 1000);
     }},
    {"SetFrequencySound GetFrequencySound SetCurrentPosSound GetCurrentPosSound", R"sq(
      LoadSound(1, "c.wav", 2);
      Check(SetFrequencySound(1, 22050) == (GetFrequencySound(1) == 22050), "the result tells whether the rate changed");
      Check(GetFrequencySound("1") == 0 && !SetFrequencySound("1", 22050), "a string id");
      Check(SetCurrentPosSound(1, 0.25) && near(GetCurrentPosSound(1), 0.25), "position");
      Check(GetCurrentPosSound(6) == 0.0 && GetFrequencySound(6) == 0 && !SetCurrentPosSound(6, 0.1), "no sound");)sq", 4},
    {"FadeInSound FadeOutSound FadeVolumeSound FadePanSound", R"sq(
      LoadSound(1, "c.wav", 0);
      Check(FadeInSound(1, 1, 100, 0.0) && IsPlaySound(1), "fades in");
      Check(FadeVolumeSound(1, 20, 100) == null && FadePanSound(1, 50, 100) == null, "no results");
      Check(FadeOutSound(1, 100), "fades out");
      Check(!FadeInSound(2, 1, 100, 0.0) && !FadeOutSound(2, 100), "no sound");
      FadeVolumeSound(1, "20", 100);)sq", 4, {},
     [](DuruZudo::CGameScript& s) { EXPECT_EQ(s.FindSound(1)->GetOwnVolume(), 0); }},
    {"LoadSound ReleaseSound SetVolumeSound GetVolumeSound SetPanSound GetPanSound FadeVolumeSound FadePanSound", R"sq(
      local max = 2147483647, min = -max - 1;
      Check(LoadSound(max, "c.wav", 1) && !IsPlaySound(max), "the last id");
      Check(SetVolumeSound(max, max) && GetVolumeSound(max) == 100, "the loudest");
      Check(SetPanSound(max, min) && GetPanSound(max) == -100, "the leftmost");
      FadeVolumeSound(max, min, 100);
      FadePanSound(max, max, 100);
      ReleaseSound(max);
      Check(!SetVolumeSound(max, 10), "released");)sq", 4, {},
     [](DuruZudo::CGameScript& s) { EXPECT_EQ(s.FindSound(INT_MAX), nullptr); }},
};

// Runs kSoundRows on the sound fixture, which supplies the folder dir and Drive(). Unlike the
// picture rows, these tests make their own script object and recorder, because the script has to
// be run and destroyed under Drive().
class SoundScriptFunctions : public soundtest::SoundTest, public ::testing::WithParamInterface<FunctionRow> {};

// Writes the sound and the script into the test's folder, runs test() while the clock moves, then
// the row's callback, and destroys the script before judging the result. Nothing here calls a
// frame, so a sound row's body must not use Suspend().
TEST_P(SoundScriptFunctions, EffectsAndTypeErrors) {
    const FunctionRow& row = GetParam();
    // 44100 samples shared by 2 channels make 22050 frames, which at 44100 a second last 0.5 s.
    // The row that seeks to 0.25 relies on that length.
    dir.Write("c.wav", soundfix::Wave(std::vector<int16_t>(44100, 10000), 2, 44100));
    // Scripts name their files without a folder, so the test's folder has to be the current one
    // for as long as the script may open files.
    ScopedCurrentDirectory here(dir.Path());
    // Declared before the script, so it is destroyed after it: the script is given a pointer to
    // this object and must not outlive it.
    CheckRecorder recorder;
    // The sound calls wait on the virtual clock: they run on a thread of
    // their own while the clock moves.
    auto script = std::make_unique<DuruZudo::CGameScript>();
    // An ASSERT and not an EXPECT, since the lines below use the script's virtual machine.
    ASSERT_TRUE(script->Initialize(1024));
    // Binds the script's Check to this recorder. It has to be in place before test() is called, as
    // the bodies look the name up when they run.
    script->GetSquirrel()->RegisterFunction<CheckRecorder>("Check", &CheckRecorder::Check, &recorder);
    // The line break before the closing brace keeps the brace out of reach of a line comment at
    // the end of a body.
    dir.Write("test.txt", std::string(kPrelude) + "function test() {" + row.body + "\n}\n");
    ASSERT_TRUE(script->LoadScript("test.txt"));
    Drive([&] { return script->CallFunction("test"); });
    // Goes through Drive() as well, because a callback works on the sound objects. The comma
    // expression supplies a result, as the callback returns nothing. It has to come before the
    // reset below, which ends the life of the objects it looks up.
    if (row.after) Drive([&] { return (row.after(*script), true); });
    // Destroys the script while the clock is still being driven, instead of leaving it to the end
    // of the scope, which comes after the last Drive() call.
    Drive([&] { return (script.reset(), true); });
    // A script that breaks off leaves no failed Check behind, so an empty failure list alone
    // proves little. If the first row stopped after its third Check, the recorder would hold 3
    // against the row's 7.
    EXPECT_EQ(recorder.checks, row.checks) << row.functions;
    EXPECT_TRUE(recorder.failures.empty()) << row.functions << ": " << ::testing::PrintToString(recorder.failures);
}

// No name generator is given, so the tests are numbered by their place in the table, and a row
// inserted in the middle renumbers those after it. That is why the messages print the row's
// functions.
INSTANTIATE_TEST_SUITE_P(Rows, SoundScriptFunctions, ::testing::ValuesIn(kSoundRows));

// Runs kRows on the fixture that owns the script, the recorder, the mouse and the keyboard and can
// step a frame. No clock has to be driven here, so everything happens on the test's own thread.
class GameScriptFunctions : public GameScriptTest, public ::testing::WithParamInterface<FunctionRow> {};

// Calls test() once, then goes through the row's frames, each resuming the script where it last
// suspended, and compares the recorder with the row at the end.
TEST_P(GameScriptFunctions, EffectsAndTypeErrors) {
    const FunctionRow& row = GetParam();
    // Answers message boxes without a user. The fixed answer is yes, so the MessageBox row expects
    // true from modes 0 and 1, and its null for mode 2 comes from the mode and not from the
    // answer.
    window::SetMessageBoxPolicy([](const window::MessageBoxRequest&) { return IDYES; });
    ASSERT_TRUE(Load(std::string(kPrelude) + "function test() {" + row.body + "\n}\n")) << row.functions;
    // Runs up to the first Suspend(), or to the end for a row without one; such rows are finished
    // here and skip the loop.
    script->CallFunction("test");
    // The toggle row shows the steps: its button lies at 10, 20 and is 4 by 2, so the pointer at
    // 11, 21 is over it. Frame 1 holds button 0 and the toggle goes down, frame 2 lets go, and
    // frame 3 is a new press that puts it up. Without frame 2 the button would merely stay held.
    for (const InputStep& step : row.frames) {
        mouse.pos = step.mouse;
        // Both devices are polled once per frame, before Frame(), so that the resumed script sees
        // this step's input. Polling twice would turn a fresh press into a held one.
        mouse.Poll(step.mouseHeld);
        keyboard.Poll(step.keysHeld);
        Frame();
    }
    // The policy is set through a free function and not through the fixture, so it is taken back
    // here and does not answer boxes in later tests.
    window::SetMessageBoxPolicy(nullptr);
    EXPECT_EQ(recorder.checks, row.checks) << row.functions;
    EXPECT_TRUE(recorder.failures.empty()) << row.functions << ": " << ::testing::PrintToString(recorder.failures);
    // Runs on the script as the last frame left it. The fixture still owns the object, so the
    // callback may look sprites up but must not keep them.
    if (row.after) row.after(*script);
}

// A suite separate from the sound rows, though both use the same row type, because the fixture
// decides how a row is run.
INSTANTIATE_TEST_SUITE_P(Rows, GameScriptFunctions, ::testing::ValuesIn(kRows));

// Scale and turn centres may be any int: the pictures draw with them at
// the ends of the range (the centre's negation does not overflow).
TEST_F(GameScriptTest, PicturesDrawWithTheirCentresAtTheEndsOfInt) {
    // Loads one picture of each kind, plain, divided and button, and mixes both ends of the range
    // over their scale and turn centres. The lowest int is written as -max - 1. It is the critical
    // value: its negation, 2147483648, does not fit an int.
    ASSERT_TRUE(Load(std::string(kPrelude) + R"sq(
function test() {
  local max = 2147483647, min = -max - 1;
  LoadSprite(1, "a.bmp", false); LoadDivideSprite(2, "cells.bmp", false, 2, 3); LoadButton(3, 0);
  SetSpriteScale(1, 1.0, 1.0, min, 0); SetSpriteRotate(1, 0, 0, 0, min, max);
  SetDivideSpriteScale(2, 2.0, 1.0, max, min); SetDivideSpriteRotate(2, 0, 0, 128, min, min);
  SetButtonSpriteScale(3, 1.0, 0.5, min, min); SetButtonSpriteRotate(3, 0, 0, 0, max, min);
  Check(GetSpriteScaleCenterX(1) == min && GetDivideSpriteRotateCenterY(2) == min, "kept as given");
}
)sq"));
    // The body has no Suspend(), so all three pictures have their centres before the draw below.
    script->CallFunction("test");
    // No pixel is compared. The point is that drawing gets through with these centres, which a
    // build that traps signed overflow checks most strictly.
    Render(0xff000000, [&] { script->Draw(); });
    // The single Check also shows that the getters give the lowest int back as it was set, neither
    // clamped nor wrapped.
    EXPECT_EQ(recorder.checks, 1);
    EXPECT_TRUE(recorder.failures.empty()) << ::testing::PrintToString(recorder.failures);
}

// A script's particle count is held to what a screen can show, with one
// log line; the load (its thousand steps run ahead) returns at once.
TEST_F(GameScriptTest, ParticleCountsBeyondAScreenfulAreCapped) {
    using DuruZudo::CGameScript_ParticleSpriteTask;
    // A particle count handed to the script, and whether loading it must leave a log line about
    // the cap.
    struct Row {
        int count;
        bool capped;
    };
    // The limit itself is still allowed: kMaxCount is not logged, while the two larger counts are.
    // Negative counts are not capped either and must load without a log line. The last entry is
    // the lowest int, written as a difference because 2147483648 is no int literal.
    const Row rows[] = {{2147483647, true}, {1000000, true}, {CGameScript_ParticleSpriteTask::kMaxCount, false},
                        {40, false}, {-1, false}, {-2147483647 - 1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        // A new capture for each row, opened before the load, so that a line logged for one count
        // is not taken for the next one's.
        LogCapture log;
        // In the script too, the lowest int has to be an expression: the digits 2147483648 are
        // read before the minus applies and exceed a 32-bit integer. The other counts, such as -1,
        // can stand as they are.
        const std::string count = row.count == INT_MIN ? "(-2147483647 - 1)" : std::to_string(row.count);
        ASSERT_TRUE(Load("function test() { LoadParticleSprite(4, \"a.bmp\", \"\", \"\", \"\", \"\", 0, 10, " +
                         count + "); }\n"));
        script->CallFunction("test");
        // Looked up on the native side, under the id 4 used in the script, because the size of the
        // particle list is what matters here.
        const CGameScript_ParticleSpriteTask* particles = script->FindParticleSprite(4);
        ASSERT_NE(particles, nullptr);
        // Holds for all rows, capped or not: the list stays within the base class's own limit,
        // which is a different constant from the kMaxCount that bounds the script's argument.
        EXPECT_LE(particles->GetParticles().size(), size_t(DuruZudo::CParticleBase::kMaxParticles));
        // Kept in a variable because the lines are both searched and printed if the expectation
        // fails.
        const std::vector<std::string> lines = log.Take();
        // Searches for the function's name only, so the rest of the message may be reworded;
        // renaming the function in the log text would break the test.
        const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("CGameScript_ParticleSpriteTask::Load()") != std::string::npos;
        });
        EXPECT_EQ(logged, row.capped) << ::testing::PrintToString(lines);
        // Lets the emitter run on for a few frames, so that the odd counts pass through the update
        // as well as the load. No result is checked, only that the frames get through.
        for (int i = 0; i < 3; ++i) Frame();
    }
}

// The rows between them name every bound function of the object.
TEST_F(GameScriptTest, TheRowsCoverEveryScriptFunction) {
    // A set, because names recur: IsPushGameKey stands in two rows and LoadSound in more, yet each
    // counts once.
    std::set<std::string> names;
    // Copies both tables into one list, as the arrays differ in length and cannot be walked
    // together. A third table would have to be added here, or its functions would seem uncovered.
    std::vector<FunctionRow> rows(std::begin(kRows), std::end(kRows));
    rows.insert(rows.end(), std::begin(kSoundRows), std::end(kSoundRows));
    for (const FunctionRow& row : rows) {
        std::istringstream words(row.functions);
        for (std::string w; words >> w;) names.insert(w);
    }
    // Works together with the typeof checks below. A function without a row makes the set one too
    // small. A misspelt name could make up the number again, but then fails the lookup in the
    // script.
    EXPECT_EQ(names.size(), size_t(DuruZudo::CGameScript::kFunctionCount));
    std::string body;
    // Builds one line per name, for example Check(typeof LoadSprite == "function", "LoadSprite").
    // The functions are only looked up and not called, so no sprite, sound or input is needed.
    for (const std::string& name : names) body += "Check(typeof " + name + " == \"function\", \"" + name + "\");\n";
    ASSERT_TRUE(Load("function test() {\n" + body + "}\n"));
    script->CallFunction("test");
    // Reading an unknown name is an error in Squirrel and ends the script there, so a misspelt one
    // shows as a count that is too low. The set is sorted, so the count also tells where it
    // stopped: after 10 checks, the eleventh name in order is the unknown one.
    EXPECT_EQ(recorder.checks, int(names.size()));
    EXPECT_TRUE(recorder.failures.empty()) << ::testing::PrintToString(recorder.failures);
}

}  // namespace
}  // namespace gloam::testing
