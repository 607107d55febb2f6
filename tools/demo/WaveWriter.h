// RIFF WAVE files in the canonical layout the game's decoder reads: "RIFF",
// "WAVE", a 16-byte "fmt " chunk of 16-bit PCM, then "data" at offset 36,
// the samples from offset 44.
#pragma once

#include <string>

#include "tools/demo/Synth.h"

namespace demo {

constexpr size_t kWaveHeaderBytes = 44;

std::string EncodeWave(const Pcm& pcm);

}  // namespace demo
