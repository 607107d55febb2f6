/*
 * Keeps one list of records that tie threads to their application and frame, and answers lookups
 * by window or by calling thread. Registering fills a field of the caller's record, adding the
 * record if needed; unregistering clears the field and drops records left with neither. Worker
 * threads attach to an owner's record and then find the same application. The public methods take
 * m_Lock, while the private finders expect it to be held already. The free functions at the end
 * forward to the shared instance.
 */
#include "engine/base/AppManager.h"

#include <algorithm>

#include "engine/base/AppBase.h"
#include "engine/base/Thread.h"

namespace TovoGameSDK4th::Base::AppFrame {

// A given window is matched through each application's present handle and does not fall back to
// the thread. With null the calling thread decides, as owner or as attached thread, and the first
// matching record wins.
CAppManager::Record* CAppManager::_Find(HWND window) {
    if (window != nullptr) {
        for (Record& r : m_Records)
            if (r.app != nullptr && r.app->GetHWnd() == window) return &r;
        return nullptr;
    }
    const DWORD self = Thread::GetCurrentThreadId();
    for (Record& r : m_Records) {
        if (r.owner == self) return &r;
        if (std::find(r.attached.begin(), r.attached.end(), self) != r.attached.end()) return &r;
    }
    return nullptr;
}

// The returned pointer goes into the vector, so it is good only under the lock and until records
// are added or erased.
CAppManager::Record* CAppManager::_FindOrAdd(HWND window) {
    if (Record* r = _Find(window)) return r;
    // The window is not stored; the record answers to a window only through its application.
    m_Records.push_back({Thread::GetCurrentThreadId(), nullptr, nullptr, {}});
    return &m_Records.back();
}

void CAppManager::_RemoveEmpty() {
    // A record whose application has gone stays while its frame is registered, and the other way
    // round. Its attached threads go with it.
    m_Records.erase(std::remove_if(m_Records.begin(), m_Records.end(),
                                   [](const Record& r) { return r.app == nullptr && r.frame == nullptr; }),
                    m_Records.end());
}

IAppBase* CAppManager::GetCurrentApp(HWND window) {
    Thread::CCriticalLock lock(m_Lock);
    Record* r = _Find(window);
    return r != nullptr ? r->app : nullptr;
}

IAppFrame* CAppManager::GetCurrentFrame(HWND window) {
    Thread::CCriticalLock lock(m_Lock);
    Record* r = _Find(window);
    return r != nullptr ? r->frame : nullptr;
}

HWND CAppManager::GetHWnd() {
    Thread::CCriticalLock lock(m_Lock);
    Record* r = _Find(nullptr);
    // The application's GetHWnd runs under m_Lock here and in _Find, so it must not wait for a
    // thread that needs this manager.
    return r != nullptr && r->app != nullptr ? r->app->GetHWnd() : nullptr;
}

void CAppManager::RegisterApp(IAppBase* app, HWND window) {
    Thread::CCriticalLock lock(m_Lock);
    // Application and frame registered from one thread share a record: if thread 7 registers both
    // with a null window, there is one record with owner 7.
    _FindOrAdd(window)->app = app;
}

void CAppManager::RegisterFrame(IAppFrame* frame, HWND window) {
    Thread::CCriticalLock lock(m_Lock);
    _FindOrAdd(window)->frame = frame;
}

template <class T>
void CAppManager::_ClearFirst(T* Record::*field, T* value) {
    // One body serves both fields through the member pointer. A value that no record holds changes
    // nothing.
    Thread::CCriticalLock lock(m_Lock);
    auto it = std::find_if(m_Records.begin(), m_Records.end(),
                           [&](const Record& r) { return r.*field == value; });
    if (it != m_Records.end()) (*it).*field = nullptr;
    _RemoveEmpty();
}

void CAppManager::UnregisterApp(IAppBase* app) { _ClearFirst(&Record::app, app); }

void CAppManager::UnregisterFrame(IAppFrame* frame) { _ClearFirst(&Record::frame, frame); }

void CAppManager::AttachCurrentThread(DWORD ownerThreadId) {
    Thread::CCriticalLock lock(m_Lock);
    const DWORD self = Thread::GetCurrentThreadId();
    // Without a record for that owner nothing happens, so the owner must have registered before
    // its workers attach.
    for (Record& r : m_Records)
        if (r.owner == ownerThreadId) r.attached.push_back(self);
}

// The hook list is entered after this manager's lock is left: a hook that
// runs under the list's lock may ask this manager for its window, so holding
// both here would deadlock against it.
IWindow* CAppManager::_WindowOf(HWND window) {
    Thread::CCriticalLock lock(m_Lock);
    Record* r = _Find(window);
    return r != nullptr && r->app != nullptr ? r->app->GetWindow() : nullptr;
}

void CAppManager::AddWinMsgHook(IWinMsgHook* hook, HWND window) {
    // The hook is dropped without notice when there is no record, application or window yet.
    if (IWindow* w = _WindowOf(window)) w->AddMsgHook(hook);
}

void CAppManager::RemoveWinMsgHook(IWinMsgHook* hook, HWND window) {
    if (IWindow* w = _WindowOf(window)) w->RemoveMsgHook(hook);
}

size_t CAppManager::GetRecordCount() {
    Thread::CCriticalLock lock(m_Lock);
    return m_Records.size();
}

CAppManager* GetAppManager() { return CAppManager::GetInstance(); }
HWND GetCurrentHWnd() { return GetAppManager()->GetHWnd(); }
IAppBase* GetCurrentApp(HWND window) { return GetAppManager()->GetCurrentApp(window); }
void RegisterApp(IAppBase* app, HWND window) { GetAppManager()->RegisterApp(app, window); }
void RegisterFrame(IAppFrame* frame, HWND window) { GetAppManager()->RegisterFrame(frame, window); }
void UnregisterApp(IAppBase* app) { GetAppManager()->UnregisterApp(app); }
void UnregisterFrame(IAppFrame* frame) { GetAppManager()->UnregisterFrame(frame); }
void AttachCurrentThread(DWORD ownerThreadId) { GetAppManager()->AttachCurrentThread(ownerThreadId); }
void AddWinMsgHook(IWinMsgHook* hook, HWND window) { GetAppManager()->AddWinMsgHook(hook, window); }
void RemoveWinMsgHook(IWinMsgHook* hook, HWND window) { GetAppManager()->RemoveWinMsgHook(hook, window); }

}  // namespace TovoGameSDK4th::Base::AppFrame
