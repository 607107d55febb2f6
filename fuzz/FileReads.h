// Reads an opened file of the file layer the ways its callers do: whole,
// in small elements, after seeks from each origin and past its end.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/File.h"

namespace gloam::fuzz {

// Every byte read is touched, so that a read of memory that is not the
// file's is caught.
inline uint32_t ReadEveryWay(TovoGameSDK4th::Base::File::IFile& file) {
    const uint32_t size = file.GetSize();
    // The size of a member is the size its blob claims: never read more
    // than a sane amount in one go.
    const uint32_t chunk = size < (1u << 20) ? size + 8 : (1u << 20);
    std::vector<uint8_t> buffer(chunk);
    uint32_t sum = 0;
    const auto touch = [&](uint32_t bytes) {
        for (uint32_t i = 0; i < bytes; ++i) sum += buffer[i];
    };
    file.SeekToBegin();
    touch(file.Read(buffer.data(), 1, chunk));
    file.SeekToBegin();
    for (uint32_t n; (n = file.Read(buffer.data(), 4, 3)) != 0;) touch(n * 4);
    file.Seek(-5, 2);
    touch(file.Read(buffer.data(), 1, 16));
    file.Seek(3, 0);
    file.Seek(-2, 1);
    touch(file.Read(buffer.data(), 2, 4) * 2);
    file.Seek(static_cast<int32_t>(size) + 10, 0);
    touch(file.Read(buffer.data(), 1, 8));
    return sum + file.Tell();
}

}  // namespace gloam::fuzz
