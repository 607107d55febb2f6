// The movie decoder's C entry point.  The decoder (libav: demuxing, video and
// sound decoding, colour conversion) lives in a module of its own that the
// player loads when the first movie is opened, so the program starts without
// libav and the hundred-odd libraries it pulls in.  The player keeps the
// threads, the clock and the sound ring; the module only turns bytes into
// pictures and PCM.
#pragma once

#include <stdint.h>

extern "C" {

// Raised whenever a function below changes its meaning.
#define GLOAM_MOVIE_API_VERSION 3u

// Where the movie's bytes come from.  read: bytes read, 0 at the end,
// negative on failure; seek: whence 0 start, 1 current, 2 end, the new
// position or negative; size: the length or negative.
struct GloamMovieIo {
    void* opaque;
    int (*read)(void* opaque, uint8_t* buffer, int size);
    int64_t (*seek)(void* opaque, int64_t offset, int whence);
    int64_t (*size)(void* opaque);
};

struct GloamMovieInfo {
    int width;
    int height;
    double duration;  // seconds
    int hasAudio;     // the sound decodes to 44.1 kHz 16-bit stereo
    // A file libav reads in a container, with a codec or at a frame rate
    // that the game's movies do not use is refused before anything of it is
    // decoded: open gives null and `refused` 1.  Whenever open gives null,
    // `reason` says why (the container, codec or rate refused, or what of
    // the file could not be read).
    int refused;
    char reason[128];
};

// Decoded sound: `bytes` of 44.1 kHz 16-bit stereo.
typedef void (*GloamMovieAudioSink)(void* opaque, const uint8_t* pcm, int bytes);

struct GloamMovieApi {
    uint32_t version;
    // A decoder on `io` (which must outlive it), or null when the bytes are
    // not a movie it can play (info->refused tells one it will not play).
    // `wantAudio` zero: the sound is not decoded.
    void* (*open)(const GloamMovieIo* io, int wantAudio, GloamMovieInfo* info);
    // Decodes the next picture: 1 and its time in seconds, 0 at the end or
    // on failure.  Sound met on the way goes to `sink` (null: dropped).  The
    // last two pictures decoded are kept (a call that gives 0 changes
    // neither), so that one left unconverted can still be shown.
    int (*decodeVideo)(void* movie, double* pts, GloamMovieAudioSink sink, void* sinkOpaque);
    // A kept picture (`earlier` 0: the last one decoded, 1: the one before)
    // as 24-bit B, G, R rows of `pitch` bytes, the last row first (`pixels`
    // holds pitch * height bytes); 0 on failure.
    int (*convert)(void* movie, int earlier, uint8_t* pixels, int pitch);
    // Back to the start.
    void (*rewind)(void* movie);
    void (*close)(void* movie);
};

// The module's one exported symbol: its functions, or null when it does not
// speak `version`.
typedef const GloamMovieApi* (*GloamMovieEntry)(uint32_t version);
#define GLOAM_MOVIE_ENTRY "gloam_movie_api"

}  // extern "C"
