/*
 * Turns track numbers into pages and slots of a button grid and picks the next track to play.
 * Tracks count from 0; the play order is a permutation of 0..count-1, and the stored position is
 * an index into that order, not a track number. Setting the track count puts the order back to
 * number order and the position to 0, so a shuffle has to come after it.
 */
#include "engine/scriptframe/SoundViewPlayList.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace DuruZudo {

int SoundViewPageLayout::GetPerPage() const {
    // Multiplied in 64 bits so that large counts cannot overflow before the clamp. The lower bound
    // of 1 also keeps the page divisions below from dividing by zero.
    const int64_t product = int64_t{columns} * rows;
    return static_cast<int>(std::clamp<int64_t>(product, 1, kMaxPerPage));
}

POINT SoundViewPageLayout::GetSlotPos(int slot) const {
    // At least 1, so the division holds without rows. With 10 rows, slot 23 lies in column 2, row
    // 3.
    const int down = std::max(rows, 1);
    return POINT{origin.x + slot / down * step.x, origin.y + slot % down * step.y};
}

CSoundViewPlayList::CSoundViewPlayList() { SetTrackCount(0); }

void CSoundViewPlayList::SetTrackCount(int count) {
    m_Count = std::clamp(count, 0, kMaxTracks);
    for (int i = 0; i < kMaxTracks; ++i) m_Order[static_cast<size_t>(i)] = i;
    m_Position = 0;
}

int CSoundViewPlayList::GetPageCount() const {
    const int perPage = m_Layout.GetPerPage();
    // Rounds up: 21 tracks at 10 a page give 30 / 10 = 3 pages.
    return std::max(1, (m_Count + perPage - 1) / perPage);
}

int CSoundViewPlayList::GetPageOf(int track) const { return track / m_Layout.GetPerPage(); }

int CSoundViewPlayList::GetSlotOf(int track) const { return track % m_Layout.GetPerPage(); }

void CSoundViewPlayList::Shuffle(TovoGameSDK4th::Base::Math::CRandom& random) {
    for (int i = 0; i < m_Count; ++i) m_Order[static_cast<size_t>(i)] = i;
    for (int i = 0; i < m_Count; ++i) {
        const auto j = static_cast<size_t>(random.Random(static_cast<uint32_t>(m_Count)));
        std::swap(m_Order[static_cast<size_t>(i)], m_Order[j]);
    }
}

int CSoundViewPlayList::GetOrder(int position) const {
    return position >= 0 && position < m_Count ? m_Order[static_cast<size_t>(position)] : -1;
}

void CSoundViewPlayList::SetPositionOf(int track) {
    for (int i = 0; i < m_Count; ++i) {
        if (m_Order[static_cast<size_t>(i)] == track) m_Position = i;
    }
}

int CSoundViewPlayList::Clamp(int track) const { return std::clamp(track, 0, std::max(m_Count - 1, 0)); }

int CSoundViewPlayList::FirstHeard(const Heard& heard) const {
    for (int i = 0; i < m_Count; ++i) {
        if (heard(i)) return i;
    }
    return -1;
}

int CSoundViewPlayList::LastHeard(const Heard& heard) const {
    for (int i = m_Count - 1; i >= 0; --i) {
        if (heard(i)) return i;
    }
    return -1;
}

int CSoundViewPlayList::FirstHeardInOrder(const Heard& heard) const {
    for (int i = 0; i < m_Count; ++i) {
        if (heard(m_Order[static_cast<size_t>(i)])) return m_Order[static_cast<size_t>(i)];
    }
    return -1;
}

int CSoundViewPlayList::Step(int current, int direction, bool random, const Heard& heard) {
    if (m_Count == 0) return -1;
    if (current < 0) return direction > 0 ? FirstHeard(heard) : LastHeard(heard);
    // The added m_Count lifts a negative remainder back into range: with 5 tracks, -1 becomes 4.
    const auto wrap = [this](int i) { return (i % m_Count + m_Count) % m_Count; };
    // The random walk starts from the stored position, not from current.
    int at = random ? m_Position : wrap(current);
    // The last try comes back to the start, so a lone heard track follows itself.
    for (int tries = 0; tries < m_Count; ++tries) {
        at = wrap(at + direction);
        const int track = random ? m_Order[static_cast<size_t>(at)] : at;
        if (!heard(track)) continue;
        if (random) m_Position = at;
        return track;
    }
    return -1;
}

}  // namespace DuruZudo
