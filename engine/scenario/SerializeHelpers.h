// Small helpers for the records' Serialize operations.
#pragma once

#include <string>

#include "engine/base/Archive.h"

namespace DuruZudo {

inline void SerializeValue(TovoGameSDK4th::Base::File::IArchive& archive, std::string& text) {
    archive.SerializeString(text);
}

template <class T>
void SerializeValue(TovoGameSDK4th::Base::File::IArchive& archive, T& value) {
    archive.Serialize(value);
}

// Every element of a fixed-size range, in order.
template <class Range>
void SerializeEach(TovoGameSDK4th::Base::File::IArchive& archive, Range& range) {
    for (auto& element : range) SerializeValue(archive, element);
}

}  // namespace DuruZudo
