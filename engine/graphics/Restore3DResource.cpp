#include "engine/graphics/Restore3DResource.h"

#include <algorithm>

#include "engine/base/AppManager.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

bool CRestore3DResourceManager::_HasAlive(const std::vector<Entry>& list, IRestore3DResource* resource,
                                          HWND window) {
    return std::any_of(list.begin(), list.end(), [&](const Entry& e) {
        return e.alive && e.resource == resource && e.window == window;
    });
}

void CRestore3DResourceManager::Register(IRestore3DResource* resource, HWND window) {
    Thread::CCriticalLock lock(m_Lock);
    if (!m_Notifying) {
        if (!_HasAlive(m_Registered, resource, window)) m_Registered.push_back({resource, window, true});
        return;
    }
    if (resource == m_Current) return;
    if (_HasAlive(m_Registered, resource, window) || _HasAlive(m_Pending, resource, window)) return;
    m_Pending.push_back({resource, window, true});
}

void CRestore3DResourceManager::Unregister(IRestore3DResource* resource) {
    Thread::CCriticalLock lock(m_Lock);
    auto first = std::find_if(m_Registered.begin(), m_Registered.end(),
                              [&](const Entry& e) { return e.resource == resource; });
    if (!m_Notifying) {
        if (first != m_Registered.end()) m_Registered.erase(first);
        return;
    }
    if (resource == m_Current) return;
    if (first != m_Registered.end()) first->alive = false;
    // A registration made during this notification must not outlive the
    // resource: its pending entry goes too.
    std::erase_if(m_Pending, [&](const Entry& e) { return e.resource == resource; });
}

void CRestore3DResourceManager::_Notify(HWND window, Callback callback) {
    Thread::CCriticalLock lock(m_Lock);
    const bool outer = !m_Notifying;
    IRestore3DResource* const previous = m_Current;
    m_Notifying = true;
    // Entries are only appended to the pending list or flagged while the
    // walk runs, so indices stay valid.
    for (size_t i = 0; i < m_Registered.size(); ++i) {
        const Entry entry = m_Registered[i];
        if (!entry.alive || entry.window != window) continue;
        m_Current = entry.resource;
        (entry.resource->*callback)();
        m_Current = previous;
    }
    if (!outer) return;
    m_Notifying = false;
    m_Registered.insert(m_Registered.end(), m_Pending.begin(), m_Pending.end());
    m_Pending.clear();
    std::erase_if(m_Registered, [](const Entry& e) { return !e.alive; });
}

void CRestore3DResourceManager::NotifyLost(HWND window) { _Notify(window, &IRestore3DResource::OnLostDevice); }
void CRestore3DResourceManager::NotifyRestore(HWND window) {
    _Notify(window, &IRestore3DResource::OnResetDevice);
}
void CRestore3DResourceManager::NotifyDestroy(HWND window) {
    _Notify(window, &IRestore3DResource::OnDestroyDevice);
}

size_t CRestore3DResourceManager::CountRegistered(IRestore3DResource* resource) {
    Thread::CCriticalLock lock(m_Lock);
    auto count = [&](const std::vector<Entry>& list) {
        return std::count_if(list.begin(), list.end(),
                             [&](const Entry& e) { return e.alive && e.resource == resource; });
    };
    return static_cast<size_t>(count(m_Registered) + count(m_Pending));
}

void RegisterRestore3DResource(IRestore3DResource* resource, HWND window) {
    CRestore3DResourceManager::GetInstance()->Register(resource, window);
}
void RegisterRestore3DResource(IRestore3DResource* resource) {
    RegisterRestore3DResource(resource, AppFrame::GetCurrentHWnd());
}
void UnregisterRestore3DResource(IRestore3DResource* resource) {
    CRestore3DResourceManager::GetInstance()->Unregister(resource);
}
void NotifyLost3DResource(HWND window) { CRestore3DResourceManager::GetInstance()->NotifyLost(window); }
void NotifyRestore3DResource(HWND window) { CRestore3DResourceManager::GetInstance()->NotifyRestore(window); }
void NotifyDestroy3DResource(HWND window) { CRestore3DResourceManager::GetInstance()->NotifyDestroy(window); }

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
