// The tracks of the script frame's sound view: how they are laid out on
// pages of track buttons, and the order and steps of the player (the number
// order, or a shuffled play order).  Whether a track is heard comes from the
// caller; only heard tracks are ever picked.
#pragma once

#include <array>
#include <functional>

#include "engine/base/Random.h"
#include "platform/os/WinTypes.h"

namespace DuruZudo {

// The "#page_sound" layout: columns x rows track buttons a page, filled
// column by column from the top.
struct SoundViewPageLayout {
    static constexpr int kMaxPerPage = 500;

    int columns = 0, rows = 0;
    POINT origin{0, 0};
    POINT step{0, 0};
    POINT title{0, 0};

    // columns x rows within 1..500: a layout without the record, or with a
    // count of 0, still has one track a page.
    int GetPerPage() const;
    // Where slot i of a page lies (column i div rows, row i mod rows).
    POINT GetSlotPos(int slot) const;
};

class CSoundViewPlayList {
public:
    // The play order holds at most this many tracks; a longer list is cut.
    static constexpr int kMaxTracks = 100;
    using Heard = std::function<bool(int track)>;

    CSoundViewPlayList();

    // The number of tracks of the list (cut to 0..kMaxTracks); the play
    // order starts in number order.
    void SetTrackCount(int count);
    int GetTrackCount() const { return m_Count; }
    void SetLayout(const SoundViewPageLayout& layout) { m_Layout = layout; }
    const SoundViewPageLayout& GetLayout() const { return m_Layout; }

    // ceil(tracks / tracks a page), at least 1.
    int GetPageCount() const;
    int GetPageOf(int track) const;
    int GetSlotOf(int track) const;

    // order[i] := i, then every place swapped with a random one.  The
    // position in the order stays.
    void Shuffle(TovoGameSDK4th::Base::Math::CRandom& random);
    int GetOrder(int position) const;
    int GetPosition() const { return m_Position; }
    // The position := where the order holds the track (unchanged when it
    // holds it nowhere).
    void SetPositionOf(int track);

    int Clamp(int track) const;
    // The lowest / highest heard track, -1 without any.
    int FirstHeard(const Heard& heard) const;
    int LastHeard(const Heard& heard) const;
    // The first position of the order whose track is heard; that track, or -1.
    int FirstHeardInOrder(const Heard& heard) const;
    // The next (+1) or previous (-1) heard track from the current one,
    // wrapping: through the play order when random, else by number.
    // Without a current track (-1) the lowest (next) or highest (previous)
    // heard track.  -1 when no track is heard.
    int Step(int current, int direction, bool random, const Heard& heard);

private:
    int m_Count = 0;
    SoundViewPageLayout m_Layout;
    std::array<int, kMaxTracks> m_Order{};
    int m_Position = 0;
};

}  // namespace DuruZudo
