// Synthesised sound for the demo: notes of simple band-limited waves with
// an attack-decay-sustain-release envelope, mixed into a score.  A looping
// score wraps whatever sounds past its end back to its start, so the piece
// loops without a seam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace demo {

// 16-bit PCM, channels interleaved.
struct Pcm {
    int rate = 44100;
    int channels = 1;
    std::vector<int16_t> samples;
    size_t Frames() const { return channels > 0 ? samples.size() / channels : 0; }
    double Seconds() const { return rate > 0 ? static_cast<double>(Frames()) / rate : 0.0; }
};

enum class Wave { Sine, Triangle, Square, Noise };

struct Envelope {
    double attack = 0.005;  // seconds to full level
    double decay = 0.05;    // seconds from full level to the sustain level
    double sustain = 0.7;   // level held until the note's length
    double release = 0.05;  // seconds to silence after the note's length
};

struct Note {
    double start = 0.0;   // seconds
    double length = 0.1;  // seconds before the release
    double frequency = 440.0;
    double endFrequency = 0.0;  // a glide to this frequency over the length (0: none)
    double gain = 0.5;
    double pan = 0.0;  // -1 left .. 1 right
    Wave wave = Wave::Sine;
    Envelope envelope;
};

// The frequency of a MIDI note number (69 = A4 = 440 Hz).
double NoteFrequency(int midiNote);

class Score {
public:
    Score(int rate, int channels, double seconds, bool loop);
    void Add(const Note& note);
    // The mix scaled so that its loudest sample is `peak` of full scale.
    Pcm Render(double peak = 0.9) const;

private:
    int m_Rate;
    int m_Channels;
    bool m_Loop;
    std::vector<float> m_Mix;  // interleaved
};

}  // namespace demo
