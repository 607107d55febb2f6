/*
 * Runs a scenario's pictures as tasks in m_Control and keeps a record of them in m_Data, from
 * which the layer can be saved and rebuilt. A Load call packs its arguments into creation values;
 * _Load then takes a matching prepared picture from m_Requests or makes a new one, adds it as a
 * task and files its record. Setters change the live picture and its record together, while the
 * single-value getters ask the picture. Preload calls queue the same kind of values for the loader
 * thread or PrepareQueued. Methods holding m_Lock call others that take it again, so it must be
 * re-entrant.
 */
#include "engine/scenario/TalkCgImageManager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "engine/base/AppManager.h"
#include "engine/base/DebugLog.h"
#include "engine/base/Matrix.h"
#include "engine/base/SinTable.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/D3DDeviceReference.h"
#include "engine/scenario/TalkCgImage.h"
#include "engine/scenario/TalkCgImageAnime.h"
#include "engine/scenario/TalkCgImageColor.h"
#include "engine/scenario/TalkCgImageAnime2.h"
#include "engine/scenario/TalkCgImageAura.h"
#include "engine/scenario/TalkCgImageMovie.h"
#include "engine/scenario/TalkCgImageNoise.h"
#include "engine/scenario/TalkCgImageParticle1.h"
#include "engine/scenario/TalkCgImageScrollX.h"
#include "engine/scenario/TalkCgImageText.h"
#include "engine/scenario/TalkCgImageWeather.h"
#include "engine/scenario/TalkCgImageZangeki.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
using TovoGameSDK4th::Base::DebugLog;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceCaps;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference;
using TovoGameSDK4th::Base::Thread::CCriticalLock;
using GraphicsData = TalkCgImageManagerData::GraphicsData;

namespace {

// The updates a new particle field runs before it is shown.
constexpr int kParticlePreRun = 1000;

// Upper bound of the loader's sleep between passes. The event normally ends the sleep sooner; the
// bound makes ThreadProc test IsRunning again even when nothing signals it.
constexpr DWORD kLoaderWaitMs = 500;
// Whether new managers start a loader thread (SetLoaderThreads).
std::atomic<bool> g_LoaderThreads{true};

// The decaying shakes count on after they have died down; the count is
// held here, where every one of them stands still.
constexpr int32_t kShakeCounterCap = 1 << 20;

// Picture n is task 2n, and 2n + 1 while it leaves (32-bit wrap-around for
// ids no scenario uses).
int32_t TaskId(int id) { return static_cast<int32_t>(static_cast<uint32_t>(id) * 2u); }

// ---- creation values, in the save record's fields ----

GraphicsData Values(int kind) {
    // Fields a kind does not use must stay at the defaults of GraphicsData, because SameCreation
    // compares the unused ones too.
    GraphicsData values;
    values.kind = kind;
    return values;
}

GraphicsData FileValues(int kind, const std::string& fileName) {
    GraphicsData values = Values(kind);
    values.fileName = fileName;
    return values;
}

// The two animation numbers mean different things by kind: here frame count and frame time, in
// Anime2Values a speed in the first and nothing in the second. _Make has to read them back the
// same way, and SameCreation compares the kind as well, so the meanings do not mix.
GraphicsData AnimeValues(const std::string& fileName, int frames, int frameTime, bool crossFade) {
    GraphicsData values = FileValues(kTalkCgAnime, fileName);
    values.animValue1 = frames, values.animValue2 = frameTime, values.animFlag = crossFade;
    return values;
}

GraphicsData Anime2Values(const std::string& fileName, int speed, bool loop) {
    GraphicsData values = FileValues(kTalkCgAnime2, fileName);
    values.animValue1 = speed, values.animFlag = loop;
    return values;
}

GraphicsData SizeValues(int kind, const std::string& fileName, int width, int height) {
    GraphicsData values = FileValues(kind, fileName);
    values.size = IntPair{width, height};
    return values;
}

GraphicsData ColorValues(int width, int height, uint32_t color) {
    GraphicsData values = SizeValues(kTalkCgColor, "", width, height);
    values.color = color;
    return values;
}

// Fills the speed of one axis and leaves the other at its default, so equal requests for the same
// axis compare equal.
GraphicsData ScrollValues(int kind, const std::string& fileName, float speed) {
    GraphicsData values = FileValues(kind, fileName);
    (kind == kTalkCgScrollX ? values.scrollSpeedX : values.scrollSpeedY) = speed;
    return values;
}

// Sand uses weather values 0..2, rain 3..5, the rain from one point 6..8
// and the pair.
GraphicsData WeatherValues(int kind, int first, int second, int third) {
    GraphicsData values = Values(kind);
    // The base index must agree with the slots _Make reads. For example, rain with 8, 45 and 200
    // lands in weatherValues[3], [4] and [5], and _Make passes w[3], w[4], w[5] to CreateRain.
    const int at = kind == kTalkCgSand ? 0 : kind == kTalkCgRain ? 3 : 6;
    values.weatherValues[at] = first, values.weatherValues[at + 1] = second, values.weatherValues[at + 2] = third;
    return values;
}

GraphicsData RainExValues(int speedBase, int ignored, int maxCount, int emitterX, int emitterY) {
    GraphicsData values = WeatherValues(kTalkCgRainEx, speedBase, ignored, maxCount);
    values.weatherPair = IntPair{emitterX, emitterY};
    return values;
}

GraphicsData AuraValues(const std::string& fileName, int colorKind) {
    GraphicsData values = FileValues(kTalkCgAura, fileName);
    values.auraValue = colorKind;
    return values;
}

GraphicsData ZangekiValues(int kind, int valueA, int valueB) {
    GraphicsData values = Values(kTalkCgZangeki);
    values.slashValues[0] = kind, values.slashValues[1] = valueA, values.slashValues[2] = valueB;
    return values;
}

// The text in the file name, the text colour in the colour, the effect
// colour, text kind and font type in the text values, the font width and
// height in the size pair.
GraphicsData TextValues(const std::string& text, uint32_t textColor, uint32_t effectColor, int textKind, int fontType,
                        int fontWidth, int fontHeight) {
    GraphicsData values = SizeValues(kTalkCgText, text, fontWidth, fontHeight);
    values.color = textColor;
    // The colour is stored bit for bit in a signed slot; _Make casts it back to uint32_t, so
    // 0xFF000000 is held as a negative number and comes out unchanged.
    values.textValues[0] = static_cast<int32_t>(effectColor);
    values.textValues[1] = textKind, values.textValues[2] = fontType;
    return values;
}

GraphicsData ParticleValues(int particleKind, const ParticleInitializeInfo& info) {
    GraphicsData values = Values(kTalkCgParticle);
    values.particleValue = particleKind;
    values.particleInfo = info;
    return values;
}

// The creation values of a saved record, without its placement and state.
GraphicsData CreationValues(const GraphicsData& saved) {
    // Starts from a fresh record, so id, validity, visibility, motion and wave state are left
    // behind; SetData applies those afterwards through the setters. A new creation field in
    // GraphicsData has to be copied here and compared in SameCreation, or it is lost on a reload
    // or ignored when matching preloads.
    GraphicsData values = Values(saved.kind);
    values.fileName = saved.fileName;
    values.animValue1 = saved.animValue1, values.animValue2 = saved.animValue2, values.animFlag = saved.animFlag;
    values.color = saved.color;
    values.size = saved.size;
    std::copy(std::begin(saved.textValues), std::end(saved.textValues), values.textValues);
    values.auraValue = saved.auraValue;
    values.scrollSpeedX = saved.scrollSpeedX, values.scrollSpeedY = saved.scrollSpeedY;
    values.particleValue = saved.particleValue;
    values.particleInfo = saved.particleInfo;
    std::copy(std::begin(saved.weatherValues), std::end(saved.weatherValues), values.weatherValues);
    values.weatherPair = saved.weatherPair;
    std::copy(std::begin(saved.slashValues), std::end(saved.slashValues), values.slashValues);
    return values;
}

template <class T, size_t N>
bool SameTable(const T (&a)[N], const T (&b)[N]) {
    return std::equal(std::begin(a), std::end(a), std::begin(b));
}

// Equal kind and creation values (the fields a kind does not use are at
// their defaults on both sides).
bool SameCreation(const GraphicsData& a, const GraphicsData& b) {
    // Scroll speeds are compared exactly, which works because both sides are copies of caller
    // arguments and not results of arithmetic. A preload and its later load must therefore pass
    // the very same number.
    return a.kind == b.kind && a.fileName == b.fileName && a.animValue1 == b.animValue1 &&
           a.animValue2 == b.animValue2 && a.animFlag == b.animFlag && a.color == b.color && a.size == b.size &&
           SameTable(a.textValues, b.textValues) && a.auraValue == b.auraValue && a.scrollSpeedX == b.scrollSpeedX &&
           a.scrollSpeedY == b.scrollSpeedY && a.particleValue == b.particleValue &&
           IsSameParticleInfo(a.particleInfo, b.particleInfo) && SameTable(a.weatherValues, b.weatherValues) &&
           a.weatherPair == b.weatherPair && SameTable(a.slashValues, b.slashValues);
}

D3DMATRIX Identity() {
    D3DMATRIX identity;
    Math::MatrixIdentity(&identity);
    return identity;
}

}  // namespace

