/*
 * Mixes notes into a float buffer and turns the sum into 16-bit PCM. Each call to Add works
 * through one note sample by sample, multiplying gain, envelope level and wave value, and adds the
 * result to what the buffer already holds, so notes may overlap and come in any order. Render only
 * reads the buffer, so it hears just the notes added before it.
 */
#include "tools/demo/Synth.h"

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The release fades from the level reached at the note's length, not from the sustain level, so a
// note that ends during its attack does not jump: attack 0.01 and length 0.005 fade from 0.5. A
// zero attack or decay never enters its branch, so nothing is divided by zero.
double Level(const Envelope& e, double length, double t) {
    auto held = [&](double u) {
        if (u < e.attack) return u / e.attack;
        if (u < e.attack + e.decay) return 1.0 - (1.0 - e.sustain) * (u - e.attack) / e.decay;
        return e.sustain;
    };
    if (t < length) return held(t);
    if (e.release <= 0.0) return 0.0;
    return held(length) * std::max(0.0, 1.0 - (t - length) / e.release);
}

// One sample of a wave at phase (radians); the square's partials above the
// Nyquist frequency are left out.
double WaveSample(Wave wave, double phase, double frequency, int rate, uint32_t* noise) {
    const double nyquist = rate / 2.0;
    double sum = 0.0;
    switch (wave) {
    case Wave::Sine: return std::sin(phase);
    case Wave::Triangle: {
        // Its partials fall by 12 dB an octave: the plain shape is clean enough.
        const double t = phase / (2.0 * kPi);
        return 4.0 * std::fabs(t - std::floor(t + 0.5)) - 1.0;
    }
    case Wave::Square:
        // At a rate of 44100 a 5000 Hz note keeps partials 1 and 3, since the fifth, 25000 Hz,
        // lies above 22050.
        for (int n = 1; n <= 9 && n * frequency < nyquist; n += 2) sum += std::sin(n * phase) / n;
        return sum * 4.0 / kPi;
    case Wave::Noise:
        *noise = *noise * 1664525u + 1013904223u;
        return static_cast<double>(*noise >> 8) / (1u << 23) - 1.0;
    }
    return 0.0;
}

}  // namespace

double NoteFrequency(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

Score::Score(int rate, int channels, double seconds, bool loop)
    : m_Rate(rate),
      m_Channels(channels),
      m_Loop(loop),
      m_Mix(static_cast<size_t>(std::llround(seconds * rate)) * static_cast<size_t>(channels), 0.0f) {}

void Score::Add(const Note& note) {
    const size_t frames = m_Mix.size() / m_Channels;
    if (frames == 0) return;
    // Pan -1 to 1 becomes an angle from 0 to a quarter turn; the centre gives both sides about
    // 0.707, which keeps the total power constant.
    const double angle = (std::clamp(note.pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
    const double gains[2] = {std::cos(angle), std::sin(angle)};
    const double duration = note.length + note.envelope.release;
    const auto first = static_cast<size_t>(std::llround(note.start * m_Rate));
    const auto count = static_cast<size_t>(std::ceil(duration * m_Rate));
    uint32_t noise = static_cast<uint32_t>(first) * 2654435761u + 1u;
    double phase = 0.0;
    for (size_t i = 0; i < count; ++i) {
        size_t frame = first + i;
        if (frame >= frames) {
            if (!m_Loop) break;
            frame %= frames;
        }
        const double t = static_cast<double>(i) / m_Rate;
        const double glide = note.endFrequency > 0.0 ? std::min(t / note.length, 1.0) : 0.0;
        const double frequency = note.frequency + (note.endFrequency - note.frequency) * glide;
        const double value = note.gain * Level(note.envelope, note.length, t) *
                             WaveSample(note.wave, phase, frequency, m_Rate, &noise);
        // Accumulating the phase, rather than computing it from t, lets a glide change the
        // frequency without a jump in the wave.
        phase = std::fmod(phase + 2.0 * kPi * frequency / m_Rate, 2.0 * kPi);
        for (int c = 0; c < m_Channels; ++c) {
            m_Mix[frame * m_Channels + c] += static_cast<float>(value * (m_Channels == 2 ? gains[c] : 1.0));
        }
    }
}

Pcm Score::Render(double peak) const {
    float loudest = 0.0f;
    for (float s : m_Mix) loudest = std::max(loudest, std::fabs(s));
    // A silent mix gets scale 0 instead of a division by zero.
    const double scale = loudest > 0.0f ? peak * 32767.0 / loudest : 0.0;
    Pcm pcm;
    pcm.rate = m_Rate;
    pcm.channels = m_Channels;
    pcm.samples.reserve(m_Mix.size());
    for (float s : m_Mix) {
        pcm.samples.push_back(static_cast<int16_t>(std::clamp(std::lround(s * scale), -32768L, 32767L)));
    }
    return pcm;
}

}  // namespace demo
