// The interface of every scenario picture: a task of the picture manager's
// inner task control with the operations the manager forwards by picture id
// (placement, transform, opacity, blur, a kind-specific parameter, a
// horizontal wave, the shake offset, show and hide effects) and the motion
// script, which the base runs itself: a text of one line per animated value
// becomes tracks of counters, and each update applies the tracks active in
// the current motion frame through the picture's own setters.
//
// Units: positions and centres in canvas pixels; scale 1.0 the natural
// size; angles in sine-table steps (512 a turn, clockwise on screen);
// opacity and blur strength 0..255.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Counter.h"
#include "engine/tasks/Task.h"
#include "platform/d3d8/D3DTypes.h"
#include "platform/os/WinTypes.h"

namespace DuruZudo {

class CConfigData;
class CTalkCgImageManager;
class ITexturePool;

enum MotionTrackType : int32_t {
    PosX = 0,
    PosY = 1,
    Scale = 2,
    ScaleX = 3,
    ScaleY = 4,
    Rotate = 5,
    Bright = 6,
    Blur = 7,
};

// One parsed line of a motion text.
struct MotionTrack {
    MotionTrackType type = PosX;
    std::unique_ptr<TovoGameSDK4th::Base::Math::ICounter> counter;
    int32_t centerX = 0;
    int32_t centerY = 0;
    int32_t start = 0;  // the motion frame the track begins at
};

// The values a motion ends at, as SetMotion reports them.
struct MotionEndValues {
    POINT position{0, 0};
    int32_t alpha = 0;
    int32_t blur = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    POINT scaleCenter{0, 0};
    int32_t angle = 0;
    POINT rotateCenter{0, 0};
};

class ITalkCgImageTaskBase : public ITask {
public:
    // Scale values of a motion are held as integers in these units.
    static constexpr int32_t kScaleUnit = 65535;
    // The tracks a motion text gives, at most; its further lines are left
    // out (every frame of a motion looks at all its tracks).
    static constexpr int kMaxMotionTracks = 256;

    ITalkCgImageTaskBase() = default;
    ~ITalkCgImageTaskBase() override = default;
    ITalkCgImageTaskBase(const ITalkCgImageTaskBase&) = delete;
    ITalkCgImageTaskBase& operator=(const ITalkCgImageTaskBase&) = delete;

    // The kind number of the class (GetKind's numbering, not the request kind).
    virtual int GetKind() = 0;
    // Top-left position.
    virtual void SetPosition(int x, int y) = 0;
    // Scale about the centre (picture pixels).
    virtual void SetScale(float sx, float sy, int centerX, int centerY) = 0;
    virtual void SetRotate(int angle, int centerX, int centerY) = 0;
    // An extra transform; all zero counts as the identity.
    virtual void SetMatrix(const D3DMATRIX* matrix) = 0;
    virtual void SetAlpha(int alpha) = 0;
    virtual void SetBlur(int strength) = 0;
    // Kind-specific (the plain picture: the blend mode).
    virtual void SetParam(int param) = 0;
    virtual POINT GetPosition() = 0;
    // Outputs untouched by kinds without a scale.
    virtual void GetScale(float* sx, float* sy, POINT* center) = 0;
    virtual void GetRotate(int* angle, POINT* center) = 0;
    virtual D3DMATRIX GetMatrix() = 0;
    virtual int GetAlpha() = 0;
    virtual int GetBlur() = 0;
    virtual int GetParam() = 0;
    // The loaded image's size, (0, 0) when none.
    virtual SIZE GetSize() = 0;
    // Every call puts the wave phase back to 0.
    virtual void SetWave(bool on) = 0;
    // Phase step per update (512 a turn).
    virtual void SetWaveSpeed(int speed) = 0;
    // Phase step from one row pair to the next.
    virtual void SetWaveFrequency(int frequency) = 0;
    // Horizontal displacement in pixels at full sine.
    virtual void SetWaveAmplitude(int amplitude) = 0;
    virtual bool IsWave() = 0;
    virtual int GetWaveSpeed() = 0;
    virtual int GetWaveFrequency() = 0;
    virtual int GetWaveAmplitude() = 0;
    // The shake offset, added to the position while the effects are on.
    virtual void SetOffset(int x, int y) = 0;
    virtual POINT GetOffset() = 0;
    // Motion-texture kind and frames of the next Show / Hide.
    virtual void SetShowEffect(int kind, int frames) = 0;
    virtual void SetHideEffect(int kind, int frames) = 0;
    virtual void Show() = 0;
    virtual void ShowNow() = 0;
    virtual void Hide() = 0;
    virtual void HideNow() = 0;

