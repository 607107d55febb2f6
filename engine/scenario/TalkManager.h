// The scenario player of one talk context (the game, a scene replay, the
// script frame's talk scene): it owns the command interpreter with its
// translator factory and the four managers of the stage (pictures, message
// layer, sounds, choices), keeps the talk state a save records, and each
// frame advances the message layer, counts the wait a command set down and
// runs commands while nothing holds the scenario.  It also answers the
// player's pointer input for the message layer: choices, window buttons,
// hiding the layer, ending waits, paging the backlog, advancing text, with
// skip and auto modes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Mouse.h"
#include "engine/base/VirtualKey.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/GameData.h"
#include "engine/scenario/ScriptCommandControl.h"
#include "engine/scenario/TalkCgImageManager.h"
#include "engine/scenario/TalkMessageManager.h"
#include "engine/scenario/TalkSelectionManager.h"
#include "engine/scenario/TalkSoundManager.h"
#include "engine/scenario/TalkTranslator.h"
#include "engine/sound/SoundEx.h"
#include "engine/tasks/Task.h"
#include "engine/tasks/TexturePool.h"

namespace DuruZudo {

class CTalkManager : public ITask, public INotifyUpdateConfig, public ITalkMessageHost {
public:
    using CVirtualKey = TovoGameSDK4th::Base::Input::CVirtualKey;
    using IMouse = TovoGameSDK4th::Base::Input::IMouse;

    // Picture ids with a fixed role.
    static constexpr int kBaseColorId = -999999;
    static constexpr int kBackgroundId = 100;
    static constexpr int kSlashId = 100001;
    // The virtual keys it reads.
    enum { kKeyCancel = 1, kKeyPageUp = 2, kKeyPageDown = 3, kKeyControl = 4 };
    // The multi-voice sequence holds at most this many names.
    static constexpr size_t kMaxMultiVoices = 20;

    // None of the four is owned; the keys and the mouse may be null (no
    // key is then ever held).
    CTalkManager(CConfigData* config, ITexturePool* pool, CVirtualKey* keys, IMouse* mouse, bool playView);
    ~CTalkManager() override;
    CTalkManager(const CTalkManager&) = delete;
    CTalkManager& operator=(const CTalkManager&) = delete;

    // ---- ITask ----
    void Initialize() override {}
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}
    void DrawSnapshot() override;

    // ---- INotifyUpdateConfig: the message speed ----
    void OnUpdateConfig(CConfigData* config) override;

    // ---- scenario and state ----
    bool PlayScript(const std::string& name, uint32_t serial = kStartSerial);
    void Reset();
    TalkManagerData GetData();
    void SetData(const TalkManagerData& data);
    bool IsScriptEnd() const { return m_ScriptEnd; }
    bool IsPlayViewMode() const { return m_PlayView; }
    std::string GetScriptName() const { return m_Control->GetScriptName(); }
    bool IsSkipping() override;
    // Either mode turned on reads on from the message on screen: it closes
    // the backlog.
    void SetSkipMode(bool on);
    bool IsSkipMode() const { return m_Data.skipMode; }
    void SetAutoMode(bool on);
    bool IsAutoMode() const { return m_Data.values[kAutoModeValue] != 0; }
    void HoldThisFrame() { m_Hold = true; }
    void SetWait(int frames, bool fixed, bool hold, bool clickEnds, bool rightEnds);
    bool IsWaiting();
    int GetWaitFrames() const { return m_Data.waitFrames; }
    void SetZangekiWait() { m_Data.slashWait = true; }
    bool IsZangekiWait() const { return m_Data.slashWait; }
    // The five input stages; true when the input was used.
    bool HandleInput(int x, int y, bool left, bool right);
    int GetAutoWait() const { return m_AutoWait; }

