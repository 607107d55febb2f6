// What an input device learns of the application of the thread that creates
// it: the window handle, the window object's state, and the message hook
// list of that window.  By default it is read from the application of the
// calling thread; on a thread without an application a device has no window
// and no hook, counts the window as active and windowed, and never sees
// messages.  Tests may install a resolver of their own.
#pragma once

#include <functional>

#include "engine/base/WinMsgHook.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Input {

// A receiver of the window's messages: the window's own message hooks.
using IInputMessageHook = AppFrame::IWinMsgHook;

struct InputHost {
    HWND hwnd = nullptr;
    // The window object's state; empty when the application has no window object.
    std::function<bool()> isActive;
    std::function<bool()> isFullScreen;
    // The window's hook list; empty when there is none.
    std::function<void(IInputMessageHook*)> addHook;
    std::function<void(IInputMessageHook*)> removeHook;

    // No window object counts as active and windowed.
    bool IsActive() const { return !isActive || isActive(); }
    bool IsFullScreen() const { return isFullScreen && isFullScreen(); }
};

using InputHostResolver = InputHost (*)();
// Installs a resolver (null: the calling thread's application).  It answers
// for the calling thread.
void SetInputHostResolver(InputHostResolver resolver);
// The host of the calling thread's application, or an empty one.
InputHost GetInputHost();

}  // namespace TovoGameSDK4th::Base::Input
