// Plays an opened sound file the ways the sound players do: through once,
// from a seek, and looping, within a bound of bytes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/sound/AudioFile.h"

namespace gloam::fuzz {

inline uint32_t PlayEveryWay(TovoGameSDK4th::Base::Sound::IAudioFile& sound) {
    constexpr uint32_t kChunk = 4096;
    constexpr uint32_t kMostBytes = 1u << 18;
    // Looping reads rewind at each end of a possibly tiny data stretch:
    // kept short.
    constexpr uint32_t kLoopChunk = 512;
    std::vector<uint8_t> buffer(kChunk);
    uint32_t sum = 0;
    const auto read = [&](uint32_t bytes, bool loop) {
        int end = 0;
        const uint32_t got = sound.Read(buffer.data(), bytes, loop, &end);
        for (uint32_t i = 0; i < got; ++i) sum += buffer[i];
        return got != 0 && end == 0;
    };
    if (sound.GetFormat() == nullptr) return 0;
    const double length = sound.GetLength();
    sum += sound.GetFileSize() + static_cast<uint32_t>(sound.GetType());
    for (uint32_t total = 0; total < kMostBytes && read(kChunk, false); total += kChunk) {
    }
    // Lengths and positions feed conversions to bytes and milliseconds:
    // they must be numbers, and positions never before the start.
    if (!std::isfinite(length)) std::abort();
    for (const double at : {length / 2, 0.0, length + 1.0, -1.0}) {
        sound.Seek(at);
        const double position = sound.Tell();
        if (!std::isfinite(position) || position < 0.0) std::abort();
        read(kChunk / 3, false);
    }
    sound.Seek(length > 0.01 ? length - 0.01 : 0.0);
    for (int i = 0; i < 4; ++i) read(kLoopChunk, true);
    return sum;
}

}  // namespace gloam::fuzz
