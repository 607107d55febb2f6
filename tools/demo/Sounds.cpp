// The system sounds (decide, cancel, cursor), the title music, the scene
// music and the speakers' voices: short synthesised tones, an 8-second loop
// of four chords at 120 beats a minute and a slower 16-second loop of the
// same chords, and gliding syllables, encoded as Ogg Vorbis.
#include <string>
#include <vector>

#include "tools/demo/OggWriter.h"
#include "tools/demo/Screens.h"
#include "tools/demo/Synth.h"

namespace demo {

namespace {

constexpr int kRate = 44100;
constexpr double kEffectQuality = 0.4;
constexpr double kMusicQuality = 0.3;

bool AddOgg(GameFolder& folder, const std::string& path, const Pcm& pcm, double quality) {
    std::string ogg;
    return EncodeOgg(pcm, quality, &ogg) && folder.Add(path, std::move(ogg));
}

Note Tone(double start, double length, int midi, double gain, Wave wave, Envelope envelope) {
    Note n;
    n.start = start;
    n.length = length;
    n.frequency = NoteFrequency(midi);
    n.gain = gain;
    n.wave = wave;
    n.envelope = envelope;
    return n;
}

// Rising two-tone chime.
Pcm Decide() {
    Score s(kRate, 1, 0.26, false);
    s.Add(Tone(0.0, 0.06, 81, 0.6, Wave::Triangle, {0.003, 0.04, 0.5, 0.05}));
    s.Add(Tone(0.07, 0.09, 88, 0.6, Wave::Triangle, {0.003, 0.05, 0.45, 0.09}));
    s.Add(Tone(0.07, 0.09, 100, 0.12, Wave::Sine, {0.003, 0.05, 0.3, 0.09}));
    return s.Render(0.8);
}

// Falling two-tone, softer square.
Pcm Cancel() {
    Score s(kRate, 1, 0.26, false);
    Note first = Tone(0.0, 0.07, 76, 0.35, Wave::Square, {0.004, 0.05, 0.4, 0.04});
    first.endFrequency = NoteFrequency(74);
    s.Add(first);
    s.Add(Tone(0.08, 0.09, 69, 0.35, Wave::Square, {0.004, 0.06, 0.35, 0.08}));
    return s.Render(0.7);
}

// A short tick.
Pcm Cursor() {
    Score s(kRate, 1, 0.12, false);
    s.Add(Tone(0.0, 0.02, 96, 0.5, Wave::Sine, {0.001, 0.03, 0.0, 0.05}));
    s.Add(Tone(0.0, 0.004, 60, 0.2, Wave::Noise, {0.0005, 0.01, 0.0, 0.01}));
    return s.Render(0.6);
}

struct Chord {
    int bass;
    std::vector<int> pad;
    std::vector<int> arpeggio;  // eight eighth notes
};

// Dm9, B-flat major 7, F major 7, C add 9: one bar (two seconds) each.
const std::vector<Chord>& Progression() {
    static const std::vector<Chord> chords = {
        {38, {62, 65, 69, 76}, {62, 65, 69, 72, 74, 72, 69, 65}},
        {34, {58, 62, 65, 69}, {58, 62, 65, 69, 70, 69, 65, 62}},
        {41, {60, 64, 65, 69}, {65, 69, 72, 76, 77, 76, 72, 69}},
        {36, {60, 64, 67, 74}, {60, 64, 67, 72, 74, 72, 67, 64}},
    };
    return chords;
}

void AddBar(Score& s, double start, const Chord& chord) {
    constexpr double kBar = 2.0, kEighth = 0.25;
    for (int note : chord.pad) {
        // Two slightly detuned voices, one each side, for width.
        for (double side : {-1.0, 1.0}) {
            Note pad = Tone(start, kBar - 0.1, note, 0.11, Wave::Triangle, {0.25, 0.5, 0.8, 0.7});
            pad.frequency *= 1.0 + 0.003 * side;
            pad.pan = 0.5 * side;
            s.Add(pad);
        }
    }
    s.Add(Tone(start, 0.9, chord.bass, 0.35, Wave::Sine, {0.01, 0.3, 0.6, 0.2}));
    s.Add(Tone(start + 1.0, 0.4, chord.bass, 0.3, Wave::Sine, {0.01, 0.2, 0.6, 0.15}));
    s.Add(Tone(start + 1.5, 0.4, chord.bass + 12, 0.2, Wave::Sine, {0.01, 0.2, 0.5, 0.15}));
    for (size_t i = 0; i < chord.arpeggio.size(); ++i) {
        Note arp = Tone(start + kEighth * i, 0.12, chord.arpeggio[i] + 12, 0.13, Wave::Sine, {0.004, 0.15, 0.2, 0.25});
        arp.pan = i % 2 == 0 ? -0.4 : 0.4;
        s.Add(arp);
    }
    s.Add(Tone(start, 0.05, chord.pad.back() + 12, 0.06, Wave::Sine, {0.002, 0.05, 1.0, 1.2}));
}

Pcm TitleTheme() {
    constexpr double kSeconds = 8.0;
    Score s(kRate, 2, kSeconds, true);
    double start = 0.0;
    for (const Chord& chord : Progression()) {
        AddBar(s, start, chord);
        start += kSeconds / Progression().size();
    }
    return s.Render(0.85);
}

// The scene music: the same chords an octave lower, pads and bass only,
// slower (four seconds a chord).
Pcm SceneTheme() {
    constexpr double kChord = 4.0;
    Score s(kRate, 2, kChord * Progression().size(), true);
    double start = 0.0;
    for (const Chord& chord : Progression()) {
        for (int note : chord.pad) {
            for (double side : {-1.0, 1.0}) {
                Note pad = Tone(start, kChord - 0.2, note - 12, 0.12, Wave::Triangle, {0.6, 0.8, 0.8, 1.0});
                pad.frequency *= 1.0 + 0.004 * side;
                pad.pan = 0.6 * side;
                s.Add(pad);
            }
        }
        s.Add(Tone(start, kChord - 0.5, chord.bass, 0.3, Wave::Sine, {0.05, 0.5, 0.7, 0.4}));
        start += kChord;
    }
    return s.Render(0.8);
}

// A "voice": syllables of gliding tones around a pitch with a little breath
// of noise, one a quarter of a second.
Pcm Voice(int pitch, int syllables, int seed) {
    constexpr double kSyllable = 0.25;
    Score s(kRate, 1, kSyllable * syllables + 0.2, false);
    for (int i = 0; i < syllables; ++i) {
        const int step = (seed * 7 + i * 5) % 5 - 2;
        Note vowel = Tone(i * kSyllable, kSyllable * 0.7, pitch + step, 0.5, Wave::Triangle, {0.02, 0.05, 0.7, 0.06});
        vowel.endFrequency = NoteFrequency(pitch + step - 1);
        s.Add(vowel);
        s.Add(Tone(i * kSyllable, 0.03, pitch + 36, 0.05, Wave::Noise, {0.005, 0.02, 0.0, 0.01}));
    }
    return s.Render(0.7);
}

}  // namespace

bool AddVoices(GameFolder& folder) {
    // Two speakers, types 1 ("kon1") and 2 ("mio1") of cfg\voice_type.ini.
    static const struct {
        const char* path;
        int pitch, syllables;
    } kVoices[] = {
        {"voice\\kon1_0001.ogg", 57, 6}, {"voice\\kon1_0002.ogg", 57, 4}, {"voice\\kon1_0003.ogg", 57, 8},
        {"voice\\mio1_0001.ogg", 69, 5}, {"voice\\mio1_0002.ogg", 69, 7},
    };
    int seed = 0;
    for (const auto& v : kVoices) {
        if (!AddOgg(folder, v.path, Voice(v.pitch, v.syllables, ++seed), kEffectQuality)) return false;
    }
    return true;
}

bool AddSceneMusic(GameFolder& folder) {
    return AddOgg(folder, "bgm\\bgm_001.ogg", SceneTheme(), kMusicQuality);
}

bool AddSystemSounds(GameFolder& folder) {
    return AddOgg(folder, "sys\\001.ogg", Decide(), kEffectQuality) &&
           AddOgg(folder, "sys\\002.ogg", Cancel(), kEffectQuality) &&
           AddOgg(folder, "sys\\004.ogg", Cursor(), kEffectQuality);
}

bool AddTitleMusic(GameFolder& folder) {
    return AddOgg(folder, "bgm\\bgm_005.ogg", TitleTheme(), kMusicQuality);
}

}  // namespace demo
