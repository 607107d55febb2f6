/*
 * Runs fields of moving elements and draws them as transformed textures. Load ends in _Start,
 * which only notes a debt of steps; Draw, GetElements, FastForward or a long enough run of Update
 * calls then pays it through FastForward. Update and FastForward must stay in agreement: both draw
 * random numbers for a batch size first and then for each new element, and both keep the elements
 * in the order they were made. The derived fields supply the making, leaving test, fading and
 * drawing of one element, and take their textures from sets shared by name.
 */
#include "engine/pixel/Pixel.h"
#include "engine/scenario/TalkCgImageWeather.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/base/DataValue.h"
#include "engine/base/Matrix.h"
#include "engine/base/SinTable.h"
#include "engine/graphics/D3DTexture.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
namespace DataValue = TovoGameSDK4th::Base::DataValue;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture;

namespace {

namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;
constexpr int kPoolManaged = 1;
constexpr int kPoolSystem = 2;
constexpr int kDropRows = 20;
// FieldTurn masks with this minus one, so it has to stay a power of two.
constexpr int kTurn = 512;
constexpr const char* kSandImages[] = {"parts\\0_000_000.bmp", "parts\\0_000_001.bmp", "parts\\0_000_002.bmp"};
constexpr const char* kRainImage = "sys\\rain.bmp";
constexpr D3DCOLOR kRainColour = 0x80c8c8c8;
constexpr int kStreakAlphaLimit = 200;

// The remainder of a negative number is negative in C++, hence the second one: -10 gives -10, then
// 502, and 502 stays.
int32_t Wrap(int32_t angle) { return ((angle % kTurn) + kTurn) % kTurn; }

// speed x FixedSin(angle) >> 16, arithmetic; a whole turn of the largest
// speed (2^31) is held to the int32 range.
int32_t Along(int32_t speed, int angle) {
    // The product needs 64 bits before the shift. Callers add up to 384 to a direction, so the
    // angle can reach 895 and is not wrapped here.
    const int64_t step = (static_cast<int64_t>(speed) * Math::FixedSin(angle)) >> 16;
    return static_cast<int32_t>(std::clamp<int64_t>(step, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The field turn of the drawing: twice the field angle, taken modulo a turn
// first (the same rotation, without overflow).
int FieldTurn(int32_t angle) { return 2 * (angle & (kTurn - 1)); }

// A screen pixel in 1/16 pixel.
int32_t Sixteenths(int32_t pixel) { return DataValue::Mul(pixel, 16); }

// Which of the four bounds an element moving in the direction is tested
// against: (x beyond the far right?, y beyond the bottom?) per quadrant.
struct Bounds {
    int32_t left, top, right, bottom;
};
// The direction must be in 0..511, so that the quotient is a quadrant 0..3. Just the two sides
// ahead are tested: an element with direction 20 that starts left of the canvas is in quadrant 0,
// tested against the right and top, and so survives while it comes in.
bool Left(const CTalkCgImageWeather::Element& e, Bounds b) {
    switch (e.direction / 128) {
        case 0: return e.screenX > b.right || e.screenY < b.top;
        case 1: return e.screenX < b.left || e.screenY < b.top;
        case 2: return e.screenX < b.left || e.screenY > b.bottom;
        default: return e.screenX > b.right || e.screenY > b.bottom;
    }
}

}  // namespace

// ---- the field ----

CTalkCgImageWeather::CTalkCgImageWeather() : m_Random(MakeEffectRandom()) {}

CTalkCgImageWeather::~CTalkCgImageWeather() { _StopField(); }

void CTalkCgImageWeather::_StopField() {
    m_Running = false;
    m_Owed = 0;
    m_Elements.clear();
}

void CTalkCgImageWeather::_Begin(int speedBase, int angle, int maxCount) {
    m_SpeedBase = speedBase;
    m_Angle = angle;
    // Only the upper end is really limited. A negative maximum passes and makes no elements,
    // because the count is never at or below it; a maximum of 0 still makes a batch whenever the
    // field is empty.
    m_MaxCount = DataValue::Clamp(maxCount, std::numeric_limits<int32_t>::min(), kMaxElements,
                                  SJIS("CTalkCgImageWeather::_Start() 最大数"));
    m_DirectionBase = 0;
    m_Running = true;
}

void CTalkCgImageWeather::_Start(int speedBase, int angle, int maxCount) {
    _Begin(speedBase, angle, maxCount);
    m_Owed = kPreRunSteps;
}

// A fast-forward takes what is owed along with its own steps.
void CTalkCgImageWeather::_TakeOwedSteps() { FastForward(0); }

// The three bands slow down with the kind. For a base of 160, kind 0 gets 120..199, kind 1 gets
// 60..99 and kind 2 gets 33..72, in 1/16 pixel, so kind 0 moves at least 7.5 pixels an update.
int32_t CTalkCgImageWeather::_Speed(int kind) {
    const int32_t s = m_SpeedBase;
    const auto band = [this](int32_t span, int32_t low) {
        return DataValue::Add(static_cast<int32_t>(RandomBelow(m_Random, span)), low);
    };
    switch (kind) {
        case 0: return band(s / 2, s - s / 4);
        case 1: return band(s / 4, s / 2 - s / 8);
        default: return band(s / 4, s / 3 - s / 8);
    }
}

int32_t CTalkCgImageWeather::_Direction(int span, int half) {
    // With a base of 0, span 40 and half 20 give -20..19, which wraps to 492..511 and 0..19, a fan
    // around +x.
    return Wrap(static_cast<int32_t>(RandomBelow(m_Random, span)) + m_DirectionBase - half);
}

void CTalkCgImageWeather::_Step(Element* e) {
    // A sine three quarters of a turn on is the negative cosine, so subtracting it moves x by the
    // cosine. Half a turn on is the negative sine, so y shrinks, which is up the screen, for
    // directions between 0 and 256. _Stride must use the same two offsets.
    e->x = DataValue::Sub(e->x, Along(e->speed, e->direction + 384));
    e->y = DataValue::Add(e->y, Along(e->speed, e->direction + 256));
    _StepAlpha(e);
    // The leaving test reads the screen place, so this comes before it. The division cuts toward
    // zero, and _Move has to round the same way.
    e->screenX = e->x / 16;
    e->screenY = e->y / 16;
    // An element without speed would stay in the field for good, so it ends in its first step.
    if (e->speed == 0 || _HasLeft(*e)) e->alive = false;
}

int CTalkCgImageWeather::_BatchSize(int count) {
    // A sparse field grows slowly and a fuller one faster. For a maximum of 600 the limit below
    // 200 elements is 4, so the batch is 5; from 200 on the limit is 25 and the batch 5..24. The
    // number is drawn even where 5 is certain, which keeps the random sequence in step.
    const int batch = count < m_MaxCount / 3 ? m_MaxCount / 128 : m_MaxCount / 24;
    return std::max(static_cast<int>(RandomBelow(m_Random, batch)), 5);
}

void CTalkCgImageWeather::Update() {
    if (!m_Running) return;
    if (m_Owed > 0) {
        // The update itself is added to the debt instead of being run. From 1000 owed, sixty
        // updates bring it to 1060, and the next one makes 1061 and has them all taken at once;
        // later updates step normally.
        if (++m_Owed > kPreRunSteps + kOwedUpdates) _TakeOwedSteps();
        return;
    }
    const int count = static_cast<int>(m_Elements.size());
    // The test comes before the batch, so the count may pass the maximum by one batch.
    if (count <= m_MaxCount) {
        const int n = _BatchSize(count);
        for (int i = 0; i < n; ++i) {
            Element e;
            _Spawn(&e);
            m_Elements.push_back(e);
        }
    }
    // New elements take their first step in the update that makes them; FastForward counts on this
    // when it places their leaving step.
    for (Element& e : m_Elements) _Step(&e);
    // The survivors keep their order, which FastForward reproduces.
    std::erase_if(m_Elements, [](const Element& e) { return !e.alive; });
}

// A step adds the same amount to x and to y every time, and the sum holds
// at the int32 limits, where it then stays: after k steps a coordinate is
// its start plus k amounts, held to the limits.
CTalkCgImageWeather::Stride CTalkCgImageWeather::_Stride(const Element& e) {
    // The negation is done in 64 bits because the lowest int32 has no positive counterpart there.
    return Stride{-static_cast<int64_t>(Along(e.speed, e.direction + 384)), Along(e.speed, e.direction + 256)};
}

void CTalkCgImageWeather::_Move(Element* e, Stride stride, int steps) {
    const auto after = [steps](int32_t start, int64_t amount) {
        // An amount of at most 2^31 times fewer than 2^31 steps stays below 2^62, so the sum
        // cannot overflow before it is limited.
        const int64_t end = start + amount * steps;
        constexpr int64_t low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
        return static_cast<int32_t>(end < low ? low : end > high ? high : end);
    };
    e->x = after(e->x, stride.x);
    e->y = after(e->y, stride.y);
    e->screenX = e->x / 16;
    e->screenY = e->y / 16;
}

// The leaving test looks at which side of fixed bounds the element's screen
// place lies, and that place moves one way along each axis.  So a side it
// is beyond after its first step and not after a later one is a side it
// moves away from: from the second step on, once out it stays out, and the
// step it leaves in is found by halving.
int CTalkCgImageWeather::_Life(const Element& e, int horizon) const {
    // Matches _Step, which ends an element without speed in its first step.
    if (e.speed == 0) return 1;
    const Stride stride = _Stride(e);
    const auto outAfter = [&](int steps) {
        Element at = e;
        _Move(&at, stride, steps);
        return _HasLeft(at);
    };
    // The first step is tested alone because an element may begin beyond a side and move back in,
    // which the halving could not handle.
    if (outAfter(1)) return 1;
    if (horizon <= 1 || !outAfter(horizon)) return horizon + 1;
    // The element is still in the field after step "in" and out of it after step "out". If it
    // leaves in step 6 of 10, the middles are 5, 7 and 6, and the search ends with in 5 and out 6.
    int in = 1, out = horizon;
    while (out - in > 1) {
        const int middle = in + (out - in) / 2;
        (outAfter(middle) ? out : in) = middle;
    }
    return out;
}

void CTalkCgImageWeather::FastForward(int steps) {
    if (!m_Running) return;
    // The debt is cleared as it is read, so it cannot be taken twice. A call with 0 steps thus
    // pays just the debt.
    steps += std::exchange(m_Owed, 0);
    if (steps <= 0) return;
    struct Kept {
        Element element;
        int from;  // the step it was made in
    };
    // One counter per step for the elements that leave in it. That is enough to know the count at
    // the start of each step, on which the batches depend, without moving anything.
    std::vector<int> leaving(static_cast<size_t>(steps), 0);
    std::vector<Kept> kept;
    int alive = 0;
    const auto follow = [&](const Element& e, int from) {
        const int life = _Life(e, steps - from);
        // An element made in step "from" takes steps - from steps, its first in that same step. A
        // longer life means it is there at the end.
        if (life > steps - from) {
            kept.push_back({e, from});
        } else {
            // An element made in step 3 with a life of 1 leaves in step 3, hence the minus one.
            ++leaving[static_cast<size_t>(from + life - 1)];
        }
        ++alive;
    };
    for (const Element& e : m_Elements) follow(e, 0);
    for (int step = 0; step < steps; ++step) {
        // At this point the count equals the size of the list that Update would see at the start
        // of the same step. Following an element draws no random numbers, so the sequence stays
        // the same too.
        if (alive <= m_MaxCount) {
            const int n = _BatchSize(alive);
            for (int i = 0; i < n; ++i) {
                Element e;
                _Spawn(&e);
                follow(e, step);
            }
        }
        // Taken off after the batch, since elements made in this step may also leave in it.
        alive -= leaving[static_cast<size_t>(step)];
    }
    m_Elements.clear();
    for (Kept& k : kept) {
        // The kept elements are still as they were made, or as they stood before the call, so each
        // is moved by its own number of steps.
        _Move(&k.element, _Stride(k.element), steps - k.from);
        _AdvanceAlpha(&k.element, steps - k.from);
        m_Elements.push_back(k.element);
    }
}

void CTalkCgImageWeather::Draw() {
    // With the effects off the debt is left alone, and Update takes it once it has grown past its
    // limit.
    if (!_IsEffectOn()) return;
    _TakeOwedSteps();
    const ScopedLinearFilter filter;
    for (const Element& e : m_Elements) _DrawElement(e);
}

// ---- sand ----

bool CTalkCgImageSand::Load(int speedBase, int angle, int maxCount, int) {
    m_Textures = _SharedImages("sand", [this] {
        ImageSet set;
        // The place in the list is the element's kind. A picture that fails to load does not make
        // Load fail: _DrawElement skips a kind whose texture is null.
        for (const char* name : kSandImages) set.push_back(_Images().Load(name, PixelFormat::A8R8G8B8, kPoolManaged, false));
        return set;
    });
    _Start(speedBase, angle, maxCount);
    return true;
}

// Every sand of the manager sleeps and wakes with it; a texture already
// released (restored) is left as it is.
void CTalkCgImageSand::Sleep() {
    if (m_Textures == nullptr) return;
    for (auto& texture : *m_Textures) {
        if (texture != nullptr) texture->SaveAndRelease();
    }
}

void CTalkCgImageSand::Wakeup() {
    if (m_Textures == nullptr) return;
    for (auto& texture : *m_Textures) {
        if (texture != nullptr) texture->Restore();
    }
}

// The order of the random draws is part of the result: a seeded field changes if two of them are
// swapped.
void CTalkCgImageSand::_Spawn(Element* e) {
    e->kind = static_cast<int32_t>(m_Random.Random(3));
    e->direction = _Direction(40, 20);
    e->scale = static_cast<float>(m_Random.Random(20480)) / 1024.0f;
    // 128 pixels for each unit of scale: a scale of 1.5 gives a margin of 192. The grain starts
    // that far outside an edge, and _HasLeft drops it that far outside the opposite one.
    e->margin = static_cast<int32_t>(e->scale * 64.0f * 2.0f);
    const int32_t m = e->margin;
    POINT p{0, 0};
    switch (m_Random.Random(4)) {
        case 0: p = POINT{-m, static_cast<LONG>(m_Random.Random(600))}; break;
        case 1: p = POINT{m + 800, static_cast<LONG>(m_Random.Random(600))}; break;
        case 2: p = POINT{static_cast<LONG>(m_Random.Random(800)), -m}; break;
        default: p = POINT{static_cast<LONG>(m_Random.Random(800)), m + 600}; break;
    }
    e->x = Sixteenths(p.x), e->y = Sixteenths(p.y);
    e->speed = _Speed(e->kind);
}

bool CTalkCgImageSand::_HasLeft(const Element& e) const {
    return Left(e, Bounds{-e.margin, -e.margin, 800 + e.margin, 600 + e.margin});
}

void CTalkCgImageSand::_DrawElement(const Element& e) {
    ITexture* texture = m_Textures != nullptr ? (*m_Textures)[static_cast<size_t>(e.kind)].get() : nullptr;
    if (texture == nullptr) return;
    D3DMATRIX m;
    // Moving the point (32, 32) of the picture to the origin makes the scaling work about it. The
    // field turn comes last, so it moves the grain's place about the origin as well as turning its
    // picture.
    Math::MatrixTranslation(&m, -32.0f, -32.0f, 0.0f);
    AppendScaling(&m, e.scale, e.scale);
    AppendTranslation(&m, static_cast<float>(e.screenX + 32), static_cast<float>(e.screenY + 32));
    AppendRotation(&m, FieldTurn(m_Angle));
    texture->DrawTransformed(&m, 0.0f, 0.0f, 0xffffffffu);
}

// ---- rain ----

D3DMATRIX MakeRainTransform(int screenX, int screenY, int direction, int fieldAngle) {
    D3DMATRIX m;
    // Point (202, 3) of the image is the pivot: it is scaled and turned about, then lands at
    // (screenX + 202, screenY + 3) whatever the direction. _Spawn of the streaks from one point
    // relies on the 202.
    Math::MatrixTranslation(&m, -202.0f, -3.0f, 0.0f);
    AppendScaling(&m, 0.5f, 0.3f);
    AppendRotation(&m, -direction);
    AppendTranslation(&m, static_cast<float>(screenX + 202), static_cast<float>(screenY + 3));
    AppendTranslation(&m, -400.0f, -300.0f);
    AppendRotation(&m, FieldTurn(fieldAngle));
    return *AppendTranslation(&m, 400.0f, 300.0f);
}

CTalkCgImageRain::ImageSet CTalkCgImageRain::_BuildDrops(bool single) const {
    // The set has an entry for each kind even when loading fails, so _Drop can index it without a
    // size check and its callers test for null.
    ImageSet drops(kKinds);
    // The three drops are cut from one picture: it is read once.
    const std::unique_ptr<ITexture> source = _Images().Load(kRainImage, PixelFormat::A8R8G8B8, kPoolSystem, single);
    if (source == nullptr) return drops;
    const SIZE size = source->GetSize();
    for (auto& drop : drops) {
        drop = _Images().Create(size.cx, kDropRows, PixelFormat::A8R8G8B8, kPoolManaged, single);
        if (drop == nullptr) continue;
        // A source lower than 20 rows does not cover the drop: with 6 rows, rows 6 to 19 keep this
        // transparent fill.
        drop->Fill(0);
        drop->CopyFromTexture(source.get(), 0, 0, 0, 0, size.cx, std::min<int>(size.cy, kDropRows));
    }
    return drops;
}

void CTalkCgImageRain::_MakeDrops(bool single) {
    m_Single = single;
    // Single and tiled drops need separate names, because the fading streaks draw the whole image
    // from tile (0, 0).
    m_Drops = _SharedImages(single ? "rain single" : "rain", [this, single] { return _BuildDrops(single); });
}

CTalkCgImageRain::ITexture* CTalkCgImageRain::_Drop(int kind) const {
    return m_Drops != nullptr ? (*m_Drops)[static_cast<size_t>(kind)].get() : nullptr;
}

bool CTalkCgImageRain::Load(int speedBase, int angle, int maxCount, int) {
    _MakeDrops(false);
    _Start(speedBase, angle, maxCount);
    return true;
}

// The drops are made again in place, for every rain that shares them.
void CTalkCgImageRain::Restore() {
    if (!IsRunning() || m_Drops == nullptr) return;
    // The old textures are let go before new ones are made, and the set object itself stays, since
    // other rains point to it.
    m_Drops->clear();
    *m_Drops = _BuildDrops(m_Single);
}

void CTalkCgImageRain::_Spawn(Element* e) {
    e->kind = static_cast<int32_t>(m_Random.Random(3));
    // Random(11) - 10 is -10..0, so the direction is 502..511 or 0: toward +x, at most slightly
    // downward. The field angle turns this into the slant seen on screen.
    e->direction = _Direction(11, 10);
    e->scale = static_cast<float>(m_Random.Random(20480)) / 1024.0f;
    POINT p{0, 0};
    switch (m_Random.Random(4)) {
        case 0: p = POINT{-888, static_cast<LONG>(m_Random.Random(900)) - 90}; break;
        case 1: p = POINT{1688, static_cast<LONG>(m_Random.Random(900)) - 90}; break;
        case 2: p = POINT{static_cast<LONG>(m_Random.Random(1200)) - 120, -888}; break;
        default: p = POINT{static_cast<LONG>(m_Random.Random(1200)) - 120, 1488}; break;
    }
    e->x = Sixteenths(p.x), e->y = Sixteenths(p.y);
    e->speed = _Speed(e->kind);
}

// The bounds apply before the field turn. The canvas corners lie 500 pixels from (400, 300), so at
// any turn the canvas needs just x -100..900 and y -200..800, which these bounds exceed. A drop
// made at x 1688 heading right is beyond 1204 and goes in its first step.
bool CTalkCgImageRain::_HasLeft(const Element& e) const { return Left(e, Bounds{-404, -404, 1204, 1004}); }

bool OnCanvas(const D3DMATRIX& m, SIZE image) {
    // The limits start reversed so that the first corner replaces all four. The test uses the box
    // around the turned image, so it may let through an image that narrowly misses the canvas.
    float left = 1e30f, top = 1e30f, right = -1e30f, bottom = -1e30f;
    for (const D3DVECTOR corner : {D3DVECTOR{0, 0, 0}, D3DVECTOR{static_cast<float>(image.cx), 0, 0},
                                   D3DVECTOR{0, static_cast<float>(image.cy), 0},
                                   D3DVECTOR{static_cast<float>(image.cx), static_cast<float>(image.cy), 0}}) {
        D3DVECTOR in = corner, out{};
        Math::TransformVector3(&in, &out, &m);
        left = std::min(left, out.x), right = std::max(right, out.x);
        top = std::min(top, out.y), bottom = std::max(bottom, out.y);
    }
    return right >= -1.0f && left <= 801.0f && bottom >= -1.0f && top <= 601.0f;
}

void CTalkCgImageRain::_DrawElement(const Element& e) {
    ITexture* drop = _Drop(e.kind);
    if (drop == nullptr) return;
    const D3DMATRIX m = MakeRainTransform(e.screenX, e.screenY, e.direction, m_Angle);
    if (OnCanvas(m, drop->GetSize())) drop->DrawTransformed(&m, 0.0f, 0.0f, kRainColour);
}

// ---- streaks from one point ----

void MakeStreakQuad(const D3DMATRIX& transform, SIZE image, SIZE allocated, int tailAlpha, int headAlpha,
                    StreakVertex out[4]) {
    const float w = static_cast<float>(image.cx), h = static_cast<float>(image.cy);
    // At least 1, so that an empty allocation does not divide by zero.
    const float tw = static_cast<float>(std::max<LONG>(allocated.cx, 1));
    const float th = static_cast<float>(std::max<LONG>(allocated.cy, 1));
    const auto colour = [](int a) {
        // White leaves the texture's own colour unchanged. An alpha of -128 is drawn as 0, 100
        // gives 0x64ffffff, and 255 is held to 200.
        return (static_cast<D3DCOLOR>(std::clamp(a, 0, kStreakAlphaLimit)) << 24) | 0xffffffu;
    };
    // Direct3D 9 puts pixel centres on whole coordinates, so half a pixel is taken off to line
    // texels up with pixels.
    const float xs[4] = {-0.5f, w - 0.5f, -0.5f, w - 0.5f};
    const float ys[4] = {-0.5f, -0.5f, h - 0.5f, h - 0.5f};
    // The texture can be larger than its image: 300 pixels in 512 end at u 0.586, which leaves out
    // the unused part.
    const float us[4] = {0.0f, w / tw, 0.0f, w / tw};
    const float vs[4] = {0.0f, 0.0f, h / th, h / th};
    for (int i = 0; i < 4; ++i) {
        D3DVECTOR p{xs[i], ys[i], 0.0f}, q{};
        Math::TransformVector3(&p, &q, &transform);
        // Corners 0 and 2 are the left ones and take the tail alpha.
        out[i] = StreakVertex{q.x, q.y, 0.0f, 1.0f, colour(i % 2 == 0 ? tailAlpha : headAlpha), us[i], vs[i]};
    }
}

bool CTalkCgImageRainEx::Load(int speedBase, int, int maxCount, int emitterX, int emitterY, int) {
    m_Emitter = POINT{emitterX, emitterY};
    _MakeDrops(true);
    // The field angle is 0, as the directions already cover the whole turn. The emitter is read
    // when the owed steps are taken, after this call.
    _Start(speedBase, 0, maxCount);
    return true;
}

void CTalkCgImageRainEx::_Spawn(Element* e) {
    e->kind = static_cast<int32_t>(m_Random.Random(3));
    e->direction = static_cast<int32_t>(m_Random.Random(512));
    e->scale = static_cast<float>(m_Random.Random(20480)) / 1024.0f;
    // The head starts 128 ahead of the tail, so the front of a streak shows first.
    e->tailAlpha = -128, e->headAlpha = 0;
    const auto near = [this](int32_t emitter, int32_t shift) {
        return Sixteenths(DataValue::Add(emitter, static_cast<int32_t>(m_Random.Random(20)) - 10 + shift));
    };
    // Taking off 202 cancels the pivot of MakeRainTransform. For an emitter at x 400 the place is
    // 188..207, and the middle of the streak falls at 390..409.
    e->x = near(m_Emitter.x, -202);
    e->y = near(m_Emitter.y, 0);
    e->speed = _Speed(e->kind);
}

void CTalkCgImageRainEx::_StepAlpha(Element* e) {
    const double d = e->speed / 50.0;
    // A streak running backward (a negative speed) fades without end: its
    // alphas stop at the bottom of their range.
    const auto step = [d](int32_t alpha) {
        // The cast drops the fraction toward zero at every step. At speed 160 the change is 3.2,
        // so a head at 0 goes to 3 and 6, while a tail at -128 goes to -124. Below speed 50 a head
        // at 0 stays there.
        return static_cast<int32_t>(std::clamp(alpha + d, double{std::numeric_limits<int32_t>::min()}, 255.0));
    };
    e->tailAlpha = step(e->tailAlpha);
    e->headAlpha = step(e->headAlpha);
}

// An alpha moves toward 255 (a streak running forward) or down (backward)
// until it settles; running forward that takes at most 128 + 255 steps.
// Below zero a backward streak loses the same whole amount every step,
// ceil(speed / 50), held at INT_MIN, so the rest of its steps are taken at
// once.
void CTalkCgImageRainEx::_AdvanceAlpha(Element* e, int steps) {
    for (int i = 0; i < steps; ++i) {
        const int32_t tail = e->tailAlpha, head = e->headAlpha;
        _StepAlpha(e);
        // Neither alpha changed, so later steps would not change them either.
        if (e->tailAlpha == tail && e->headAlpha == head) return;
        if (e->speed < 0 && e->tailAlpha < 0 && e->headAlpha < 0) {
            // Step i is already done, which leaves steps - i - 1. At speed -160 each costs
            // ceil(-3.2) = -3, just as the cast in _StepAlpha turns -13.2 into -13.
            const int64_t loss = static_cast<int64_t>(std::ceil(e->speed / 50.0)) * (steps - i - 1);
            const auto after = [loss](int32_t alpha) {
                return static_cast<int32_t>(std::max<int64_t>(alpha + loss, std::numeric_limits<int32_t>::min()));
            };
            e->tailAlpha = after(e->tailAlpha);
            e->headAlpha = after(e->headAlpha);
            return;
        }
    }
}

void CTalkCgImageRainEx::_DrawElement(const Element& e) {
    ITexture* drop = _Drop(e.kind);
    // The tile is asked for only once the texture is known to exist.
    CD3DTexture* tile = drop != nullptr && drop->IsCreated() ? drop->GetTile(0, 0) : nullptr;
    if (tile == nullptr) return;
    const D3DMATRIX m = MakeRainTransform(e.screenX, e.screenY, e.direction, m_Angle);
    if (!OnCanvas(m, drop->GetSize())) return;
    StreakVertex quad[4];
    MakeStreakQuad(m, drop->GetSize(), drop->GetTextureSize(), e.tailAlpha, e.headAlpha, quad);
    // The corners are already in screen coordinates, so the device applies no transform; four of
    // them in strip order make two triangles.
    tile->DrawVertices(quad, sizeof(StreakVertex), D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPT_TRIANGLESTRIP, 2);
}

}  // namespace DuruZudo
