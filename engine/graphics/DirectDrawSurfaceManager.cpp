/*
 * Keeps a locked list of surfaces with their owners and releases one owner's surfaces in a single
 * sweep. Calls to Register and Unregister made from inside Release find m_Releasing set: they
 * leave the length of m_List alone, queueing additions in m_Pending and clearing alive flags, and
 * the sweep settles both at its end.
 */
#include <algorithm>

#include "engine/graphics/DirectDrawSurface.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

void CDirectDrawSurfaceManager::Register(IDDrawSurface* surface, CDirectDraw* owner) {
    Thread::CCriticalLock lock(m_Lock);
    if (!m_Releasing) {
        m_List.push_back({surface, owner, true});
        return;
    }
    if (surface != m_Current) m_Pending.push_back({surface, owner, true});
}

void CDirectDrawSurfaceManager::Unregister(IDDrawSurface* surface) {
    Thread::CCriticalLock lock(m_Lock);
    auto same = [surface](const Entry& e) { return e.surface == surface; };
    if (!m_Releasing) {
        auto it = std::find_if(m_List.begin(), m_List.end(), same);
        if (it != m_List.end()) m_List.erase(it);
        return;
    }
    // The surface being released keeps its entry, so it is still listed, once, after the sweep.
    if (surface == m_Current) return;
    for (Entry& e : m_List)
        if (same(e)) e.alive = false;
    for (Entry& e : m_Pending)
        if (same(e)) e.alive = false;
}

void CDirectDrawSurfaceManager::ReleaseSurfacesOf(CDirectDraw* owner) {
    Thread::CCriticalLock lock(m_Lock);
    m_Releasing = true;
    for (size_t i = 0; i < m_List.size(); ++i) {
        if (!m_List[i].alive || m_List[i].owner != owner) continue;
        m_Current = m_List[i].surface;
        m_Current->Release();
        m_Current = nullptr;
    }
    m_Releasing = false;
    // Joined only after the loop, so surfaces registered during the sweep are not released by it.
    m_List.insert(m_List.end(), m_Pending.begin(), m_Pending.end());
    m_Pending.clear();
    m_List.erase(std::remove_if(m_List.begin(), m_List.end(), [](const Entry& e) { return !e.alive; }),
                 m_List.end());
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
