// The system sounds (decide, cancel, cursor) and the title music: short
// synthesised tones, and an 8-second loop of four chords at 120 beats a
// minute, encoded as Ogg Vorbis.
#include <cmath>
#include <string>
#include <vector>

#include "tools/demo/OggWriter.h"
#include "tools/demo/Screens.h"
#include "tools/demo/Synth.h"

namespace demo {

namespace {

// Each sound is composed in memory as notes on a Score, rendered to Pcm, encoded as Ogg and put in
// the game folder. The effects and voices build their own notes, while the title, staff roll and
// story themes all read the one chord table, so a changed chord is heard in all three. The public
// functions return false when encoding or adding fails, and files added before that stay in the
// folder.
constexpr int kRate = 44100;
constexpr double kEffectQuality = 0.4;
constexpr double kMusicQuality = 0.3;

// The && keeps the order: a sound that fails to encode never reaches the folder.
bool AddOgg(GameFolder& folder, const std::string& path, const Pcm& pcm, double quality) {
    std::string ogg;
    return EncodeOgg(pcm, quality, &ogg) && folder.Add(path, std::move(ogg));
}

// Pitch is a MIDI note number. Pan and endFrequency keep Note's own defaults, so a caller wanting
// a side or a glide sets them on the result before adding it to the score.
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
    // The second tone ends at 0.07 + 0.09 = 0.16 s, which leaves 0.1 s of the score for its fade.
    Score s(kRate, 1, 0.26, false);
    s.Add(Tone(0.0, 0.06, 81, 0.6, Wave::Triangle, {0.003, 0.04, 0.5, 0.05}));
    s.Add(Tone(0.07, 0.09, 88, 0.6, Wave::Triangle, {0.003, 0.05, 0.45, 0.09}));
    // Note 100 is an octave above 88 and sounds with it, quietly, to brighten the second tone.
    s.Add(Tone(0.07, 0.09, 100, 0.12, Wave::Sine, {0.003, 0.05, 0.3, 0.09}));
    return s.Render(0.8);
}

// Falling two-tone, softer square.
Pcm Cancel() {
    Score s(kRate, 1, 0.26, false);
    Note first = Tone(0.0, 0.07, 76, 0.35, Wave::Square, {0.004, 0.05, 0.4, 0.04});
    // The first tone slides from note 76 to 74, then the second drops to 69.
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

// The pad must not be empty, since AddBar takes its last note. StoryTheme reads arpeggio entries
// 0, 2, 4 and 6, so fewer than seven would be read out of range.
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
            // A 440 Hz note becomes about 438.7 Hz on one side and 441.3 Hz on the other.
            pad.frequency *= 1.0 + 0.003 * side;
            pad.pan = 0.5 * side;
            s.Add(pad);
        }
    }
    // At half a second a beat, the bass falls on beats one, three and four, the last an octave up.
    s.Add(Tone(start, 0.9, chord.bass, 0.35, Wave::Sine, {0.01, 0.3, 0.6, 0.2}));
    s.Add(Tone(start + 1.0, 0.4, chord.bass, 0.3, Wave::Sine, {0.01, 0.2, 0.6, 0.15}));
    s.Add(Tone(start + 1.5, 0.4, chord.bass + 12, 0.2, Wave::Sine, {0.01, 0.2, 0.5, 0.15}));
    for (size_t i = 0; i < chord.arpeggio.size(); ++i) {
        // Eight notes 0.25 s apart fill the two-second bar exactly; a longer arpeggio would run
        // into the next one.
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
        // With four chords the step is 8 / 4 = 2 s, equal to the fixed bar length in AddBar. A
        // fifth chord would make it 1.6 s and the bars would overlap.
        start += kSeconds / Progression().size();
    }
    return s.Render(0.85);
}

// The staff roll's music: the title's chords, twelve seconds, ending on the
// first chord held (the roll lasts 58/60 of it).
Pcm StaffrollTheme() {
    constexpr double kSeconds = 12.0, kBar = 2.0;
    Score s(kRate, 2, kSeconds, false);
    const auto& chords = Progression();
    // Five bars over four chords wrap round: 0, 1, 2, 3, 0. They end at 10 s, where the held chord
    // enters, sounding until 11.2 s and leaving 0.8 s to die away.
    for (int bar = 0; bar < 5; ++bar) AddBar(s, bar * kBar, chords[bar % chords.size()]);
    for (int note : chords[0].pad) s.Add(Tone(5 * kBar, 1.2, note, 0.12, Wave::Triangle, {0.05, 0.3, 0.7, 0.6}));
    return s.Render(0.85);
}

