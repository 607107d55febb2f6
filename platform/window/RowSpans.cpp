/*
 * Keeps one run of columns per row, plus a range of rows outside which every run is empty, so that
 * clearing, removing and measuring visit only that range. Rows inside it may be empty too. Adding
 * widens runs and range, while removing trims the runs and then draws in the range's ends. A
 * default-made set has no rows, so additions have no effect until Reset gives it a height.
 */
#include "platform/window/RowSpans.h"

#include <algorithm>

namespace window {

void RowSpans::Reset(int height) {
    rows_.assign(static_cast<size_t>(std::max(height, 0)), Run{});
    top_ = bottom_ = 0;
}

// The height stays as it was.
void RowSpans::Clear() {
    for (int y = top_; y < bottom_; ++y) rows_[static_cast<size_t>(y)] = Run{};
    top_ = bottom_ = 0;
}

void RowSpans::Add(const RECT& r) {
    const int y0 = std::max<int>(r.top, 0), y1 = std::min<int>(r.bottom, Height());
    if (r.left >= r.right || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) {
        Run& run = rows_[static_cast<size_t>(y)];
        // The gap is filled: [2, 5) joined with [8, 10) gives [2, 10).
        run = run.Joined(Run{r.left, r.right});
    }
    // An empty range is stored as 0, 0, so taking the minimum would wrongly start it at row 0:
    // adding rows 5 to 8 would give [0, 8).
    if (Empty()) {
        top_ = y0;
        bottom_ = y1;
        return;
    }
    top_ = std::min(top_, y0);
    bottom_ = std::max(bottom_, y1);
}

void RowSpans::Add(const RowSpans& other, const RECT& r) {
    const int y0 = std::max<int>(other.top_, r.top),
              y1 = std::min({other.bottom_, Height(), static_cast<int>(r.bottom)});
    for (int y = y0; y < y1; ++y) {
        const Run o = other.rows_[static_cast<size_t>(y)];
        const int32_t x0 = std::max<int32_t>(o.x0, r.left), x1 = std::min<int32_t>(o.x1, r.right);
        if (x0 < x1) Add(RECT{x0, y, x1, y + 1});
    }
}

// Taking columns [6, 12) from a run [0, 10) leaves [0, 6), but taking [3, 6) changes nothing, as
// one run cannot hold a hole.
void RowSpans::Remove(const RECT& r) {
    const int y0 = std::max<int>(r.top, top_), y1 = std::min<int>(r.bottom, bottom_);
    if (r.left >= r.right) return;
    for (int y = y0; y < y1; ++y) {
        Run& run = rows_[static_cast<size_t>(y)];
        if (run.Empty()) continue;
        if (r.left <= run.x0 && r.right >= run.x1) {
            run = Run{};
        } else if (r.left <= run.x0 && r.right > run.x0) {
            run.x0 = r.right;
        } else if (r.right >= run.x1 && r.left < run.x1) {
            run.x1 = r.left;
        }
    }
    // The rows at either end that were emptied leave the range.
    while (top_ < bottom_ && rows_[static_cast<size_t>(top_)].Empty()) ++top_;
    while (bottom_ > top_ && rows_[static_cast<size_t>(bottom_ - 1)].Empty()) --bottom_;
    if (top_ >= bottom_) top_ = bottom_ = 0;
}

RECT RowSpans::BoundsIn(const RECT& r) const {
    // Starts inside out, so the first overlapping row sets all four sides; if no row overlaps, it
    // stays so and the zero rectangle is returned.
    RECT out{r.right, r.bottom, r.left, r.top};
    const int y0 = std::max<int>(r.top, top_), y1 = std::min<int>(r.bottom, bottom_);
    for (int y = y0; y < y1; ++y) {
        const Run run = rows_[static_cast<size_t>(y)];
        const int32_t x0 = std::max<int32_t>(run.x0, r.left), x1 = std::min<int32_t>(run.x1, r.right);
        if (x0 >= x1) continue;
        out.left = std::min<LONG>(out.left, x0);
        out.right = std::max<LONG>(out.right, x1);
        out.top = std::min<LONG>(out.top, y);
        out.bottom = std::max<LONG>(out.bottom, y + 1);
    }
    if (out.left >= out.right || out.top >= out.bottom) return RECT{0, 0, 0, 0};
    return out;
}

}  // namespace window
