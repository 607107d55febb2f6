// The sound commands: music (channel 0), effects (1) and voices (2) in
// their slots, and the sequence of voices played one after another.  Voice
// slots count from 0 in the scenario and from 1 in the sound manager.
// Every command goes on in the same frame.
#include <vector>

#include "engine/base/ScriptReader.h"
#include "engine/scenario/TalkCommandKit.h"

namespace DuruZudo {

namespace {

constexpr int kMusic = CTalkSoundManager::kMusic;
constexpr int kEffects = CTalkSoundManager::kEffects;
constexpr int kVoice = CTalkSoundManager::kVoice;

// The scenario's slot p0 in the sound manager's numbering.
int SlotOf(int channel, const ScriptCommand& c) { return channel == kVoice ? VoiceSlot(c.param[0]) : c.param[0]; }

// Load s0, volume p1, pan p2, play `count` times with fade-in p3.
void Play(CTalkManager& talk, int channel, const ScriptCommand& c, int count) {
    const int slot = SlotOf(channel, c);
    talk.LoadSound(channel, slot, c.str[0]);
    talk.SetSoundVolume(channel, slot, c.param[1]);
    talk.SetSoundPan(channel, slot, c.param[2]);
    talk.PlaySound(channel, slot, count, c.param[3], 0.0);
}

// The commands of one kind on the three channels differ only in the
// channel and, for voices, in stopping the voice sequence first.
template <int Channel>
class CTransPlay : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        if (Channel == kVoice) talk.StopMultiVoice();
        // Music always loops.
        Play(talk, Channel, c, Channel == kMusic ? 0 : c.param[4]);
        return kTranslateContinue;
    }
};

template <int Channel>
class CTransStop : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        if (Channel == kVoice) talk.StopMultiVoice();
        talk.StopSound(Channel, SlotOf(Channel, c), c.param[1]);
        return kTranslateContinue;
    }
};

template <int Channel>
class CTransStopAll : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        if (Channel == kVoice) talk.StopMultiVoice();
        talk.StopSoundChannel(Channel, c.param[1]);
        return kTranslateContinue;
    }
};

template <int Channel>
class CTransSetVolume : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        talk.FadeSoundVolume(Channel, SlotOf(Channel, c), c.param[1], c.param[2]);
        return kTranslateContinue;
    }
};

template <int Channel>
class CTransSetPan : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        talk.SetSoundPanFade(Channel, SlotOf(Channel, c), c.param[1], c.param[2]);
        return kTranslateContinue;
    }
};

class CTransPlayBGM : public CTransPlay<kMusic> {};
class CTransStopBGM : public CTransStop<kMusic> {};
class CTransStopAllBGM : public CTransStopAll<kMusic> {};
class CTransSetBGMVolume : public CTransSetVolume<kMusic> {};
class CTransSetBGMPan : public CTransSetPan<kMusic> {};
class CTransPlaySE : public CTransPlay<kEffects> {};
class CTransStopSE : public CTransStop<kEffects> {};
class CTransStopAllSE : public CTransStopAll<kEffects> {};
class CTransSetSEVolume : public CTransSetVolume<kEffects> {};
class CTransSetSEPan : public CTransSetPan<kEffects> {};
class CTransPlayVoice : public CTransPlay<kVoice> {};
class CTransStopVoice : public CTransStop<kVoice> {};
class CTransStopAllVoice : public CTransStopAll<kVoice> {};
class CTransSetVoiceVolume : public CTransSetVolume<kVoice> {};
class CTransSetVoicePan : public CTransSetPan<kVoice> {};
class CTransMultiPlayBGM : public CTransNothing<kTranslateContinue> {};
class CTransMultiPlaySE : public CTransNothing<kTranslateContinue> {};

class CTransStopAllSound : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        for (int channel : {kMusic, kEffects, kVoice}) talk.StopSoundChannel(channel, c.param[1]);
        talk.StopMultiVoice();
        return kTranslateContinue;
    }
};

// The voice names of s0, one a line (the first field), normalised like a
// message's voice; at most the sequence's limit, the rest dropped.
std::vector<std::string> VoiceList(const std::string& text) {
    std::vector<std::string> names;
    TovoGameSDK4th::Base::File::CScriptReader reader;
    if (!reader.LoadFromMemory(text.data(), static_cast<uint32_t>(text.size()))) return names;
    reader.SetName("a voice list");
    std::string field;
    while (names.size() < CTalkManager::kMaxMultiVoices && reader.Read(1, &field)) {
        const std::string name = NormaliseVoiceName(field);
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

class CTransMultiPlayVoice : public CTalkTranslatorBase {
    int _Run(const ScriptCommand& c, CTalkManager& talk) override {
        const std::vector<std::string> names = VoiceList(c.str[0]);
        talk.SetSoundVolume(kEffects, c.param[0], c.param[1]);
        // The pan goes to the sound as it stands, on the -1000..1000 scale.
        talk.StartMultiVoice(names, c.param[1], c.param[2]);
        return kTranslateContinue;
    }
};

}  // namespace

void RegisterSoundCommands(CTalkTranslatorCreator& creator) {
    Register<CTransPlayBGM>(creator, {30});
    Register<CTransStopBGM>(creator, {31});
    Register<CTransStopAllBGM>(creator, {32});
    Register<CTransSetBGMVolume>(creator, {33});
    Register<CTransSetBGMPan>(creator, {34});
    Register<CTransPlaySE>(creator, {35});
    Register<CTransStopSE>(creator, {36});
    Register<CTransStopAllSE>(creator, {37});
    Register<CTransSetSEVolume>(creator, {38});
    Register<CTransSetSEPan>(creator, {39});
    Register<CTransStopAllSound>(creator, {40});
    Register<CTransPlayVoice>(creator, {41});
    Register<CTransStopVoice>(creator, {42});
    Register<CTransStopAllVoice>(creator, {43});
    Register<CTransSetVoiceVolume>(creator, {44});
    Register<CTransSetVoicePan>(creator, {45});
    Register<CTransMultiPlayBGM>(creator, {46});
    Register<CTransMultiPlaySE>(creator, {47});
    Register<CTransMultiPlayVoice>(creator, {48});
}

}  // namespace DuruZudo
