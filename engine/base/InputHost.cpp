/*
 * Links an input device to the application of its thread, or leaves that to an installed resolver.
 * The resolver is loaded at each GetInputHost call, so a change affects only hosts obtained
 * afterwards. The handle in a host is a copy, while the window state is asked anew at every query.
 */
#include "engine/base/InputHost.h"

#include <atomic>

#include "engine/base/AppBase.h"
#include "engine/base/AppManager.h"
#include "engine/base/Window.h"

namespace TovoGameSDK4th::Base::Input {
namespace {

std::atomic<InputHostResolver>& Resolver() {
    static std::atomic<InputHostResolver> resolver{nullptr};
    return resolver;
}

// The window, window state and hook list of the calling thread's application.
InputHost ApplicationHost() {
    InputHost host;
    host.hwnd = AppFrame::GetCurrentHWnd();
    AppFrame::IAppBase* app = AppFrame::GetCurrentApp();
    if (app == nullptr) return host;
    if (AppFrame::IWindow* window = app->GetWindow()) {
        // Both lambdas hold the raw window pointer, so the window must outlive every use of the
        // host.
        host.isActive = [window] { return window->IsActive(); };
        host.isFullScreen = [window] { return window->IsFullScreen(); };
    }
    host.addHook = [](IInputMessageHook* hook) { AppFrame::AddWinMsgHook(hook); };
    host.removeHook = [](IInputMessageHook* hook) { AppFrame::RemoveWinMsgHook(hook); };
    return host;
}

}  // namespace

void SetInputHostResolver(InputHostResolver resolver) { Resolver().store(resolver); }

InputHost GetInputHost() {
    const InputHostResolver resolver = Resolver().load();
    return resolver != nullptr ? resolver() : ApplicationHost();
}

}  // namespace TovoGameSDK4th::Base::Input
