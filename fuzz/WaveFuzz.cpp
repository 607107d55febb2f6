// A RIFF WAVE file ("se.wav") read through the file layer by the sound
// decoder.
#include "engine/sound/AudioFile.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SoundReads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gloam::fuzz::WriteFile("se.wav", std::string_view(reinterpret_cast<const char*>(data), size));
    TovoGameSDK4th::Base::Sound::CAudioFile sound;
    if (sound.Open("se.wav")) gloam::fuzz::PlayEveryWay(sound);
    return 0;
}
