// Transitions drawn on the software device: the pixels of each effect frame
// against the device's numeric model, both capture forms, the flash, the
// motion blur and a device loss in the middle of a transition.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/Direct3D8.h"
#include "engine/tasks/TaskControlWithTrans.h"
#include "engine/transitions/Trans3DFactory.h"
#include "engine/transitions/Trans3DFade.h"
#include "platform/os/VideoMemory.h"
#include "tests/engine/graphics/TextureFixture.h"
#include "tests/engine/transitions/BlendModel.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics::Graphics3D;
using DuruZudo::CTaskControlWithTrans;
using DuruZudo::CTrans3DFactory;
using DuruZudo::CTransiter3D;
using DuruZudo::ITask;
using Frame = std::vector<uint32_t>;

using gloam::testing::BlendFrames;
using gloam::testing::BlendOver;

// "" when equal, else where and how many pixels differ.
std::string Diff(const Frame& got, const Frame& want, int width = 600) {
    // The sizes are compared first because the loop indexes both frames by the length of `got`.
    if (got.size() != want.size()) return "sizes differ";
    size_t count = 0, first = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        if (count++ == 0) first = i;
    }
    if (count == 0) return "";
    char text[160];
    // The index becomes a column and a row by the width, so `width` has to be the frame's own;
    // with 600, index 1234 is reported as (34, 2).
    std::snprintf(text, sizeof text, "%zu pixels differ, first (%zu, %zu): %06x, not %06x", count,
                  first % static_cast<size_t>(width), first / static_cast<size_t>(width), got[first], want[first]);
    return text;
}

// A scene: its background and a bar of another colour, both opaque.
class Scene : public ITask {
public:
    // The bar spans 90 pixels from `barLeft`, in rows 5 to 30. The fixture's scenes put it at 100
    // to 190 and 430 to 520, so the two bars never overlap, and the second crosses column 512,
    // where the copy form's tiles meet.
    Scene(uint32_t background, uint32_t bar, float barLeft) : m_Background(background), m_Bar(bar), m_Left(barLeft) {}
    void Initialize() override {}
    void Update() override {}
    void Draw() override {
        CD3DDevice* device = CD3DDeviceReference::GetDevice();
        device->ClearTarget(m_Background);
        DrawFillRect(device, m_Left, 5.0f, m_Left + 90.0f, 30.0f, m_Bar);
    }
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}
    // Public so that a derived scene can recolour itself between frames, as Changing does.
    uint32_t m_Background, m_Bar;
    float m_Left;
};

class TransitionTest : public gloam::testing::TextureFixtureT<600, 40> {
protected:
    void Configure(d3d8::Settings& settings) override {
        // The copy form works on tiles of at most 512 texels: two across.
        if (copyForm) settings.caps.MaxTextureWidth = settings.caps.MaxTextureHeight = 512;
        // Applied whichever form is chosen, so a test that changes `videoMemory` has to call
        // Remake before the new total counts.
        os::SetVideoMemoryTotal(videoMemory);
    }
    void TearDown() override {
        // The flash colour is a global that outlives the fixture, so it goes back to white for the
        // tests that follow.
        DuruZudo::Trans3DFlushColor = 0xFFFFFFFF;
        TextureFixtureT::TearDown();
    }
    // Makes the device again with the settings changed.
    void Remake(bool copy) {
        // The old frame is destroyed before the manager is released, and the settings are in place
        // before the new frame is built, since the device is created from them.
        frame.reset();
        CDirect3DManager::Release(hwnd);
        copyForm = copy;
        // Configure only ever lowers the texture limits, so the defaults come back first;
        // otherwise a render-target run after a copy run would keep the 512 limit.
        d3d8::CurrentSettings().caps = d3d8::DefaultSettings().caps;
        Configure(d3d8::CurrentSettings());
        frame = std::make_unique<CDirect3DDrawFrame>();
        device = frame->GetDevice();
        ASSERT_NE(device, nullptr);
    }
    // One frame of the control: update, then draw, presented.
    Frame Step(CTaskControlWithTrans& control) {
        Render(0xFF000000, [&] {
            control.Update();
            control.Draw();
        });
        // Returned by value, so frames already collected stay as they were when the next one is
        // rendered.
        return capture.pixels;
    }
    Frame Alone(Scene& scene) {
        Render(0xFF000000, [&] { scene.Draw(); });
        return capture.pixels;
    }
    // The frames of a transition of `kind` over `frames` frames from the old
    // scene to the new one, the first frame after the change first.
    std::vector<Frame> Run(int kind, int frames, const std::function<void(int)>& between = nullptr) {
        // Declared before the control, which holds a pointer to it, so that it is destroyed after
        // the control.
        CTrans3DFactory factory;
        CTaskControlWithTrans control;
        control.SetTransFactory(&factory);
        // The control gets a heap copy, leaving the fixture's scene free to be drawn by Alone for
        // the expected picture.
        control.AddTask(new Scene(oldScene), 1, true);
        Step(control);
        control.RemoveTaskById(1);
        control.AddNextTask(new Scene(newScene), 2, true);
        // Noted so that a test can check that the capture form it asked for is the one that ran.
        // The cast is unchecked and relies on the factory making a CTransiter3D.
        transiterForm = static_cast<CTransiter3D*>(control.GetTransiter())->IsRenderTargetForm();
        EXPECT_TRUE(control.BeginTransition(kind, frames));
        std::vector<Frame> out;
        for (int k = 1; k <= frames; ++k) {
            // Called before frame k is stepped, with k counted from 1, so an action at k = 3 comes
            // after two finished frames.
            if (between) between(k);
            out.push_back(Step(control));
        }
        // The transition has to be over after exactly `frames` steps. Frame k is at index k - 1,
        // and the last entry shows the new scene alone.
        EXPECT_FALSE(control.IsTransition());
        return out;
    }

