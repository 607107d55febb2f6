// The picture and effect commands: backgrounds, the scene-layer pairs,
// sprites and their transforms, overlays, the screen transition that brings
// pending pictures in, flashes, shakes and waves.  Every command goes on in
// the same frame except UpdateCg and FlushCmd.
#include <cstdint>

#include "engine/base/DataValue.h"
#include "engine/base/Matrix.h"
#include "engine/base/SinTable.h"
#include "engine/kernels/transition/BitmapFadeInfo.h"
#include "engine/scenario/TalkCommandKit.h"
#include "engine/transitions/Trans3DFade.h"

namespace DuruZudo {

namespace {

using TovoGameSDK4th::Base::DataValue::Add;

// Picture ids with a fixed role.
enum : int {
    // Ids shared by the commands below: a Begin command loads under its id and the matching End
    // command removes the same id, so the two must keep using one constant.
    kBackground = CTalkManager::kBackgroundId,
    // Sprite 160 has a twin at 161 made from the companion file. LoadSprite, ChangeSpriteInfo,
    // BeginWave and EndWave repeat their work on the twin when they are given 160.
    kPairedSprite = 160,
    kPairedCompanion = 161,
    kNoise = 10000,
    kSand = 9998,
    kRain = 9997,
    kRainEx = 9996,
    kFog = 9999,
    kSlash = CTalkManager::kSlashId,
};
// Scene layers stand this far from the middle.
constexpr int kLayerShift = 170;
// The transition of a slash effect.
constexpr int kSlashTransition = 1;
// Counted in frames already, so it goes to BeginTransition without MsToFrames, unlike the script's
// own times.
constexpr int kSlashTransitionFrames = 20;

// Each component keeps its low 8 bits, so an out of range value wraps and cannot spill into its
// neighbour: 256 becomes 0 and -1 becomes 255. (255, 128, 0) gives 0xffff8000.
uint32_t OpaqueColor(int r, int g, int b) {
    return 0xff000000u | (static_cast<uint32_t>(r & 0xff) << 16) | (static_cast<uint32_t>(g & 0xff) << 8) |
           static_cast<uint32_t>(b & 0xff);
}

// Takes the name as the script wrote it; companion names are not marked by the commands here.
void MarkSeen(CTalkManager& talk, const std::string& file) { talk.GetConfig()->MarkCgSeen(file); }

// Placement by mode m with offsets (dx, dy) for the picture's own size, then
// alpha 256 (held to 255).  A text picture stands centred vertically.  The
// offsets come from the scenario: the sums saturate.
void Place(CTalkManager& talk, int id, int mode, int dx, int dy, bool centreVertically = false) {
    // The size belongs to the picture now under the id, so a command that makes a picture has to
    // load it before placing it.
    const SIZE size = talk.GetImageSize(id);
    const int w = static_cast<int>(size.cx), h = static_cast<int>(size.cy);
    const int screenW = talk.GetScreenWidth(), screenH = talk.GetScreenHeight();
    // Pictures stand on the bottom edge unless centred: on a screen 720 high, a picture 600 high
    // with dy 0 gets y 120, or 60 when centred. Mode 0 does not use this value and takes dy as the
    // top edge.
    const int y = Add(dy, centreVertically ? (screenH - h) / 2 : screenH - h);
    // Negative for a picture wider than the screen, which then overhangs on both sides. With a
    // screen of 1280 and a width of 400 it is 440, so dx 0 gives x 440 in mode 1, 270 in mode 2
    // and 610 in mode 3.
    const int centred = (screenW - w) / 2;
    // An unknown mode keeps the position the picture has, but the alpha below is still set.
    switch (mode) {
        case 0: talk.SetImagePosition(id, dx, dy); break;
        case 1: talk.SetImagePosition(id, Add(dx, centred), y); break;
        case 2: talk.SetImagePosition(id, Add(dx, centred - kLayerShift), y); break;
        case 3: talk.SetImagePosition(id, Add(dx, centred + kLayerShift), y); break;
        default: break;
    }
    // Runs for every mode, so a caller that wants another alpha must set it after Place, as
    // ChangeInfo does.
    talk.SetImageAlpha(id, 256);
}

// A created picture shown at once (flag 0) or with its show effect (flag 1:
// kind and milliseconds; at once as well while skipping).
void ShowCreated(CTalkManager& talk, int id, int flag, int effectKind, int effectMs) {
    // Any flag but 0 takes the effect path; the callers let only 0 and 1 through with
    // IsCreateFlag.
    if (flag == 0) {
        talk.ShowImageNow(id);
        return;
    }
    // The effect is set before ShowImage starts the showing, so that the start finds the new kind
    // and length.
    talk.SetImageShowEffect(id, effectKind, talk.MsToFrames(effectMs));
    talk.ShowImage(id);
    // ShowImageNow comes after the normal start and cuts the effect short, so skipping does not
    // wait for it.
    if (talk.IsSkipping()) talk.ShowImageNow(id);
}

// Separates the flags that make a picture from those that only place one: with flag 2,
// LoadSpriteLike and LoadText skip the load and the show effect and go straight to Place.
bool IsCreateFlag(int flag) { return flag == 0 || flag == 1; }

// The sprite commands: p0 mode, p1 dx, p2 dy, p3 id, p4 flag (0 at once, 1
// with effect, other: no picture made, an existing one placed), p5 effect
// kind, p6 effect ms, s0 file; `load` makes the picture of an id and file.
template <class Load>
void LoadSpriteLike(CTalkManager& talk, const ScriptCommand& c, int id, const std::string& file, Load load) {
    // `id` and `file` come as arguments and are not read from the command, so that LoadSprite can
    // run the same parameters again for the companion.
    const int* p = c.param;
    if (IsCreateFlag(p[4])) {
        // Flag 1 loads with the immediate argument true, since the picture brings its own show
        // effect; flag 0 passes false, as the commands that work with the next transition do.
        load(id, p[4] != 0, file);
        ShowCreated(talk, id, p[4], p[5], p[6]);
    }
    // Placed after the load because Place measures the picture. This also resets the alpha to full
    // for an existing picture that is only being moved.
    Place(talk, id, p[0], p[1], p[2]);
}

// Starts the screen transition p0 over p1 milliseconds. The bitmap fade is settled first, loaded
// or released, so that BeginTransition starts with the right one. While skipping, the transition
// is type 0 with no frames and the script goes on in the same frame; otherwise the command ends
// the frame's run of commands.
class CTransUpdateCg : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        using namespace TovoGameSDK4th::Base::Graphics;
        if (talk.IsSkipping()) {
            ReleaseBitmapFade();
            talk.BeginTransition(0, 0);
            return kTranslateContinue;
        }
        // Only type 2 with a file name uses a bitmap; type 2 without one goes to the release
        // below.
        if (!c.str[0].empty() && c.param[0] == 2) {
            // Loaded for the screen's size; p2 then goes in as the fade's parameter.
            LoadBitmapFade(c.str[0], talk.GetScreenWidth(), talk.GetScreenHeight());
            SetBitmapFadeParam(c.param[2]);
        } else {
            // Drops a bitmap left by an earlier command, so that it does not stay loaded for a
            // transition that has none.
            ReleaseBitmapFade();
        }
        talk.BeginTransition(c.param[0], talk.MsToFrames(c.param[1]));
        return kTranslateDone;
    }
};

