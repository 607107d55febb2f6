// A set of a picture's pixels kept as one run of columns a row: what a frame
// changed, or what is not known to hold a picture's background.  A row's run
// is the smallest that holds every pixel added to that row, so the set holds
// at least the pixels added (and those between them in a row).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/os/WinTypes.h"

namespace window {

class RowSpans {
public:
    // Columns [x0, x1) of a row; empty when x0 >= x1.
    struct Run {
        int32_t x0 = 0, x1 = 0;
        bool Empty() const { return x0 >= x1; }
        // The smallest run holding both.
        Run Joined(Run o) const {
            if (Empty()) return o;
            if (o.Empty()) return *this;
            return Run{x0 < o.x0 ? x0 : o.x0, x1 > o.x1 ? x1 : o.x1};
        }
    };

    RowSpans() = default;
    // The empty set of a picture `height` rows high.
    explicit RowSpans(int height) { Reset(height); }
    void Reset(int height);
    void Clear();

    int Height() const { return static_cast<int>(rows_.size()); }
    bool Empty() const { return top_ >= bottom_; }
    // Rows outside [Top(), Bottom()) have no run.
    int Top() const { return top_; }
    int Bottom() const { return bottom_; }
    Run At(int y) const { return rows_[static_cast<size_t>(y)]; }

    // The pixels of `r` (the part of it on the picture's rows) are added.
    void Add(const RECT& r);
    // Another set's pixels inside `r`, row by row (of the rows both have).
    void Add(const RowSpans& other, const RECT& r);
    // The pixels of `r` leave the set where a row stays one run: a run that
    // lies within r's columns goes, one that r's columns reach into from a
    // side is cut back.
    void Remove(const RECT& r);
    // Row y's run becomes `run`, which lies within it.
    void Narrow(int y, Run run) { rows_[static_cast<size_t>(y)] = run; }
    // The smallest rectangle holding the set's pixels inside `r`; empty
    // (right <= left) when there are none.
    RECT BoundsIn(const RECT& r) const;

private:
    std::vector<Run> rows_;
    int top_ = 0, bottom_ = 0;
};

}  // namespace window
