// Ogg Vorbis files from 16-bit PCM, through libvorbisenc (variable bit
// rate).  The stream's serial number is fixed, so the same sound always
// gives the same bytes.
#pragma once

#include <string>

#include "tools/demo/Synth.h"

namespace demo {

// `quality` is libvorbisenc's -0.1 .. 1.0.  False when the encoder refuses
// the format.
bool EncodeOgg(const Pcm& pcm, double quality, std::string* out);

}  // namespace demo
