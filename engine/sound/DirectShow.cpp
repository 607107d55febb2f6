/*
 * Keeps one CDirectShow per window in a locked, process-wide list and creates the graphs that
 * movies play through. Initialize adds a window's entry, Find hands it out, and the entries stay
 * until the manager is destroyed. An entry holds the component runtime started from its
 * constructor to its destructor.
 */
#include "engine/sound/DirectShow.h"

#include <new>

#include "engine/base/Singleton.h"
#include "engine/base/ThreadLocal.h"

namespace TovoGameSDK4th::Base::Multimedia {

using Thread::CCriticalLock;

CDirectShow::CDirectShow(HWND window) : m_Window(window) { Thread::ComInitializeThread(); }

CDirectShow::~CDirectShow() { Thread::ComUninitializeThread(); }

// Returns null when memory runs out. The caller owns the graph and gives it back through
// ReleaseGraph, which matches this new with its delete.
IGraphBuilder* CDirectShow::CreateGraph() { return new (std::nothrow) IGraphBuilder; }

void CDirectShow::ReleaseGraph(IGraphBuilder* graph) { delete graph; }

CDirectShowManager* CDirectShowManager::GetInstance() {
    // The start-up counts are built first, so they outlive the registry
    // whose entries count down when it is destroyed at exit.
    Thread::GetComInitializeCount();
    return Thread::LazySingleton<CDirectShowManager>::GetInstance();
}

CDirectShowManager::~CDirectShowManager() {
    for (CDirectShow* entry : m_List) delete entry;
    m_List.clear();
}

bool CDirectShowManager::Initialize(HWND window) {
    CCriticalLock lock(m_Lock);
    if (_FindLocked(window) == nullptr) m_List.push_back(new CDirectShow(window));
    return true;
}

// The lock covers the search alone; the returned object still belongs to the registry, so callers
// must not delete it.
CDirectShow* CDirectShowManager::Find(HWND window) {
    CCriticalLock lock(m_Lock);
    return _FindLocked(window);
}

// The caller must already hold m_Lock.
CDirectShow* CDirectShowManager::_FindLocked(HWND window) {
    for (CDirectShow* entry : m_List) {
        if (entry->GetWindow() == window) return entry;
    }
    return nullptr;
}

}  // namespace TovoGameSDK4th::Base::Multimedia
