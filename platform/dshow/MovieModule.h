// Finding and loading the movie decoder module (platform/dshow/MovieCodec.h).
// It is looked for beside the program (the folder of /proc/self/exe), then
// where the build tree wrote it; GLOAM_MOVIE_MODULE in the environment, or
// SetMovieModulePath, names the file instead.  It is loaded once; a module
// that cannot be loaded is reported by one log line and every movie then
// fails to open.
#pragma once

#include <string>

#include "platform/dshow/MovieCodec.h"

namespace dshow {

// The decoder's functions, loading the module on the first call (waiting
// for a load already under way); null when it cannot be loaded.
const GloamMovieApi* MovieCodec();

// Starts loading the module on a thread of its own, so the first movie does
// not wait for it.  Harmless when it is loaded or loading.
void PreloadMovieCodec();

// The module file the next load uses, empty for the usual search.  Forgets
// a module loaded or refused before (it stays mapped); for tests.
void SetMovieModulePath(const std::string& path);

}  // namespace dshow
