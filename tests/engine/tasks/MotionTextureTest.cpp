// The motion texture's state machine and counter contract, its pictures
// (a caller's texture, a cell of a divided image and its restore) and the
// motionless kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/TextureSingle.h"
#include "engine/tasks/MotionTextureFactory.h"
#include "tests/engine/graphics/TextureFixture.h"
#include "tests/support/RecordingTexture.h"

namespace {

using namespace DuruZudo;
using gloam::testing::RecordingTexture;

// Logs every hook; _UpdateShow and _UpdateHide end the motion when told.
class HookLog : public CMotionTextureBase {
public:
    // Hook names in call order, without their leading underscore. Enter clears it, so a case
    // compares only the hooks of the operation under test.
    std::vector<std::string> log;
    // While this is false a motion never ends by itself, so a single Update from a moving state
    // stays in that state.
    bool done = false;

protected:
    void _BeginShow() override { log.push_back("BeginShow"); }
    void _EndShow() override { log.push_back("EndShow"); }
    void _BeginHide() override { log.push_back("BeginHide"); }
    void _EndHide() override { log.push_back("EndHide"); }
    void _SetShowEnd() override { log.push_back("SetShowEnd"); }
    void _SetHideEnd() override { log.push_back("SetHideEnd"); }
    bool _UpdateShow() override {
        log.push_back("UpdateShow");
        return done;
    }
    bool _UpdateHide() override {
        log.push_back("UpdateHide");
        return done;
    }
    void _UpdateShown() override { log.push_back("UpdateShown"); }
    void _UpdateHidden() override { log.push_back("UpdateHidden"); }
    // The matrix is ignored here: the table checks which of the four draw hooks runs, not what
    // would be drawn.
    void _DrawShowing(const D3DMATRIX*) override { log.push_back("DrawShowing"); }
    void _DrawHiding(const D3DMATRIX*) override { log.push_back("DrawHiding"); }
    void _DrawShown(const D3DMATRIX*) override { log.push_back("DrawShown"); }
    void _DrawHidden(const D3DMATRIX*) override { log.push_back("DrawHidden"); }
};

// A fade whose counter step and value can be read.
class ProbeFade : public CFadeMotionTexture {
public:
    // Reads the fade's counter, which runs from 0 to 256 as 256 * step / frames in integer
    // division. Step 3 of 10 gives 768 / 10 = 76.
    int Value() { return _Value(0); }
    // Runs the motion in the given direction to its end and returns the updates it took, or 0 when
    // no such motion is running. The limit of 1000 makes a motion that never ends fail the count
    // instead of hanging the test.
    int Updates(bool showing) {
        int n = 0;
        while ((showing ? IsShowing() : IsHiding()) && n < 1000) Update(), ++n;
        return n;
    }
};

using State = CMotionTextureBase::State;

// The two motions are asked about first, so IsShow only has to tell the two resting states apart.
State StateOf(CMotionTextureBase& t) {
    if (t.IsShowing()) return CMotionTextureBase::kShowing;
    if (t.IsHiding()) return CMotionTextureBase::kHiding;
    return t.IsShow() ? CMotionTextureBase::kShown : CMotionTextureBase::kHidden;
}

// Brings a fresh texture into a state through the public operations.
void Enter(HookLog& t, State state) {
    // Hidden needs no branch, because a fresh texture starts there.
    if (state == CMotionTextureBase::kShowing) t.Show();
    if (state == CMotionTextureBase::kShown) t.ShowNow();
    // Hide does nothing on a hidden texture, so the picture has to be shown before it can be
    // hiding.
    if (state == CMotionTextureBase::kHiding) t.ShowNow(), t.Hide();
    t.log.clear();
}

TEST(MotionTextureBase, StartsHiddenAtFullAlphaWithoutAPicture) {
    HookLog t;
    EXPECT_EQ(StateOf(t), CMotionTextureBase::kHidden);
    EXPECT_EQ(t.GetAlpha(), 255);
    EXPECT_EQ(t.GetPos().x, 0);
    EXPECT_EQ(t.GetFrame(), 0);
    EXPECT_EQ(t.GetTexture(), nullptr);
    EXPECT_EQ(t.GetSrcRect().right, 0);
    // The texture is already hidden, so not even _SetHideEnd may run.
    t.HideNow();
    EXPECT_TRUE(t.log.empty());
}

// Checks the hooks and the resulting state for each operation from the states that matter to it.
// ShowNow and HideNow close a running motion with its own end hook before the set-end hook of the
// new state. Show and Hide, when they reverse a motion, run only the new begin hook: Show while
// hiding logs BeginShow and no EndHide.
TEST(MotionTextureBase, OperationsByState) {
    using S = CMotionTextureBase;
    struct Case {
        const char* op;
        State from;
        std::vector<std::string> hooks;
        State to;
    };
    // "Update done" is listed only from the two moving states, since nothing but _UpdateShow and
    // _UpdateHide reads the done flag.
    const std::vector<Case> cases = {
        {"Show", S::kHidden, {"BeginShow"}, S::kShowing},
        {"Show", S::kShowing, {}, S::kShowing},
        {"Show", S::kShown, {}, S::kShown},
        {"Show", S::kHiding, {"BeginShow"}, S::kShowing},
        {"Hide", S::kHidden, {}, S::kHidden},
        {"Hide", S::kShowing, {"BeginHide"}, S::kHiding},
        {"Hide", S::kShown, {"BeginHide"}, S::kHiding},
        {"Hide", S::kHiding, {}, S::kHiding},
        {"ShowNow", S::kHidden, {"SetShowEnd"}, S::kShown},
        {"ShowNow", S::kShowing, {"EndShow", "SetShowEnd"}, S::kShown},
        {"ShowNow", S::kShown, {}, S::kShown},
        {"ShowNow", S::kHiding, {"EndHide", "SetShowEnd"}, S::kShown},
        {"HideNow", S::kHidden, {}, S::kHidden},
        {"HideNow", S::kShowing, {"EndShow", "SetHideEnd"}, S::kHidden},
        {"HideNow", S::kShown, {"SetHideEnd"}, S::kHidden},
        {"HideNow", S::kHiding, {"EndHide", "SetHideEnd"}, S::kHidden},
        {"Update", S::kHidden, {"UpdateHidden"}, S::kHidden},
        {"Update", S::kShowing, {"UpdateShow"}, S::kShowing},
        {"Update", S::kShown, {"UpdateShown"}, S::kShown},
        {"Update", S::kHiding, {"UpdateHide"}, S::kHiding},
        {"Update done", S::kShowing, {"UpdateShow", "EndShow", "SetShowEnd"}, S::kShown},
        {"Update done", S::kHiding, {"UpdateHide", "EndHide", "SetHideEnd"}, S::kHidden},
        {"Draw", S::kHidden, {"DrawHidden"}, S::kHidden},
        {"Draw", S::kShowing, {"DrawShowing"}, S::kShowing},
        {"Draw", S::kShown, {"DrawShown"}, S::kShown},
        {"Draw", S::kHiding, {"DrawHiding"}, S::kHiding},
    };
    for (const Case& c : cases) {
        // A new texture for each case keeps the state and log of one case out of the next.
        HookLog t;
        Enter(t, c.from);
        const std::string op = c.op;
        t.done = op == "Update done";
        if (op == "Show") t.Show();
        if (op == "Hide") t.Hide();
        if (op == "ShowNow") t.ShowNow();
        if (op == "HideNow") t.HideNow();
        // Matches both "Update" and "Update done", which differ only in the flag set above.
        if (op.starts_with("Update")) t.Update();
        if (op == "Draw") t.Draw();
        EXPECT_EQ(t.log, c.hooks) << op << " from " << c.from;
        EXPECT_EQ(StateOf(t), c.to) << op << " from " << c.from;
        EXPECT_EQ(t.IsMotion(), c.to == S::kShowing || c.to == S::kHiding);
    }
}

// A reversal runs back from where the picture is; it never restarts.
TEST(MotionTextureBase, ReversalsContinueFromTheCurrentStep) {
    ProbeFade t;
    t.SetFrame(10);
    t.Show();
    for (int i = 0; i < 3; ++i) t.Update();
    EXPECT_EQ(t.Value(), 256 * 3 / 10);
    t.Show();  // already showing: not re-armed
    EXPECT_EQ(t.Value(), 256 * 3 / 10);
    t.Hide();
    EXPECT_EQ(t.Value(), 256 * 3 / 10);
    // Three steps up take three updates back down, not the full ten.
    EXPECT_EQ(t.Updates(false), 3);
    EXPECT_FALSE(t.IsShow());

    t.ShowNow();
    EXPECT_EQ(t.Value(), 256);
    t.Hide();
    // Seven of the ten steps back from the end leave step 3, the same value as three steps up from
    // the start.
    for (int i = 0; i < 7; ++i) t.Update();
    EXPECT_EQ(t.Value(), 256 * 3 / 10);
    t.Show();
    EXPECT_EQ(t.Updates(true), 7);
    EXPECT_EQ(t.Value(), 256);
}

TEST(MotionTextureBase, FrameCountsTakeEffectAtTheNextMotion) {
    ProbeFade t;
    t.SetFrame(10);
    t.Show();
    for (int i = 0; i < 6; ++i) t.Update();
    t.SetFrame(4);  // the running show keeps its 10 frames
    t.Update();
    // Still step 7 of 10: 1792 / 10 = 179. Had the new count of 4 applied at once, the show would
    // already be over.
    EXPECT_EQ(t.Value(), 256 * 7 / 10);
    t.Hide();  // step 7 held to the new 4: at the end, 4 updates back
    EXPECT_EQ(t.Value(), 256);
    EXPECT_EQ(t.Updates(false), 4);

    ProbeFade negative;
    // A negative count runs by its magnitude: -5 gives five steps, so the first update reaches 256
    // / 5 = 51 and four more finish the show.
    negative.SetFrame(-5);
    negative.Show();
    negative.Update();
    EXPECT_EQ(negative.Value(), 256 / 5);
    EXPECT_EQ(negative.Updates(true), 4);
    EXPECT_EQ(negative.Value(), 256);

    // 0 frames: shown with the counter still at its start.
    ProbeFade none;
    // The frame count was never set and is 0 by default. One update still ends the show, but no
    // step is counted, so the value stays 0 although the picture is shown.
    none.Show();
    EXPECT_EQ(none.Updates(true), 1);
    EXPECT_TRUE(none.IsShow());
    EXPECT_EQ(none.Value(), 0);
}

// Only the alpha is limited, to 0 through 255. Position, rectangle and frame count read back
// exactly as given, even a negative count or a rectangle whose right edge lies left of its left
// edge.
TEST(MotionTextureBase, AlphaIsClampedAndValuesAreKept) {
    HookLog t;
    t.SetAlpha(300);
    EXPECT_EQ(t.GetAlpha(), 255);
    t.SetAlpha(-5);
    EXPECT_EQ(t.GetAlpha(), 0);
    t.SetPos(-3, 8);
    EXPECT_EQ(t.GetPos().x, -3);
    EXPECT_EQ(t.GetPos().y, 8);
    t.SetSrcRect(5, 6, 1, 2);  // no check
    EXPECT_EQ(t.GetSrcRect().left, 5);
    EXPECT_EQ(t.GetSrcRect().bottom, 2);
    t.SetFrame(-9);
    EXPECT_EQ(t.GetFrame(), -9);
}

TEST(MotionTextureBase, PicturesFromTheCaller) {
    RecordingTexture picture{30, 20};
    ProbeFade t;
    t.SetFrame(4);
    t.Show();
    t.Update();
    t.SetTexture(&picture);  // a new picture starts hidden at step 0
    EXPECT_FALSE(t.IsShow());
    EXPECT_EQ(t.Value(), 0);
    EXPECT_EQ(t.GetTexture(), &picture);
    // Setting a picture also resets the source rectangle to the whole of it, here 30 x 20.
    EXPECT_EQ(t.GetSrcRect().right, 30);
    EXPECT_EQ(t.GetSrcRect().bottom, 20);

    // Without a picture nothing is drawn, and the motion runs all the same.
    t.SetTexture(nullptr);
    EXPECT_EQ(t.GetTexture(), nullptr);
    // A null picture has no size to take, so the rectangle of the previous one remains.
    EXPECT_EQ(t.GetSrcRect().right, 30);
    t.Show();
    t.Draw();
    EXPECT_EQ(t.Updates(true), 4);
    t.Draw();
    EXPECT_TRUE(picture.calls.empty());

    // A null divided image only releases: state and rectangle stay.
    t.SetTexture(&picture);
    t.ShowNow();
    t.SetDivideImage(nullptr, 2, 2, 0, 0);
    EXPECT_EQ(t.GetTexture(), nullptr);
    EXPECT_TRUE(t.IsShow());
    EXPECT_EQ(t.Value(), 256);
    EXPECT_EQ(t.GetSrcRect().right, 30);
}

TEST(MotionTextureBase, NullMotionShowsAndHidesAtOnce) {
    RecordingTexture picture{30, 20};
    CMotionTextureFactory factory;
    // Kind 0 and numbers outside the factory's 1 to 43 all give the motionless kind.
    for (int kind : {0, 44, -1}) {
        CMotionTextureBase* t = factory.CreateMotionTexture(kind);
        t->SetTexture(&picture);
        // The ten frames have no effect on this kind: one update ends the show and one ends the
        // hide.
        t->SetFrame(10);
        t->Show();
        t->Draw();  // the whole picture before the update
        ASSERT_EQ(picture.calls.size(), 1u);
        EXPECT_EQ(picture.calls.back().colour, 0xFFFFFFFFu);
        EXPECT_EQ(picture.calls.back().dst.right, 30.0f);
        t->Update();
        EXPECT_FALSE(t->IsMotion());
        t->Hide();
        t->Draw();  // nothing while hiding
        EXPECT_EQ(picture.calls.size(), 1u);
        t->Update();
        EXPECT_FALSE(t->IsShow());
        factory.ReleaseMotionTexture(t);
        // The picture is shared by all three kinds, so its calls are cleared to let the next one
        // count from zero.
        picture.calls.clear();
    }
}

// A cell of a divided image, drawn on the device, made again by Restore.
class DividedPicture : public gloam::testing::TextureFixtureT<64, 48> {
protected:
    // The column sets the red byte and the row the blue byte, so a pixel tells which cell it came
    // from. Column 2, row 1 gives 0xFF9000A0. The largest values, 0xC0 and 0xA0, still fit in a
    // byte.
    static constexpr uint32_t Colour(int col, int row) {
        return 0xFF000000u | (0x30u * (col + 1)) << 16 | (0x50u * (row + 1));
    }
    void SetUp() override {
        TextureFixtureT::SetUp();
        // 4 x 2 cells of 3 x 2 pixels, each its own colour.
        ASSERT_TRUE(sheet.Create(12, 4, 21, 1, false));
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 4; ++col)
                ASSERT_TRUE(sheet.FillRect(Colour(col, row), RECT{col * 3, row * 2, col * 3 + 3, row * 2 + 2}));
    }
    TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureSingle sheet;
};

