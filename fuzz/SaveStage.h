// What the targets that restore a saved game share: the game (its settings,
// talk manager, texture pool and sounds) made once and kept from input to
// input, put back before each input as a first run finds it, and the digest
// of what an input left of it.
//
// Kept: the game itself, its settings file read anew each input; the
// story chart (the demo's story without its replays, its title step
// numbered 99 instead of 9999: the game reads the chart twice for every
// restore, and a chart's steps are a table as long as its highest number;
// the replays' steps are never a saved game's, and the chart's own reading
// is the story_chart target's); stand-ins for the pictures the adventure
// scenes load by name.
//
// Put back before each input: no user data folder (so the settings are read
// anew: those of a first run), the running game and its snapshot empty, the
// talk manager reset with skip and auto mode off and its sound slots'
// volumes and pans as a new one's, the start count back to nought, no
// replay talk manager, and the random numbers of the picture effects
// started alike.  Each input's scene is finished and deleted within the
// input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CApp;
class CSceneFactory;

namespace gloam::fuzz {

struct SaveStage {
    CApp& app;
    CSceneFactory& scenes;
};

// Made on the first call (with the headless game), ended when the process
// ends, before the sound device it made.
SaveStage GetSaveStage();
// Before an input: the game as a first run finds it, with an empty save
// folder in the user data folder.
void BeginSaveInput(CApp& app);
// What an input left of the game: its running game, snapshot, settings and
// talk data (the isolation check), the playing sounds' positions left out.
uint64_t SaveStateDigest(CApp& app);

// A game record's stream is mostly zero bytes: thousands of empty strings
// and nought values in its fixed tables, whichever state it holds.  The
// inputs that carry record streams write every long run of zeros as
// kZeroRun and the run's length (four bytes, little-endian), and the marker
// itself as a run of length 0, so that an input is a few kilobytes and the
// fuzzer's work goes to the bytes that differ.  Any stream can be written
// so.  No end of the marker is also its start, so that plain bytes before
// a marker never make one with it.
constexpr std::string_view kZeroRun = "\x7fZ0~";
// The unpacked stream is cut at this length (records are some 130 KB).
constexpr size_t kMaxUnpackedStream = size_t{1} << 21;
std::string PackZeroRuns(std::string_view stream);
// Into `out` (kept by the caller, so that its storage is reused).
void UnpackZeroRuns(std::string_view packed, std::vector<uint8_t>& out);

}  // namespace gloam::fuzz
