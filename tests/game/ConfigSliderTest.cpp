#include "game/ConfigSlider.h"

#include <gtest/gtest.h>

namespace {

constexpr CConfigSlider::Layout kVolume{8, 100, {382, 267}, {387, 267}, 374, 12};
constexpr CConfigSlider::Layout kWait{12, 200, {99, 491}, {104, 491}, 91, 9};

CConfigSlider Slider(const CConfigSlider::Layout& layout, int fillWidth) {
    CConfigSlider slider(layout);
    slider.SetSizes(SIZE{210, 16}, SIZE{fillWidth, 12}, SIZE{10, 16});
    return slider;
}

TEST(ConfigSliderTest, FillKnobClickAndDrag) {
    const CConfigSlider volume = Slider(kVolume, 200);
    EXPECT_TRUE(volume.IsUsable());
    EXPECT_EQ(volume.FillWidth(50), 100);
    EXPECT_EQ(volume.KnobPos(50).x, 374 + 100);
    // The knob's rectangle: from origin + fill - K / 2, left and top edges in.
    EXPECT_TRUE(volume.OnKnob(50, 387 + 100 - 5, 267));
    EXPECT_FALSE(volume.OnKnob(50, 387 + 100 + 5, 267));
    EXPECT_TRUE(volume.InFrame(382, 267));
    EXPECT_FALSE(volume.InFrame(382 + 210, 267));
    struct Case {
        int value, x, stepped;
    };
    // Right of the knob's left edge + 10, else - 10, held to 0..100.
    for (const Case c : {Case{95, 590, 100}, Case{50, 500, 60}, Case{50, 400, 40}, Case{5, 390, 0}}) {
        EXPECT_EQ(volume.Step(c.value, c.x), c.stepped) << c.value << " " << c.x;
    }
    EXPECT_EQ(volume.Drag(387 + 150), 75);
    EXPECT_EQ(volume.Drag(0), 0);
    EXPECT_EQ(volume.Drag(799), 100);
    // The wait speed runs to 200 over the same width.
    EXPECT_EQ(Slider(kWait, 200).Drag(104 + 200), 200);
    EXPECT_EQ(Slider(kWait, 200).FillWidth(100), 100);
}

// A slider whose fill picture did not load has no scale: no hit, no drag
// (which would divide by its width), nothing to draw.
TEST(ConfigSliderTest, WithoutAFillPictureItTakesNoInputAndDrawsNothing) {
    const CConfigSlider broken = Slider(kVolume, 0);
    EXPECT_FALSE(broken.IsUsable());
    EXPECT_FALSE(broken.InFrame(382, 267));
    EXPECT_FALSE(broken.OnKnob(50, 387 - 5, 267));
    EXPECT_EQ(broken.Drag(500), 0);
    EXPECT_EQ(broken.FillWidth(100), 0);
}

}  // namespace
