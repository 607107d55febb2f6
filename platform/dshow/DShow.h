// Movie playback (the DirectShow stand-in): a file demuxed and decoded on a
// thread of its own, its frames handed over as 24-bit RGB (B, G, R bytes,
// bottom-up rows as the video renderers of the design expect) at their
// presentation times on the program's clock.
#pragma once

#include <cstdint>
#include <functional>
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
    using FormatSink = std::function<void(const VideoFormat&)>;
    using FrameSink = std::function<void(const VideoFormat&, const uint8_t* pixels)>;

    CMoviePlayer();
    ~CMoviePlayer();
    CMoviePlayer(const CMoviePlayer&) = delete;
    CMoviePlayer& operator=(const CMoviePlayer&) = delete;

    // The sinks run on the decoding thread; the format sink once per open,
    // before the first frame.
    void SetSinks(FormatSink format, FrameSink frame);
    HRESULT Open(const std::string& nativePath);
    HRESULT Open(std::unique_ptr<IMovieSource> source);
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
    // Frames delivered since the last Open.
    uint64_t FramesDelivered();

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

}  // namespace dshow