// The background sits at the top left corner with no centring or scaling here, so the image is
// expected to cover the screen by itself. LoadCg runs this same code.
class CTransLoadBg : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        talk.LoadImage(kBackground, false, c.str[0]);
        talk.SetImagePosition(kBackground, 0, 0);
        talk.SetImageAlpha(kBackground, 256);
        talk.ShowImageNow(kBackground);
        MarkSeen(talk, c.str[0]);
        return kTranslateContinue;
    }
};

// The background id does not stay empty: a plain picture of the screen's size in colour p0, p1, p2
// takes the place of the removed one.
class CTransDeleteBg : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        talk.RemoveImage(kBackground, false);
        talk.LoadColor(kBackground, false, talk.GetScreenWidth(), talk.GetScreenHeight(),
                       OpaqueColor(c.param[0], c.param[1], c.param[2]));
        talk.ShowImageNow(kBackground);
        return kTranslateContinue;
    }
};

// The pair of a scene layer 0..2 and its shift; false for another layer.
bool LayerPair(int layer, int* first, int* shift) {
    // The first ids do not rise with the layer: layer 1 is 400 on the left and layer 2 is 300 on
    // the right. The second picture of a pair is always the first id plus 1.
    static constexpr int kFirst[] = {200, 400, 300};
    static constexpr int kShift[] = {0, -kLayerShift, kLayerShift};
    // Guards the table reads. The outputs stay untouched on false, so callers must test the result
    // before using them.
    if (layer < 0 || layer > 2) return false;
    *first = kFirst[layer];
    *shift = kShift[layer];
    return true;
}

