// Movie playback (the DirectShow stand-in): a file demuxed and decoded on a
// thread of its own, its frames handed over as 24-bit RGB (B, G, R bytes,
// bottom-up rows as the video renderers of the design expect) at their
// presentation times.  A movie with sound keeps time by its sound (the
// frames the mixer has played of it, at whatever pace the sound card takes
// them); a silent one by the program's clock.  A movie that falls behind
// (its pictures come faster than they can be decoded and drawn) leaves
// pictures out to catch up, and no call on the player waits for the
// decoding or drawing under way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/WinTypes.h"

namespace dshow {

enum FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// A frame's layout: rows of `pitch` bytes (a multiple of 4), the last row
// first in memory (bottom-up).
struct VideoFormat {
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// What a video renderer is offered when the movie is opened.
enum MediaMajorType { MEDIATYPE_Video = 1, MEDIATYPE_Audio = 2 };
enum MediaSubType { MEDIASUBTYPE_RGB24 = 1, MEDIASUBTYPE_RGB32 = 2, MEDIASUBTYPE_YV12 = 3 };
enum MediaFormatType { FORMAT_None = 0, FORMAT_VideoInfo = 1 };

struct CMediaType {
    int majortype = MEDIATYPE_Video;
    int subtype = MEDIASUBTYPE_RGB24;
    int formattype = FORMAT_VideoInfo;
    // The picture (FORMAT_VideoInfo); a negative height marks top-down rows.
    VideoFormat video;
};

// One delivered frame.
class IMediaSample {
public:
    virtual ~IMediaSample() = default;
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual LONG GetActualDataLength() = 0;
};

constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
// A file in a container or codec that the game's movies do not use.
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);

// The video renderer a player draws into.  The player offers the movie's
// type once, at open: CheckMediaType, then SetMediaType; then every frame
// goes to DoRenderSample on the decoding thread at its presentation time
// (but those left out for coming too late; the last one is always shown).
class CBaseVideoRenderer {
public:
    virtual ~CBaseVideoRenderer() = default;
    virtual HRESULT SetMediaType(const CMediaType* type) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
};

// Where a movie's bytes come from (the engine's file layer, say).
class IMovieSource {
public:
    virtual ~IMovieSource() = default;
    // Bytes read, 0 at the end, negative on failure.
    virtual int Read(uint8_t* buffer, int size) = 0;
    // whence 0 start, 1 current, 2 end; the new position or negative.
    virtual int64_t Seek(int64_t offset, int whence) = 0;
    virtual int64_t Size() = 0;
};

class CMoviePlayer {
public:
    CMoviePlayer();
    ~CMoviePlayer();
    CMoviePlayer(const CMoviePlayer&) = delete;
    CMoviePlayer& operator=(const CMoviePlayer&) = delete;

    // The renderer (kept by the caller, alive until Close) that the next
    // Open connects: the movie is converted to 24-bit RGB, bottom-up, and
    // an open whose type the renderer refuses fails.
    void SetRenderer(CBaseVideoRenderer* renderer);
    // Only the containers, codecs and frame rates of the game's movies are
    // played: any other file fails with VFW_E_UNSUPPORTED_STREAM and one
    // log line naming the file (`name` for a source) and what is refused.
    // Any other failure to open is also told in one line, saying why.
    HRESULT Open(const std::string& nativePath);
    HRESULT Open(std::unique_ptr<IMovieSource> source, const std::string& name);
    void Close();

    HRESULT Run();
    HRESULT Pause();
    // Back to the start, nothing shown.
    HRESULT Stop();
    HRESULT GetState(DWORD timeoutMs, FilterState* state);
    // Seconds.
    HRESULT GetDuration(double* seconds);
    // Frames after the stop time are not shown: the last one stays.
    HRESULT SetStopTime(double seconds);
    // Hundredths of a decibel (-10000..0) and balance (-10000..10000).
    HRESULT SetVolume(LONG volume);
    HRESULT GetVolume(LONG* volume);
    HRESULT SetBalance(LONG balance);
    HRESULT GetBalance(LONG* balance);
    // Frames delivered (not left out) since the last Open.
    uint64_t FramesDelivered();
    // Blocks (real time, at most `realTimeoutMs`) until the decoding thread
    // has done everything due at the clock's present time after the last
    // call that changed the playback, and waits for the clock.  For tests on
    // a virtual clock; false on time-out or without a movie.
    bool WaitUntilCaughtUp(uint32_t realTimeoutMs = 10000);

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

}  // namespace dshow
