// The default presenter: every presented frame goes to the window layer,
// which shows it scaled into the window (or keeps it, headless).
#include <mutex>
#include <vector>

#include "platform/d3d8/Format.h"
#include "platform/d3d8/Settings.h"
#include "platform/window/Window.h"

namespace d3d8 {
namespace {

class WindowFramePresenter : public IPresenter {
public:
    void PresentFrame(const PresentedFrame& frame) override {
        if (frame.window == nullptr || frame.bits == nullptr) return;
        const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
        // X8R8G8B8 and R5G6B5 go as they are (A8R8G8B8 as X8R8G8B8: alpha is not shown).
        if (frame.format == D3DFMT_X8R8G8B8 || frame.format == D3DFMT_A8R8G8B8 || frame.format == D3DFMT_R5G6B5) {
            const auto format = frame.format == D3DFMT_R5G6B5 ? window::FrameFormat::kR5G6B5 : window::FrameFormat::kX8R8G8B8;
            window::Present(frame.window,
                            window::Frame{frame.bits, w, h, frame.pitch, format, frame.source, frame.changed});
            return;
        }
        const RowCodec* codec = CodecFor(frame.format);
        if (codec == nullptr) return;
        // Other formats are expanded to 8 bits a channel first.
        std::lock_guard<std::mutex> lock(mutex_);
        expanded_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        const auto* bits = static_cast<const uint8_t*>(frame.bits);
        for (int y = 0; y < h; ++y) {
            codec->expand(bits + static_cast<ptrdiff_t>(y) * frame.pitch, expanded_.data() + static_cast<size_t>(y) * static_cast<size_t>(w), w);
        }
        window::Present(frame.window, window::Frame{expanded_.data(), w, h, w * 4, window::FrameFormat::kX8R8G8B8});
    }

private:
    // One buffer for every device (window::Present copies the frame).
    std::mutex mutex_;
    std::vector<uint32_t> expanded_;
};

}  // namespace

IPresenter& WindowPresenter() {
    static WindowFramePresenter presenter;
    return presenter;
}

}  // namespace d3d8
