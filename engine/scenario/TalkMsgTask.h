// The message text of the message layer: the speaker name and the text,
// revealed character by character, and the message's voice.  The backlog
// (TalkMsgLogTask.h) shares the base: a name and a text string texture and
// the voice rules.
#pragma once

#include <string>

#include "engine/base/Mediator.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/GameData.h"
#include "engine/sound/SoundEx.h"
#include "engine/tasks/StringTexture.h"
#include "engine/tasks/Task.h"

namespace DuruZudo {

class CTalkMessageManager;

class ITalkMsgTaskBase : public ITask, public TovoGameSDK4th::Base::Template::mediator<CTalkMessageManager> {
public:
    using CSoundEx = TovoGameSDK4th::Base::Sound::CSoundEx;

    explicit ITalkMsgTaskBase(CConfigData* config) : m_Config(config) {}

    void Initialize() override {}
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override {}

    CStringTexture& GetNameString() { return m_Name; }
    CStringTexture& GetTextString() { return m_Text; }

    // A voice is audible when its file name is set and both the voice volume
    // (A[10]) and the character's voice volume of its voice type are not 0.
    static bool IsVoiceAudible(CConfigData* config, const std::string& voiceFile);
    // The 0..1000 volume of a message's voice: its percent x A[10] / 100 x
    // the character's voice volume / 100 x 10, in integers (the products
    // saturate: the percent comes from the scenario, the volumes from the
    // settings).
    static int VoiceVolume(CConfigData* config, const MSG_INFO& message);
    // The same for a voice of `percent` and a voice type.
    static int VoiceVolume(CConfigData* config, int percent, int voiceType);

protected:
    // Opens the message's voice on `sound` and plays it once from the start.
    void _PlayVoice(CSoundEx& sound, const MSG_INFO& message);
    // The message laid out in the two strings (hidden).
    void _Layout(const MSG_INFO& message);

    CConfigData* m_Config;
    CStringTexture m_Name;
    CStringTexture m_Text;
};

class CTalkMsgTask : public ITalkMsgTaskBase {
public:
    using ITalkMsgTaskBase::ITalkMsgTaskBase;
    ~CTalkMsgTask() override;

    // The message becomes the current one, laid out and hidden.
    void SetMessage(const MSG_INFO& message);
    const MSG_INFO& GetMessage() const { return m_Message; }
    // The name at once, the text character by character.
    void ShowReveal();
    void ShowWhole();
    // Both forget the current message.
    void Hide();
    void HideNow();
    bool IsShow() { return m_Text.IsShow(); }
    bool IsRevealing() { return m_Text.IsShowing(); }
    bool IsHiding() { return m_Text.IsHiding(); }

    bool HasVoice();
    // Plays the current message's voice unless it is not audible or the
    // owner is skipping.
    void PlayVoice();
    // The voice again, skipping or not.
    void ReplayVoice();
    void StopVoice();
    bool IsVoicePlaying();
    CSoundEx& GetVoice() { return m_Voice; }

private:
    MSG_INFO m_Message;
    CSoundEx m_Voice;
};

}  // namespace DuruZudo