    // ---- the motion script ----
    // StopMotion, then every track goes.
    virtual void ClearMotion();
    // Replaces the tracks by the parsed text (its first kMaxMotionTracks
    // track lines) and reports the values the motion ends at (any output may
    // be null); does not start it.
    virtual void SetMotion(const std::string& text, POINT* endPosition, int* endAlpha, int* endBlur,
                           float* endScaleX, float* endScaleY, POINT* endScaleCenter, int* endAngle,
                           POINT* endRotateCenter);
    virtual void SetMotionText(const std::string& text);
    // StopMotion, then from frame 0.
    virtual void StartMotion(bool loop);
    // A running motion that does not loop first runs to its end, so every
    // value reaches its target; a looping one stops where it stands.
    virtual void StopMotion();
    virtual bool IsMotionRunning() { return m_MotionRunning; }
    virtual void SetMotionTime(int frame) { m_MotionTime = frame; }
    virtual int GetMotionTime() { return m_MotionTime; }

    // The picture from its reduced image for small renderings (thumbnails).
    virtual bool DrawSmall() = 0;

    // The motion's end values (SetMotion with one record for the outputs).
    void SetMotion(const std::string& text, MotionEndValues* end);

    // An extra factor the image kinds multiply into their opacity.
    void SetAlphaFactor(int factor);
    int GetAlphaFactor() const { return m_AlphaFactor; }
    // The links the manager's creators give a new picture.
    void Bind(CConfigData* config, CTalkCgImageManager* manager);
    CConfigData* GetConfig() const { return m_Config; }
    CTalkCgImageManager* GetManager() const { return m_Manager; }
    // The owning manager's texture pool; null without a manager.
    ITexturePool* GetTexturePool() const;
    // The tracks of the motion (tests and checks).
    const std::vector<MotionTrack>& GetMotionTracks() const { return m_Tracks; }

protected:
    // One frame of the motion; every kind calls it at the end of its Update.
    void _StepMotion();
    // The effects setting of the system data (off without one).
    bool _IsEffectOn() const;

private:
    // One pass over the tracks at the motion time; true when every track is over.
    bool _ApplyTracks();
    void _Apply(const MotionTrack& track, int value);
    // The first frame after `time` at which a track starts or ends.
    int _NextChange(int time) const;

    CConfigData* m_Config = nullptr;
    CTalkCgImageManager* m_Manager = nullptr;
    std::vector<MotionTrack> m_Tracks;
    bool m_MotionRunning = false;
    bool m_MotionLoop = false;
    int32_t m_MotionTime = 0;
    int32_t m_AlphaFactor = 255;
};

// The base of the kinds without a wave: its setters do nothing and its
// getters answer false or 0.
class CTalkCgImageWithoutWave : public ITalkCgImageTaskBase {
public:
    void SetWave(bool) override {}
    void SetWaveSpeed(int) override {}
    void SetWaveFrequency(int) override {}
    void SetWaveAmplitude(int) override {}
    bool IsWave() override { return false; }
    int GetWaveSpeed() override { return 0; }
    int GetWaveFrequency() override { return 0; }
    int GetWaveAmplitude() override { return 0; }
};

// The placement an image picture keeps besides its position: scale and
// rotation about their centres and an extra matrix.
struct TalkCgPlacement {
    TalkCgPlacement();
    void SetScale(float sx, float sy, int centerX, int centerY);
    void SetRotate(int angle, int centerX, int centerY);
    // Null leaves the matrix as it is.
    void SetMatrix(const D3DMATRIX* m);
    // Outputs may be null.
    void GetScale(float* sx, float* sy, POINT* center) const;
    void GetRotate(int* angle, POINT* center) const;
    // The transform to the position; an extra matrix that is all zero
    // becomes (and stays) the identity.
    D3DMATRIX Transform(POINT position);

    float scaleX = 1.0f, scaleY = 1.0f;
    POINT scaleCenter{0, 0};
    int32_t angle = 0;
    POINT rotateCenter{0, 0};
    D3DMATRIX matrix;
};

// The transform of an image picture, for row vectors applied left to right:
// rotation about its centre, scale about its centre, the extra matrix (all
// zero counts as the identity), the translation to the position.
D3DMATRIX* MakeTalkCgImageTransform(D3DMATRIX* out, int angle, POINT rotateCenter, float sx, float sy,
                                    POINT scaleCenter, const D3DMATRIX* extra, POINT position);
// Whether the matrix is all zero.
bool IsZeroMatrix(const D3DMATRIX* matrix);

}  // namespace DuruZudo
