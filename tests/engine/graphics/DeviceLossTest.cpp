/*
 * Tests what resources go through when a device is lost, restored or destroyed. The first half
 * drives the restore registry alone, with recorders that write name and notice into one shared
 * list, so the order and number of calls can be compared at once. Their callbacks also change the
 * registry in the middle of a walk. The second half uses a headless frame: LoseDevices causes the
 * loss, and Present, BeginScene or Restore then tries to bring the device back. Recorders are
 * registered by plain pointer in a registry that outlives the test, so they have to be
 * unregistered before they die.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceReference.h"
#include "engine/graphics/D3DShader.h"
#include "engine/graphics/D3DVertexBuffer.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/graphics/Restore3DResource.h"
#include "platform/os/ShiftJis.h"
#include "tests/engine/graphics/D3DFixture.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics::Graphics3D;

using Events = std::vector<std::string>;

// Writes what it is told into a shared list; actions run inside its callbacks.
class Recorder : public IRestore3DResource {
public:
    Recorder(std::string name, Events* events) : name_(std::move(name)), events_(events) {}
    void OnLostDevice() override { Note("lost", onLost); }
    void OnResetDevice() override { Note("reset", onReset); }
    void OnDestroyDevice() override { Note("destroy", onDestroy); }
    std::function<void()> onLost, onReset, onDestroy;

private:
    // The event is written before the action runs, so whatever the action causes comes after it in
    // the list.
    void Note(const char* what, const std::function<void()>& action) {
        events_->push_back(name_ + ":" + what);
        if (action) action();
    }
    std::string name_;
    Events* events_;
};

// A made-up handle is enough here, because these tests use the window just as a key that tells
// entries apart.
HWND FakeWindow(uintptr_t n) { return reinterpret_cast<HWND>(n); }

class RestoreRegistryTest : public ::testing::Test {
protected:
    // Clears all three whatever the test did, since unregistering a resource that is not
    // registered does nothing.
    void TearDown() override {
        for (Recorder* r : {&a, &b, &c}) UnregisterRestore3DResource(r);
    }
    Events events;
    Recorder a{"a", &events}, b{"b", &events}, c{"c", &events};
    const HWND window = FakeWindow(0x1001);
    const HWND other = FakeWindow(0x1002);
};

TEST_F(RestoreRegistryTest, NotifiesLiveEntriesOfTheWindowInRegistrationOrder) {
    RegisterRestore3DResource(&b, window);
    RegisterRestore3DResource(&a, window);
    // The repeated call must neither add an entry nor move b behind a, as the expected order
    // shows.
    RegisterRestore3DResource(&b, window);  // once only
    RegisterRestore3DResource(&c, other);
    NotifyLost3DResource(window);
    NotifyRestore3DResource(window);
    NotifyDestroy3DResource(other);
    EXPECT_EQ(events, (Events{"b:lost", "a:lost", "b:reset", "a:reset", "c:destroy"}));
    UnregisterRestore3DResource(&b);
    UnregisterRestore3DResource(&b);  // not registered: nothing
    events.clear();
    NotifyLost3DResource(window);
    EXPECT_EQ(events, Events{"a:lost"});
}

TEST_F(RestoreRegistryTest, OwnReleaseAndRecreationInsideTheCallbackKeepOneEntry) {
    RegisterRestore3DResource(&a, window);
    // Stands for a resource that releases itself on loss and is created again on reset. Although a
    // unregisters itself here, the reset notice must still reach it. Afterwards the count must be
    // 1: a 0 would mean the entry was lost, a 2 that it was doubled.
    a.onLost = [&] { UnregisterRestore3DResource(&a); };
    a.onReset = [&] { RegisterRestore3DResource(&a, window); };
    NotifyLost3DResource(window);
    NotifyRestore3DResource(window);
    EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountRegistered(&a), 1u);
    events.clear();
    NotifyLost3DResource(window);
    EXPECT_EQ(events, Events{"a:lost"});
}

TEST_F(RestoreRegistryTest, ChangesByOtherResourcesTakeEffectAfterTheWalk) {
    RegisterRestore3DResource(&a, window);
    RegisterRestore3DResource(&b, window);
    a.onReset = [&] { RegisterRestore3DResource(&c, window); };  // created by a: next time
    a.onLost = [&] { UnregisterRestore3DResource(&b); };         // destroyed by a: not called
    NotifyLost3DResource(window);
    // Reaches a alone: b is gone since the loss, and c is registered in the course of this walk,
    // so its first notice comes with the next one.
    NotifyRestore3DResource(window);
    EXPECT_EQ(events, (Events{"a:lost", "a:reset"}));
    events.clear();
    a.onReset = nullptr;
    NotifyRestore3DResource(window);
    EXPECT_EQ(events, (Events{"a:reset", "c:reset"}));
}

TEST_F(RestoreRegistryTest, ManyEndedRegistrationsLeaveTheRestInTheirOrder) {
    // Enough registrations end, before a walk and during one, that the
    // registry gathers its gaps up more than once.
    std::vector<std::unique_ptr<Recorder>> many;
    for (int i = 0; i < 400; ++i) many.push_back(std::make_unique<Recorder>(std::to_string(i), &events));
    for (auto& r : many) RegisterRestore3DResource(r.get(), window);
    for (int i = 0; i < 400; ++i) {
        // Keeps 3, 7, 11 and so on up to 399, which is 100 of the 400. The gaps must not disturb
        // the order of those that stay.
        if (i % 4 != 3) UnregisterRestore3DResource(many[i].get());
    }
    RegisterRestore3DResource(many[3].get(), window);   // still there: once only
    RegisterRestore3DResource(many[0].get(), window);   // back, now the last
    many[7]->onLost = [&] {
        // Ends the remaining 98, from 11 to 399, while the walk stands at 7. The walk must skip
        // them all and still reach 0, which was registered again at the end.
        for (int i = 11; i < 400; i += 4) UnregisterRestore3DResource(many[i].get());
    };
    NotifyLost3DResource(window);
    EXPECT_EQ(events, (Events{"3:lost", "7:lost", "0:lost"}));
    events.clear();
    many[7]->onLost = nullptr;
    NotifyLost3DResource(window);
    EXPECT_EQ(events, (Events{"3:lost", "7:lost", "0:lost"}));
    for (int i : {0, 3, 7}) EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountRegistered(many[i].get()), 1u);
    EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountRegistered(many[11].get()), 0u);
    // Must run before many frees the recorders; for those already taken out it does nothing.
    for (auto& r : many) UnregisterRestore3DResource(r.get());
}

TEST_F(RestoreRegistryTest, ResourceCreatedAndDestroyedDuringOneNotificationIsNeverCalled) {
    // b registers while a's callback runs (a pending entry) and is freed in
    // the same walk: the freed object must not be called afterwards.
    auto* made = new Recorder("made", &events);
    RegisterRestore3DResource(&a, window);
    RegisterRestore3DResource(&b, window);
    a.onLost = [&] { RegisterRestore3DResource(made, window); };
    b.onLost = [&] {
        // Has to come before the delete, since the registry still has a pending pointer to this
        // object.
        UnregisterRestore3DResource(made);
        delete made;
        made = nullptr;
    };
    NotifyLost3DResource(window);
    a.onLost = b.onLost = nullptr;
    NotifyRestore3DResource(window);
    EXPECT_EQ(events, (Events{"a:lost", "b:lost", "a:reset", "b:reset"}));
}

// ---- the device: loss between two draws of one frame ----

struct Vertex {
    // Four floats and then a colour, in the order kVertexFormat describes, so the struct can be
    // copied into the vertex buffer as it is.
    float x, y, z, rhw;
    D3DCOLOR color;
};
constexpr DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Gives red whatever the vertices say. The quad's vertices are green, so a red pixel proves that
// the pixel shader was in use.
const char kRedShader[] = "ps.1.1\ndef c0, 1.0, 0.0, 0.0, 1.0\nmov r0, c0\n";

class FrameCapture : public d3d8::IPresenter {
public:
    void PresentFrame(const d3d8::PresentedFrame& frame) override {
        width = frame.width;
        pixels.assign(frame.height * frame.width, 0);
        // Copies row by row because the frame's pitch may be larger than width * 4, while pixels
        // is packed without gaps.
        for (UINT y = 0; y < frame.height; ++y)
            std::memcpy(&pixels[y * frame.width], static_cast<const uint8_t*>(frame.bits) + y * frame.pitch,
                        frame.width * 4);
        ++count;
    }
    uint32_t At(int x, int y) const { return pixels[y * width + x] & 0xffffff; }
    UINT width = 0;
    std::vector<uint32_t> pixels;
    int count = 0;
};

class DeviceLossTest : public gloam::testing::D3DFixture {
protected:
    // The base comes first, as it resets the device settings. Its TearDown also removes the
    // presenter, before capture is destroyed.
    void SetUp() override {
        D3DFixture::SetUp();
        d3d8::SetPresenter(&capture);
    }
    // A quad over the left half of the screen.
    static bool FillQuad(CD3DVertexBuffer& vb) {
        if (!vb.Lock()) return false;
        const float w = kWidth / 2.0f, h = kHeight;
        // Corners in strip order: top left, top right, bottom left, bottom right, which makes two
        // triangles. With kWidth 64 the quad ends at x = 32, so columns 0 to 31 are covered.
        const Vertex quad[4] = {
            {0, 0, 0, 1, 0xff00ff00}, {w, 0, 0, 1, 0xff00ff00}, {0, h, 0, 1, 0xff00ff00}, {w, h, 0, 1, 0xff00ff00}};
        std::memcpy(vb.GetLockedData(), quad, sizeof quad);
        vb.Unlock();
        return true;
    }
    static bool DrawQuad(CD3DDevice* device, CD3DVertexBuffer& vb, CD3DPixelShader& shader) {
        // The chain stops at the first call that fails, so a lost device shows up as false.
        return device->SetVertexShader(kVertexFormat) && device->SetVertexBuffer(&vb) &&
               device->SetPixelShader(shader.GetHandle()) && device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 0);
    }

    FrameCapture capture;
};

TEST_F(DeviceLossTest, FrameSurvivesALossBetweenTwoDraws) {
    Events events;
    // Held by pointer so that the test can destroy the frame, and the device with it, while the
    // recorders are still alive.
    auto frame = std::make_unique<CDirect3DDrawFrame>();
    CD3DDevice* device = frame->GetDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_FALSE(device->IsDeviceLost());

    Recorder first("first", &events), killer("killer", &events);
    auto victim = std::make_unique<Recorder>("victim", &events);
    RegisterRestore3DResource(&first);
    CD3DVertexBuffer vb;
    ASSERT_TRUE(vb.Create(sizeof(Vertex), kVertexFormat, 4, D3DPOOL_DEFAULT, false, true));
    ASSERT_TRUE(FillQuad(vb));
    CD3DPixelShader shader;
    ASSERT_TRUE(shader.CreateShader(kRedShader, sizeof kRedShader - 1));
    RegisterRestore3DResource(&killer);
    RegisterRestore3DResource(victim.get());
    // The victim is registered after the killer, so it is freed in the walk before its turn comes.
    // The registry must not call it then.
    killer.onLost = [&] {
        UnregisterRestore3DResource(victim.get());
        victim.reset();
    };
    // A managed texture lives through the reset with its pixels.
    IDirect3DTexture8* managed = device->CreateTexture(4, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false, false);
    ASSERT_NE(managed, nullptr);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    static_cast<uint32_t*>(locked.pBits)[0] = 0x12345678;
    managed->UnlockRect(0);
    // Emptied so that the check after the restore proves that loss and recovery wrote no line.
    log.Clear();

    ASSERT_TRUE(frame->BeginScene());
    frame->Clear(0xff000000);
    ASSERT_TRUE(DrawQuad(device, vb, shader));
    d3d8::LoseDevices();
    EXPECT_FALSE(DrawQuad(device, vb, shader));  // refused while lost
    EXPECT_TRUE(frame->IsDeviceLost());
    frame->EndScene();
    EXPECT_FALSE(frame->Present());  // fails, and restores at once
    EXPECT_FALSE(frame->IsDeviceLost());
    EXPECT_EQ(events, (Events{"first:lost", "killer:lost", "first:reset", "killer:reset"}));
    EXPECT_TRUE(log.Lines().empty());

    // Default-pool buffer rebuilt with its parameters, shader from its text.
    ASSERT_NE(vb.GetBuffer(), nullptr);
    EXPECT_EQ(vb.GetVertexSize(), sizeof(Vertex));
    EXPECT_EQ(vb.GetUsage(), D3DUSAGE_WRITEONLY);
    EXPECT_NE(shader.GetHandle(), 0u);
    // The buffer is built again inside the reset notice and must not end up registered twice.
    EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountRegistered(&vb), 1u);
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[0], 0x12345678u);
    managed->UnlockRect(0);
    // This texture came straight from the device and is not in the registry, so the test has to
    // release it itself.
    managed->Release();

    ASSERT_TRUE(FillQuad(vb));  // the owner writes the vertices again
    ASSERT_TRUE(frame->BeginScene());
    frame->Clear(0xff000000);
    ASSERT_TRUE(DrawQuad(device, vb, shader));
    ASSERT_TRUE(frame->EndScene());
    ASSERT_TRUE(frame->Present());
    ASSERT_GE(capture.count, 1);
    // Red means that the rebuilt shader was bound and the buffer filled again: a lost shader would
    // show green vertices, an undrawn quad black.
    EXPECT_EQ(capture.At(0, 0), 0xff0000u);
    EXPECT_EQ(capture.At(kWidth / 2 - 1, kHeight - 1), 0xff0000u);
    // Column 32 is the first one outside the quad and keeps the black of Clear.
    EXPECT_EQ(capture.At(kWidth / 2, 0), 0u);
    EXPECT_TRUE(log.Lines().empty());

    // Going away: every live resource hears it once, in order.
    events.clear();
    frame.reset();
    EXPECT_EQ(events, (Events{"first:destroy", "killer:destroy"}));
    EXPECT_EQ(vb.GetBuffer(), nullptr);
    EXPECT_EQ(shader.GetHandle(), 0u);
    // The recorders are local, so their pointers must leave the registry before the function
    // returns.
    UnregisterRestore3DResource(&first);
    UnregisterRestore3DResource(&killer);
}

TEST_F(DeviceLossTest, MinimisedWindowKeepsTheDeviceLostWithoutASecondLossNotice) {
    Events events;
    CDirect3DDrawFrame frame;
    Recorder watcher("watcher", &events);
    RegisterRestore3DResource(&watcher);
    d3d8::LoseDevices();
    ShowWindow(hwnd, SW_MINIMIZE);
    EXPECT_FALSE(frame.BeginScene());  // one restore attempt, which fails
    EXPECT_TRUE(frame.IsDeviceLost());
    EXPECT_FALSE(frame.Restore());
    // Two attempts to restore have failed by now, but the watcher heard of the loss once. A second
    // notice may come only after a reset.
    EXPECT_EQ(events, Events{"watcher:lost"});
    ShowWindow(hwnd, SW_RESTORE);
    SetActiveWindow(hwnd);
    EXPECT_TRUE(frame.Restore());
    EXPECT_EQ(events, (Events{"watcher:lost", "watcher:reset"}));
    EXPECT_TRUE(frame.BeginScene());
    frame.EndScene();
    UnregisterRestore3DResource(&watcher);
}

TEST_F(DeviceLossTest, ShadersKeepTheirTextAndDeclaration) {
    CDirect3DDrawFrame frame;
    CD3DDevice* device = frame.GetDevice();
    // The token 0xFFFFFFFF ends a declaration. The value behind it must not be taken over, so the
    // shader keeps four tokens of these five.
    const DWORD declaration[] = {0x20000000, 0x40020000, 0x40010001, 0xFFFFFFFF, 0x12345678};
    const char vsText[] = "vs.1.1\nmov oPos, v0\nmov oT0, v1\n";
    CD3DVertexShader vs;
    ASSERT_TRUE(vs.CreateShader(declaration, vsText, sizeof vsText - 1));
    EXPECT_EQ(vs.GetDeclaration(), (std::vector<DWORD>{0x20000000, 0x40020000, 0x40010001, 0xFFFFFFFF}));
    CD3DPixelShader ps;
    ASSERT_TRUE(ps.CreateShader(kRedShader, sizeof kRedShader - 1));
    ASSERT_TRUE(device->SetPixelShader(ps.GetHandle()));
    ASSERT_TRUE(device->SetVertexShader(vs.GetHandle()));

    d3d8::LoseDevices();
    ASSERT_TRUE(frame.Restore());
    EXPECT_NE(vs.GetHandle(), 0u);
    EXPECT_NE(ps.GetHandle(), 0u);
    EXPECT_EQ(vs.GetDeclaration().size(), 4u);
    ASSERT_TRUE(device->SetPixelShader(ps.GetHandle()));
    ps.Release();  // the bound shader is unbound first
    EXPECT_EQ(device->GetPixelShader(), 0u);

    log.Clear();
    const char broken[] = "ps.1.1\nnosuchop r0, c0\n";
    EXPECT_FALSE(ps.CreateShader(broken, sizeof broken - 1));
    EXPECT_EQ(ps.GetHandle(), 0u);
    ASSERT_EQ(log.Lines().size(), 1u);
    // The expected line is joined from plain ASCII and a Shift-JIS part, because the log is
    // written in that encoding.
    EXPECT_EQ(log.Lines()[0], std::string("CD3DPixelShader::CreateShader() D3DXAssembleShader()") +
                                  SJIS("に失敗[APIReturnValue:") + "D3DXERR_INVALIDDATA]");
    // The red shader was released and the broken one was not kept, so this second loss must bring
    // neither of them back.
    d3d8::LoseDevices();
    ASSERT_TRUE(frame.Restore());
    EXPECT_EQ(ps.GetHandle(), 0u);  // nothing saved: no retry
}

}  // namespace
