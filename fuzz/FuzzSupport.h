// What the fuzz targets share: a private folder as the current directory, so
// that the readers meet the input through the real file layer, and the
// splitting of one input into the several files some readers take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gloam::fuzz {

// Makes a fresh folder (under $TMPDIR, else /tmp) the current directory the
// first time it is called; the folder goes when the process ends.  Gives
// its native path.
const std::string& Workspace();

// Writes the bytes to a file of the workspace (native relative path),
// making its folders; an earlier file of the name is replaced.
void WriteFile(const std::string& relative, std::string_view bytes);
void RemoveFile(const std::string& relative);

// The line that separates the parts of an input made of several files.
constexpr std::string_view kPartSeparator = "\n--gloam-fuzz-part--\n";
// The input cut at its separators into at most `count` parts (the last one
// keeps any further separators); missing parts are empty.
std::vector<std::string_view> SplitParts(const uint8_t* data, size_t size, size_t count);
// The parts put together again, as the seed writer makes them.
std::string JoinParts(const std::vector<std::string>& parts);

}  // namespace gloam::fuzz

// The entry point libFuzzer calls, or the replay driver without it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