// Both variants of a scene picture are loaded at the same place, and only the one chosen by the
// image variant is shown.
class CTransLoadSc : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        const std::string& file = c.str[0];
        int first = 0, shift = 0;
        // For a layer outside 0..2 nothing is loaded, yet the file is still marked as seen below.
        if (LayerPair(c.param[0], &first, &shift)) {
            const int second = first + 1;
            talk.LoadImage(first, false, file);
            // Needs the first picture loaded. Its width also places the second one, so the two
            // share their left edge even if their widths differ.
            const int centred = (talk.GetScreenWidth() - static_cast<int>(talk.GetImageSize(first).cx)) / 2;
            // With a screen of 1280, a width of 1000, layer 1 and p2 of 10: 140 - 170 + 10 = -20.
            // The y is p3 as given, from the top edge.
            const int x = Add(c.param[2], centred + shift);
            talk.SetImagePosition(first, x, c.param[3]);
            talk.SetImageAlpha(first, 256);
            talk.LoadImage(second, false, CompanionName(file));
            talk.SetImagePosition(second, x, c.param[3]);
            talk.SetImageAlpha(second, 256);
            // Variant 0 shows the companion, any other value the picture named in the script.
            // BeginWave uses the same rule for the sprite pair.
            talk.ShowImageNow(talk.GetConfig()->GetImageVariant() == 0 ? second : first);
        }
        MarkSeen(talk, file);
        return kTranslateContinue;
    }
};

// Removes both pictures of the layer's pair, whichever is the shown one; an unknown layer does
// nothing.
class CTransDeleteSc : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        int first = 0, shift = 0;
        if (!LayerPair(c.param[0], &first, &shift)) return kTranslateContinue;
        talk.RemoveImage(first, false);
        talk.RemoveImage(first + 1, false);
        return kTranslateContinue;
    }
};

// A sprite loaded as 160 also gets its companion as 161, with the same mode, offsets, flag and
// effect. Each is placed by its own size, so files of different sizes end up with different
// corners.
class CTransLoadSprite : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        MarkSeen(talk, c.str[0]);
        const auto load = [&](int id, bool immediate, const std::string& file) { talk.LoadImage(id, immediate, file); };
        const int id = c.param[3];
        LoadSpriteLike(talk, c, id, c.str[0], load);
        if (id == kPairedSprite) LoadSpriteLike(talk, c, kPairedCompanion, CompanionName(c.str[0]), load);
        return kTranslateContinue;
    }
};

// The same handling as LoadSprite, but the picture is made by LoadAnime, which also takes p7, p8
// and p9. No companion is made here, even for id 160.
class CTransLoadSpriteAnime : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        MarkSeen(talk, c.str[0]);
        const int* p = c.param;
        LoadSpriteLike(talk, c, p[3], c.str[0], [&](int id, bool immediate, const std::string& file) {
            talk.LoadAnime(id, immediate, file, p[7], p[8], p[9] != 0);
        });
        return kTranslateContinue;
    }
};

// As LoadSpriteAnime, with LoadAura and p7 as its one extra value.
class CTransLoadSpriteAura : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        MarkSeen(talk, c.str[0]);
        LoadSpriteLike(talk, c, c.param[3], c.str[0], [&](int id, bool immediate, const std::string& file) {
            talk.LoadAura(id, immediate, file, c.param[7]);
        });
        return kTranslateContinue;
    }
};

class CTransDeleteSprite : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        const int id = c.param[0];
        // Mode 0 removes the picture with the next transition; mode 1 hides it with its own
        // effect, p2 being the kind and p3 the milliseconds. Other modes do nothing.
        if (c.param[1] == 0) {
            talk.RemoveImage(id, false);
            if (id == kPairedSprite) talk.RemoveImage(kPairedCompanion, false);
        } else if (c.param[1] == 1) {
            // The effect goes in before the hiding starts, and skipping then ends it at once, as
            // in ShowCreated.
            talk.SetImageHideEffect(id, c.param[2], talk.MsToFrames(c.param[3]));
            talk.HideImage(id);
            if (talk.IsSkipping()) talk.HideImageNow(id);
        }
        return kTranslateContinue;
    }
};

