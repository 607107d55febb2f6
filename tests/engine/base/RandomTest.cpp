/*
 * Checks CRandom draw by draw against a plain Mersenne Twister kept in this file, so a change to
 * seeding, state renewal or output mixing shows up as a differing number. Both generators are
 * given the same seed and then advanced in step; a draw made on one side only would shift every
 * later comparison. The remaining tests cover reduction to a range and seeding from the clock.
 */
#include "engine/base/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/os/Clock.h"

using TovoGameSDK4th::Base::Math::CRandom;

namespace {

// The 1998 reference program, transcribed as published: sgenrand fills the
// state from the 69069 generator, genrand regenerates in three loops with the
// mag01 table.
class ReferenceMt19937 {
public:
    explicit ReferenceMt19937(uint32_t seed) {
        for (int i = 0; i < N; i++) {
            // Each state word takes its high half from one generator value and its low half from
            // the high half of the next. Seed 1 gives 0, then 69070 (0x10DCE), so mt[0] is 1. The
            // added 1 also keeps seed 0 from filling the state with zeros, which would make every
            // output zero.
            mt[i] = seed & 0xffff0000u;
            seed = 69069u * seed + 1u;
            mt[i] |= (seed & 0xffff0000u) >> 16;
            seed = 69069u * seed + 1u;
        }
        // Marks the state as used up, so the first draw renews it before handing out a word.
        mti = N;
    }
    uint32_t genrand() {
        static const uint32_t mag01[2] = {0x0u, 0x9908b0dfu};
        uint32_t y;
        if (mti >= N) {
            int kk;
            // The renewal works in place and must run upwards. Words 0 to 226 mix in old words 397
            // places ahead; words 227 to 622 reach back 227 places to words already renewed in
            // this pass; the last word wraps round to the new mt[0].
            for (kk = 0; kk < N - M; kk++) {
                y = (mt[kk] & 0x80000000u) | (mt[kk + 1] & 0x7fffffffu);
                mt[kk] = mt[kk + M] ^ (y >> 1) ^ mag01[y & 0x1];
            }
            for (; kk < N - 1; kk++) {
                y = (mt[kk] & 0x80000000u) | (mt[kk + 1] & 0x7fffffffu);
                mt[kk] = mt[kk + (M - N)] ^ (y >> 1) ^ mag01[y & 0x1];
            }
            y = (mt[N - 1] & 0x80000000u) | (mt[0] & 0x7fffffffu);
            mt[N - 1] = mt[M - 1] ^ (y >> 1) ^ mag01[y & 0x1];
            mti = 0;
        }
        y = mt[mti++];
        // The mixing changes only the copy in y. The stored word stays raw, as the next renewal
        // needs it.
        y ^= (y >> 11);
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= (y >> 18);
        return y;
    }

private:
    static constexpr int N = 624;
    static constexpr int M = 397;
    uint32_t mt[N];
    int mti;
};

TEST(Random, Seed4357MatchesThe1998ReferenceProgram) {
    CRandom random;
    random.Seed(4357);
    // The first outputs of the routine for its default seed, worked out
    // independently of both implementations here.
    const uint32_t published[] = {2867219139u, 1585203162u, 3113124129u, 2953900839u,
                                  2463794868u};
    for (uint32_t expected : published) EXPECT_EQ(random.Next(), expected);

    random.Seed(4357);
    ReferenceMt19937 reference(4357);
    // Past three regenerations of the state.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(random.Next(), reference.genrand()) << "draw " << i;
}

TEST(Random, OtherSeedsMatchTheReferenceAndReseedRestarts) {
    for (uint32_t seed : {0u, 1u, 0xFFFFFFFFu, 123456789u}) {
        CRandom random;
        random.Seed(seed);
        ReferenceMt19937 reference(seed);
        std::vector<uint32_t> first;
        for (int i = 0; i < 700; ++i) {
            first.push_back(random.Next());
            ASSERT_EQ(first.back(), reference.genrand()) << "seed " << seed << " draw " << i;
        }
        // After 700 draws the generator is 76 words into its second block of 624, so repeating the
        // first draws shows that Seed resets the position as well as the state.
        random.Seed(seed);
        for (int i = 0; i < 700; ++i) ASSERT_EQ(random.Next(), first[i]);
    }
}

TEST(Random, RandomTakesTheRemainderAndZeroDoesNotDraw) {
    CRandom random, twin;
    random.Seed(99);
    twin.Seed(99);
    EXPECT_EQ(random.Random(0), 0u);  // no draw: the sequences stay in step
    EXPECT_EQ(random.Random(1024), twin.Next() % 1024);
    EXPECT_EQ(random.Random(1), 0u);
    // Random(1) can only return 0 but still uses up a draw, so the twin has to skip one as well.
    twin.Next();
    EXPECT_EQ(random.Random(0x80000001u), twin.Next() % 0x80000001u);
}

TEST(Random, ConstructorSeedsFromTheMillisecondClock) {
    os::VirtualClock clock(0x1234'0000'5678ull);
    // Has to be in place before the generators are constructed, because that is when they read the
    // time. Two made in the same millisecond give the same sequence.
    os::ScopedClock scoped(&clock);
    CRandom a, b;
    ReferenceMt19937 reference(0x5678);  // the wrapping 32-bit millisecond count
    for (int i = 0; i < 10; ++i) {
        const uint32_t expected = reference.genrand();
        EXPECT_EQ(a.Next(), expected);
        EXPECT_EQ(b.Next(), expected);
    }
    clock.Advance(1);
    CRandom later;
    ReferenceMt19937 laterReference(0x5679);
    EXPECT_EQ(later.Next(), laterReference.genrand());
}

}  // namespace
