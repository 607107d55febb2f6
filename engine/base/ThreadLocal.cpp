/*
 * Keeps the list of per-thread values, which register on construction, and counts COM starts per
 * thread on top of one such value. Each access to the list holds the manager's lock. The COM
 * functions share one state, whose lock spans the whole read and update of a count.
 */
#include "engine/base/ThreadLocal.h"

#include <algorithm>

#include "engine/base/InitializerRegistry.h"

namespace TovoGameSDK4th::Base::Thread {

ThreadLocalManager::ThreadLocalManager() {
    AppFrame::AddStartupCallback(Template::MakeCallback(this, &ThreadLocalManager::DetachAll));
}

void ThreadLocalManager::Register(ThreadLocalBase* local) {
    CCriticalLock lock(m_Lock);
    m_Locals.push_back(local);
}

void ThreadLocalManager::Unregister(ThreadLocalBase* local) {
    CCriticalLock lock(m_Lock);
    auto it = std::find(m_Locals.begin(), m_Locals.end(), local);
    if (it != m_Locals.end()) m_Locals.erase(it);
}

void ThreadLocalManager::DetachAll() {
    CCriticalLock lock(m_Lock);
    for (ThreadLocalBase* local : m_Locals) local->SetDetached(true);
}

size_t ThreadLocalManager::GetCount() {
    CCriticalLock lock(m_Lock);
    return m_Locals.size();
}

namespace {

struct ComState {
    ThreadLocal<int> count;
    CCriticalSection lock;
};

ComState& Com() {
    static ComState s_State;
    return s_State;
}

// There is no COM here: starting it succeeds and stopping it does nothing.
HRESULT CoInitialize(void*) { return S_OK; }
void CoUninitialize() {}

}  // namespace

bool ComInitializeThread() {
    ComState& com = Com();
    CCriticalLock lock(com.lock);
    // Gives a new thread its slot, so the dereference below never meets null.
    if (com.count.Get() == nullptr) com.count.Set(0);
    const int count = *com.count.Get();
    if (count != 0 || CoInitialize(nullptr) >= 0) {
        com.count.Set(count + 1);
        return true;
    }
    // Reached only from a count of 0, so no earlier start is lost.
    com.count.Erase();
    return false;
}

void ComUninitializeThread() {
    ComState& com = Com();
    CCriticalLock lock(com.lock);
    int* count = com.count.Get();
    if (count == nullptr) return;
    com.count.Set(*count - 1);
    // Set writes into the slot that count points to, so this reads the lowered number: 2 becomes 1
    // and returns, 1 becomes 0 and goes on to the erase.
    if (*count > 0) return;
    CoUninitialize();
    com.count.Erase();
}

int GetComInitializeCount() {
    ComState& com = Com();
    CCriticalLock lock(com.lock);
    const int* count = com.count.Get();
    return count != nullptr ? *count : 0;
}

}  // namespace TovoGameSDK4th::Base::Thread