// The two turns of ChangeSpriteInfo's matrix: about the x axis by a, then
// about the y axis by b (512 steps a turn).
D3DMATRIX TiltMatrix(int a, int b) {
    using TovoGameSDK4th::Base::Math::FloatCos;
    using TovoGameSDK4th::Base::Math::FloatSin;
    // 128 steps are a quarter turn, with sine 1 and cosine 0; angles 0 and 0 give the identity
    // matrix.
    const float sa = FloatSin(a), ca = FloatCos(a);
    const float sb = FloatSin(b), cb = FloatCos(b);
    D3DMATRIX aboutX, aboutY, product;
    TovoGameSDK4th::Base::Math::MatrixSet(&aboutX, 1, 0, 0, 0, 0, ca, sa, 0, 0, -sa, ca, 0, 0, 0, 0, 1);
    TovoGameSDK4th::Base::Math::MatrixSet(&aboutY, cb, 0, -sb, 0, 0, 1, 0, 0, sb, 0, cb, 0, 0, 0, 0, 1);
    // The result goes to the middle argument. The order of the factors matters: swapping them
    // would turn about y first and tilt the picture differently.
    TovoGameSDK4th::Base::Math::MatrixMultiply(&aboutX, &product, &aboutY);
    return product;
}

// Each group of values has its own switch, and a group whose switch is 0 is left alone: p16
// placement, p17 scale, p18 rotation and tilt, p19 alpha, p21 blur.
void ChangeInfo(CTalkManager& talk, int id, const int* p) {
    const SIZE size = talk.GetImageSize(id);
    const int w = static_cast<int>(size.cx), h = static_cast<int>(size.cy);
    // Place also sets full alpha, so moving a faded picture makes it opaque unless p19 is set too.
    // That is why the alpha step must stay after this one.
    if (p[16] != 0) Place(talk, id, p[0], p[1], p[2]);
    if (p[17] != 0) {
        // Scales are in thousandths, so 1500 means 1.5. For each axis a nonzero p8 or p9 takes
        // half of the picture's own size as the centre in place of p6 or p7.
        talk.SetImageScale(id, p[4] / 1000.0f, p[5] / 1000.0f, p[8] != 0 ? w / 2 : p[6], p[9] != 0 ? h / 2 : p[7]);
    }
    if (p[18] != 0) {
        talk.SetImageRotate(id, p[10], p[13] != 0 ? w / 2 : p[11], p[14] != 0 ? h / 2 : p[12]);
        // One switch covers both, so a command that only rotates also replaces the tilt; p22 and
        // p23 of 0 put it back to none.
        const D3DMATRIX tilt = TiltMatrix(p[22], p[23]);
        talk.SetImageMatrix(id, &tilt);
    }
    if (p[19] != 0) talk.SetImageAlpha(id, p[15]);
    if (p[21] != 0) talk.SetImageBlur(id, p[20]);
}

// The companion gets the same parameters in a second call, which measures its own size for
// centring and placement.
class CTransChangeSpriteInfo : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        ChangeInfo(talk, c.param[3], c.param);
        if (c.param[3] == kPairedSprite) ChangeInfo(talk, kPairedCompanion, c.param);
        return kTranslateContinue;
    }
};

// The motion is described by the text s0, which must be set before the start.
class CTransBeginChangeSpriteInfoAnime : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        talk.SetImageMotionText(c.param[0], c.str[0]);
        talk.StartImageMotion(c.param[0], c.param[1] != 0);
        return kTranslateContinue;
    }
};

class CTransEndChangeSpriteInfoAnime : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        talk.StopImageMotion(c.param[0]);
        return kTranslateContinue;
    }
};

class CTransDeleteScAll : public CTalkTranslatorBase {
    int _Run(const ScriptCommand&, CTalkManager& talk) override {
        // These are the three pairs of LayerPair written out; a change to its table has to be made
        // here too.
        for (int id : {200, 400, 300, 201, 401, 301}) talk.RemoveImage(id, false);
        return kTranslateContinue;
    }
};

