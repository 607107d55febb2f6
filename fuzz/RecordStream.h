// A save record loaded from a fuzzed stream.  A record stores what it
// loaded; that stream must load into a fresh record that stores the same
// bytes again.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine/base/Archive.h"

namespace gloam::fuzz {

// Loads `record` from the bytes (loading mode, cursor 0).
template <class Record>
void LoadRecord(Record& record, const uint8_t* data, size_t size) {
    TovoGameSDK4th::Base::File::CArchive archive(true);
    archive.GetBuffer().assign(data, data + size);
    archive.SetStoring(false);
    record.Serialize(archive);
}

template <class Record>
std::vector<uint8_t> StoreRecord(Record& record) {
    TovoGameSDK4th::Base::File::CArchive archive(true);
    record.Serialize(archive);
    return archive.GetBuffer();
}

// Loads `first` from the input, then `second` from what `first` stores, and
// aborts when the two store different streams.
template <class Record>
void CheckRecordStream(Record& first, Record& second, const uint8_t* data, size_t size) {
    LoadRecord(first, data, size);
    const std::vector<uint8_t> stored = StoreRecord(first);
    LoadRecord(second, stored.data(), stored.size());
    if (StoreRecord(second) != stored) std::abort();
}

}  // namespace gloam::fuzz
