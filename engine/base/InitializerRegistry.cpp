/*
 * Keeps two callback lists behind one lock and drains each on request. The free functions at the
 * end reach one shared instance through LazySingleton, and the startup and shutdown variants
 * differ only in the list they pass to Add and Run. A callback runs once per registration, since
 * running a list also empties it.
 */
#include "engine/base/InitializerRegistry.h"

#include "engine/base/Singleton.h"

namespace TovoGameSDK4th::Base::AppFrame {

void CInitializerRegistry::Add(std::vector<Holder>& list, Template::function_callback* callback) {
    if (callback == nullptr) return;
    Thread::CCriticalLock lock(m_Lock);
    list.emplace_back(callback);
}

void CInitializerRegistry::Run(std::vector<Holder>& list) {
    // Callbacks may register further ones; those wait for the next run.
    std::vector<Holder> taken;
    {
        Thread::CCriticalLock lock(m_Lock);
        taken.swap(list);
    }
    // The lock is released here, so a slow callback does not block other threads that register or
    // ask for the counts. Those counts already exclude the callbacks taken for this run.
    for (const Holder& holder : taken) holder.Invoke();
    Thread::CCriticalLock lock(m_Lock);
    taken.clear();
}

void CInitializerRegistry::AddStartup(Template::function_callback* callback) { Add(m_Startup, callback); }
void CInitializerRegistry::AddShutdown(Template::function_callback* callback) { Add(m_Shutdown, callback); }
void CInitializerRegistry::RunStartup() { Run(m_Startup); }
void CInitializerRegistry::RunShutdown() { Run(m_Shutdown); }

size_t CInitializerRegistry::GetStartupCount() {
    Thread::CCriticalLock lock(m_Lock);
    return m_Startup.size();
}

size_t CInitializerRegistry::GetShutdownCount() {
    Thread::CCriticalLock lock(m_Lock);
    return m_Shutdown.size();
}

CInitializerRegistry* GetInitializerRegistry() {
    return Thread::LazySingleton<CInitializerRegistry>::GetInstance();
}

void AddStartupCallback(Template::function_callback* callback) { GetInitializerRegistry()->AddStartup(callback); }
void AddShutdownCallback(Template::function_callback* callback) { GetInitializerRegistry()->AddShutdown(callback); }
void RunStartupCallbacks() { GetInitializerRegistry()->RunStartup(); }
void RunShutdownCallbacks() { GetInitializerRegistry()->RunShutdown(); }

}  // namespace TovoGameSDK4th::Base::AppFrame
