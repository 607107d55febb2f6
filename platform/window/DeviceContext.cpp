// Device contexts of windows and of the screen: memory contexts of the text
// layer, made on GetDC and deleted on ReleaseDC.
#include "platform/gdi/WinGdi.h"
#include "platform/window/WindowSystem.h"

using namespace window::detail;

HDC GetDC(HWND window) {
    if (window && !IsWindow(window)) return nullptr;
    return CreateCompatibleDC(nullptr);
}

int ReleaseDC(HWND window, HDC dc) {
    (void)window;
    return dc && DeleteDC(dc) ? 1 : 0;
}