    // ---- the message layer ----
    void ShowMsgWindow();
    void HideMsgWindow();
    void ClearMessage();
    void ShowMessage();
    void ShowMessageNow();
    void SetMessage(const MSG_INFO& message);
    void PushMessageLog(const MSG_INFO& message) { m_Message->PushLog(message); }
    bool IsMsgLayerShown() const { return m_LayerShown; }
    void SetMsgLayerShown(bool show);
    bool IsMsgWindowActive() const { return m_Message->IsWindowActive(); }
    int GetMsgWindowAlpha() const { return m_Message->GetWindowAlpha(); }
    void MessageLogNewer() { m_Message->LogNewer(); }
    void MessageLogOlder() { m_Message->LogOlder(); }
    void ReplayVoice();
    void StopVoice();
    bool IsVoiceAvailable();
    bool IsMsgButtonHover(int function) { return m_Message->IsButtonHover(function); }
    // A click put the button down this frame (whether it stays down is the
    // message manager's IsButtonTurnedOn).
    bool IsMsgButtonTurnedOn(int function) { return m_Message->IsButtonPressed(function); }
    // The button went up this frame: a second click on a toggle, or a push
    // button springing back.
    bool IsMsgButtonTurnedOff(int function) { return m_Message->IsButtonTurnedOff(function); }
    bool IsMsgButtonDisabled(int function) { return m_Message->IsButtonDisabled(function); }
    bool SetMsgButtonNormal(int function) { return m_Message->SetButtonNormal(function); }
    bool SetMsgButtonDisabled(int function) { return m_Message->SetButtonDisabled(function); }
    void SetMsgWindowButtonMode(int mode) { m_Message->SetButtonMode(mode); }
    void SetMsgWindowSubImage(const std::string& file, int x, int y) { m_Message->SetSubImage(file, x, y); }
    // The message window's frame picture (the script frame's phase window).
    void SetMsgWindowFrame(const std::string& file, int x, int y) { m_Message->SetWindowFrame(file, x, y); }
    std::string GetMsgWindowFrame() const { return m_Message->GetWindowFrame(); }
    void GetMsgWindowSubImage(std::string* file, int* x, int* y) const { m_Message->GetSubImage(file, x, y); }
    void UpdateMsgButtons();