bool IsSameParticleInfo(const ParticleInitializeInfo& a, const ParticleInitializeInfo& b) {
    return SameTable(a.textures, b.textures) && a.speedFactor == b.speedFactor && a.wobbleFactor == b.wobbleFactor &&
           a.direction == b.direction && a.windowWidth == b.windowWidth && a.rate == b.rate &&
           a.emitterX == b.emitterX && a.emitterY == b.emitterY;
}

// ---- life ----

CTalkCgImageManager::CTalkCgImageManager(CConfigData* config, ITexturePool* pool)
    : m_Config(config), m_Pool(pool), m_OwnerThread(TovoGameSDK4th::Base::Thread::GetCurrentThreadId()) {
    // The loader thread is started only when the device caps are known and report more video
    // memory than the limit. Without it, preloads stay queued until PrepareQueued runs, or the
    // load that matches them makes the picture itself.
    m_Control.SetTransFactory(&m_TransFactory);
    const CD3DDeviceCaps* caps = CD3DDeviceReference::GetDeviceCaps();
    if (g_LoaderThreads && caps != nullptr && caps->GetTotalVideoMemory() > kLoaderVideoMemory) Start(0);
    if (m_Config != nullptr) m_Config->AddObserver(this);
}

// Shuts down in a fixed order: leave the config's observers, ask the loader to stop, empty the
// layer, then wait in Stop. The lock is released before Stop, since the loader may be waiting for
// it inside _PrepareOne and could otherwise not reach the end of its loop.
CTalkCgImageManager::~CTalkCgImageManager() {
    if (m_Config != nullptr) m_Config->RemoveObserver(this);
    {
        CCriticalLock lock(m_Lock);
        // Request and wake-up happen under the lock that _PrepareOne holds while it tests
        // IsRunning and resets the event. The reset therefore cannot fall between the two and
        // swallow the wake-up.
        RequestStop();
        m_Event.Set();
    }
    Clear();
    Stop();
}

// ---- frame ----

void CTalkCgImageManager::Update() {
    m_SharedImages.EndFrame();
    // The shake offset is handed out before the tasks update, so the pictures already have this
    // frame's offset when they run.
    _StepShake();
    m_Control.Update();
}

// Prepared pictures still in the queue are not tasks yet, so m_Control does not reach them and
// they are restored one by one. Requests the loader has not got to have a null picture and are
// skipped.
void CTalkCgImageManager::Restore() {
    m_Control.Restore();
    CCriticalLock lock(m_Lock);
    for (ImageRequest& request : m_Requests) {
        if (request.picture != nullptr) request.picture->Restore();
    }
}

void CTalkCgImageManager::Sleep() {
    CCriticalLock lock(m_Lock);
    m_Control.Sleep();
}

void CTalkCgImageManager::Wakeup() {
    CCriticalLock lock(m_Lock);
    m_Control.Wakeup();
}

// ---- lookups ----

ITalkCgImageTaskBase* CTalkCgImageManager::FindImage(int id) {
    // Looks up the even task id, so a picture that is leaving under its odd id is not found. The
    // result is null for an unknown id or a task of another type. The lock ends with this call, so
    // a caller that uses the pointer should hold m_Lock itself to keep the picture from being
    // removed meanwhile.
    CCriticalLock lock(m_Lock);
    return dynamic_cast<ITalkCgImageTaskBase*>(m_Control.GetTask(TaskId(id)));
}

// Linear search by picture id. The pointer goes into the vector m_Data.pictures and is valid only
// until an entry is added or erased, so it must not be kept across a load or a removal.
GraphicsData* CTalkCgImageManager::_Record(int id) {
    for (GraphicsData& record : m_Data.pictures) {
        if (record.id == id) return &record;
    }
    return nullptr;
}

template <class F>
void CTalkCgImageManager::_WithImage(int id, F work) {
    // Does nothing when the id has no picture, so the setters accept unknown ids silently. The
    // callers hold m_Lock, which keeps the picture in place between lookup and work.
    if (ITalkCgImageTaskBase* picture = FindImage(id)) work(*picture);
}

template <class F>
void CTalkCgImageManager::_WithRecord(int id, F work) {
    if (GraphicsData* record = _Record(id)) work(*record);
}

template <class T, class Answer>
T CTalkCgImageManager::_Ask(int id, T none, Answer answer) {
    // Takes the lock for the lookup and the question together; the fallback value is returned when
    // the id has no picture.
    CCriticalLock lock(m_Lock);
    ITalkCgImageTaskBase* picture = FindImage(id);
    return picture != nullptr ? answer(*picture) : none;
}

// ---- placement and state ----

void CTalkCgImageManager::SetPosition(int id, int x, int y) {
    // StopMotion comes first because it settles the record at the motion's end values; the new
    // position then overrides just that part. If a one-shot motion was heading for (100, 50) and
    // alpha 128, SetPosition(id, 10, 20) leaves the record at (10, 20) with alpha 128. The end
    // position is set as well, so a later StopMotion does not bring back an old target. The other
    // placement setters follow the same pattern.
    CCriticalLock lock(m_Lock);
    StopMotion(id);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.SetPosition(x, y); });
    _WithRecord(id, [&](GraphicsData& r) { r.position = r.endPosition = IntPair{x, y}; });
}

void CTalkCgImageManager::SetScale(int id, float sx, float sy, int centerX, int centerY) {
    CCriticalLock lock(m_Lock);
    StopMotion(id);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.SetScale(sx, sy, centerX, centerY); });
    _WithRecord(id, [&](GraphicsData& r) {
        r.scaleX = r.endScaleX = sx;
        r.scaleY = r.endScaleY = sy;
        r.scaleCenter = r.endScaleCenter = IntPair{centerX, centerY};
    });
}

void CTalkCgImageManager::SetRotate(int id, int angle, int centerX, int centerY) {
    CCriticalLock lock(m_Lock);
    StopMotion(id);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.SetRotate(angle, centerX, centerY); });
    _WithRecord(id, [&](GraphicsData& r) {
        r.rotation = r.endRotation = angle;
        r.rotationCenter = r.endRotationCenter = IntPair{centerX, centerY};
    });
}

// A null matrix is ignored before the motion is touched. The matrix has no end value in the
// record, so StopMotion leaves it as it is.
void CTalkCgImageManager::SetMatrix(int id, const D3DMATRIX* matrix) {
    if (matrix == nullptr) return;
    CCriticalLock lock(m_Lock);
    StopMotion(id);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.SetMatrix(matrix); });
    _WithRecord(id, [&](GraphicsData& r) { std::memcpy(r.matrix, matrix, sizeof(r.matrix)); });
}