class CTransDeleteCgAll : public CTalkTranslatorBase {
    int _Run(const ScriptCommand&, CTalkManager& talk) override {
        // Cleared first, since clearing after the load would take the new black background away as
        // well.
        talk.ClearImages(false);
        talk.LoadColor(kBackground, false, talk.GetScreenWidth(), talk.GetScreenHeight(), 0xff000000);
        talk.ShowImageNow(kBackground);
        return kTranslateContinue;
    }
};

// A colour flash run as transition -1. The script is held by a wait and not by the transition
// itself.
class CTransFlushCmd : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        // A global that the flash reads, so it is set before the transition begins.
        Trans3DFlushColor = OpaqueColor(c.param[1], c.param[2], c.param[3]);
        talk.BeginTransition(-1, talk.MsToFrames(c.param[0]));
        // The wait outlasts the flash by 120 ms: p0 of 300 flashes for 300 ms and waits for 420.
        // The addition saturates, so a huge p0 cannot overflow.
        talk.SetWait(talk.MsToFrames(Add(c.param[0], 120)), false, false, false, false);
        return kTranslateDone;
    }
};

// Removes the listed pictures (with the next transition).
template <int... Ids>
class CTransRemove : public CTalkTranslatorBase {
    // The fold makes one RemoveImage call for each id of the template list, from left to right.
    int _Run(const ScriptCommand&, CTalkManager& talk) override {
        (talk.RemoveImage(Ids, false), ...);
        return kTranslateContinue;
    }
};

// Removes the picture of p0.
class CTransRemoveParam : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        talk.RemoveImage(c.param[0], false);
        return kTranslateContinue;
    }
};

class CTransBeginNoise : public CTalkTranslatorBase {
    int _Run(const ScriptCommand&, CTalkManager& talk) override {
        talk.LoadNoise(kNoise, false, talk.GetScreenWidth(), talk.GetScreenHeight());
        return kTranslateContinue;
    }
};

// Uses the same id as BeginNoise, so EndNoise removes either kind.
class CTransBeginNoise2 : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        talk.LoadNoiseEx(kNoise, false, c.str[0], talk.GetScreenWidth(), talk.GetScreenHeight());
        return kTranslateContinue;
    }
};

class CTransBeginShake : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        talk.BeginShake(c.param[0]);
        return kTranslateContinue;
    }
};

class CTransEndShake : public CTalkTranslatorBase {
    int _Run(const ScriptCommand&, CTalkManager& talk) override {
        talk.EndShake(true);
        return kTranslateContinue;
    }
};

// Starts its own transition, so the slash does not need an UpdateCg after it. The picture is
// loaded first so that this transition can bring it in.
class CTransZangeki : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        talk.LoadZangeki(kSlash, false, c.param[0], c.param[1], c.param[4]);
        talk.BeginTransition(kSlashTransition, kSlashTransitionFrames);
        return kTranslateContinue;
    }
};

class CTransBeginMotionBlur : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        talk.BeginMotionBlur(c.param[0]);
        return kTranslateContinue;
    }
};

class CTransEndMotionBlur : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        talk.EndMotionBlur(c.param[0]);
        return kTranslateContinue;
    }
};

class CTransBeginSand : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        const int* p = c.param;
        // The first two script parameters go in swapped, p1 before p0. BeginRain and BeginRainEx
        // do the same, so keep the order when touching one of them.
        talk.LoadSand(kSand, false, p[1], p[0], p[2], p[3] != 0);
        return kTranslateContinue;
    }
};

class CTransBeginRain : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        const int* p = c.param;
        talk.LoadRain(kRain, false, p[1], p[0], p[2], p[3] != 0);
        return kTranslateContinue;
    }
};

class CTransBeginRainEx : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        const int* p = c.param;
        // Takes two more numbers than LoadRain, so the on/off value moves from p3 to p5.
        talk.LoadRainEx(kRainEx, false, p[1], p[0], p[2], p[3], p[4], p[5] != 0);
        return kTranslateContinue;
    }
};

