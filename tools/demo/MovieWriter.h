// A movie as an uncompressed AVI: one video stream of 24-bit bottom-up
// frames (no sound), which the platform's movie playback renders as they are.
#pragma once

#include <string>
#include <vector>

#include "tools/demo/Canvas.h"

namespace demo {

// The frames (all of the first frame's size) at `fps` frames a second.
bool EncodeAvi(const std::vector<Canvas>& frames, int fps, std::string* out);

}  // namespace demo
