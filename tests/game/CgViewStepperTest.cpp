#include "game/CgViewStepper.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Categories of entries of variations, true where seen.
using Catalog = std::vector<std::vector<std::vector<bool>>>;

class FakeCatalog : public ICgViewCatalog {
public:
    explicit FakeCatalog(Catalog c) : m_C(std::move(c)) {}
    int CategoryCount() const override { return static_cast<int>(m_C.size()); }
    int EntryCount(int c) const override { return c >= 0 && c < CategoryCount() ? static_cast<int>(m_C[c].size()) : 0; }
    int VariationCount(int c, int i) const override {
        if (i < 0 || i >= EntryCount(c)) return -1;
        return static_cast<int>(m_C[c][i].size());
    }
    bool IsSeen(int c, int i, int v) const override {
        return v >= 0 && v < VariationCount(c, i) && m_C[c][i][static_cast<size_t>(v)];
    }

private:
    Catalog m_C;
};

CgViewPosition At(int c, int i, int v) { return CgViewPosition{c, i, v}; }

TEST(CgViewStepperTest, StepsThroughTheSeenPicturesRoundTheList) {
    // Category 1 has no entries; entry (0, 1) shows only its third variation.
    const FakeCatalog catalog({{{true, false}, {false, false, true}}, {}, {{true}}});
    CCgViewStepper stepper(&catalog);
    ASSERT_TRUE(stepper.Open(0, 1, 0));
    EXPECT_EQ(stepper.GetPosition(), At(0, 1, 2));  // the first seen variation
    ASSERT_TRUE(stepper.Next());
    EXPECT_EQ(stepper.GetPosition(), At(2, 0, 0));  // the empty category passed over
    ASSERT_TRUE(stepper.Next());
    EXPECT_EQ(stepper.GetPosition(), At(0, 0, 0));  // round to the start
    // Backward from the first picture: the last seen one, past the empty category.
    ASSERT_TRUE(stepper.Prev());
    EXPECT_EQ(stepper.GetPosition(), At(2, 0, 0));
    ASSERT_TRUE(stepper.Prev());
    EXPECT_EQ(stepper.GetPosition(), At(0, 1, 2));
    ASSERT_TRUE(stepper.NextVariation());
    EXPECT_EQ(stepper.GetPosition(), At(0, 1, 2));  // its only seen variation
    ASSERT_TRUE(stepper.NextEntry());
    EXPECT_EQ(stepper.GetPosition(), At(2, 0, 0));
}

TEST(CgViewStepperTest, BackwardIntoAnEmptyCategoryGoesOnToTheOneBefore) {
    const FakeCatalog catalog({{{true}}, {}, {}, {{true}}});
    CCgViewStepper stepper(&catalog);
    ASSERT_TRUE(stepper.Open(3, 0, 0));
    ASSERT_TRUE(stepper.Prev());
    EXPECT_EQ(stepper.GetPosition(), At(0, 0, 0));
    ASSERT_TRUE(stepper.Prev());
    EXPECT_EQ(stepper.GetPosition(), At(3, 0, 0));
}

// With nothing seen a step ends after one round and the position stays.
TEST(CgViewStepperTest, NothingSeenEndsTheStepAfterOneRound) {
    for (const Catalog& list : {Catalog{{{false, false}}, {}, {{false}}}, Catalog{}, Catalog{{}, {}}}) {
        const FakeCatalog catalog(list);
        CCgViewStepper stepper(&catalog);
        EXPECT_FALSE(stepper.Open(0, 0, 0));
        EXPECT_FALSE(stepper.Next());
        EXPECT_FALSE(stepper.Prev());
        EXPECT_FALSE(stepper.NextVariation());
        EXPECT_FALSE(stepper.NextEntry());
    }
}

}  // namespace
