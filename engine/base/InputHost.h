// What an input device learns of the application of the thread that creates
// it: the window handle, the window object's state, and the message hook
// list of that window.  The application layer installs the resolver; without
// one (or on a thread without an application) a device has no window and no
// hook, counts the window as active and windowed, and never sees messages.
#pragma once

#include <functional>

#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Input {

// A receiver of the window's messages, called from its window procedure.
class IInputMessageHook {
public:
    // Non-zero when the message was handled (ends the dispatch).
    virtual LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
    virtual ~IInputMessageHook() = default;
};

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
// Installs the resolver (null: none).  It answers for the calling thread.
void SetInputHostResolver(InputHostResolver resolver);
// The host of the calling thread's application, or an empty one.
InputHost GetInputHost();

}  // namespace TovoGameSDK4th::Base::Input
