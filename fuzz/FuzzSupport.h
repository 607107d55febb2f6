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

// libFuzzer's entropic schedule, its default, looks every rare feature of
// every run up in a list as long as the features seen fewer than 256 times.
// A target whose runs reach thousands of features (a game's scenes) pays
// more for the look-up than for the run itself: the plain schedule runs
// several times the inputs a second and reaches more in the same time.  A
// target's LLVMFuzzerInitialize calls this to put "-entropic=0" first among
// the flags, so that a flag given on the command line still decides.
void PreferPlainSchedule(int* argc, char*** argv);

// The workspaces of the game targets hold loose files only: the file layer
// looks for no archive, so a name that is not a loose file (a mutated input
// names missing pictures by the hundred) is missing at once, instead of
// after a look for an archive in every folder up to the root, which cost
// more than the rest of such an input.  The archive readers have targets of
// their own.
void LooseFilesOnly();

// A digest of bytes (64-bit FNV-1a), going on from `into`.
constexpr uint64_t kDigestStart = 14695981039346656037ull;
uint64_t Digest(std::string_view bytes, uint64_t into = kDigestStart);

// The isolation check of the replaying build (FuzzReplay.cpp) asks the
// targets that keep a game from input to input what each input left of it:
// while it wants to know, such a target notes a digest of its state at the
// end of each input.
bool StateDigestWanted();
void SetStateDigestWanted(bool wanted);
void NoteStateDigest(uint64_t digest);
// The digest noted since the last call; 0 when none was.
uint64_t TakeStateDigest();

}  // namespace gloam::fuzz

// The entry point libFuzzer calls, or the replay driver without it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