TEST_F(DividedPicture, TheCellIsCopiedDrawnAndRestored) {
    CFadeMotionTexture t;
    t.SetFrame(3);
    t.ShowNow();
    // The 12 x 4 sheet in a 4 x 2 grid gives cells of 3 x 2 pixels. The chosen cell becomes a
    // texture of its own, and the texture shown just before is hidden again, as with any new
    // picture.
    t.SetDivideImage(&sheet, 4, 2, 2, 1);
    EXPECT_FALSE(t.IsShow());
    ITexture* cell = t.GetTexture();
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell, &sheet);
    EXPECT_EQ(cell->GetSize().cx, 3);
    EXPECT_EQ(cell->GetSize().cy, 2);
    EXPECT_EQ(t.GetSrcRect().right, 3);
    EXPECT_EQ(t.GetSrcRect().bottom, 2);
    // The last pixel of the cell, which would have another cell's colour if the copy were shifted
    // right or down.
    EXPECT_EQ(cell->GetPixel(2, 1), Colour(2, 1));

    t.SetPos(10, 20);
    t.ShowNow();
    Render(0xFF000000, [&] { t.Draw(); });
    EXPECT_EQ(capture.At(10, 20), Colour(2, 1) & 0xFFFFFF);
    EXPECT_EQ(capture.At(12, 21), Colour(2, 1) & 0xFFFFFF);
    // The cell covers x 10 to 12 and y 20 to 21, so the next column and the next row must still be
    // background.
    EXPECT_EQ(capture.At(13, 21), 0u);
    EXPECT_EQ(capture.At(10, 22), 0u);

    // The cell texture lost and made again; the state stays.
    cell->Release();
    EXPECT_FALSE(cell->IsCreated());
    t.Restore();
    EXPECT_TRUE(t.IsShow());
    // Restore refills the same texture object, so pointers to the cell taken earlier stay valid
    // across it.
    EXPECT_EQ(t.GetTexture(), cell);
    EXPECT_EQ(cell->GetPixel(0, 0), Colour(2, 1));

    // Cells outside the grid are held to its edge.
    t.SetDivideImage(&sheet, 4, 2, 9, -1);
    // Column 9 is held to 3 and row -1 to 0, which gives the top right cell.
    EXPECT_EQ(t.GetTexture()->GetPixel(0, 0), Colour(3, 0));
    // Release forgets the picture: Restore has nothing to make.
    t.Release();
    t.Restore();
    EXPECT_EQ(t.GetTexture(), nullptr);
    EXPECT_FALSE(cell->IsCreated());
}

}  // namespace