    bool copyForm = false;
    uint32_t videoMemory = os::kDefaultVideoMemoryBytes;
    bool transiterForm = false;
    Scene oldScene{0xFF20C040, 0xFFF08010, 100.0f};
    Scene newScene{0xFF3050E0, 0xFF10F0F0, 430.0f};
};

TEST_F(TransitionTest, FadeFollowsTheModelInBothCaptureForms) {
    // Both reference pictures are taken before the device is remade and serve for both forms.
    const Frame oldPicture = Alone(oldScene);
    const Frame newPicture = Alone(newScene);
    ASSERT_NE(oldPicture, newPicture);
    std::vector<Frame> forms[2];
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy form" : "render-target form");
        Remake(copy);
        // The bool is the index: 0 holds the render-target frames, 1 the copy frames.
        forms[copy] = Run(1, 4);
        EXPECT_EQ(transiterForm, !copy);
        const std::vector<Frame>& frames = forms[copy];
        for (int k = 1; k < 4; ++k) {
            // Progress runs to 1024 and a quarter of it is taken from 255: k = 1, 2, 3 give
            // progress 256, 512, 768 and alpha 191, 127, 63.
            const uint32_t alpha = 255 - (1024 * k / 4) / 4;
            EXPECT_EQ(Diff(frames[static_cast<size_t>(k - 1)], BlendFrames(oldPicture, newPicture, alpha)), "") << k;
        }
        EXPECT_EQ(Diff(frames.back(), newPicture), "");
    }
    EXPECT_EQ(forms[0], forms[1]);
}

TEST_F(TransitionTest, NoneShowsTheIncomingPictureAndFlashItsColour) {
    const Frame newPicture = Alone(newScene);
    for (const Frame& f : Run(0, 3)) EXPECT_EQ(Diff(f, newPicture), "");
    DuruZudo::Trans3DFlushColor = 0xFF102030;
    const std::vector<Frame> flashed = Run(-1, 3);
    // Captured pixels carry no alpha, so 0xFF102030 is expected back as 0x102030.
    EXPECT_EQ(flashed[0], Frame(flashed[0].size(), 0x102030));
    EXPECT_EQ(flashed[1], Frame(flashed[0].size(), 0x102030));
    EXPECT_EQ(flashed[2], newPicture);
}

TEST_F(TransitionTest, ADeviceLossInTheMiddleRecreatesTheCaptureAndFinishes) {
    const Frame oldPicture = Alone(oldScene);
    const Frame newPicture = Alone(newScene);
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy form" : "render-target form");
        Remake(copy);
        const std::vector<Frame> frames = Run(1, 6, [&](int k) {
            // The loss falls between the second and third of six frames, so frames 3 to 5 still
            // have to blend in an old picture that was captured before it.
            if (k != 3) return;
            d3d8::LoseDevices();
            ASSERT_TRUE(frame->Restore());
        });
        for (int k = 1; k < 6; ++k) {
            // Both divisions round down and their order matters: k = 1 gives 1024 / 6 = 170, then
            // 42, so alpha 213.
            const uint32_t alpha = 255 - (1024 * k / 6) / 4;
            EXPECT_EQ(Diff(frames[static_cast<size_t>(k - 1)], BlendFrames(oldPicture, newPicture, alpha)), "") << k;
        }
        EXPECT_EQ(Diff(frames.back(), newPicture), "");
    }
}

