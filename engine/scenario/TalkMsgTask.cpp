/*
 * Drives a speaker name and a message text as a pair and works out whether and how loudly a
 * message's voice plays. The base forwards the task calls to both strings and holds the voice
 * rules; CTalkMsgTask adds the current message and its own sound. SetMessage has to come before a
 * show or play call, since those work on what it laid out and stored.
 */
#include "engine/scenario/TalkMsgTask.h"

#include "engine/base/DataValue.h"
#include "engine/scenario/TalkMessageManager.h"

namespace DuruZudo {

// ---- the shared base ----

void ITalkMsgTaskBase::Update() {
    m_Name.Update();
    m_Text.Update();
}

void ITalkMsgTaskBase::Draw() {
    m_Name.Draw();
    m_Text.Draw();
}

void ITalkMsgTaskBase::Restore() {
    m_Name.Restore();
    m_Text.Restore();
}

void ITalkMsgTaskBase::Sleep() {
    m_Name.Sleep();
    m_Text.Sleep();
}

void ITalkMsgTaskBase::Wakeup() {
    m_Name.Wakeup();
    m_Text.Wakeup();
}

bool ITalkMsgTaskBase::IsVoiceAudible(CConfigData* config, const std::string& voiceFile) {
    // Without settings a voice counts as silent, in line with VoiceVolume returning 0.
    if (config == nullptr || voiceFile.empty()) return false;
    return config->GetVoiceVolume() != 0 && config->GetCharacterVoiceVolume(config->GetVoiceType(voiceFile)) != 0;
}

int ITalkMsgTaskBase::VoiceVolume(CConfigData* config, const MSG_INFO& message) {
    return VoiceVolume(config, message.param[0], message.voiceType);
}

int ITalkMsgTaskBase::VoiceVolume(CConfigData* config, int percent, int voiceType) {
    using TovoGameSDK4th::Base::DataValue::Mul;
    if (config == nullptr) return 0;
    // Each division drops its fraction: percent 75 with volumes 50 and 50 gives 37, then 18, then
    // 180.
    const int voiced = Mul(percent, config->GetVoiceVolume()) / 100;
    return Mul(Mul(voiced, config->GetCharacterVoiceVolume(voiceType)) / 100, 10);
}

void ITalkMsgTaskBase::_PlayVoice(CSoundEx& sound, const MSG_INFO& message) {
    if (!sound.Open(message.voiceFile)) return;
    sound.SetVolumeEx(VoiceVolume(m_Config, message));
    sound.SetPanEx(TovoGameSDK4th::Base::DataValue::Mul(message.param[1], 10));
    sound.PlayEx(1, 0.0);
}

void ITalkMsgTaskBase::_Layout(const MSG_INFO& message) {
    m_Name.SetString(message.name);
    m_Text.SetString(message.text);
}

// ---- the current message ----

CTalkMsgTask::~CTalkMsgTask() = default;

void CTalkMsgTask::SetMessage(const MSG_INFO& message) {
    _Layout(message);
    m_Message = message;
}

void CTalkMsgTask::ShowReveal() {
    m_Name.ShowNow();
    m_Text.Show();
}

void CTalkMsgTask::ShowWhole() {
    m_Name.ShowNow();
    m_Text.ShowNow();
}

void CTalkMsgTask::Hide() {
    // The message is forgotten at once, though the text may still be on its way out (see
    // IsHiding).
    m_Message = MSG_INFO();
    m_Name.HideNow();
    m_Text.Hide();
}

void CTalkMsgTask::HideNow() {
    m_Message = MSG_INFO();
    m_Name.HideNow();
    m_Text.HideNow();
}

bool CTalkMsgTask::HasVoice() { return IsVoiceAudible(m_Config, m_Message.voiceFile); }

void CTalkMsgTask::PlayVoice() {
    // Without an owner nothing can be skipping, so the voice plays.
    if (Get() != nullptr && Get()->IsSkipping()) return;
    ReplayVoice();
}

void CTalkMsgTask::ReplayVoice() {
    if (HasVoice()) _PlayVoice(m_Voice, m_Message);
}

void CTalkMsgTask::StopVoice() { m_Voice.Stop(); }

bool CTalkMsgTask::IsVoicePlaying() { return m_Voice.IsPlay(); }

}  // namespace DuruZudo
