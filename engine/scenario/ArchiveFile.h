// Saving and loading a whole CArchive as one packed blob in a plain file
// (no archive lookup), the form of every save file.  Saving writes a
// neighbouring temporary file and renames it over the target, so a failed
// write never leaves half a save behind.
#pragma once

#include <string>

#include "engine/base/Archive.h"

namespace DuruZudo {

// Creates the file's folder chain; false when the stream is empty or the file
// cannot be written.
bool SaveArchiveFile(TovoGameSDK4th::Base::File::CArchive& archive, const std::string& path);
// Replaces the stream by the file's unpacked content (loading, cursor 0);
// false, with an empty stream, when the file is missing or damaged.
bool LoadArchiveFile(TovoGameSDK4th::Base::File::CArchive& archive, const std::string& path);

// After a record was read from the file at `path`: one log line when the
// stream ended before the record did (what lay past its end read as zeros).
void ReportShortStream(const TovoGameSDK4th::Base::File::IArchive& archive, const std::string& path);

// The count a list field of a loading archive may hold: a count that the
// remaining bytes cannot carry at `minElementSize` bytes an element (or a
// negative one) is damage.
bool IsPlausibleCount(const TovoGameSDK4th::Base::File::IArchive& archive, int32_t count,
                      uint32_t minElementSize);

}  // namespace DuruZudo
