/*
 * Checks an index from nonzero 32-bit serials to positions against a std::map that serves as the
 * model. Cases() builds lists of serials, and the first test inserts each list in order, then
 * compares the size, the position of each held serial and the misses beside it. The second test
 * follows one index from before its first insertion through Reserve and Clear to a new insertion.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/scenario/SerialIndex.h"

using namespace DuruZudo;

namespace {

struct Case {
    std::string what;
    std::vector<uint32_t> serials;  // inserted at positions 0, 1, 2, ...
};

std::vector<Case> Cases() {
    std::vector<Case> cases = {
        {"empty", {}},
        {"zero is never held", {0, 5, 0, 0, 6}},
        {"repeats keep the first position", {4, 9, 4, 4, 9, 1}},
        {"the top of the range", {0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u, 0xFFFFFFFFu, 1}},
    };
    Case numbered{"numbered one after another, past several growths", {}};
    for (uint32_t s = 1; s <= 5000; ++s) numbered.serials.push_back(s);
    cases.push_back(numbered);
    // Serials whose low bits all agree pile up on the same slots.
    Case spaced{"spaced by table sizes", {}};
    for (uint32_t k = 1; k <= 3000; ++k) spaced.serials.push_back(k << 16);
    // The uint32_t shift drops what passes bit 31: k = 256 gives 0, which is not held, and k = 257
    // gives 1 << 24 again, a repeat.
    for (uint32_t k = 1; k <= 300; ++k) spaced.serials.push_back(k << 24);
    cases.push_back(spaced);
    Case drawn{"drawn at random with repeats", {}};
    std::mt19937 random(27);
    for (int n = 0; n < 4000; ++n) drawn.serials.push_back(random() % 3000);
    for (int n = 0; n < 1000; ++n) drawn.serials.push_back(static_cast<uint32_t>(random()));
    cases.push_back(drawn);
    return cases;
}

TEST(SerialIndex, FindsTheFirstPositionOfEverySerial) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        CSerialIndex index;
        std::map<uint32_t, size_t> first;
        for (size_t n = 0; n < c.serials.size(); ++n) {
            index.Insert(c.serials[n], n);
            // try_emplace leaves an existing entry alone, so the model keeps the first position as
            // the index must.
            if (c.serials[n] != 0) first.try_emplace(c.serials[n], n);
        }
        EXPECT_EQ(index.Size(), first.size());
        for (const auto& [serial, position] : first) {
            ASSERT_EQ(index.Find(serial), position) << serial;
            // The neighbours were never inserted unless the case holds them.
            for (uint32_t near : {serial - 1, serial + 1}) {
                // Serial 1 has the neighbour 0, and 0xFFFFFFFF + 1 wraps to 0; both must miss, as
                // the model holds no 0.
                if (!first.contains(near)) {
                    ASSERT_EQ(index.Find(near), CSerialIndex::kNone) << near;
                }
            }
        }
        EXPECT_EQ(index.Find(0), CSerialIndex::kNone);
    }
}

TEST(SerialIndex, ClearEmptiesReserveKeeps) {
    CSerialIndex index;
    EXPECT_EQ(index.Find(1), CSerialIndex::kNone);  // no table yet
    for (uint32_t s = 1; s <= 100; ++s) index.Insert(s, s * 2);
    index.Reserve(10000);
    EXPECT_EQ(index.Size(), 100u);
    for (uint32_t s = 1; s <= 100; ++s) ASSERT_EQ(index.Find(s), s * 2);
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_FALSE(index.Contains(50));
    // The old position of 50 was 100, so a 7 shows that nothing of the cleared entry is left.
    index.Insert(50, 7);
    EXPECT_EQ(index.Find(50), 7u);
}

}  // namespace
