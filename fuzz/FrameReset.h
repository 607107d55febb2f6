// What the targets that keep one script frame from input to input do
// between inputs.  Making a frame reads its settings and the message
// window's buttons and starts the talk managers' threads, which costs more
// than most inputs; so a target makes it once, and each input begins with
// the frame as a first run finds it and ends with every scene it opened
// finished.
//
// What stays from input to input is what no input changes: the frame's
// settings from "cfg\init.ini", the talk managers' buttons, the device,
// the window and the pictures of the workspace.  What an input can change
// is put back: the player's settings and read marks (as on a first run: no
// saved file), the game state and its scene stack, the scenes themselves,
// the talk managers (reset, skip and auto mode off), the phase window and
// the seeds of the random numbers the scripts, particles and effects draw.
#pragma once

#include <cstdint>

namespace DuruZudo {
class CGameFrameWithScript;
}

namespace gloam::fuzz {

// The random numbers of the scripts, the particles and the picture effects
// given a fixed start, which would otherwise go on from the last input (or
// start from the clock).
void FixSeeds();
// Before an input: removes the user data folder of the workspace and puts
// the frame back as a first run finds it.
void BeginFrameInput(DuruZudo::CGameFrameWithScript& frame);
// After an input: every scene of the frame finished and forgotten (their
// Finalize runs now, inside the input that made them), queued moves dropped.
void EndFrameInput(DuruZudo::CGameFrameWithScript& frame);
// What an input left of the frame: its game state (but the time stamp of a
// save), settings, talk data, scene and the last picture of its device (the
// isolation check).
uint64_t FrameDigest(DuruZudo::CGameFrameWithScript& frame);

}  // namespace gloam::fuzz
