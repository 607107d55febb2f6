// Presenting frames: converted to 0x00RRGGBB, kept as the window's last frame
// and handed to the backend, which scales them into the window.
#include <algorithm>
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

// Columns [x0, x1) of the frame's row y into `out` (the picture's row).
void ConvertRun(const Frame& f, int y, int x0, int x1, uint32_t* out) {
    const uint8_t* row = static_cast<const uint8_t*>(f.pixels) + static_cast<ptrdiff_t>(y) * f.pitch;
    if (f.format == FrameFormat::kX8R8G8B8) {
        // Little-endian B, G, R, X: the fourth byte cleared.
        for (int x = x0; x < x1; ++x) {
            uint32_t p;
            std::memcpy(&p, row + 4 * static_cast<size_t>(x), 4);
            out[x] = p & 0xFFFFFFu;
        }
        return;
    }
    for (int x = x0; x < x1; ++x) out[x] = Expand565(static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8));
}

// Into `picture` (a spare one's pixels are reused), or a new one.  With the
// sets `stale` and `alsoStale` (of the frame's height), the picture holds a
// frame that differs from this one only in their pixels: only those are
// converted.
std::shared_ptr<Picture> Convert(const Frame& f, std::shared_ptr<Picture> picture, const RowSpans* stale,
                                 const RowSpans* alsoStale) {
    const auto row = [&](int y) {
        return picture->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(f.width);
    };
    if (stale != nullptr && picture) {
        const int top = std::min(stale->Top(), alsoStale->Top());
        const int bottom = std::max(stale->Bottom(), alsoStale->Bottom());
        for (int y = top; y < bottom; ++y) {
            const RowSpans::Run run = stale->At(y).Joined(alsoStale->At(y));
            ConvertRun(f, y, std::max(run.x0, 0), std::min(run.x1, f.width), row(y));
        }
        return picture;
    }
    if (!picture) picture = std::make_shared<Picture>();
    picture->width = f.width;
    picture->height = f.height;
    picture->pixels.resize(static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
    for (int y = 0; y < f.height; ++y) ConvertRun(f, y, 0, f.width, row(y));
    return picture;
}

// Whether the frame's changes, and those of the window's last frame, tell
// where `spare` (the frame before that) differs from it.
bool SpareIsKnown(const WindowRec& w, const Frame& f, const Picture* spare) {
    return f.changed != nullptr && f.source != nullptr && f.source == w.lastSource && w.lastChangedKnown &&
           spare != nullptr && spare->width == f.width && spare->height == f.height &&
           f.changed->Height() == f.height && w.lastChanged.Height() == f.height;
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
    // Where the spare picture is stale (this frame's changes and those of
    // the last frame), when known.
    RowSpans stale;
    bool known = false;
    {
        System& s = Sys();
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (w == nullptr) return false;
        spare = std::move(w->spareFrame);
        known = SpareIsKnown(*w, frame, spare.get());
        if (known) stale = std::move(w->lastChanged);
        // What the next frame needs to know of this one.
        w->lastChangedKnown = frame.changed != nullptr && frame.source != nullptr && frame.source == w->lastSource;
        w->lastSource = frame.source;
        if (w->lastChangedKnown) w->lastChanged = *frame.changed;
    }
    ShowPicture(window, Convert(frame, std::move(spare), known ? &stale : nullptr, frame.changed));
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