// LoadScrollX and LoadScrollY: picture p0 from s0 at speed p3 / 1000, on
// (0, p2) or (p1, 0), turned by p10 about (p11, p12), parameter p4.
template <bool Horizontal>
class CTransLoadScroll : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        const int* p = c.param;
        const int id = p[0];
        // An ordinary test of the template constant: both branches are compiled for both classes,
        // and only one runs. The axis that scrolls starts at 0 and the script sets the other.
        if (Horizontal) {
            // A p3 of 1500 gives a speed of 1.5.
            talk.LoadScrollX(id, false, c.str[0], p[3] / 1000.0f);
            talk.SetImagePosition(id, 0, p[2]);
        } else {
            talk.LoadScrollY(id, false, c.str[0], p[3] / 1000.0f);
            talk.SetImagePosition(id, p[1], 0);
        }
        talk.SetImageAlpha(id, 255);
        talk.ShowImageNow(id);
        talk.SetImageRotate(id, p[10], p[11], p[12]);
        talk.SetImageParam(id, p[4]);
        MarkSeen(talk, c.str[0]);
        return kTranslateContinue;
    }
};

// A simpler LoadSprite without flag or effect: always loaded and shown at once. Here p4 is the
// picture's parameter and not the creation flag.
class CTransLoadSprite2 : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        const int* p = c.param;
        MarkSeen(talk, c.str[0]);
        talk.LoadImage(p[3], false, c.str[0]);
        talk.SetImageParam(p[3], p[4]);
        talk.ShowImageNow(p[3]);
        Place(talk, p[3], p[0], p[1], p[2]);
        return kTranslateContinue;
    }
};

// LoadText's p13: the font of the picture.
int TextFontType(int value) {
    // The script's numbers differ from the loader's: 0 becomes 3, 1 stays 1 and all others become
    // 0.
    if (value == 0) return 3;
    return value == 1 ? 1 : 0;
}

class CTransLoadText : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        const int* p = c.param;
        const int id = p[3];
        if (IsCreateFlag(p[4])) {
            // Two colours follow each other in the parameters, p7..p9 and p10..p12. As with the
            // sprites, flag 1 asks for an immediate load.
            talk.LoadText(id, p[4] != 0, c.str[0], OpaqueColor(p[7], p[8], p[9]), OpaqueColor(p[10], p[11], p[12]),
                          p[14], TextFontType(p[13]), 0, p[15]);
            ShowCreated(talk, id, p[4], p[5], p[6]);
        }
        // The size is known only once the text picture exists. In modes 1 to 3 a picture 40 high
        // on a screen of 720 gets y 340 plus p2; mode 0 still takes p2 as the top edge.
        Place(talk, id, p[0], p[1], p[2], true);
        return kTranslateContinue;
    }
};

// MakeParticleInfo gets the whole command and builds the settings; only the id p0 and the value p1
// are read here. The picture is not placed, just made opaque and shown.
class CTransBeginParticle1 : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        const int id = c.param[0];
        talk.LoadParticle(id, false, c.param[1], MakeParticleInfo(c));
        talk.SetImageAlpha(id, 255);
        talk.ShowImageNow(id);
        return kTranslateContinue;
    }
};

class CTransLoadAnime2 : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        const int* p = c.param;
        // While skipping, the animation is not started at all: a picture already under the id goes
        // away immediately, and the file is not marked as seen.
        if (talk.IsSkipping()) {
            talk.RemoveImage(p[3], true);
            return kTranslateContinue;
        }
        MarkSeen(talk, c.str[0]);
        talk.LoadAnime2(p[3], false, c.str[0], p[8], p[11] != 0);
        talk.SetImageParam(p[3], p[10]);
        talk.ShowImageNow(p[3]);
        Place(talk, p[3], p[0], p[1], p[2]);
        return kTranslateContinue;
    }
};

class CTransBeginWave : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        const int* p = c.param;
        const int id = p[0];
        // Speed, frequency and amplitude go in before the wave is switched on, and the pair needs
        // them on both pictures.
        const auto setUp = [&](int picture) {
            talk.SetImageWaveSpeed(picture, p[1]);
            talk.SetImageWaveFrequency(picture, p[2]);
            talk.SetImageWaveAmplitude(picture, p[3]);
        };
        setUp(id);
        talk.SetImageWave(id, true);
        // Other sprites are finished here; the rest sorts out which of the pair keeps the wave.
        if (id != kPairedSprite) return kTranslateContinue;
        setUp(kPairedCompanion);
        // The wave stays on the shown one of the pair.
        const bool companionShown = talk.GetConfig()->GetImageVariant() == 0;
        // With variant 0 the companion 161 waves, so the wave given to 160 above is taken back,
        // and 160 is hidden. With another variant 160 keeps its wave and 161 is hidden.
        const int waving = companionShown ? kPairedCompanion : kPairedSprite;
        const int still = companionShown ? kPairedSprite : kPairedCompanion;
        talk.SetImageWave(waving, true);
        talk.SetImageWave(still, false);
        talk.HideImage(still);
        return kTranslateContinue;
    }
};

