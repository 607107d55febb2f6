/*
 * Serialises PCM samples into an in-memory RIFF WAVE image, appending the header fields in file
 * order and then the samples, all little-endian.
 */
#include "tools/demo/WaveWriter.h"

#include "platform/os/LittleEndian.h"

namespace demo {

std::string EncodeWave(const Pcm& pcm) {
    constexpr uint16_t kPcmFormat = 1;
    constexpr uint16_t kBitsPerSample = 16;
    const auto channels = static_cast<uint16_t>(pcm.channels);
    // Bytes per sample frame: two channels give 2 * 16 / 8 = 4.
    const uint16_t blockAlign = channels * kBitsPerSample / 8;
    const auto dataBytes = static_cast<uint32_t>(pcm.samples.size() * sizeof(int16_t));
    std::string out;
    out.reserve(kWaveHeaderBytes + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own tag and size field, so 100 data bytes give 36 + 100 = 136.
    os::le::Append32(out, static_cast<uint32_t>(kWaveHeaderBytes - 8) + dataBytes);
    out += "WAVEfmt ";
    os::le::Append32(out, 16);
    os::le::Append16(out, kPcmFormat);
    os::le::Append16(out, channels);
    os::le::Append32(out, static_cast<uint32_t>(pcm.rate));
    os::le::Append32(out, static_cast<uint32_t>(pcm.rate) * blockAlign);
    os::le::Append16(out, blockAlign);
    os::le::Append16(out, kBitsPerSample);
    out += "data";
    os::le::Append32(out, dataBytes);
    for (int16_t s : pcm.samples) os::le::Append16(out, static_cast<uint16_t>(s));
    return out;
}

}  // namespace demo