    // ---- pictures: forwarders to the picture manager ----
    bool LoadImage(int id, bool immediate, const std::string& file) { return m_Pictures->LoadImage(id, immediate, file); }
    bool LoadAnime(int id, bool immediate, const std::string& file, int frames, int frameTime, bool crossFade) {
        return m_Pictures->LoadAnime(id, immediate, file, frames, frameTime, crossFade);
    }
    bool LoadAnime2(int id, bool immediate, const std::string& file, int speed, bool loop) {
        return m_Pictures->LoadAnime2(id, immediate, file, speed, loop);
    }
    bool LoadColor(int id, bool immediate, int width, int height, uint32_t color) {
        return m_Pictures->LoadColor(id, immediate, width, height, color);
    }
    bool LoadNoise(int id, bool immediate, int width, int height) {
        return m_Pictures->LoadNoise(id, immediate, width, height);
    }
    bool LoadNoiseEx(int id, bool immediate, const std::string& file, int width, int height) {
        return m_Pictures->LoadNoiseEx(id, immediate, file, width, height);
    }
    bool LoadScrollX(int id, bool immediate, const std::string& file, float speed) {
        return m_Pictures->LoadScrollX(id, immediate, file, speed);
    }
    bool LoadScrollY(int id, bool immediate, const std::string& file, float speed) {
        return m_Pictures->LoadScrollY(id, immediate, file, speed);
    }
    bool LoadSand(int id, bool immediate, int speedBase, int angle, int maxCount, int unused) {
        return m_Pictures->LoadSand(id, immediate, speedBase, angle, maxCount, unused);
    }
    bool LoadRain(int id, bool immediate, int speedBase, int angle, int maxCount, int unused) {
        return m_Pictures->LoadRain(id, immediate, speedBase, angle, maxCount, unused);
    }
    bool LoadRainEx(int id, bool immediate, int speedBase, int ignored, int maxCount, int x, int y, int unused) {
        return m_Pictures->LoadRainEx(id, immediate, speedBase, ignored, maxCount, x, y, unused);
    }
    bool LoadAura(int id, bool immediate, const std::string& file, int colorKind) {
        return m_Pictures->LoadAura(id, immediate, file, colorKind);
    }
    bool LoadZangeki(int id, bool immediate, int kind, int a, int b) {
        return m_Pictures->LoadZangeki(id, immediate, kind, a, b);
    }
    bool LoadMovie(int id, bool immediate, const std::string& file) { return m_Pictures->LoadMovie(id, immediate, file); }
    bool LoadText(int id, bool immediate, const std::string& text, uint32_t color, uint32_t effectColor, int textKind,
                  int fontType, int fontWidth, int fontHeight) {
        return m_Pictures->LoadText(id, immediate, text, color, effectColor, textKind, fontType, fontWidth, fontHeight);
    }
    bool LoadParticle(int id, bool immediate, int kind, const ParticleInitializeInfo& info) {
        return m_Pictures->LoadParticle(id, immediate, kind, info, 0);
    }
    void RemoveImage(int id, bool immediate) { m_Pictures->RemoveImage(id, immediate); }
    void SetImagePosition(int id, int x, int y) { m_Pictures->SetPosition(id, x, y); }
    void SetImageScale(int id, float sx, float sy, int cx, int cy) { m_Pictures->SetScale(id, sx, sy, cx, cy); }
    void SetImageRotate(int id, int angle, int cx, int cy) { m_Pictures->SetRotate(id, angle, cx, cy); }
    void SetImageMatrix(int id, const D3DMATRIX* matrix) { m_Pictures->SetMatrix(id, matrix); }
    void SetImageAlpha(int id, int alpha) { m_Pictures->SetAlpha(id, alpha); }
    void SetImageBlur(int id, int strength) { m_Pictures->SetBlur(id, strength); }
    void SetImageParam(int id, int value) { m_Pictures->SetParam(id, value); }
    SIZE GetImageSize(int id) { return m_Pictures->GetSize(id); }
    void SetImageWave(int id, bool on) { m_Pictures->SetWave(id, on); }
    void SetImageWaveSpeed(int id, int v) { m_Pictures->SetWaveSpeed(id, v); }
    void SetImageWaveFrequency(int id, int v) { m_Pictures->SetWaveFrequency(id, v); }
    void SetImageWaveAmplitude(int id, int v) { m_Pictures->SetWaveAmplitude(id, v); }
    void SetImageShowEffect(int id, int kind, int frames) { m_Pictures->SetShowEffect(id, kind, frames); }
    void SetImageHideEffect(int id, int kind, int frames) { m_Pictures->SetHideEffect(id, kind, frames); }
    void ShowImageNow(int id) { m_Pictures->ShowNow(id); }
    void HideImageNow(int id) { m_Pictures->HideNow(id); }
    // With the effects off, at once.
    void ShowImage(int id);
    void HideImage(int id);
    void SetImageMotionText(int id, const std::string& text) { m_Pictures->SetMotionText(id, text); }
    // With the effects off the motion stops (at its end) at once.
    void StartImageMotion(int id, bool loop);
    void StopImageMotion(int id) { m_Pictures->StopMotion(id); }
    // Frames scaled by the wait speed.
    bool BeginTransition(int kind, int frames);
    void EndTransition() { m_Pictures->EndTransition(); }
    bool BeginMotionBlur(int value) { return m_Pictures->BeginMotionBlur(value); }
    void EndMotionBlur(int frames) { m_Pictures->EndMotionBlur(frames); }
    // Kinds 4 to 6 are not started while skipping.
    bool BeginShake(int kind);
    void EndShake(bool letFinish) { m_Pictures->EndShake(letFinish); }
    // Every picture removed, then the black base picture again.
    void ClearImages(bool immediate);