void CTalkCgImageManager::SetAlpha(int id, int alpha) {
    // Clamped before both uses, so picture and record agree: 300 is kept as 255 and -5 as 0.
    alpha = std::clamp(alpha, 0, 255);
    CCriticalLock lock(m_Lock);
    StopMotion(id);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.SetAlpha(alpha); });
    _WithRecord(id, [&](GraphicsData& r) { r.alpha = r.endAlpha = alpha; });
}

void CTalkCgImageManager::SetBlur(int id, int strength) {
    strength = std::clamp(strength, 0, 255);
    CCriticalLock lock(m_Lock);
    StopMotion(id);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.SetBlur(strength); });
    _WithRecord(id, [&](GraphicsData& r) {
        // The on flag follows from the clamped strength, so strength 0 means off here just as it
        // does in StopMotion.
        r.blurOn = strength != 0;
        r.blurStrength = r.endBlur = strength;
    });
}

// Stops a running motion like the placement setters, though the parameter has no end value of its
// own.
void CTalkCgImageManager::SetParam(int id, int value) {
    CCriticalLock lock(m_Lock);
    StopMotion(id);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.SetParam(value); });
    _WithRecord(id, [&](GraphicsData& r) { r.param = value; });
}

POINT CTalkCgImageManager::GetPosition(int id) {
    return _Ask(id, POINT{0, 0}, [](ITalkCgImageTaskBase& p) { return p.GetPosition(); });
}

// With no picture under the id the output values are left untouched, unlike the getters that
// return a zero value, so callers should set them beforehand. GetRotate behaves the same way.
void CTalkCgImageManager::GetScale(int id, float* sx, float* sy, POINT* center) {
    CCriticalLock lock(m_Lock);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.GetScale(sx, sy, center); });
}

void CTalkCgImageManager::GetRotate(int id, int* angle, POINT* center) {
    CCriticalLock lock(m_Lock);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.GetRotate(angle, center); });
}

D3DMATRIX CTalkCgImageManager::GetMatrix(int id) {
    // Falls back to the identity matrix and not to zeros, so an unknown id yields a transform that
    // changes nothing.
    return _Ask(id, Identity(), [](ITalkCgImageTaskBase& p) { return p.GetMatrix(); });
}

int CTalkCgImageManager::GetAlpha(int id) {
    return _Ask(id, 0, [](ITalkCgImageTaskBase& p) { return p.GetAlpha(); });
}
int CTalkCgImageManager::GetBlur(int id) {
    return _Ask(id, 0, [](ITalkCgImageTaskBase& p) { return p.GetBlur(); });
}
int CTalkCgImageManager::GetParam(int id) {
    return _Ask(id, 0, [](ITalkCgImageTaskBase& p) { return p.GetParam(); });
}
SIZE CTalkCgImageManager::GetSize(int id) {
    return _Ask(id, SIZE{0, 0}, [](ITalkCgImageTaskBase& p) { return p.GetSize(); });
}

// ---- wave ----

void CTalkCgImageManager::SetWave(int id, bool on) {
    // The wave calls leave a running motion alone, unlike the placement setters. The switch is
    // recorded apart from speed, frequency and amplitude, so turning the wave off keeps those
    // three in the record.
    CCriticalLock lock(m_Lock);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.SetWave(on); });
    _WithRecord(id, [&](GraphicsData& r) { r.waveOn = on; });
}
void CTalkCgImageManager::SetWaveSpeed(int id, int speed) {
    CCriticalLock lock(m_Lock);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.SetWaveSpeed(speed); });
    _WithRecord(id, [&](GraphicsData& r) { r.waveSpeed = speed; });
}
void CTalkCgImageManager::SetWaveFrequency(int id, int frequency) {
    CCriticalLock lock(m_Lock);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.SetWaveFrequency(frequency); });
    _WithRecord(id, [&](GraphicsData& r) { r.waveFrequency = frequency; });
}
void CTalkCgImageManager::SetWaveAmplitude(int id, int amplitude) {
    CCriticalLock lock(m_Lock);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.SetWaveAmplitude(amplitude); });
    _WithRecord(id, [&](GraphicsData& r) { r.waveAmplitude = amplitude; });
}
bool CTalkCgImageManager::IsWave(int id) {
    return _Ask(id, false, [](ITalkCgImageTaskBase& p) { return p.IsWave(); });
}
int CTalkCgImageManager::GetWaveSpeed(int id) {
    return _Ask(id, 0, [](ITalkCgImageTaskBase& p) { return p.GetWaveSpeed(); });
}
int CTalkCgImageManager::GetWaveFrequency(int id) {
    return _Ask(id, 0, [](ITalkCgImageTaskBase& p) { return p.GetWaveFrequency(); });
}
int CTalkCgImageManager::GetWaveAmplitude(int id) {
    return _Ask(id, 0, [](ITalkCgImageTaskBase& p) { return p.GetWaveAmplitude(); });
}

// ---- show and hide ----

void CTalkCgImageManager::SetShowEffect(int id, int kind, int frames) {
    // The effect is stored in the record too, so that a rebuilt picture still has its show and
    // hide effects for later calls.
    CCriticalLock lock(m_Lock);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.SetShowEffect(kind, frames); });
    _WithRecord(id, [&](GraphicsData& r) { r.showEffectKind = kind, r.showEffectFrames = frames; });
}

void CTalkCgImageManager::SetHideEffect(int id, int kind, int frames) {
    CCriticalLock lock(m_Lock);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.SetHideEffect(kind, frames); });
    _WithRecord(id, [&](GraphicsData& r) { r.hideEffectKind = kind, r.hideEffectFrames = frames; });
}

// Show and ShowNow leave the same mark in the record. SetData brings shown pictures back with
// ShowNow, so a picture saved in the middle of its show effect reappears without replaying it.
void CTalkCgImageManager::Show(int id) {
    CCriticalLock lock(m_Lock);
    _WithImage(id, [](ITalkCgImageTaskBase& p) { p.Show(); });
    _WithRecord(id, [](GraphicsData& r) { r.shown = true; });
}

void CTalkCgImageManager::ShowNow(int id) {
    CCriticalLock lock(m_Lock);
    _WithImage(id, [](ITalkCgImageTaskBase& p) { p.ShowNow(); });
    _WithRecord(id, [](GraphicsData& r) { r.shown = true; });
}

// The record turns hidden at once, even though the picture may still be playing its hide effect.
void CTalkCgImageManager::Hide(int id) {
    CCriticalLock lock(m_Lock);
    _WithImage(id, [](ITalkCgImageTaskBase& p) { p.Hide(); });
    _WithRecord(id, [](GraphicsData& r) { r.shown = false; });
}

void CTalkCgImageManager::HideNow(int id) {
    CCriticalLock lock(m_Lock);
    _WithImage(id, [](ITalkCgImageTaskBase& p) { p.HideNow(); });
    _WithRecord(id, [](GraphicsData& r) { r.shown = false; });
}

// ---- motion ----

void CTalkCgImageManager::ClearMotion(int id) {
    // Drops the motion from the record without moving anything to the end values; that is the
    // difference from StopMotion. Its text is forgotten as well.
    CCriticalLock lock(m_Lock);
    _WithImage(id, [](ITalkCgImageTaskBase& p) { p.ClearMotion(); });
    _WithRecord(id, [](GraphicsData& r) {
        r.motionRunning = false;
        r.motionText.clear();
        r.motionTime = 0;
    });
}

