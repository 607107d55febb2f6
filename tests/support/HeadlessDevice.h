// A headless window of a given size, registered as the thread's application,
// and the draw frame of its device: for benchmarks and fuzz targets that
// draw without a game or a test fixture.
#pragma once

#include <memory>

#include "engine/base/AppManager.h"
#include "engine/base/Window.h"
#include "engine/graphics/Direct3D8.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/pixel/MulTable.h"
#include "platform/d3d8/Settings.h"
#include "platform/os/VideoMemory.h"
#include "platform/window/Window.h"
#include "tests/support/WindowOnlyApp.h"

namespace gloam::testing {

// Sets up a windowless drawing environment in its constructor and takes it down in its destructor.
// Blend tables, the headless backend, video memory and settings are prepared before the window is
// created; the application is then registered, and the draw frame is made last. Callers draw
// through the frame while the object lives.
class HeadlessDevice {
public:
    HeadlessDevice(int width, int height) {
        namespace AppFrame = TovoGameSDK4th::Base::AppFrame;
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        window::Startup(window::Backend::kHeadless);
        os::ResetVideoMemory();
        d3d8::ResetSettings();
        AppFrame::CWindowInfo info;
        info.m_Width = width;
        info.m_Height = height;
        m_Window.Create(info);
        AppFrame::RegisterApp(&m_App);
        d3d8::ResetSettings();
        m_Window.SetClientSize(width, height);
        // The lambda holds both sizes by value, so it outlives the constructor's arguments, and it
        // gives the same size whatever handle is passed.
        d3d8::CurrentSettings().clientSize = [width, height](HWND) { return SIZE{width, height}; };
        m_Frame = std::make_unique<TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame>();
    }
    ~HeadlessDevice() {
        // The frame goes before the manager is released, and the window is destroyed last because
        // its handle is still needed for that release.
        m_Frame.reset();
        TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DManager::Release(m_Window.GetHWnd());
        TovoGameSDK4th::Base::AppFrame::UnregisterApp(&m_App);
        m_Window.Destroy();
        window::Shutdown();
    }
    HeadlessDevice(const HeadlessDevice&) = delete;
    HeadlessDevice& operator=(const HeadlessDevice&) = delete;

    TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame& Frame() { return *m_Frame; }
    HWND Window() { return m_Window.GetHWnd(); }
    TovoGameSDK4th::Base::AppFrame::IAppBase* App() { return &m_App; }

private:
    TovoGameSDK4th::Base::AppFrame::CWindow m_Window;
    // Declared after m_Window, whose address it takes.
    WindowOnlyApp m_App{&m_Window};
    std::unique_ptr<TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame> m_Frame;
};

}  // namespace gloam::testing
