// A movie ("mov\demo.avi") played by the movie player: its container and
// codecs looked at, then its first pictures and sound decoded, converted and
// handed to a renderer as they fall due on the program's virtual clock.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/dshow/DShow.h"
#include "platform/dshow/MovieModule.h"
#include "platform/dsound/DSoundControl.h"
#include "platform/os/Clock.h"

namespace {

// Played for at most this long, a tenth of a second at a time, or until
// this many pictures have been shown.
constexpr os::Millis kPlayMs = 2000;
constexpr os::Millis kStepMs = 100;
constexpr uint64_t kMostFrames = 40;

class MemorySource final : public dshow::IMovieSource {
public:
    MemorySource(const uint8_t* data, size_t size) : m_Bytes(reinterpret_cast<const char*>(data), size) {}
    int Read(uint8_t* buffer, int size) override {
        const size_t n = std::min(static_cast<size_t>(size < 0 ? 0 : size), m_Bytes.size() - m_At);
        std::memcpy(buffer, m_Bytes.data() + m_At, n);
        m_At += n;
        return static_cast<int>(n);
    }
    int64_t Seek(int64_t offset, int whence) override {
        const int64_t base = whence == 0 ? 0 : whence == 1 ? static_cast<int64_t>(m_At) : Size();
        if (offset < -base || offset > Size() - base) return -1;
        m_At = static_cast<size_t>(base + offset);
        return static_cast<int64_t>(m_At);
    }
    int64_t Size() override { return static_cast<int64_t>(m_Bytes.size()); }

private:
    std::string m_Bytes;
    size_t m_At = 0;
};

// Takes 24-bit RGB and reads every byte of each picture it is handed.
class Renderer final : public dshow::CBaseVideoRenderer {
public:
    HRESULT CheckMediaType(const dshow::CMediaType* type) override {
        return type->subtype == dshow::MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
    }
    HRESULT SetMediaType(const dshow::CMediaType* type) override {
        m_Bytes = static_cast<size_t>(type->video.pitch) * static_cast<size_t>(type->video.height);
        return S_OK;
    }
    HRESULT DoRenderSample(dshow::IMediaSample* sample) override {
        BYTE* pixels = nullptr;
        if (FAILED(sample->GetPointer(&pixels)) || static_cast<size_t>(sample->GetActualDataLength()) != m_Bytes) {
            __builtin_trap();
        }
        for (size_t i = 0; i < m_Bytes; ++i) m_Sum += pixels[i];
        return S_OK;
    }

private:
    size_t m_Bytes = 0;
    uint32_t m_Sum = 0;
};

}  // namespace

// The decoder module is loaded before libFuzzer takes stock of the program's
// code, so that the module's own code guides the fuzzing too.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dshow::MovieCodec();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dsound::SetOutputMode(dsound::Output::Clock);
    os::VirtualClock clock{0};
    os::ScopedClock scoped{&clock};
    Renderer renderer;
    dshow::CMoviePlayer player;
    player.SetRenderer(&renderer);
    if (player.Open(std::make_unique<MemorySource>(data, size), "mov\\demo.avi") == S_OK) {
        player.Run();
        os::Millis t = 0;
        for (; t <= kPlayMs && player.FramesDelivered() < kMostFrames; t += kStepMs) {
            clock.Set(t);
            if (!player.WaitUntilCaughtUp()) break;
        }
        // Back to the start, and the first picture again.
        player.Stop();
        player.WaitUntilCaughtUp();
        player.Run();
        clock.Set(t + kStepMs);
        player.WaitUntilCaughtUp();
        player.Close();
    }
    return 0;
}