void CTalkCgImageManager::SetMotion(int id, const std::string& text, POINT* endPosition, int* endAlpha,
                                    int* endBlur, float* endScaleX, float* endScaleY, POINT* endScaleCenter,
                                    int* endAngle, POINT* endRotateCenter) {
    // Settles the previous motion, gives the text to the picture and gets back the values it will
    // end at. These go to the caller through the pointers, which may be null one by one, and into
    // the record, where StopMotion needs them. The motion does not run until StartMotion.
    CCriticalLock lock(m_Lock);
    StopMotion(id);
    ITalkCgImageTaskBase* picture = FindImage(id);
    MotionEndValues end;
    if (picture != nullptr) {
        picture->SetMotion(text, &end);
        if (endPosition != nullptr) *endPosition = end.position;
        if (endAlpha != nullptr) *endAlpha = end.alpha;
        if (endBlur != nullptr) *endBlur = end.blur;
        if (endScaleX != nullptr) *endScaleX = end.scaleX;
        if (endScaleY != nullptr) *endScaleY = end.scaleY;
        if (endScaleCenter != nullptr) *endScaleCenter = end.scaleCenter;
        if (endAngle != nullptr) *endAngle = end.angle;
        if (endRotateCenter != nullptr) *endRotateCenter = end.rotateCenter;
    }
    _WithRecord(id, [&](GraphicsData& r) {
        r.motionText = text;
        r.motionTime = 0;
        // Without a picture the end values were not worked out, and copying the untouched defaults
        // would overwrite good ones in the record.
        if (picture == nullptr) return;
        r.endPosition = IntPair{end.position.x, end.position.y};
        r.endAlpha = end.alpha;
        r.endBlur = end.blur;
        r.endScaleX = end.scaleX, r.endScaleY = end.scaleY;
        r.endScaleCenter = IntPair{end.scaleCenter.x, end.scaleCenter.y};
        r.endRotation = end.angle;
        r.endRotationCenter = IntPair{end.rotateCenter.x, end.rotateCenter.y};
    });
}

void CTalkCgImageManager::SetMotionText(int id, const std::string& text) {
    SetMotion(id, text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Restarts the record's time at 0, so a caller that wants to resume in the middle must call
// SetMotionTime afterwards, as SetData does. The record's placement stays at the start of the
// motion while it runs; StopMotion moves it on.
void CTalkCgImageManager::StartMotion(int id, bool loop) {
    CCriticalLock lock(m_Lock);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.StartMotion(loop); });
    _WithRecord(id, [&](GraphicsData& r) {
        r.motionTime = 0;
        r.motionRunning = true;
        r.motionLoop = loop;
    });
}

// Stops the picture's motion and brings the record up to date. The placement setters and SetMotion
// call this before their own change.
void CTalkCgImageManager::StopMotion(int id) {
    CCriticalLock lock(m_Lock);
    _WithImage(id, [](ITalkCgImageTaskBase& p) { p.StopMotion(); });
    _WithRecord(id, [](GraphicsData& r) {
        // A one-shot motion is taken as finished, so the record jumps to its end values. A looping
        // motion has no final state, and its record keeps the placement from before the start.
        // Both flags are cleared below, so a second call leaves the record unchanged.
        if (r.motionRunning && !r.motionLoop) {
            r.position = r.endPosition;
            r.scaleX = r.endScaleX, r.scaleY = r.endScaleY;
            r.scaleCenter = r.endScaleCenter;
            r.alpha = r.endAlpha;
            r.blurStrength = r.endBlur;
            r.blurOn = r.endBlur != 0;
            r.rotation = r.endRotation;
            r.rotationCenter = r.endRotationCenter;
        }
        r.motionRunning = false;
        r.motionLoop = false;
    });
}

bool CTalkCgImageManager::IsMotionRunning(int id) {
    return _Ask(id, false, [](ITalkCgImageTaskBase& p) { return p.IsMotionRunning(); });
}

int CTalkCgImageManager::GetMotionTime(int id) {
    return _Ask(id, 0, [](ITalkCgImageTaskBase& p) { return p.GetMotionTime(); });
}

// Moves picture and record to the given frame without starting or stopping the motion.
void CTalkCgImageManager::SetMotionTime(int id, int frame) {
    CCriticalLock lock(m_Lock);
    _WithImage(id, [&](ITalkCgImageTaskBase& p) { p.SetMotionTime(frame); });
    _WithRecord(id, [&](GraphicsData& r) { r.motionTime = frame; });
}

// ---- transitions and motion blur ----

bool CTalkCgImageManager::BeginTransition(int kind, int frames) {
    CCriticalLock lock(m_Lock);
    // With effects switched off, or without a config, the transition is still begun but with kind
    // 0 and no frames, so callers can pair it with EndTransition either way.
    if (m_Config == nullptr || !m_Config->IsEffectOn()) kind = 0, frames = 0;
    return m_Control.BeginTransition(kind, frames);
}

void CTalkCgImageManager::EndTransition() {
    CCriticalLock lock(m_Lock);
    m_Control.EndTransition();
}

bool CTalkCgImageManager::IsTransition() {
    CCriticalLock lock(m_Lock);
    return m_Control.IsTransition();
}

bool CTalkCgImageManager::BeginMotionBlur(int value) {
    CCriticalLock lock(m_Lock);
    // The wish is recorded before the config is asked. With effects off nothing is drawn and the
    // answer is still true, and OnUpdateConfig starts the blur once effects are turned on.
    m_Data.motionBlurOn = true;
    m_Data.motionBlurValue = value;
    if (m_Config != nullptr && m_Config->IsEffectOn()) return m_Control.BeginMotionBlur(value);
    return true;
}

// The record is cleared right away, even when the blur takes some frames to end, so neither a save
// nor a config change in that time starts it again.
void CTalkCgImageManager::EndMotionBlur(int frames) {
    CCriticalLock lock(m_Lock);
    m_Data.motionBlurOn = false;
    m_Control.EndMotionBlur(frames);
}

void CTalkCgImageManager::EndMotionBlurNow() {
    CCriticalLock lock(m_Lock);
    m_Data.motionBlurOn = false;
    m_Control.StopMotionBlur();
}

bool CTalkCgImageManager::IsMotionBlur() {
    CCriticalLock lock(m_Lock);
    return m_Control.IsMotionBlur();
}

// Brings the blur in line with the config. The record is left as it is, so a blur stopped by
// switching effects off returns with its value when they are switched on again. A null config
// counts as effects off.
void CTalkCgImageManager::OnUpdateConfig(CConfigData* config) {
    CCriticalLock lock(m_Lock);
    const bool effects = config != nullptr && config->IsEffectOn();
    if (m_Data.motionBlurOn && effects && !m_Control.IsMotionBlur()) m_Control.BeginMotionBlur(m_Data.motionBlurValue);
    if (m_Control.IsMotionBlur() && !effects) m_Control.StopMotionBlur();
}

// ---- shake ----

bool CTalkCgImageManager::BeginShake(int kind) {
    CCriticalLock lock(m_Lock);
    m_Data.shakeOn = true;
    m_Data.shakeKind = kind;
    // Clears the counter and the finishing flag of the shake before, so the new kind starts from
    // count 0 and is not ended by an earlier EndShake(true).
    _StopShake();
    m_Shaking = true;
    m_ShakeKind = kind;
    return true;
}

// With letFinish the shake goes on until its counter is back at 0, where _ShakeOffset stops it;
// otherwise it ends now. The record drops the shake in both cases, so a save made while it
// finishes does not contain it.
void CTalkCgImageManager::EndShake(bool letFinish) {
    CCriticalLock lock(m_Lock);
    m_Data.shakeOn = false;
    m_Data.shakeKind = 0;
    if (letFinish) m_ShakeFinishing = true;
    else _StopShake();
}

bool CTalkCgImageManager::IsShaking() {
    // Still true while a shake is finishing, since m_Shaking falls only in _StopShake.
    CCriticalLock lock(m_Lock);
    return m_Shaking;
}

void CTalkCgImageManager::_StopShake() {
    m_Shaking = m_ShakeFinishing = false;
    m_ShakeKind = m_ShakeCounter = 0;
}

// Works out one offset per step and gives it to all picture tasks, including those leaving under
// odd ids, so the layer moves as one. Calling _ShakeOffset per picture would advance the counter
// several times a frame. With no shake the offset is (0, 0), which puts the pictures back in
// place.
void CTalkCgImageManager::_StepShake() {
    const POINT offset = _ShakeOffset();
    m_Control.ForEachTask([&](ITask* task) {
        if (auto* picture = dynamic_cast<ITalkCgImageTaskBase*>(task)) picture->SetOffset(offset.x, offset.y);
    });
}

