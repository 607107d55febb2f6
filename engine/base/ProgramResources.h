// Resources built into the program (the files of resources/, by name without
// extension), the counterpart of a Windows module's resource section.
#pragma once

#include <cstdint>
#include <string>

namespace TovoGameSDK4th::Base::AppFrame {

struct ProgramResource {
    const char* name;
    const unsigned char* data;
    uint32_t size;
};

// The table of the program's resources, ended by an entry with a null name;
// generated at build time from resources/.
const ProgramResource* ProgramResourceTable();

// The resource of that name (letter case ignored), or null.
const ProgramResource* FindProgramResource(const std::string& name);

// Makes every icon resource ("ICO_..." files: 32-bit or 24-bit BMP) known to
// the window layer, so LoadIconA finds it by name.  Returns how many were
// registered; a damaged bitmap is logged and skipped.
int RegisterProgramIcons();

}  // namespace TovoGameSDK4th::Base::AppFrame