    // ---- sounds: forwarders to the sound manager ----
    bool LoadSound(int channel, int slot, const std::string& file);
    bool SetSoundVolume(int channel, int slot, int percent) { return m_Sounds->SetVolume(channel, slot, percent); }
    bool SetSoundPan(int channel, int slot, int pan) { return m_Sounds->SetPan(channel, slot, pan); }
    bool PlaySound(int channel, int slot, int count, int fadeMs, double start) {
        return m_Sounds->Play(channel, slot, count, fadeMs, start);
    }
    bool StopSound(int channel, int slot, int fadeMs) { return m_Sounds->Stop(channel, slot, fadeMs); }
    bool FadeSoundVolume(int channel, int slot, int percent, int ms) {
        return m_Sounds->FadeVolume(channel, slot, percent, ms);
    }
    bool SetSoundPanFade(int channel, int slot, int pan, int ms) { return m_Sounds->FadePan(channel, slot, pan, ms); }
    bool IsSoundPlaying(int channel, int slot) { return m_Sounds->IsPlay(channel, slot); }
    bool StopSoundChannel(int channel, int fadeMs) { return m_Sounds->StopChannel(channel, fadeMs); }
    void StopAllSounds() { m_Sounds->StopAll(); }
    void FadeOutAllSounds(int ms) { m_Sounds->FadeOutAll(ms); }
    void ApplySoundVolumes(int ms) { m_Sounds->ApplyVolumeAll(ms); }
    // The voices one after another on the manager's own sound (at most
    // kMaxMultiVoices of them; the rest are dropped).
    void StartMultiVoice(const std::vector<std::string>& names, int volume, int pan);
    void StopMultiVoice();
    bool IsMultiVoicePlaying() const { return m_MultiVoice.playing; }
    const std::vector<std::string>& GetMultiVoiceNames() const { return m_MultiVoice.names; }
    size_t GetMultiVoiceIndex() const { return m_MultiVoice.index; }
    TovoGameSDK4th::Base::Sound::CSoundEx& GetMultiVoiceSound() { return m_MultiVoice.sound; }

    // ---- drawing ----
    void DrawSmall();
    void DrawMessage() { m_Message->Draw(); }
    void DrawWithoutMessage();
    void DrawMessageIfShown();

    // ---- the parts ----
    CConfigData* GetConfig() const { return m_Config; }
    CScriptCommandControl* GetCommandControl() { return m_Control.get(); }
    CTalkCgImageManager* GetImageManager() { return m_Pictures.get(); }
    CTalkMessageManager* GetMessageManager() { return m_Message.get(); }
    CTalkSoundManager* GetSoundManager() { return m_Sounds.get(); }
    CTalkSelectionManager* GetSelectionManager() { return m_Choices.get(); }
    // The running scenario's name as the talk state records it.
    const std::string& GetSavedScriptName() const { return m_Data.scriptName; }
    // Milliseconds as frames of the configured rate.
    int MsToFrames(int ms) const;
    int GetScreenWidth() const { return m_Config->GetWindowWidth(); }
    int GetScreenHeight() const { return m_Config->GetWindowHeight(); }

private:
    // Where the talk state keeps the backlog and the auto mode.
    enum { kLogOpenValue = 0, kLogIndexValue = 1, kAutoModeValue = 2 };

    struct MultiVoice {
        std::vector<std::string> names;
        size_t index = 0;
        bool playing = false;
        int volume = 0;
        int pan = 0;
        TovoGameSDK4th::Base::Sound::CSoundEx sound;
    };

    void _PutBaseColor();
    void _ReleasePreloads();
    void _StepMultiVoice();
    bool _PlayMultiVoice();
    void _CountWaitDown();
    void _RunCommands();
    // Frames scaled by the wait speed: (200 - speed) / 100.
    int _ScaleByWaitSpeed(int frames) const;
    void _ClearWait();
    bool _IsKeyPressed(int key) const;
    bool _IsKeyPushed(int key) const;
    int _Wheel() const;
    bool _IsNextUnread();
    bool _IsAutoReady();
    // Stage 5 of HandleInput.
    bool _Advance(bool left, bool right);
    bool _PageBacklog();

    CConfigData* m_Config;
    [[maybe_unused]] ITexturePool* m_Pool;  // the pool made with; its parts are handed it at construction
    CVirtualKey* m_Keys;
    IMouse* m_Mouse;
    bool m_PlayView;
    CTalkTranslatorFactory m_Factory;
    std::unique_ptr<CScriptCommandControl> m_Control;
    std::unique_ptr<CTalkCgImageManager> m_Pictures;
    std::unique_ptr<CTalkMessageManager> m_Message;
    std::unique_ptr<CTalkSoundManager> m_Sounds;
    std::unique_ptr<CTalkSelectionManager> m_Choices;
    TalkManagerData m_Data;
    bool m_LayerShown = true;
    bool m_ScriptEnd = false;
    bool m_Hold = false;
    int m_AutoWait = 0;
    MultiVoice m_MultiVoice;
};

}  // namespace DuruZudo