POINT CTalkCgImageManager::_ShakeOffset() {
    if (!m_Shaking) return POINT{0, 0};
    // The finishing test comes before the step, so a repeating shake ends at the start of a cycle.
    // Kinds 0 and 1 finish their pair of moves and kinds 2 and 3 their whole wave.
    if (m_ShakeFinishing && m_ShakeCounter == 0) {
        _StopShake();
        return POINT{0, 0};
    }
    // The helpers below work on this copy, so the offset belongs to the count before the step even
    // after m_ShakeCounter has moved on.
    const int32_t counter = m_ShakeCounter;
    const auto random = [this](int n) { return static_cast<int>(m_Random.Random(static_cast<uint32_t>(n))); };
    const auto swing = [counter] { return (Math::FixedSin(counter) * 32) >> 16; };
    const auto decay = [counter] {
        // The reach shrinks by 3 per count and the angle turns by 128 of 512. Counts 0, 1, 2 and 3
        // give reaches 29, 27, 24 and 21 at angles 128, 256, 384 and 0; the inner maximum of 1
        // makes the first reach 29 instead of 30. From count 10 on the reach is 0. The product is
        // formed in 64 bits before the shift.
        const int64_t a = std::max<int64_t>(30 - std::max<int64_t>(3 * int64_t{counter}, 1), 0);
        const int angle = static_cast<int>(((int64_t{counter} + 1) * 128) & 511);
        return static_cast<int>((Math::FixedSin(angle) * a) >> 16);
    };
    // Advances a decaying shake and, once it has died down, asks for its end, which takes it out
    // of the record. The counter does not come back to 0, so m_Shaking stays set until
    // EndShake(false) or the next BeginShake resets it.
    const auto decayed = [this](bool over, int step) {
        m_ShakeCounter = std::min(m_ShakeCounter + step, kShakeCounterCap);
        if (over) EndShake(true);
    };
    switch (m_ShakeKind) {
        case 0:
        case 1: {
            // Alternates between +2 and -2, with the counter toggling 0, 1, 0. The counter is 0
            // again after each pair, which is where a finishing shake may stop.
            const int d = counter == 0 ? 2 : -2;
            m_ShakeCounter = counter == 0 ? 1 : 0;
            return m_ShakeKind == 0 ? POINT{d, 0} : POINT{0, d};
        }
        case 2:
        case 3: {
            const int d = swing();
            // Steps of 32 through 512 make a cycle of 16 frames, so a finishing shake of this kind
            // runs on for less than one cycle.
            m_ShakeCounter = (counter + 32) % 512;
            return m_ShakeKind == 2 ? POINT{d, 0} : POINT{0, d};
        }
        case 4:
        case 5: {
            const int d = decay();
            // The test repeats the unclamped reach from decay: at count 9 it is 3 and the shake
            // goes on, at count 10 it is 0 and the end is requested.
            decayed(30 - std::max<int64_t>(3 * int64_t{counter}, 1) <= 0, 1);
            return m_ShakeKind == 4 ? POINT{d, 0} : POINT{0, d};
        }
        case 6:
        case 7: {
            // Half the range is subtracted to centre the random offset around 0: 3 for kind 6 and
            // 30 for kind 7.
            const int range = m_ShakeKind == 6 ? 6 : 60;
            const int x = random(range) - range / 2;
            const int y = random(range) - range / 2;
            // The counter is held at 0 because these kinds have no cycle; EndShake(true) therefore
            // stops them at the next step.
            m_ShakeCounter = 0;
            return POINT{x, y};
        }
        case 8: {
            // The random range r and its half h shrink together: 60 and 30 at count 0, 56 and 28
            // at count 4. With 4 added per step, r reaches 0 at count 60, after 15 steps, and the
            // end is requested.
            const int r = std::max(60 - counter, 0), h = std::max(30 - counter / 2, 0);
            const int x = random(r) - h;
            const int y = random(r) - h;
            decayed(r == 0, 4);
            return POINT{x, y};
        }
        // An unknown kind moves nothing and leaves the counter at 0, so it counts as shaking until
        // it is ended.
        default: return POINT{0, 0};
    }
}

// ---- create ----

bool CTalkCgImageManager::LoadImage(int id, bool immediate, const std::string& fileName) {
    // The Load methods only differ in how they pack their arguments; the work is done in _Load.
    // Each has to build its values with the same helper as its Preload partner, if there is one,
    // or the prepared picture would not be recognised.
    return _Load(id, immediate, FileValues(kTalkCgImage, fileName));
}
bool CTalkCgImageManager::LoadAnime(int id, bool immediate, const std::string& fileName, int frames, int frameTime,
                                    bool crossFade) {
    return _Load(id, immediate, AnimeValues(fileName, frames, frameTime, crossFade));
}
bool CTalkCgImageManager::LoadAnime2(int id, bool immediate, const std::string& fileName, int speed, bool loop) {
    return _Load(id, immediate, Anime2Values(fileName, speed, loop));
}
bool CTalkCgImageManager::LoadColor(int id, bool immediate, int width, int height, uint32_t color) {
    return _Load(id, immediate, ColorValues(width, height, color));
}
bool CTalkCgImageManager::LoadNoise(int id, bool immediate, int width, int height) {
    return _Load(id, immediate, SizeValues(kTalkCgNoise, "", width, height));
}
bool CTalkCgImageManager::LoadNoiseEx(int id, bool immediate, const std::string& fileName, int width, int height) {
    return _Load(id, immediate, SizeValues(kTalkCgNoiseEx, fileName, width, height));
}
bool CTalkCgImageManager::LoadScrollX(int id, bool immediate, const std::string& fileName, float speed) {
    return _Load(id, immediate, ScrollValues(kTalkCgScrollX, fileName, speed));
}
bool CTalkCgImageManager::LoadScrollY(int id, bool immediate, const std::string& fileName, float speed) {
    return _Load(id, immediate, ScrollValues(kTalkCgScrollY, fileName, speed));
}
// The last argument is not used; CreateSand passes a fixed 1 in its place. LoadRain and LoadRainEx
// do likewise.
bool CTalkCgImageManager::LoadSand(int id, bool immediate, int speedBase, int angle, int maxCount, int) {
    return _Load(id, immediate, WeatherValues(kTalkCgSand, speedBase, angle, maxCount));
}
bool CTalkCgImageManager::LoadRain(int id, bool immediate, int speedBase, int angle, int maxCount, int) {
    return _Load(id, immediate, WeatherValues(kTalkCgRain, speedBase, angle, maxCount));
}
bool CTalkCgImageManager::LoadRainEx(int id, bool immediate, int speedBase, int ignored, int maxCount, int emitterX,
                                     int emitterY, int) {
    return _Load(id, immediate, RainExValues(speedBase, ignored, maxCount, emitterX, emitterY));
}
bool CTalkCgImageManager::LoadAura(int id, bool immediate, const std::string& fileName, int colorKind) {
    return _Load(id, immediate, AuraValues(fileName, colorKind));
}
bool CTalkCgImageManager::LoadZangeki(int id, bool immediate, int kind, int valueA, int valueB) {
    return _Load(id, immediate, ZangekiValues(kind, valueA, valueB));
}
bool CTalkCgImageManager::LoadMovie(int id, bool immediate, const std::string& fileName) {
    return _Load(id, immediate, FileValues(kTalkCgMovie, fileName));
}
bool CTalkCgImageManager::LoadText(int id, bool immediate, const std::string& text, uint32_t textColor,
                                   uint32_t effectColor, int textKind, int fontType, int fontWidth, int fontHeight) {
    return _Load(id, immediate, TextValues(text, textColor, effectColor, textKind, fontType, fontWidth, fontHeight));
}
bool CTalkCgImageManager::LoadParticle(int id, bool immediate, int particleKind, const ParticleInitializeInfo& info,
                                       int) {
    return _Load(id, immediate, ParticleValues(particleKind, info));
}