class CTransEndWave : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        talk.SetImageWave(c.param[0], false);
        // Switched off on both, since the variant decided which of them had the wave.
        if (c.param[0] == kPairedSprite) talk.SetImageWave(kPairedCompanion, false);
        return kTranslateContinue;
    }
};

// The movie is shown at once; no position or alpha is set, and the file is not marked as seen.
class CTransBeginMovie : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        talk.LoadMovie(c.param[3], false, c.str[0]);
        talk.ShowImageNow(c.param[3]);
        return kTranslateContinue;
    }
};

// The same behaviour as LoadBg under a command number of its own.
class CTransLoadCg : public CTransLoadBg {};
class CTransEndNoise : public CTransRemove<kNoise> {};
class CTransDelZangeki : public CTransRemove<kSlash> {};
class CTransBeginFog : public CTransNothing<kTranslateContinue> {};
// The End commands of fog, sand, rain and the second rain also remove one further picture each,
// 101 to 104. These are picture ids, not command numbers.
class CTransEndFog : public CTransRemove<kFog, 101> {};
class CTransEndSand : public CTransRemove<kSand, 102> {};
class CTransEndRain : public CTransRemove<kRain, 103> {};
class CTransEndRainEx : public CTransRemove<kRainEx, 104> {};
class CTransLoadScrollX : public CTransLoadScroll<true> {};
class CTransLoadScrollY : public CTransLoadScroll<false> {};
class CTransEndParticle1 : public CTransRemoveParam {};
class CTransEndMovie : public CTransRemoveParam {};

}  // namespace

void RegisterPictureCommands(CTalkTranslatorCreator& creator) {
    Register<CTransUpdateCg>(creator, {9});
    Register<CTransLoadBg>(creator, {10});
    Register<CTransLoadCg>(creator, {11});
    Register<CTransDeleteBg>(creator, {12});
    Register<CTransLoadSc>(creator, {13});
    Register<CTransDeleteSc>(creator, {14});
    Register<CTransLoadSprite>(creator, {15});
    Register<CTransLoadSpriteAnime>(creator, {16});
    Register<CTransDeleteSprite>(creator, {17});
    Register<CTransChangeSpriteInfo>(creator, {18});
    Register<CTransBeginChangeSpriteInfoAnime>(creator, {19});
    Register<CTransEndChangeSpriteInfoAnime>(creator, {20});
    Register<CTransDeleteScAll>(creator, {21});
    Register<CTransDeleteCgAll>(creator, {22});
    Register<CTransFlushCmd>(creator, {50});
    Register<CTransBeginNoise>(creator, {51});
    Register<CTransEndNoise>(creator, {52});
    Register<CTransBeginShake>(creator, {53});
    Register<CTransEndShake>(creator, {54});
    Register<CTransZangeki>(creator, {71});
    Register<CTransDelZangeki>(creator, {72});
    Register<CTransBeginMotionBlur>(creator, {74});
    Register<CTransEndMotionBlur>(creator, {75});
    Register<CTransBeginFog>(creator, {80});
    Register<CTransEndFog>(creator, {81});
    Register<CTransBeginSand>(creator, {82});
    Register<CTransEndSand>(creator, {83});
    Register<CTransBeginRain>(creator, {84});
    Register<CTransEndRain>(creator, {85});
    Register<CTransBeginRainEx>(creator, {86});
    Register<CTransEndRainEx>(creator, {87});
    Register<CTransLoadSpriteAura>(creator, {88});
    Register<CTransLoadScrollX>(creator, {90});
    Register<CTransLoadScrollY>(creator, {91});
    Register<CTransLoadSprite2>(creator, {92});
    Register<CTransLoadText>(creator, {93});
    Register<CTransBeginNoise2>(creator, {94});
    Register<CTransBeginParticle1>(creator, {95});
    Register<CTransEndParticle1>(creator, {96});
    Register<CTransLoadAnime2>(creator, {97});
    Register<CTransBeginWave>(creator, {98});
    Register<CTransEndWave>(creator, {99});
    Register<CTransBeginMovie>(creator, {100});
    Register<CTransEndMovie>(creator, {101});
}

}  // namespace DuruZudo
