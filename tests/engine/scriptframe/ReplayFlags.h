// The replay list's seen flags (E of the system data) are only ever read
// from the saved system data: a test sets one through the saved stream.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/base/Archive.h"
#include "engine/scenario/ConfigData.h"
#include "platform/os/LittleEndian.h"

namespace gloam::testing {

inline void SetReplaySeen(DuruZudo::CConfigData& config, std::initializer_list<int> indexes) {
    TovoGameSDK4th::Base::File::CArchive archive(true);
    config.Serialize(archive);
    std::vector<uint8_t>& stream = archive.GetBuffer();
    // A, B, the strings (empty: their lengths only) and D come first.
    const size_t e = 4 * (1000 + 10000) + 4 * 1000 + 4 * 10000;
    for (const int index : indexes) os::le::Write32(&stream[e + 4 * static_cast<size_t>(index)], 1);
    TovoGameSDK4th::Base::File::CArchive reading(false);
    reading.GetBuffer() = stream;
    config.Serialize(reading);
}

inline void SetReplaySeen(DuruZudo::CConfigData& config, int index) { SetReplaySeen(config, {index}); }

}  // namespace gloam::testing
