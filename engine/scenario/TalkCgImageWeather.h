// The weather overlays: a field of small images moving in straight lines
// across the whole 800 x 600 canvas, renewed at its edges.
//   CTalkCgImageSand   (request kind 8)  grains of three sizes blowing across
//   CTalkCgImageRain   (request kind 9)  grey streaks; the field can turn
//                                        about the screen centre
//   CTalkCgImageRainEx (request kind 10) streaks flying out in every
//                                        direction from one point, fading in
// Positions are in 1/16 pixel; angles in sine-table steps (512 a turn, 0
// toward +x, 128 up the screen).  Load pre-runs 1000 steps so the field is
// full when it is first drawn; as every element moves in a straight line at
// its own constant speed, the pre-run works out where each one leaves or
// ends up instead of stepping them all 1000 times.  The field draws only on
// its own random numbers, so those steps, and the updates before its first
// draw, are owed and taken together when it is first looked at: a field
// replaced before it is ever drawn costs no steps.  With the effects off the
// field runs on but draws nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/Random.h"
#include "engine/scenario/TalkCgImageEffect.h"

namespace DuruZudo {

class CTalkCgImageWeather : public CTalkCgImageStoring {
public:
    static constexpr int kPreRunSteps = 1000;
    // Updates owed beyond the pre-run before the field takes them anyway
    // (one whose effects are off is never drawn).
    static constexpr int kOwedUpdates = 60;
    static constexpr int kKinds = 3;
    // The largest maximum count a field takes.  Every element is one
    // filtered quad on the software device (a little under 3 us each), so
    // 4 096 keep the densest field's draw inside a 60 Hz frame; that is
    // seven times the demo's heaviest rain (600), and about ten layers of
    // drops over the whole 800 x 600 canvas, more than the eye can tell
    // apart.  A field so holds at most this plus one batch (1/24 of it).
    static constexpr int32_t kMaxElements = 4096;

    // One grain or drop.
    struct Element {
        bool alive = true;
        int32_t kind = 0;             // its texture and speed band
        int32_t x = 0, y = 0;         // 1/16 pixel
        int32_t direction = 0;        // 0..511
        int32_t speed = 0;            // 1/16 pixel an update
        int32_t screenX = 9999, screenY = 9999;
        float scale = 0.0f;           // grain size (sand)
        int32_t margin = 0;           // how far off screen it may be (sand)
        int32_t tailAlpha = 0, headAlpha = 0;  // the fading streaks
    };

    CTalkCgImageWeather();
    ~CTalkCgImageWeather() override;

    // One field step while running.
    void Update() override;
    // The field after `steps` more steps, and the owed ones: the same
    // elements in the same order, with the same random draws, as that many
    // calls of Update, at a cost of the elements it makes rather than of
    // every element in every step.
    void FastForward(int steps);
    // Steps owed by the pre-run and the updates since, not taken yet.
    int GetOwedSteps() const { return m_Owed; }
    void Draw() override;

    const std::vector<Element>& GetElements() {
        _TakeOwedSteps();
        return m_Elements;
    }
    bool IsRunning() const { return m_Running; }
    // Restarts the field's random sequence (tests; Load pre-runs with it).
    void Seed(uint32_t seed) { m_Random.Seed(seed); }

protected:
    // Keeps the values and starts the field, its pre-run owed.
    void _Start(int speedBase, int angle, int maxCount);
    // Keeps the values and starts the field, empty.
    void _Begin(int speedBase, int angle, int maxCount);
    // A new element's kind, direction, place and speed, in the order of
    // the random draws.
    virtual void _Spawn(Element* e) = 0;
    // Whether the element has left the field on a side it moves toward.
    virtual bool _HasLeft(const Element& e) const = 0;
    virtual void _StepAlpha(Element*) {}
    // The alphas after that many steps.
    virtual void _AdvanceAlpha(Element*, int /*steps*/) {}
    virtual void _DrawElement(const Element& e) = 0;
    // The speed of a new element of the kind.
    int32_t _Speed(int kind);
    // The direction drawn as Random(span) + base - half, wrapped into 0..511.
    int32_t _Direction(int span, int half);
    void _StopField();