// A scene of one colour that changes every frame.
class Changing : public Scene {
public:
    // The bar lies from -1000 to -910, outside the frame, so every pixel has the background colour
    // and one pixel can stand for the whole picture.
    explicit Changing(std::vector<uint32_t> colours) : Scene(0, 0, -1000.0f), m_Colours(std::move(colours)) {}
    // The last colour stays once the list runs out. The list must not be empty, as size() - 1
    // would wrap around.
    void Update() override { m_Background = m_Colours[std::min(m_Frame++, m_Colours.size() - 1)]; }

private:
    std::vector<uint32_t> m_Colours;
    size_t m_Frame = 0;
};

struct BlurStrength {
    int asked;  // as a scenario or a save hands it over
    int alpha;  // the strength the blur blends with
};

TEST_F(TransitionTest, MotionBlurBlendsTheKeptFrameOnceOrThreeTimes) {
    const std::vector<uint32_t> colours = {0xFF0000F0, 0xFF00F000, 0xFFF00000, 0xFF808080};
    // Strengths outside 0 to 255 are clamped: -10 becomes 0 and 600 becomes 255.
    const BlurStrength strengths[] = {{100, 100}, {200, 200}, {-10, 0}, {600, 255}};
    for (const BlurStrength& strength : strengths) {
        const int alpha = strength.alpha;
        SCOPED_TRACE(strength.asked);
        CTaskControlWithTrans control;
        control.AddTask(new Changing(colours), 1, true);
        EXPECT_TRUE(control.BeginMotionBlur(strength.asked));
        EXPECT_TRUE(control.IsMotionBlur());
        uint32_t kept = 0;
        for (size_t k = 0; k < colours.size(); ++k) {
            const Frame f = Step(control);
            uint32_t expected = colours[k] & 0xFFFFFF;
            if (k > 0) {  // the first frame after Begin only keeps itself
                // Below 128 the kept frame is laid on once at full strength, from 128 up three
                // times at half: 100 gives one layer at 100, 200 three at 100, 255 three at 127.
                const int layers = alpha < 128 ? 1 : 3;
                for (int i = 0; i < layers; ++i) expected = BlendOver(kept, expected, alpha < 128 ? alpha : alpha / 2);
            }
            EXPECT_EQ(f[0], expected) << k;
            EXPECT_EQ(Diff(f, Frame(f.size(), expected)), "");
            // What is kept is the blended result, not the scene's own colour, so earlier frames go
            // on showing through later ones.
            kept = expected;
        }
        control.EndMotionBlur(0);
        EXPECT_FALSE(control.IsMotionBlur());
    }
}

TEST_F(TransitionTest, MotionBlurNeedsMoreThanFortyMebibytes) {
    // 0x2800000 is 40 * 1048576 bytes: exactly that much leaves the blur off, and one byte more
    // turns it on.
    for (uint32_t bytes : {0x2800000u, 0x2800001u}) {
        videoMemory = bytes;
        Remake(false);
        CTaskControlWithTrans control;
        control.BeginMotionBlur(100);
        EXPECT_EQ(control.IsMotionBlur(), bytes > 0x2800000u) << bytes;
    }
}

TEST_F(TransitionTest, MotionBlurFadesOutAndSurvivesADeviceLoss) {
    DuruZudo::CMotionBlur3D blur;
    blur.Begin(200);
    ASSERT_TRUE(blur.IsActive());
    blur.FadeOut(4);
    std::vector<int> alphas;
    // Four updates take 200 down in steps of 50. The blur is still active before the last one, so
    // the closing 0 is recorded too.
    while (blur.IsActive()) {
        blur.Update();
        alphas.push_back(blur.GetAlpha());
    }
    EXPECT_EQ(alphas, (std::vector<int>{150, 100, 50, 0}));

    // After a reset the first frame only keeps itself.
    CTaskControlWithTrans control;
    control.AddTask(new Changing({0xFF0000F0, 0xFF00F000, 0xFFF00000}), 1, true);
    control.BeginMotionBlur(100);
    Step(control);
    d3d8::LoseDevices();
    ASSERT_TRUE(frame->Restore());
    EXPECT_TRUE(control.IsMotionBlur());
    // The second colour comes out pure, with nothing of the blue frame kept before the loss.
    EXPECT_EQ(Step(control)[0], 0x00F000u);
    // Strength 100 is below 128, so the green frame is laid once over the red one.
    EXPECT_EQ(Step(control)[0], BlendOver(0x00F000, 0xF00000, 100));
}

}  // namespace
