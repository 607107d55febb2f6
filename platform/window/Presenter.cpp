// Presenting frames: converted to 0x00RRGGBB, kept as the window's last frame
// and handed to the backend, which scales them into the window.
#include <cstring>
#include <utility>

#include "platform/window/WindowSystem.h"

using namespace window::detail;

namespace window {
namespace {

constexpr int kMaxFrameSide = 16384;

uint32_t Expand565(uint16_t p) {
    const uint32_t r = (p >> 11) & 0x1F;
    const uint32_t g = (p >> 5) & 0x3F;
    const uint32_t b = p & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

bool Valid(const Frame& f) {
    if (!f.pixels || f.width <= 0 || f.height <= 0) return false;
    if (f.width > kMaxFrameSide || f.height > kMaxFrameSide) return false;
    const int bytes = f.format == FrameFormat::kX8R8G8B8 ? 4 : f.format == FrameFormat::kR5G6B5 ? 2 : 0;
    return bytes != 0 && f.pitch >= f.width * bytes;
}

// Into `picture` (a spare one's pixels are reused), or a new one.
std::shared_ptr<Picture> Convert(const Frame& f, std::shared_ptr<Picture> picture) {
    if (!picture) picture = std::make_shared<Picture>();
    picture->width = f.width;
    picture->height = f.height;
    picture->pixels.resize(static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
    const auto* base = static_cast<const uint8_t*>(f.pixels);
    const size_t width = static_cast<size_t>(f.width);
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* row = base + static_cast<ptrdiff_t>(y) * f.pitch;
        uint32_t* out = picture->pixels.data() + static_cast<size_t>(y) * width;
        if (f.format == FrameFormat::kX8R8G8B8) {
            // Little-endian B, G, R, X: the row as it is, the fourth byte cleared.
            std::memcpy(out, row, width * 4);
            for (size_t x = 0; x < width; ++x) out[x] &= 0xFFFFFFu;
            continue;
        }
        for (size_t x = 0; x < width; ++x) out[x] = Expand565(static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8));
    }
    return picture;
}

}  // namespace

}  // namespace window

namespace window::detail {

void ShowPicture(HWND window, std::shared_ptr<const Picture> picture) {
    System& s = Sys();
    int cw;
    int ch;
    CaptionStrip strip;
    bool hasStrip;
    bool native;
    {
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w) return;
        if (picture) {
            std::shared_ptr<const Picture> old = std::exchange(w->lastFrame, picture);
            if (old.use_count() == 1) w->spareFrame = std::const_pointer_cast<Picture>(std::move(old));
        }
        picture = w->lastFrame;
        cw = w->ClientWidth();
        ch = w->ClientHeight();
        hasStrip = StripOf(*w, &strip);
        native = w->hasNative && s.backend;
    }
    if (native) s.backend->PresentNative(window, picture, cw, ch, hasStrip ? &strip : nullptr);
}

}  // namespace window::detail

namespace window {

bool Present(HWND window, const Frame& frame) {
    if (!Valid(frame) || !IsWindow(window)) return false;
    std::shared_ptr<Picture> spare;
    {
        System& s = Sys();
        std::lock_guard lock(s.mu);
        if (WindowRec* w = Find(window)) spare = std::move(w->spareFrame);
    }
    ShowPicture(window, Convert(frame, std::move(spare)));
    return true;
}

Picture LastFrame(HWND window) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(window);
    if (!w || !w->lastFrame) return {};
    return *w->lastFrame;
}

}  // namespace window
