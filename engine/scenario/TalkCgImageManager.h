// Every picture of one scenario player: backgrounds, character sprites,
// colour fills, effect overlays and text pictures.  Each picture is a task
// of an inner task control with transitions, so pictures swap under a
// screen transition: picture n is task 2n (2n + 1 while it leaves, so the
// id is free for its successor), and higher ids draw on top.  The manager
// also runs the screen shake, follows the effects setting with its motion
// blur and transitions, prepares queued pictures on a loader thread, and
// mirrors every change into the save record a loaded game is rebuilt from.
//
// Two numberings of picture kinds exist: the request kind (0..15) of the
// create and preload operations, the loader and the save record, and the
// kind number each picture class answers (ITalkCgImageTaskBase::GetKind).
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "engine/base/CriticalSection.h"
#include "engine/base/Event.h"
#include "engine/base/Random.h"
#include "engine/base/Thread.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/GameData.h"
#include "engine/scenario/ParticleBase.h"
#include "engine/scenario/SharedEffectImages.h"
#include "engine/scenario/TalkCgImageTaskBase.h"
#include "engine/tasks/TaskControlWithTrans.h"
#include "engine/tasks/TexturePool.h"
#include "engine/transitions/Trans3DFactory.h"

namespace DuruZudo {

class CTalkCgImage;
class CTalkCgImageAnime;
class CTalkCgImageColor;
class CTalkCgImageText;
class IEffectImageSource;

// Request kinds: what the create and preload operations make.
enum TalkCgRequestKind : int32_t {
    kTalkCgImage = 0,
    kTalkCgAnime = 1,
    kTalkCgAnime2 = 2,
    kTalkCgColor = 3,
    kTalkCgNoise = 4,
    kTalkCgNoiseEx = 5,
    kTalkCgScrollX = 6,
    kTalkCgScrollY = 7,
    kTalkCgSand = 8,
    kTalkCgRain = 9,
    kTalkCgRainEx = 10,
    kTalkCgAura = 11,
    kTalkCgZangeki = 12,
    kTalkCgMovie = 13,
    kTalkCgText = 14,
    kTalkCgParticle = 15,
    kTalkCgRequestKindCount = 16,
};

// Two particle settings are the same when every texture name and number is.
bool IsSameParticleInfo(const ParticleInitializeInfo& a, const ParticleInitializeInfo& b);

class CTalkCgImageManager : public ITask,
                            public TovoGameSDK4th::Base::Thread::CThread,
                            public INotifyUpdateConfig {
public:
    using GraphicsData = TalkCgImageManagerData::GraphicsData;
    // The loader runs only on devices with more texture memory than this.
    static constexpr uint32_t kLoaderVideoMemory = 0x2800000;

    // A queued picture: made ahead by the loader, taken by a later create
    // operation with the same kind and creation values.
    struct ImageRequest {
        ITalkCgImageTaskBase* picture = nullptr;  // null until made
        int32_t kind = 0;
        GraphicsData values;  // the creation values, in the save record's fields
    };

    // Neither is owned; both must outlive the manager.
    CTalkCgImageManager(CConfigData* config, ITexturePool* pool);
    ~CTalkCgImageManager() override;
    CTalkCgImageManager(const CTalkCgImageManager&) = delete;
    CTalkCgImageManager& operator=(const CTalkCgImageManager&) = delete;

    // ---- ITask ----
    using CThread::Sleep;
    void Initialize() override {}
    // One shake step, then the pictures.
    void Update() override;
    void Draw() override { m_Control.Draw(); }
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override {}

    // ---- pictures by id: the picture's operation and the saved record ----
    virtual void SetPosition(int id, int x, int y);
    virtual void SetScale(int id, float sx, float sy, int centerX, int centerY);
    virtual void SetRotate(int id, int angle, int centerX, int centerY);
    virtual void SetMatrix(int id, const D3DMATRIX* matrix);
    virtual void SetAlpha(int id, int alpha);
    virtual void SetBlur(int id, int strength);
    virtual void SetParam(int id, int value);
    virtual POINT GetPosition(int id);
    virtual void GetScale(int id, float* sx, float* sy, POINT* center);
    virtual void GetRotate(int id, int* angle, POINT* center);
    virtual D3DMATRIX GetMatrix(int id);
    virtual int GetAlpha(int id);
    virtual int GetBlur(int id);
    virtual int GetParam(int id);
    virtual SIZE GetSize(int id);
    virtual void SetWave(int id, bool on);
    virtual void SetWaveSpeed(int id, int speed);
    virtual void SetWaveFrequency(int id, int frequency);
    virtual void SetWaveAmplitude(int id, int amplitude);
    virtual bool IsWave(int id);
    virtual int GetWaveSpeed(int id);
    virtual int GetWaveFrequency(int id);
    virtual int GetWaveAmplitude(int id);
    virtual void SetShowEffect(int id, int kind, int frames);
    virtual void SetHideEffect(int id, int kind, int frames);
    virtual void Show(int id);
    virtual void ShowNow(int id);
    virtual void Hide(int id);
    virtual void HideNow(int id);
    virtual void ClearMotion(int id);
    virtual void SetMotion(int id, const std::string& text, POINT* endPosition, int* endAlpha, int* endBlur,
                           float* endScaleX, float* endScaleY, POINT* endScaleCenter, int* endAngle,
                           POINT* endRotateCenter);
    virtual void SetMotionText(int id, const std::string& text);
    virtual void StartMotion(int id, bool loop);
    virtual void StopMotion(int id);
    virtual bool IsMotionRunning(int id);
    virtual int GetMotionTime(int id);
    virtual void SetMotionTime(int id, int frame);

    // ---- the picture layer ----
    // With the effects off the change cuts (kind 0, 0 frames).
    virtual bool BeginTransition(int kind, int frames);
    virtual void EndTransition();
    virtual bool IsTransition();
    // Recorded; started only while the effects are on.
    virtual bool BeginMotionBlur(int value);
    virtual void EndMotionBlur(int frames);
    virtual void EndMotionBlurNow();
    virtual bool IsMotionBlur();
    // Shake kinds 0..8 (others stand still); always true.
    virtual bool BeginShake(int kind);
    // With letFinish the shake ends by itself at the end of its swing.
    virtual void EndShake(bool letFinish);
    virtual bool IsShaking();

    // ---- create operations ----
    // The old picture of the id leaves (at once, or with the next
    // transition), then the new one joins: at once when immediate, else at
    // the next BeginTransition.  A prepared picture with the same kind and
    // values is taken when there is one.  False when it cannot be made.
    bool LoadImage(int id, bool immediate, const std::string& fileName);
    bool LoadAnime(int id, bool immediate, const std::string& fileName, int frames, int frameTime, bool crossFade);
    bool LoadAnime2(int id, bool immediate, const std::string& fileName, int speed, bool loop);
    bool LoadColor(int id, bool immediate, int width, int height, uint32_t color);
    bool LoadNoise(int id, bool immediate, int width, int height);
    bool LoadNoiseEx(int id, bool immediate, const std::string& fileName, int width, int height);
    bool LoadScrollX(int id, bool immediate, const std::string& fileName, float speed);
    bool LoadScrollY(int id, bool immediate, const std::string& fileName, float speed);
    bool LoadSand(int id, bool immediate, int speedBase, int angle, int maxCount, int unused);
    bool LoadRain(int id, bool immediate, int speedBase, int angle, int maxCount, int unused);
    bool LoadRainEx(int id, bool immediate, int speedBase, int ignored, int maxCount, int emitterX, int emitterY,
                    int unused);
    bool LoadAura(int id, bool immediate, const std::string& fileName, int colorKind);
    bool LoadZangeki(int id, bool immediate, int kind, int valueA, int valueB);
    bool LoadMovie(int id, bool immediate, const std::string& fileName);
    bool LoadText(int id, bool immediate, const std::string& text, uint32_t textColor, uint32_t effectColor,
                  int textKind, int fontType, int fontWidth, int fontHeight);
    bool LoadParticle(int id, bool immediate, int particleKind, const ParticleInitializeInfo& info, int unused);

    // ---- preload operations: queue a picture for the loader ----
    // Id, immediate and the trailing flags are not used: a request is matched
    // to a later create operation by kind and values alone.  Always true.
    bool PreloadImage(int id, bool immediate, const std::string& fileName);
    bool PreloadAnime(int id, bool immediate, const std::string& fileName, int frames, int frameTime,
                      bool crossFade);
    bool PreloadAnime2(int id, bool immediate, const std::string& fileName, int speed, bool loop);
    bool PreloadNoise(int id, bool immediate, int width, int height);
    bool PreloadNoiseEx(int id, bool immediate, const std::string& fileName, int width, int height);
    bool PreloadScrollX(int id, bool immediate, const std::string& fileName, float speed);
    bool PreloadScrollY(int id, bool immediate, const std::string& fileName, float speed);
    bool PreloadSand(int id, bool immediate, int speedBase, int angle, int maxCount, int unused);
    bool PreloadRain(int id, bool immediate, int speedBase, int angle, int maxCount, int unused);
    bool PreloadRainEx(int id, bool immediate, int speedBase, int ignored, int maxCount, int emitterX, int emitterY,
                       int unused);
    bool PreloadAura(int id, bool immediate, const std::string& fileName, int colorKind);
    bool PreloadZangeki(int id, bool immediate, int kind, int valueA, int valueB);
    bool PreloadParticle(int id, bool immediate, int particleKind, const ParticleInitializeInfo& info);

    // ---- creators: a new picture bound to this manager, or null ----
    CTalkCgImage* CreateImage(const std::string& fileName);
    CTalkCgImageAnime* CreateAnime(const std::string& fileName, int frames, int frameTime, bool crossFade);
    ITalkCgImageTaskBase* CreateAnime2(const std::string& fileName, int speed, bool loop);
    CTalkCgImageColor* CreateColor(int width, int height, uint32_t color);
    ITalkCgImageTaskBase* CreateNoise(int width, int height);
    ITalkCgImageTaskBase* CreateNoiseEx(const std::string& fileName, int width, int height);
    ITalkCgImageTaskBase* CreateScrollX(const std::string& fileName, float speed);
    ITalkCgImageTaskBase* CreateScrollY(const std::string& fileName, float speed);
    ITalkCgImageTaskBase* CreateSand(int speedBase, int angle, int maxCount);
    ITalkCgImageTaskBase* CreateRain(int speedBase, int angle, int maxCount);
    ITalkCgImageTaskBase* CreateRainEx(int speedBase, int ignored, int maxCount, int emitterX, int emitterY);
    ITalkCgImageTaskBase* CreateAura(const std::string& fileName, int colorKind);
    ITalkCgImageTaskBase* CreateZangeki(int kind, int valueA, int valueB);
    ITalkCgImageTaskBase* CreateMovie(const std::string& fileName);
    CTalkCgImageText* CreateText(const std::string& text, uint32_t textColor, uint32_t effectColor, int textKind,
                                 int fontType, int fontWidth, int fontHeight);
    ITalkCgImageTaskBase* CreateParticle(int particleKind, const ParticleInitializeInfo& info);

    // ---- the whole layer ----
    // The picture task 2 x id, or null (a leaving picture no longer answers).
    ITalkCgImageTaskBase* FindImage(int id);
    void RemoveImage(int id, bool immediate);
    void RemoveAllImages(bool immediate);
    // Transition, motion blur and shake ended, every picture and preload gone.
    void Clear();
    // Deletes every queued picture.
    void ReleasePreloads();
    // Every current picture's reduced variant, lowest id first.
    void DrawSmall();
    // Rebuilds the layer from a saved record (a loaded game).
    void SetData(const TalkCgImageManagerData& data);
    // The save record, with the running motions' times.
    TalkCgImageManagerData GetData();

    // ---- CThread: the loader ----
    // Whether managers made from now on prepare their queued pictures on a
    // loader thread of their own (on by default, as the game runs).  Off,
    // the owner prepares them with PrepareQueued, so that a picture is always
    // made on the same thread at the same point of a frame (a harness that
    // needs every run of an input the same).
    static void SetLoaderThreads(bool on);
    // Makes every queued picture not yet made, on the calling thread.
    void PrepareQueued();
    void ThreadProc() override;
    void OnStop() override { m_Event.Set(); }

    // ---- INotifyUpdateConfig ----
    void OnUpdateConfig(CConfigData* config) override;

    ITexturePool* GetTexturePool() const { return m_Pool; }
    // Where the effect pictures get the images they own (the device's when
    // none is set; tests set one of recording textures).  Not owned.
    void SetImageSource(IEffectImageSource* source) { m_ImageSource = source; }
    IEffectImageSource* GetImageSource() const { return m_ImageSource; }
    // The images its effect pictures share (held for the frame by the
    // manager until its next update or clear).
    CSharedEffectImages& GetSharedImages() { return m_SharedImages; }
    // The particle fields started last, kept for loads of the same field
    // (until the next clear).
    CParticleStarts& GetParticleStarts() { return m_ParticleStarts; }
    CConfigData* GetConfig() const { return m_Config; }
    CTaskControlWithTrans* GetInnerControl() { return &m_Control; }
    // Queued requests, and those the loader has already made.
    int GetRequestCount();
    int GetPreparedCount();
    // Restarts the shake's random sequence (tests).
    void SeedShake(uint32_t seed) { m_Random.Seed(seed); }

private:
    // The saved record of the id, or null.
    GraphicsData* _Record(int id);
    // Runs `work` on the picture of the id, when there is one.
    template <class F>
    void _WithImage(int id, F work);
    // Runs `work` on the record of the id, when there is one.
    template <class F>
    void _WithRecord(int id, F work);
    template <class T, class Answer>
    T _Ask(int id, T none, Answer answer);

    bool _Load(int id, bool immediate, const GraphicsData& values);
    bool _Preload(const GraphicsData& values);
    // The prepared picture of the values, taken out of the request list (made
    // now when the loader has not made it yet), or a new one.
    ITalkCgImageTaskBase* _TakeOrMake(const GraphicsData& values);
    // The creator of the values' request kind.
    ITalkCgImageTaskBase* _Make(const GraphicsData& values);
    // Binds a new picture and runs its load; deletes it on failure.
    template <class T, class Load>
    T* _Create(T* picture, Load load);
    // The first step of RemoveImage for one task id.
    void _RemoveTask(int taskId, bool immediate);
    void _StepShake();
    POINT _ShakeOffset();
    void _StopShake();
    // Loader pass: makes the first request without a picture; whether
    // further ones are waiting.
    bool _PrepareOne();

    CTrans3DFactory m_TransFactory;
    CTaskControlWithTrans m_Control;
    CConfigData* m_Config;
    ITexturePool* m_Pool;
    TalkCgImageManagerData m_Data;
    bool m_Shaking = false;
    bool m_ShakeFinishing = false;
    int32_t m_ShakeKind = 0;
    int32_t m_ShakeCounter = 0;
    TovoGameSDK4th::Base::Math::CRandom m_Random;
    std::list<ImageRequest> m_Requests;
    TovoGameSDK4th::Base::Thread::CCriticalSection m_Lock;
    TovoGameSDK4th::Base::Thread::CEventManual m_Event;
    DWORD m_OwnerThread;
    IEffectImageSource* m_ImageSource = nullptr;
    CSharedEffectImages m_SharedImages;
    CParticleStarts m_ParticleStarts;
};

}  // namespace DuruZudo