// Replaces whatever the id held. An immediate load joins the current scene, the other kind is
// added as a next task to come in with a transition. When it returns false the former picture and
// its record are already gone.
bool CTalkCgImageManager::_Load(int id, bool immediate, const GraphicsData& values) {
    CCriticalLock lock(m_Lock);
    // A picture for the next scene must not get mixed into a transition that is still running, so
    // that one is ended first.
    if (!immediate && m_Control.IsTransition()) EndTransition();
    // Frees the even task id for the newcomer. For id 5 the old picture goes from task 10 to 11,
    // where it can still leave, and the new one is added as 10.
    RemoveImage(id, immediate);
    ITalkCgImageTaskBase* picture = _TakeOrMake(values);
    if (picture == nullptr) return false;
    const int32_t taskId = TaskId(id);
    // A picture the control refuses has no owner, so it is deleted here and no record is filed.
    if (!(immediate ? m_Control.AddTask(picture, taskId, true) : m_Control.AddNextTask(picture, taskId, true))) {
        delete picture;
        return false;
    }
    // Starts from the bare creation values, so placement and state of the former picture do not
    // carry over. Records are appended, and SetData loads them again in that order.
    GraphicsData record = values;
    record.valid = true;
    record.id = id;
    std::erase_if(m_Data.pictures, [id](const GraphicsData& r) { return r.id == id; });
    m_Data.pictures.push_back(std::move(record));
    return true;
}

ITalkCgImageTaskBase* CTalkCgImageManager::_TakeOrMake(const GraphicsData& values) {
    // Matching looks at kind and creation values and not at an id, so a preload serves whichever
    // id asks for it first.
    const auto same = [&](const ImageRequest& request) {
        return request.kind == values.kind && SameCreation(request.values, values);
    };
    const auto it = std::find_if(m_Requests.begin(), m_Requests.end(), same);
    if (it == m_Requests.end()) return _Make(values);
    // The pointer is read before the erase, which invalidates the iterator. With the request gone,
    // ownership of the picture passes to the caller.
    ITalkCgImageTaskBase* picture = it->picture;
    m_Requests.erase(it);
    // A request the loader has not reached yet holds null. The picture is then made here, and
    // since its request has been erased the loader does not make a second one.
    return picture != nullptr ? picture : _Make(values);
}

// Turns creation values back into a creator call, the reverse of the value helpers at the top. A
// new kind needs a case here as well as a helper; an unknown kind gives null, which _Load reports
// as failure. Both _TakeOrMake and the loader come through here.
ITalkCgImageTaskBase* CTalkCgImageManager::_Make(const GraphicsData& v) {
    const int* w = v.weatherValues;
    switch (v.kind) {
        case kTalkCgImage: return CreateImage(v.fileName);
        case kTalkCgAnime: return CreateAnime(v.fileName, v.animValue1, v.animValue2, v.animFlag);
        case kTalkCgAnime2: return CreateAnime2(v.fileName, v.animValue1, v.animFlag);
        case kTalkCgColor: return CreateColor(v.size.x, v.size.y, v.color);
        case kTalkCgNoise: return CreateNoise(v.size.x, v.size.y);
        case kTalkCgNoiseEx: return CreateNoiseEx(v.fileName, v.size.x, v.size.y);
        case kTalkCgScrollX: return CreateScrollX(v.fileName, v.scrollSpeedX);
        case kTalkCgScrollY: return CreateScrollY(v.fileName, v.scrollSpeedY);
        case kTalkCgSand: return CreateSand(w[0], w[1], w[2]);
        case kTalkCgRain: return CreateRain(w[3], w[4], w[5]);
        case kTalkCgRainEx: return CreateRainEx(w[6], w[7], w[8], v.weatherPair.x, v.weatherPair.y);
        case kTalkCgAura: return CreateAura(v.fileName, v.auraValue);
        case kTalkCgZangeki: return CreateZangeki(v.slashValues[0], v.slashValues[1], v.slashValues[2]);
        case kTalkCgMovie: return CreateMovie(v.fileName);
        case kTalkCgText:
            return CreateText(v.fileName, v.color, static_cast<uint32_t>(v.textValues[0]), v.textValues[1],
                              v.textValues[2], v.size.x, v.size.y);
        case kTalkCgParticle: return CreateParticle(v.particleValue, v.particleInfo);
        default: return nullptr;
    }
}

// ---- creators ----

template <class T, class Load>
T* CTalkCgImageManager::_Create(T* picture, Load load) {
    // Shared tail of the creators. A failed allocation arrives as null because they use the
    // nothrow form of new. The picture is bound to config and manager before the load step, so
    // that step finds both in place. On failure the picture is deleted, so a non-null result is a
    // fully loaded picture that now belongs to the caller.
    if (picture == nullptr) return nullptr;
    picture->Bind(m_Config, this);
    if (load(*picture)) return picture;
    delete picture;
    return nullptr;
}

// The creators only build a picture; they add no task and file no record. A direct caller owns the
// result and has to hand it on or delete it.
CTalkCgImage* CTalkCgImageManager::CreateImage(const std::string& fileName) {
    CCriticalLock lock(m_Lock);
    return _Create(new (std::nothrow) CTalkCgImage, [&](CTalkCgImage& p) { return p.Load(fileName); });
}

CTalkCgImageAnime* CTalkCgImageManager::CreateAnime(const std::string& fileName, int frames, int frameTime,
                                                    bool crossFade) {
    CCriticalLock lock(m_Lock);
    return _Create(new (std::nothrow) CTalkCgImageAnime, [&](CTalkCgImageAnime& p) {
        if (!p.Load(fileName, frames, crossFade)) return false;
        // Set only after a successful load; a failed one returns before and lets _Create delete
        // the picture.
        p.SetFrameTime(frameTime);
        return true;
    });
}

CTalkCgImageColor* CTalkCgImageManager::CreateColor(int width, int height, uint32_t color) {
    CCriticalLock lock(m_Lock);
    return _Create(new (std::nothrow) CTalkCgImageColor,
                   [&](CTalkCgImageColor& p) { return p.Create(width, height, color); });
}

CTalkCgImageText* CTalkCgImageManager::CreateText(const std::string& text, uint32_t textColor, uint32_t effectColor,
                                                  int textKind, int fontType, int fontWidth, int fontHeight) {
    CCriticalLock lock(m_Lock);
    return _Create(new (std::nothrow) CTalkCgImageText, [&](CTalkCgImageText& p) {
        return p.Create(text, textColor, effectColor, textKind, fontType, fontWidth, fontHeight);
    });
}

ITalkCgImageTaskBase* CTalkCgImageManager::CreateAnime2(const std::string& fileName, int speed, bool loop) {
    CCriticalLock lock(m_Lock);
    return _Create(new (std::nothrow) CTalkCgImageAnime2,
                   [&](CTalkCgImageAnime2& p) { return p.Load(fileName, speed, loop); });
}

ITalkCgImageTaskBase* CTalkCgImageManager::CreateNoise(int width, int height) {
    CCriticalLock lock(m_Lock);
    return _Create(new (std::nothrow) CTalkCgImageNoise, [&](CTalkCgImageNoise& p) { return p.Create(width, height); });
}

ITalkCgImageTaskBase* CTalkCgImageManager::CreateNoiseEx(const std::string& fileName, int width, int height) {
    CCriticalLock lock(m_Lock);
    return _Create(new (std::nothrow) CTalkCgImageNoiseEx,
                   [&](CTalkCgImageNoiseEx& p) { return p.Create(fileName, width, height); });
}

ITalkCgImageTaskBase* CTalkCgImageManager::CreateScrollX(const std::string& fileName, float speed) {
    CCriticalLock lock(m_Lock);
    return _Create(new (std::nothrow) CTalkCgImageScrollX,
                   [&](CTalkCgImageScrollX& p) { return p.Load(fileName, speed); });
}

ITalkCgImageTaskBase* CTalkCgImageManager::CreateScrollY(const std::string& fileName, float speed) {
    CCriticalLock lock(m_Lock);
    return _Create(new (std::nothrow) CTalkCgImageScrollY,
                   [&](CTalkCgImageScrollY& p) { return p.Load(fileName, speed); });
}

