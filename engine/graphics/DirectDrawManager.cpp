/*
 * Implements the registry of DirectDraw objects, keyed by window handle. Initialize adds an object
 * only if its interface exists, Get searches the list, and Release removes and deletes; whatever
 * is left is logged and deleted by the destructor. Initialize calls Get while holding m_Lock, so
 * that lock must be re-entrant.
 */
#include <algorithm>

#include "engine/base/DebugLog.h"
#include "engine/graphics/DirectDraw.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

CDirectDrawManager::~CDirectDrawManager() {
    if (m_List.empty()) return;
    DebugLog("%s", SJIS("CDirectDrawManager::~CDirectDrawManager() DirectDrawが解放されずにいるものがあります"));
    for (CDirectDraw* dd : m_List) delete dd;
    m_List.clear();
}

bool CDirectDrawManager::Initialize(HWND window) {
    Thread::CCriticalLock lock(m_Lock);
    if (Get(window) != nullptr) {
        DebugLog("%s", SJIS("CDirectDrawManager::Initialize() hWndにDirectDrawが複数作成されようとしました"));
        return false;
    }
    auto* dd = new CDirectDraw(window);
    if (dd->GetDirectDraw() == nullptr) {
        delete dd;
        return false;
    }
    m_List.push_back(dd);
    return true;
}

CDirectDraw* CDirectDrawManager::Get(HWND window) {
    Thread::CCriticalLock lock(m_Lock);
    auto it = std::find_if(m_List.begin(), m_List.end(),
                           [window](CDirectDraw* dd) { return dd->GetHWnd() == window; });
    return it != m_List.end() ? *it : nullptr;
}

void CDirectDrawManager::Release(HWND window) {
    Thread::CCriticalLock lock(m_Lock);
    auto it = std::find_if(m_List.begin(), m_List.end(),
                           [window](CDirectDraw* dd) { return dd->GetHWnd() == window; });
    if (it == m_List.end()) return;
    CDirectDraw* dd = *it;
    // Unlisted before deletion, so a Get from within the destructor returns null instead of an
    // object half torn down.
    m_List.erase(it);
    delete dd;
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