    TovoGameSDK4th::Base::Math::CRandom m_Random;
    int32_t m_SpeedBase = 0;
    int32_t m_DirectionBase = 0;
    int32_t m_Angle = 0;
    int32_t m_MaxCount = 0;

private:
    void _Step(Element* e);
    void _TakeOwedSteps();
    // How many elements the next batch makes, with `count` alive.
    int _BatchSize(int count);
    // How far an element moves in one step, in 1/16 pixel.
    struct Stride {
        int64_t x = 0, y = 0;
    };
    static Stride _Stride(const Element& e);
    // Position and screen place after `steps` steps (the alphas aside).
    static void _Move(Element* e, Stride stride, int steps);
    // The step (1..horizon) in which the element leaves the field, or
    // horizon + 1 when it is still there after it.
    int _Life(const Element& e, int horizon) const;

    std::vector<Element> m_Elements;
    bool m_Running = false;
    int m_Owed = 0;
};

class CTalkCgImageSand : public CTalkCgImageWeather {
public:
    int GetKind() override { return 11; }
    void Sleep() override;
    void Wakeup() override;
    // The fourth value is not used.
    bool Load(int speedBase, int angle, int maxCount, int unused);

protected:
    void _Spawn(Element* e) override;
    bool _HasLeft(const Element& e) const override;
    void _DrawElement(const Element& e) override;

private:
    // The grains' images, one per kind, shared with the manager's other sand.
    std::shared_ptr<ImageSet> m_Textures;
};

// The drop transform of the rain kinds: the streak turned to its direction
// at its place, the field turned by twice the angle about (400, 300).
D3DMATRIX MakeRainTransform(int screenX, int screenY, int direction, int fieldAngle);
// Whether an image drawn through the matrix touches the 800 x 600 canvas
// (the drops far off it are not sent to the device at all).
bool OnCanvas(const D3DMATRIX& m, SIZE image);

class CTalkCgImageRain : public CTalkCgImageWeather {
public:
    int GetKind() override { return 7; }
    // Rebuilds the drop images while running; the drops stay.
    void Restore() override;
    // The fourth value is not used.
    bool Load(int speedBase, int angle, int maxCount, int unused);

    ITexture* GetDropTexture(int kind) const { return _Drop(kind); }

protected:
    void _Spawn(Element* e) override;
    bool _HasLeft(const Element& e) const override;
    void _DrawElement(const Element& e) override;
    // Takes the manager's drops of the kind (single textures or tiled ones),
    // made when none are alive.
    void _MakeDrops(bool single);
    // Loads "sys\rain.bmp" through system memory into drops 20 rows high.
    ImageSet _BuildDrops(bool single) const;
    ITexture* _Drop(int kind) const;

    // The drops, one per kind, shared with the manager's other rain of the
    // same texture kind.
    std::shared_ptr<ImageSet> m_Drops;
    bool m_Single = false;
};

// One corner of a fading streak: pre-transformed, coloured, textured.
struct StreakVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
// The streak's quad in strip order: image (w, h) of a texture of allocated
// size (tw, th), transformed as points; the left corners at the tail
// alpha, the right ones at the head alpha (each held to 0..200).
void MakeStreakQuad(const D3DMATRIX& transform, SIZE image, SIZE allocated, int tailAlpha, int headAlpha,
                    StreakVertex out[4]);

class CTalkCgImageRainEx : public CTalkCgImageRain {
public:
    int GetKind() override { return 8; }
    // The second and sixth values are not used.
    bool Load(int speedBase, int ignored, int maxCount, int emitterX, int emitterY, int unused);

protected:
    void _Spawn(Element* e) override;
    void _StepAlpha(Element* e) override;
    void _AdvanceAlpha(Element* e, int steps) override;
    void _DrawElement(const Element& e) override;

private:
    POINT m_Emitter{0, 0};
};

}  // namespace DuruZudo