ITalkCgImageTaskBase* CTalkCgImageManager::CreateSand(int speedBase, int angle, int maxCount) {
    CCriticalLock lock(m_Lock);
    // The final 1 is fixed, which is why the spare argument of LoadSand has no effect.
    return _Create(new (std::nothrow) CTalkCgImageSand,
                   [&](CTalkCgImageSand& p) { return p.Load(speedBase, angle, maxCount, 1); });
}

ITalkCgImageTaskBase* CTalkCgImageManager::CreateRain(int speedBase, int angle, int maxCount) {
    CCriticalLock lock(m_Lock);
    return _Create(new (std::nothrow) CTalkCgImageRain,
                   [&](CTalkCgImageRain& p) { return p.Load(speedBase, angle, maxCount, 1); });
}

ITalkCgImageTaskBase* CTalkCgImageManager::CreateRainEx(int speedBase, int ignored, int maxCount, int emitterX,
                                                        int emitterY) {
    CCriticalLock lock(m_Lock);
    return _Create(new (std::nothrow) CTalkCgImageRainEx, [&](CTalkCgImageRainEx& p) {
        return p.Load(speedBase, ignored, maxCount, emitterX, emitterY, 1);
    });
}

ITalkCgImageTaskBase* CTalkCgImageManager::CreateAura(const std::string& fileName, int colorKind) {
    CCriticalLock lock(m_Lock);
    return _Create(new (std::nothrow) CTalkCgImageAura,
                   [&](CTalkCgImageAura& p) { return p.Load(fileName, colorKind); });
}

ITalkCgImageTaskBase* CTalkCgImageManager::CreateZangeki(int kind, int valueA, int valueB) {
    CCriticalLock lock(m_Lock);
    return _Create(new (std::nothrow) CTalkCgImageZangeki,
                   [&](CTalkCgImageZangeki& p) { return p.Create(kind, valueA, valueB); });
}

ITalkCgImageTaskBase* CTalkCgImageManager::CreateMovie(const std::string& fileName) {
    CCriticalLock lock(m_Lock);
    return _Create(new (std::nothrow) CTalkCgImageMovie, [&](CTalkCgImageMovie& p) { return p.Load(fileName); });
}

ITalkCgImageTaskBase* CTalkCgImageManager::CreateParticle(int particleKind, const ParticleInitializeInfo& info) {
    CCriticalLock lock(m_Lock);
    return _Create(new (std::nothrow) CTalkCgImageParticle1, [&](CTalkCgImageParticle1& p) {
        // The pre-run needs the particle system, so it comes after Make has succeeded.
        if (!p.Make(particleKind, info)) return false;
        // The field starts filled.
        m_ParticleStarts.Start(*p.GetSystem(), kParticlePreRun);
        return true;
    });
}

// ---- preload ----

bool CTalkCgImageManager::PreloadImage(int, bool, const std::string& fileName) {
    // Id and the immediate flag are ignored in the Preload methods, because the request is matched
    // by its values alone. The id is first given when the picture is loaded.
    return _Preload(FileValues(kTalkCgImage, fileName));
}
bool CTalkCgImageManager::PreloadAnime(int, bool, const std::string& fileName, int frames, int frameTime,
                                       bool crossFade) {
    return _Preload(AnimeValues(fileName, frames, frameTime, crossFade));
}
bool CTalkCgImageManager::PreloadAnime2(int, bool, const std::string& fileName, int speed, bool loop) {
    return _Preload(Anime2Values(fileName, speed, loop));
}
bool CTalkCgImageManager::PreloadNoise(int, bool, int width, int height) {
    return _Preload(SizeValues(kTalkCgNoise, "", width, height));
}
bool CTalkCgImageManager::PreloadNoiseEx(int, bool, const std::string& fileName, int width, int height) {
    return _Preload(SizeValues(kTalkCgNoiseEx, fileName, width, height));
}
bool CTalkCgImageManager::PreloadScrollX(int, bool, const std::string& fileName, float speed) {
    return _Preload(ScrollValues(kTalkCgScrollX, fileName, speed));
}
bool CTalkCgImageManager::PreloadScrollY(int, bool, const std::string& fileName, float speed) {
    return _Preload(ScrollValues(kTalkCgScrollY, fileName, speed));
}
bool CTalkCgImageManager::PreloadSand(int, bool, int speedBase, int angle, int maxCount, int) {
    return _Preload(WeatherValues(kTalkCgSand, speedBase, angle, maxCount));
}
bool CTalkCgImageManager::PreloadRain(int, bool, int speedBase, int angle, int maxCount, int) {
    return _Preload(WeatherValues(kTalkCgRain, speedBase, angle, maxCount));
}
bool CTalkCgImageManager::PreloadRainEx(int, bool, int speedBase, int ignored, int maxCount, int emitterX,
                                        int emitterY, int) {
    return _Preload(RainExValues(speedBase, ignored, maxCount, emitterX, emitterY));
}
bool CTalkCgImageManager::PreloadAura(int, bool, const std::string& fileName, int colorKind) {
    return _Preload(AuraValues(fileName, colorKind));
}
bool CTalkCgImageManager::PreloadZangeki(int, bool, int kind, int valueA, int valueB) {
    return _Preload(ZangekiValues(kind, valueA, valueB));
}
bool CTalkCgImageManager::PreloadParticle(int, bool, int particleKind, const ParticleInitializeInfo& info) {
    return _Preload(ParticleValues(particleKind, info));
}

bool CTalkCgImageManager::_Preload(const GraphicsData& values) {
    CCriticalLock lock(m_Lock);
    // An equal request is not queued twice, whether it is already prepared or still waiting. Two
    // later loads of the same values thus share one prepared picture between them: the first takes
    // it and the second makes its own.
    const bool queued = std::any_of(m_Requests.begin(), m_Requests.end(), [&](const ImageRequest& request) {
        return request.kind == values.kind && SameCreation(request.values, values);
    });
    if (queued) return true;
    // A null picture marks the request as waiting. The true returned here means queued, not
    // loaded; a request that fails later is dropped by _PrepareOne.
    m_Requests.push_back(ImageRequest{nullptr, values.kind, values});
    m_Event.Set();
    return true;
}

// The queue owns its prepared pictures, so they are deleted here. Waiting requests hold null, for
// which delete does nothing.
void CTalkCgImageManager::ReleasePreloads() {
    CCriticalLock lock(m_Lock);
    for (ImageRequest& request : m_Requests) delete request.picture;
    m_Requests.clear();
}

// Counts waiting and prepared requests together; the difference to GetPreparedCount is the work
// still open.
int CTalkCgImageManager::GetRequestCount() {
    CCriticalLock lock(m_Lock);
    return static_cast<int>(m_Requests.size());
}

int CTalkCgImageManager::GetPreparedCount() {
    CCriticalLock lock(m_Lock);
    return static_cast<int>(std::count_if(m_Requests.begin(), m_Requests.end(),
                                          [](const ImageRequest& request) { return request.picture != nullptr; }));
}

// ---- the loader ----

bool CTalkCgImageManager::_PrepareOne() {
    // Makes at most one picture per call and tells whether more are waiting, so the lock is
    // released between pictures and other methods get their turn. With A, B and C waiting, the
    // first call makes A and returns true, the second makes B and returns true, the third makes C
    // and returns false.
    CCriticalLock lock(m_Lock);
    bool made = false, pending = false;
    for (auto it = m_Requests.begin(); it != m_Requests.end();) {
        if (it->picture != nullptr) {
            ++it;
            continue;
        }
        if (made) {
            pending = true;
            ++it;
            continue;
        }
        made = true;
        it->picture = _Make(it->values);
        // A request whose picture cannot be made is dropped and not tried again; a later load with
        // these values makes its own attempt.
        if (it->picture == nullptr) it = m_Requests.erase(it);
        else ++it;
    }
    // The event is reset only when nothing is left, so that the loader goes on with the next
    // request instead of sleeping. This happens under the lock _Preload also holds, so a new
    // request cannot be signalled between the scan and the reset and then be overlooked.
    if (IsRunning() && !pending) m_Event.Reset();
    return pending;
}

