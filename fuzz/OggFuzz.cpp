// An Ogg Vorbis file ("bgm.ogg") read through the file layer by the sound
// decoder (vorbisfile over the engine's file callbacks).
#include "engine/sound/AudioFile.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SoundReads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gloam::fuzz::WriteFile("bgm.ogg", std::string_view(reinterpret_cast<const char*>(data), size));
    TovoGameSDK4th::Base::Sound::CAudioFile sound;
    if (sound.Open("bgm.ogg")) gloam::fuzz::PlayEveryWay(sound);
    return 0;
}
