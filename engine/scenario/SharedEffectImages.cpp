#include "engine/scenario/SharedEffectImages.h"

#include <algorithm>

namespace DuruZudo {

using TovoGameSDK4th::Base::Thread::CCriticalLock;

std::shared_ptr<CSharedEffectImages::Set> CSharedEffectImages::Get(const std::string& name, const void* source,
                                                                   const Make& make) {
    {
        CCriticalLock lock(m_Lock);
        std::erase_if(m_Entries, [](const Entry& e) { return e.set.expired(); });
        for (const Entry& e : m_Entries) {
            if (e.name != name || e.source != source) continue;
            if (std::shared_ptr<Set> set = e.set.lock()) return set;
        }
    }
    // Made outside the lock: the frame's update, which lets go of the holds,
    // need not wait for a picture the loader makes.
    auto set = std::make_shared<Set>(make());
    CCriticalLock lock(m_Lock);
    m_Entries.push_back(Entry{name, source, set});
    m_Held.push_back(set);
    return set;
}

void CSharedEffectImages::EndFrame() {
    std::vector<std::shared_ptr<Set>> held;
    {
        CCriticalLock lock(m_Lock);
        held.swap(m_Held);
    }
    // The last holder frees the images here, outside the lock.
}

size_t CSharedEffectImages::GetAliveCount() {
    CCriticalLock lock(m_Lock);
    return static_cast<size_t>(
        std::count_if(m_Entries.begin(), m_Entries.end(), [](const Entry& e) { return !e.set.expired(); }));
}

}  // namespace DuruZudo