// The flag is read in the constructor, so a manager that already exists keeps its loader, or goes
// on without one.
void CTalkCgImageManager::SetLoaderThreads(bool on) { g_LoaderThreads = on; }

// Works through the queue in the calling thread and returns when nothing is waiting, which also
// serves managers without a loader. A loader running at the same time may take some of the
// requests, since each step locks separately.
void CTalkCgImageManager::PrepareQueued() {
    while (_PrepareOne()) {
    }
}

void CTalkCgImageManager::ThreadProc() {
    // Hands over the id of the thread that constructed the manager, before the first picture is
    // made on this one.
    TovoGameSDK4th::Base::AppFrame::AttachCurrentThread(m_OwnerThread);
    while (IsRunning()) {
        // The return value is not needed, since _PrepareOne leaves the event set while requests
        // wait and the wait below then ends at once. The wait is outside the lock, so it does not
        // hold up other methods.
        _PrepareOne();
        m_Event.Wait(kLoaderWaitMs);
    }
}

// ---- the whole layer ----

void CTalkCgImageManager::_RemoveTask(int taskId, bool immediate) {
    // The task control renumbers only pictures still in the scene: the
    // picture takes its leaving id first, then leaves.  It is addressed by
    // itself, since an earlier picture of the id may be leaving under the
    // same odd id.
    ITask* task = m_Control.GetTask(taskId);
    if (task == nullptr) return;
    // Turns task 2n into 2n + 1, for example 10 into 11, so FindImage no longer sees the picture
    // and its even id can be given out again. The addition is unsigned to wrap like TaskId.
    m_Control.SetTaskId(task, static_cast<int32_t>(static_cast<uint32_t>(taskId) + 1u));
    if (immediate) m_Control.EraseTask(task);
    else m_Control.RemoveTask(task);
}

void CTalkCgImageManager::RemoveImage(int id, bool immediate) {
    CCriticalLock lock(m_Lock);
    // A removal that takes effect with the next transition cannot join one already running, so
    // that one is ended first. An immediate removal leaves it alone.
    if (!immediate && m_Control.IsTransition()) EndTransition();
    _RemoveTask(TaskId(id), immediate);
    // The record goes at once, even if the picture is still on its way out, so a save no longer
    // contains it.
    std::erase_if(m_Data.pictures, [id](const GraphicsData& r) { return r.id == id; });
}

void CTalkCgImageManager::RemoveAllImages(bool immediate) {
    CCriticalLock lock(m_Lock);
    if (!immediate && m_Control.IsTransition()) EndTransition();
    // The ids are collected first, because removing tasks changes ids and may shift the indices
    // being walked.
    std::vector<int32_t> ids;
    for (int i = 0, count = m_Control.GetTaskCount(); i < count; ++i) ids.push_back(m_Control.GetTaskIdByIndex(i));
    for (int32_t taskId : ids) {
        // Odd ids belong to pictures that are already leaving; removing them again would push them
        // on to the next even id, which is that of another picture.
        if (taskId % 2 == 0) _RemoveTask(taskId, immediate);
    }
    m_Data.pictures.clear();
}

// Returns the layer to its empty state, for the destructor and SetData. The individual calls also
// reset their parts of m_Data. Queued and prepared preloads are dropped too, so preloads meant for
// a restored scene have to be requested after SetData.
void CTalkCgImageManager::Clear() {
    CCriticalLock lock(m_Lock);
    EndTransition();
    EndMotionBlur(0);
    EndShake(false);
    // The pictures go before the shared images and particle starts are cleaned up below.
    RemoveAllImages(true);
    ReleasePreloads();
    m_SharedImages.EndFrame();
    m_ParticleStarts.Clear();
}

void CTalkCgImageManager::DrawSmall() {
    CCriticalLock lock(m_Lock);
    std::vector<int32_t> ids;
    for (int i = 0, count = m_Control.GetTaskCount(); i < count; ++i) ids.push_back(m_Control.GetTaskIdByIndex(i));
    // Drawing follows ascending task id and so ascending picture id, whatever order the control
    // keeps. With tasks 20, 11 and 4, task 4 is drawn first, then 20, and 11 is skipped because it
    // is leaving.
    std::sort(ids.begin(), ids.end());
    for (int32_t taskId : ids) {
        if (taskId % 2 != 0) continue;
        if (auto* picture = dynamic_cast<ITalkCgImageTaskBase*>(m_Control.GetTask(taskId))) picture->DrawSmall();
    }
}

// Rebuilds the layer from a record by emptying it and replaying loads and setters, which fill
// m_Data anew. The lock is held throughout, so other threads using it do not meet a half-built
// layer.
void CTalkCgImageManager::SetData(const TalkCgImageManagerData& data) {
    CCriticalLock lock(m_Lock);
    const TalkCgImageManagerData saved = data;  // the argument may be this manager's own record
    Clear();
    for (const GraphicsData& g : saved.pictures) {
        // Pictures of these two kinds are not brought back, nor are records without the valid
        // mark.
        if (!g.valid || g.kind == kTalkCgAnime2 || g.kind == kTalkCgZangeki) continue;
        // Loaded immediately, without waiting for a transition. A picture that fails is skipped,
        // and its record does not appear in the rebuilt m_Data.
        if (!_Load(g.id, true, CreationValues(g))) continue;
        SetShowEffect(g.id, g.showEffectKind, g.showEffectFrames);
        SetHideEffect(g.id, g.hideEffectKind, g.hideEffectFrames);
        if (g.shown) ShowNow(g.id);
        // The placement setters call StopMotion, so they have to come before the motion is started
        // below. For a running motion the record still holds the placement from before its start,
        // which is what the motion needs to begin from.
        SetPosition(g.id, g.position.x, g.position.y);
        SetRotate(g.id, g.rotation, g.rotationCenter.x, g.rotationCenter.y);
        D3DMATRIX matrix;
        std::memcpy(&matrix, g.matrix, sizeof(g.matrix));
        SetMatrix(g.id, &matrix);
        SetScale(g.id, g.scaleX, g.scaleY, g.scaleCenter.x, g.scaleCenter.y);
        SetAlpha(g.id, g.alpha);
        SetBlur(g.id, g.blurStrength);
        SetParam(g.id, g.param);
        // The order matters: SetMotionText stops what is running and sets the text, StartMotion
        // sets the time to 0, and only then can SetMotionTime move to the saved frame.
        if (g.motionRunning) {
            SetMotionText(g.id, g.motionText);
            StartMotion(g.id, g.motionLoop);
            SetMotionTime(g.id, g.motionTime);
        }
        if (g.waveOn) {
            SetWave(g.id, true);
            SetWaveSpeed(g.id, g.waveSpeed);
            SetWaveFrequency(g.id, g.waveFrequency);
            SetWaveAmplitude(g.id, g.waveAmplitude);
        }
    }
    // The decaying kinds are single bursts, so a restored scene does not play them again; the
    // repeating kinds start over from count 0.
    const bool decaying = saved.shakeKind == 4 || saved.shakeKind == 5 || saved.shakeKind == 8;
    if (saved.shakeOn && !decaying) BeginShake(saved.shakeKind);
    // Goes through the normal call, so the config decides whether the blur is drawn now or only
    // remembered.
    if (saved.motionBlurOn) BeginMotionBlur(saved.motionBlurValue);
}

// The setters keep the record current, but the time of a running motion advances in the picture
// alone. It is fetched here before the whole record is returned as a copy, which later changes to
// the layer do not affect.
TalkCgImageManagerData CTalkCgImageManager::GetData() {
    CCriticalLock lock(m_Lock);
    for (GraphicsData& record : m_Data.pictures) {
        if (!record.valid) continue;
        ITalkCgImageTaskBase* picture = FindImage(record.id);
        if (picture != nullptr && picture->IsMotionRunning()) record.motionTime = picture->GetMotionTime();
    }
    return m_Data;
}

}  // namespace DuruZudo
