// Screenshots of the display tests (ImageMagick's tools).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace gloam::testing {

// The screen's colour count of a screenshot (a black or empty screen has one).
inline int ScreenshotColours(const std::string& shot) {
    const std::string command = "identify -format '%k' '" + shot + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 0;
    char text[32] = {};
    const bool read = std::fgets(text, sizeof text, pipe) != nullptr;
    pclose(pipe);
    return read ? std::atoi(text) : 0;
}

}  // namespace gloam::testing
