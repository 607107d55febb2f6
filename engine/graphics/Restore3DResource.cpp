/*
 * Keeps an ordered list of resource and window pairs and runs one callback on the pairs of a
 * window when its device is lost, reset or destroyed. m_Registered holds the order and m_Live
 * indexes it by resource, so the two have to change together. One lock guards both and stays held
 * through a whole walk, callbacks included. Meanwhile new pairs wait in m_Pending and ended ones
 * are only flagged, so a callback may register or unregister without moving the entries being
 * walked.
 */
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

bool CRestore3DResourceManager::_IsRegistered(IRestore3DResource* resource, HWND window) const {
    // m_Live lists live entries only, so just the window is left to compare.
    const auto found = m_Live.find(resource);
    if (found == m_Live.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(),
                       [&](size_t i) { return m_Registered[i].window == window; });
}

void CRestore3DResourceManager::_Append(const Entry& entry) {
    // The index is taken before the push, while the size still equals the slot the entry will get.
    m_Live[entry.resource].push_back(m_Registered.size());
    m_Registered.push_back(entry);
}

// Removal shifts later entries down, so m_Live is rebuilt: with B dead in A, B, C, the index of C
// goes from 2 to 1. It must not run during a walk.
void CRestore3DResourceManager::_Compact() {
    std::erase_if(m_Registered, [](const Entry& e) { return !e.alive; });
    m_Dead = 0;
    m_Live.clear();
    for (size_t i = 0; i < m_Registered.size(); ++i) m_Live[m_Registered[i].resource].push_back(i);
}

void CRestore3DResourceManager::Register(IRestore3DResource* resource, HWND window) {
    Thread::CCriticalLock lock(m_Lock);
    if (!m_Notifying) {
        if (!_IsRegistered(resource, window)) _Append({resource, window, true});
        return;
    }
    // A resource that unregisters and registers again inside its own callback keeps its entry and
    // its place; Unregister ignores it likewise.
    if (resource == m_Current) return;
    if (_IsRegistered(resource, window) || _HasAlive(m_Pending, resource, window)) return;
    m_Pending.push_back({resource, window, true});
}

void CRestore3DResourceManager::Unregister(IRestore3DResource* resource) {
    Thread::CCriticalLock lock(m_Lock);
    if (m_Notifying && resource == m_Current) return;
    if (const auto found = m_Live.find(resource); found != m_Live.end()) {
        // Its first registration goes.
        m_Registered[found->second.front()].alive = false;
        found->second.erase(found->second.begin());
        if (found->second.empty()) m_Live.erase(found);
        ++m_Dead;
    }
    if (!m_Notifying) {
        // 65 dead among 129 entries compact the list, 65 among 130 do not yet.
        if (m_Dead > 64 && m_Dead * 2 > m_Registered.size()) _Compact();
        return;
    }
    // A registration made during this notification must not outlive the
    // resource: its pending entry goes too.
    std::erase_if(m_Pending, [&](const Entry& e) { return e.resource == resource; });
}

void CRestore3DResourceManager::_Notify(HWND window, Callback callback) {
    Thread::CCriticalLock lock(m_Lock);
    // A callback may start another walk; only the outermost one merges and compacts, since the
    // outer loop still holds an index.
    const bool outer = !m_Notifying;
    IRestore3DResource* const previous = m_Current;
    m_Notifying = true;
    // Entries are only appended to the pending list or flagged while the
    // walk runs, so indices stay valid.
    for (size_t i = 0; i < m_Registered.size(); ++i) {
        const Entry entry = m_Registered[i];
        // The flag is read on arrival, so a resource unregistered by an earlier callback is
        // skipped.
        if (!entry.alive || entry.window != window) continue;
        m_Current = entry.resource;
        (entry.resource->*callback)();
        m_Current = previous;
    }
    if (!outer) return;
    m_Notifying = false;
    // These entries missed this notification and take part from the next one.
    for (const Entry& entry : m_Pending) _Append(entry);
    m_Pending.clear();
    if (m_Dead > 0) _Compact();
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
    const auto found = m_Live.find(resource);
    const size_t registered = found != m_Live.end() ? found->second.size() : 0;
    const auto pending = std::count_if(m_Pending.begin(), m_Pending.end(),
                                       [&](const Entry& e) { return e.alive && e.resource == resource; });
    return registered + static_cast<size_t>(pending);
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