// The story's music: the same chords slower and softer, an 8-second loop.
Pcm StoryTheme() {
    constexpr double kSeconds = 8.0;
    Score s(kRate, 2, kSeconds, true);
    const auto& chords = Progression();
    for (size_t bar = 0; bar < chords.size(); ++bar) {
        const double start = bar * kSeconds / chords.size();
        for (int note : chords[bar].pad) s.Add(Tone(start, 1.9, note, 0.1, Wave::Sine, {0.4, 0.5, 0.8, 0.6}));
        s.Add(Tone(start, 1.8, chords[bar].bass, 0.3, Wave::Sine, {0.05, 0.4, 0.6, 0.3}));
        for (int i = 0; i < 4; ++i) {
            // Every other arpeggio note, one each half second: the first chord gives 62, 69, 74,
            // 69, raised an octave.
            Note bell = Tone(start + 0.5 * i, 0.2, chords[bar].arpeggio[i * 2] + 12, 0.08, Wave::Triangle,
                             {0.004, 0.2, 0.1, 0.4});
            bell.pan = i % 2 == 0 ? -0.3 : 0.3;
            s.Add(bell);
        }
    }
    return s.Render(0.8);
}

// A voice: syllables of a vowel-like tone (a fundamental and two formant
// partials) gliding in pitch, one per step of the melody.
Pcm Voice(double base, const std::vector<int>& steps) {
    constexpr double kSyllable = 0.16;
    // The extra 0.3 s lets the last syllable fade; a three-step line lasts 0.48 + 0.3 = 0.78 s.
    Score s(kRate, 1, kSyllable * steps.size() + 0.3, false);
    for (size_t i = 0; i < steps.size(); ++i) {
        // Steps are semitones from the base: 7 above 196 Hz gives about 293.7 Hz, -3 about 164.8
        // Hz.
        const double f = base * std::pow(2.0, steps[i] / 12.0);
        const double start = i * kSyllable;
        const Envelope env{0.02, 0.05, 0.7, 0.06};
        // The values follow the order of Note's fields. Each syllable is held for 0.128 s of its
        // 0.16 s step, so neighbours stay distinct, and its pitch sinks by about 3 percent.
        Note fundamental{start, kSyllable * 0.8, f, f * 0.97, 0.5, 0.0, Wave::Triangle, env};
        Note first{start, kSyllable * 0.8, f * 3, f * 2.9, 0.18, 0.0, Wave::Sine, env};
        Note second{start, kSyllable * 0.8, f * 7, f * 6.8, 0.06, 0.0, Wave::Sine, env};
        for (const Note& n : {fundamental, first, second}) s.Add(n);
    }
    return s.Render(0.7);
}

}  // namespace

bool AddStoryMusic(GameFolder& folder) { return AddOgg(folder, "bgm\\bgm_001.ogg", StoryTheme(), kMusicQuality); }

// Two speakers: "kon1" (lower) and "mio1" (higher), each line its own tune.
bool AddVoices(GameFolder& folder) {
    struct Line {
        const char* path;
        double base;
        std::vector<int> steps;
    };
    // The file names without folder and extension are the voice names the scenario listings give
    // in s2, so renaming one means changing both.
    const Line lines[] = {
        {"voice\\kon1_0001.ogg", 196, {0, 2, 4, 2, 0, -1, 0}},
        {"voice\\kon1_0002.ogg", 196, {4, 4, 2, 0, 2, 4, 5, 4}},
        {"voice\\kon1_0003.ogg", 196, {0, 0, 2, 4, 4, 2, 0, 2, 0}},
        {"voice\\kon1_0004.ogg", 196, {7, 5, 4, 2, 4}},
        {"voice\\kon1_0005.ogg", 196, {2, 0, -3}},
        {"voice\\kon1_0006.ogg", 196, {0, 2, 4, 5, 4, 2}},
        {"voice\\mio1_0001.ogg", 294, {0, 0, -2, 0, 3, 2, 0, -2}},
        {"voice\\mio1_0002.ogg", 294, {3, 2, 0, 2, 3, 5, 3}},
        {"voice\\mio1_0003.ogg", 294, {0, 3, 7, 5}},
    };
    for (const Line& l : lines) {
        if (!AddOgg(folder, l.path, Voice(l.base, l.steps), kEffectQuality)) return false;
    }
    return true;
}

bool AddSystemSounds(GameFolder& folder) {
    return AddOgg(folder, "sys\\001.ogg", Decide(), kEffectQuality) &&
           AddOgg(folder, "sys\\002.ogg", Cancel(), kEffectQuality) &&
           AddOgg(folder, "sys\\004.ogg", Cursor(), kEffectQuality);
}

bool AddTitleMusic(GameFolder& folder) {
    return AddOgg(folder, "bgm\\bgm_005.ogg", TitleTheme(), kMusicQuality);
}

bool AddStaffrollMusic(GameFolder& folder) {
    return AddOgg(folder, "bgm\\bgm_010.ogg", StaffrollTheme(), kMusicQuality);
}

}  // namespace demo
