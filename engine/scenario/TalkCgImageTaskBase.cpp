/*
 * Runs the motion scripts of scenario pictures and builds the matrices that place their images.
 * SetMotion parses a text into tracks, each starting from the value the line before it left;
 * StartMotion rewinds the frame, and _StepMotion applies one frame through the picture's own
 * virtual setters. Because SetMotion reads the picture's current values and size, the image should
 * be loaded before a text that uses "center" is set. StopMotion plays an unlooped motion out
 * first, so clearing or replacing tracks leaves the picture at its targets. TalkCgPlacement keeps
 * scale, rotation and extra matrix, and turns them into one transform.
 */
#include "engine/scenario/TalkCgImageTaskBase.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/base/Matrix.h"
#include "engine/base/ScriptReader.h"
#include "engine/base/SinTable.h"
#include "engine/base/Utility.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/TalkCgImageManager.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
namespace Aux = TovoGameSDK4th::Base::Auxiliary;
using TovoGameSDK4th::Base::File::CScriptReader;

namespace {

// Motion frames (starts and lengths) beyond this are held to it, so that
// frame arithmetic stays inside 32 bits whatever a scenario says.
constexpr int32_t kMaxMotionFrame = 1 << 24;
// The longest layout uses seven fields: word, value, two centres, start, length and curve.
constexpr int kMotionFields = 8;

// How a keyword's fields are laid out and what it animates.
struct MotionKeyword {
    const char* word;
    MotionTrackType type;
    // When set, the value is added to the running value instead of replacing it.
    bool relative;
};

constexpr MotionKeyword kKeywords[] = {
    {"pos_x", PosX, false},
    {"pos_y", PosY, false},
    {"rotate", Rotate, false},
    {"bright", Bright, false},
    {"scale", Scale, false},
    {"scale_x", ScaleX, false},
    {"scale_y", ScaleY, false},
    {"blur", Blur, false},
    {"relative_pos_x", PosX, true},
    {"relative_pos_y", PosY, true},
    {"relative_rotate", Rotate, true},
    {"relative_bright", Bright, true},
    {"relative_blur", Blur, true},
    {"relative_scale", Scale, true},
    {"relative_scale_x", ScaleX, true},
    {"relative_scale_y", ScaleY, true},
};

// The match is exact, case included. The result points into the static table; null means the line
// is not a track.
const MotionKeyword* FindKeyword(const std::string& word) {
    for (const MotionKeyword& keyword : kKeywords) {
        if (word == keyword.word) return &keyword;
    }
    return nullptr;
}

bool IsScaleType(MotionTrackType type) { return type == Scale || type == ScaleX || type == ScaleY; }

// The centre fields after the value: both for rotations and whole scales,
// one for the one-axis scales, none for the rest.
int CenterFieldCount(MotionTrackType type) {
    if (type == Rotate || type == Scale) return 2;
    if (type == ScaleX || type == ScaleY) return 1;
    return 0;
}

// Takes a 64-bit sum so that a relative step past the 32-bit range stops at the limit instead of
// wrapping.
int32_t Saturate(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// A scale in counter units (truncated toward zero, held inside 32 bits).
int32_t ToScaleUnits(double scale) {
    const double units = scale * ITalkCgImageTaskBase::kScaleUnit;
    // NaN is the one value unequal to itself; converting it to an integer would be undefined.
    if (!(units == units)) return 0;  // not a number
    // Clamping comes before the cast because an out-of-range double has no defined integer value.
    // A scale of 1.5 gives 98302.5 and is stored as 98302.
    return static_cast<int32_t>(std::clamp(units, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// The cast to float comes first so that the division keeps its fraction.
float FromScaleUnits(int units) { return static_cast<float>(units) / ITalkCgImageTaskBase::kScaleUnit; }

// Start and length are each held within 16777216 either way, so their sum is at most 33554432.
int32_t ToMotionFrame(const std::string& field) {
    return std::clamp(Aux::StringToInt(field), -kMaxMotionFrame, kMaxMotionFrame);
}

// "quadratic" runs along a quadratic curve; every other word runs linear,
// "bezier" included (no curve of that name exists).
std::unique_ptr<Math::ICounter> MakeCounter(const std::string& curve) {
    if (curve == "quadratic") return std::make_unique<Math::CQuadraticCounter>();
    return std::make_unique<Math::CLinearCounter>();
}

// The values a motion text runs through while it is read: each line starts
// where the previous line of the same value ended.
struct RunningValues {
    int32_t x = 0, y = 0, alpha = 0, blur = 0, angle = 0;
    int32_t scaleX = 0, scaleY = 0;  // counter units
    POINT scaleCenter{0, 0};
    POINT rotateCenter{0, 0};
};

// The slot of the running values a track type moves.
int32_t* RunningSlot(RunningValues& running, MotionTrackType type) {
    switch (type) {
        case PosX: return &running.x;
        case PosY: return &running.y;
        case Rotate: return &running.angle;
        case Bright: return &running.alpha;
        case Blur: return &running.blur;
        case ScaleY: return &running.scaleY;
        case Scale:
        case ScaleX: return &running.scaleX;
    }
    return &running.x;
}

}  // namespace

// ---- links ----

void ITalkCgImageTaskBase::Bind(CConfigData* config, CTalkCgImageManager* manager) {
    m_Config = config;
    m_Manager = manager;
}

ITexturePool* ITalkCgImageTaskBase::GetTexturePool() const {
    return m_Manager != nullptr ? m_Manager->GetTexturePool() : nullptr;
}

bool ITalkCgImageTaskBase::_IsEffectOn() const { return m_Config != nullptr && m_Config->IsEffectOn(); }

void ITalkCgImageTaskBase::SetAlphaFactor(int factor) { m_AlphaFactor = std::clamp(factor, 0, 255); }

// ---- motion ----

void ITalkCgImageTaskBase::ClearMotion() {
    // Has to come before the clear: playing an unlooped motion to its end still needs the tracks.
    StopMotion();
    m_Tracks.clear();
}

void ITalkCgImageTaskBase::SetMotionText(const std::string& text) {
    SetMotion(text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void ITalkCgImageTaskBase::SetMotion(const std::string& text, MotionEndValues* end) {
    // The record must exist, since the address of each of its fields is passed on.
    SetMotion(text, &end->position, &end->alpha, &end->blur, &end->scaleX, &end->scaleY, &end->scaleCenter,
              &end->angle, &end->rotateCenter);
}

void ITalkCgImageTaskBase::SetMotion(const std::string& text, POINT* endPosition, int* endAlpha, int* endBlur,
                                     float* endScaleX, float* endScaleY, POINT* endScaleCenter, int* endAngle,
                                     POINT* endRotateCenter) {
    // Clearing first finishes any unlooped motion, so the getters below report its final values as
    // the new starting point.
    ClearMotion();
    RunningValues running;
    const POINT position = GetPosition();
    running.x = position.x, running.y = position.y;
    running.alpha = GetAlpha();
    running.blur = GetBlur();
    // Kinds without a scale leave these outputs untouched, so the running scale then begins at
    // 1.0, which is 65535 units.
    float sx = 1.0f, sy = 1.0f;
    GetScale(&sx, &sy, &running.scaleCenter);
    running.scaleX = ToScaleUnits(sx), running.scaleY = ToScaleUnits(sy);
    GetRotate(&running.angle, &running.rotateCenter);
    const SIZE size = GetSize();

    // The reader leaves an unterminated last line unprocessed.
    std::string lines = text;
    if (lines.empty() || lines.back() != '\n') lines += '\n';
    CScriptReader reader;
    reader.LoadFromMemory(lines.data(), static_cast<uint32_t>(lines.size()));
    reader.SetName("a motion text");
    std::string fields[kMotionFields];
    while (reader.Read(kMotionFields, fields)) {
        const MotionKeyword* keyword = FindKeyword(fields[0]);
        // The keyword is tested first, so lines with unknown words do not use up the track limit.
        // A line beyond the limit is skipped whole and does not change the running or end values.
        if (keyword == nullptr || !reader.Take("track lines", kMaxMotionTracks)) continue;
        const MotionTrackType type = keyword->type;
        const bool scale = IsScaleType(type);
        const int centers = CenterFieldCount(type);
        // The word "center" stands for half the picture's size on that axis, 320 for a width of
        // 640; anything else is read as a pixel number.
        const auto center = [&](int field, bool horizontal) {
            if (fields[field] == "center") return static_cast<int32_t>((horizontal ? size.cx : size.cy) / 2);
            return static_cast<int32_t>(Aux::StringToInt(fields[field]));
        };
        MotionTrack track;
        track.type = type;
        if (centers == 2) track.centerX = center(2, true), track.centerY = center(3, false);
        if (type == ScaleX) track.centerX = center(2, true);
        if (type == ScaleY) track.centerY = center(2, false);
        // The centre fields push the rest back. For pos_x the start, length and curve are fields
        // 2, 3 and 4; for scale_x they are 3, 4 and 5; for rotate they are 4, 5 and 6.
        track.start = ToMotionFrame(fields[2 + centers]);
        const int32_t frames = ToMotionFrame(fields[3 + centers]);
        track.counter = MakeCounter(fields[4 + centers]);

        int32_t* slot = RunningSlot(running, type);
        const int32_t from = *slot;
        const int64_t value = scale ? ToScaleUnits(Aux::StringToFloat(fields[1])) : Aux::StringToInt(fields[1]);
        // The sum is formed in 64 bits before it is cut back. With a running x of 100,
        // "relative_pos_x" with 50 runs from 100 to 150, and a second such line runs from 150 to
        // 200.
        const int32_t to = keyword->relative ? Saturate(from + value) : static_cast<int32_t>(value);
        track.counter->Set(from, to, frames);

        *slot = to;
        // A whole scale drives both axes, so a later scale_y line has to start from this target
        // too.
        if (type == Scale) running.scaleY = to;
        if (type == Rotate) running.rotateCenter = POINT{track.centerX, track.centerY};
        if (type == Scale) running.scaleCenter = POINT{track.centerX, track.centerY};
        if (type == ScaleX) running.scaleCenter.x = track.centerX;
        if (type == ScaleY) running.scaleCenter.y = track.centerY;
        // The track owns its counter through a unique_ptr, so it can only be moved into the list.
        m_Tracks.push_back(std::move(track));
    }

    if (endPosition != nullptr) *endPosition = POINT{running.x, running.y};
    if (endAlpha != nullptr) *endAlpha = running.alpha;
    if (endBlur != nullptr) *endBlur = running.blur;
    if (endScaleX != nullptr) *endScaleX = FromScaleUnits(running.scaleX);
    if (endScaleY != nullptr) *endScaleY = FromScaleUnits(running.scaleY);
    if (endScaleCenter != nullptr) *endScaleCenter = running.scaleCenter;
    if (endAngle != nullptr) *endAngle = running.angle;
    if (endRotateCenter != nullptr) *endRotateCenter = running.rotateCenter;
}

// An unlooped motion still running is played to its end before the rewind, so its final values are
// where the picture stands when the new run begins.
void ITalkCgImageTaskBase::StartMotion(bool loop) {
    StopMotion();
    m_MotionTime = 0;
    m_MotionRunning = true;
    m_MotionLoop = loop;
}

void ITalkCgImageTaskBase::StopMotion() {
    // A looping motion has no end to run to, so it skips this and just stops.
    if (m_MotionRunning && !m_MotionLoop) {
        while (m_MotionRunning) {
            // Between two track starts or ends the same tracks apply every
            // frame, each overriding its own values: the last frame of the
            // stretch leaves what stepping through all of them would.
            const int next = _NextChange(m_MotionTime);
            // For one track that starts at 0 with 10 steps, the next change after frame 0 is 11,
            // so the time jumps to 10 and the step applies the last count. The following step
            // finds nothing left and ends the motion.
            if (next - 1 > m_MotionTime) m_MotionTime = next - 1;
            _StepMotion();
        }
    }
    m_MotionRunning = false;
}

int ITalkCgImageTaskBase::_NextChange(int time) const {
    int64_t next = INT64_MAX;
    for (const MotionTrack& track : m_Tracks) {
        // A track is still active on frame start + steps, so its end is the frame after that. The
        // sum is 64-bit to keep it from overflowing.
        const int64_t start = track.start, after = start + track.counter->GetSteps() + 1;
        if (start > time) next = std::min(next, start);
        if (after > time) next = std::min(next, after);
    }
    // With no change ahead, time + 1 makes StopMotion step the current frame without jumping.
    return next == INT64_MAX ? time + 1 : static_cast<int>(next);
}

// Tracks are applied in text order, so where two move the same value in one frame the later line
// wins. A finished track is not applied again, and the picture keeps what it last set. An empty
// list counts as over at once.
bool ITalkCgImageTaskBase::_ApplyTracks() {
    bool done = true;
    for (const MotionTrack& track : m_Tracks) {
        if (m_MotionTime < track.start) {
            done = false;
            continue;
        }
        // The last frame is included: a track with start 5 and 10 steps is applied on frames 5 to
        // 15.
        if (m_MotionTime > static_cast<int64_t>(track.start) + track.counter->GetSteps()) continue;
        _Apply(track, track.counter->SetCount(m_MotionTime - track.start));
        done = false;
    }
    return done;
}

void ITalkCgImageTaskBase::_Apply(const MotionTrack& track, int value) {
    float sx = 1.0f, sy = 1.0f;
    POINT center{0, 0};
    switch (track.type) {
        // The other coordinate is read back from the picture, so pos_x and pos_y tracks can run
        // together without undoing each other.
        case PosX: SetPosition(value, GetPosition().y); break;
        case PosY: SetPosition(GetPosition().x, value); break;
        case Scale: SetScale(FromScaleUnits(value), FromScaleUnits(value), track.centerX, track.centerY); break;
        case ScaleX:
            // SetScale takes both axes at once, so the current vertical scale and centre are
            // fetched first and passed back unchanged.
            GetScale(&sx, &sy, &center);
            SetScale(FromScaleUnits(value), sy, track.centerX, center.y);
            break;
        case ScaleY:
            GetScale(&sx, &sy, &center);
            SetScale(sx, FromScaleUnits(value), center.x, track.centerY);
            break;
        case Rotate: SetRotate(value, track.centerX, track.centerY); break;
        case Bright: SetAlpha(value); break;
        case Blur: SetBlur(value); break;
    }
}

void ITalkCgImageTaskBase::_StepMotion() {
    // The loop goes round again only when a looping motion restarts, so the restart does not cost
    // an update. With one track from 0 with 10 steps, frames 0 to 10 take eleven updates, and the
    // twelfth finds the cycle over and applies frame 0.
    while (m_MotionRunning) {
        const bool done = _ApplyTracks();
        const int32_t before = ++m_MotionTime;
        if (!done) return;
        if (!m_MotionLoop) {
            m_MotionRunning = false;
            return;
        }
        StartMotion(true);
        // A cycle that ran applies the first frame of the next one now.
        if (before <= 1) return;
    }
}

// ---- transform ----

bool IsZeroMatrix(const D3DMATRIX* matrix) {
    static const D3DMATRIX zero{};
    return std::memcmp(matrix, &zero, sizeof(D3DMATRIX)) == 0;
}

// Writes to out before it reads extra, so the two must not be the same matrix.
D3DMATRIX* MakeTalkCgImageTransform(D3DMATRIX* out, int angle, POINT rotateCenter, float sx, float sy,
                                    POINT scaleCenter, const D3DMATRIX* extra, POINT position) {
    const float co = Math::FloatCos(angle), si = Math::FloatSin(angle);
    const auto px = [](LONG v) { return static_cast<float>(v); };
    D3DMATRIX step;
    // Moves the rotation centre to the origin, which is the point the next matrix turns about.
    Math::MatrixTranslation(out, -px(rotateCenter.x), -px(rotateCenter.y), 0.0f);
    Math::MatrixSet(&step, co, si, 0, 0, -si, co, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    Math::MatrixMultiply(out, out, &step);
    // Undoes that shift and moves the scale centre to the origin in one step. With centres (100,
    // 50) and (40, 20) the translation is (60, 30).
    Math::MatrixTranslation(&step, px(rotateCenter.x) - px(scaleCenter.x), px(rotateCenter.y) - px(scaleCenter.y),
                            0.0f);
    Math::MatrixMultiply(out, out, &step);
    Math::MatrixScaling(&step, sx, sy, 1.0f);
    Math::MatrixMultiply(out, out, &step);
    Math::MatrixTranslation(&step, px(scaleCenter.x), px(scaleCenter.y), 0.0f);
    Math::MatrixMultiply(out, out, &step);
    if (extra != nullptr && !IsZeroMatrix(extra)) Math::MatrixMultiply(out, out, extra);
    // The position comes last, so neither the scale nor the extra matrix changes it.
    Math::MatrixTranslation(&step, px(position.x), px(position.y), 0.0f);
    return Math::MatrixMultiply(out, out, &step);
}

// ---- placement ----

TalkCgPlacement::TalkCgPlacement() { Math::MatrixIdentity(&matrix); }

void TalkCgPlacement::SetScale(float sx, float sy, int centerX, int centerY) {
    scaleX = sx, scaleY = sy;
    scaleCenter = POINT{centerX, centerY};
}

void TalkCgPlacement::SetRotate(int a, int centerX, int centerY) {
    angle = a;
    rotateCenter = POINT{centerX, centerY};
}

void TalkCgPlacement::SetMatrix(const D3DMATRIX* m) {
    if (m != nullptr) matrix = *m;
}

void TalkCgPlacement::GetScale(float* sx, float* sy, POINT* center) const {
    if (sx != nullptr) *sx = scaleX;
    if (sy != nullptr) *sy = scaleY;
    if (center != nullptr) *center = scaleCenter;
}

void TalkCgPlacement::GetRotate(int* a, POINT* center) const {
    if (a != nullptr) *a = angle;
    if (center != nullptr) *center = rotateCenter;
}

// Not const, because a zero matrix is replaced in the stored field; GetMatrix-style reads of that
// field afterwards see the identity.
D3DMATRIX TalkCgPlacement::Transform(POINT position) {
    if (IsZeroMatrix(&matrix)) Math::MatrixIdentity(&matrix);
    D3DMATRIX m;
    MakeTalkCgImageTransform(&m, angle, rotateCenter, scaleX, scaleY, scaleCenter, &matrix, position);
    return m;
}

}  // namespace DuruZudo
