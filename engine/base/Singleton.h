// Process-wide singletons created on first use.
//
// GetSingletonLock guards the creation of each singleton's own section; that
// section guards the construction of the instance.  The big lock is never
// held while an instance is built, so constructors may reach other
// singletons.  Both the instance and its section are destroyed at process
// exit, the instance first.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/base/CriticalSection.h"

namespace TovoGameSDK4th::Base::Thread {

// The process-wide lock under which singletons build their own sections.
CCriticalSection& GetSingletonLock();

// LazySingleton<T>::GetInstance() is the one implementation of the pattern;
// a class makes it its friend when its constructor is private.
template <class T>
class LazySingleton {
public:
    static T* GetInstance() {
        if ((s_Flags.load(std::memory_order_acquire) & kInstanceBuilt) == 0) Build();
        return Instance();
    }
    // The instance when it is alive, else null (never builds it).
    static T* Peek() {
        return (s_Flags.load(std::memory_order_acquire) & kInstanceBuilt) != 0 ? Instance() : nullptr;
    }

private:
    static constexpr unsigned kSectionBuilt = 1;
    static constexpr unsigned kInstanceBuilt = 2;

    static T* Instance() { return std::launder(reinterpret_cast<T*>(s_Instance)); }
    static CCriticalSection* Section() {
        return std::launder(reinterpret_cast<CCriticalSection*>(s_Section));
    }

    static void Build() {
        {
            CCriticalLock lock(GetSingletonLock());
            if ((s_Flags.load() & kSectionBuilt) == 0) {
                new (s_Section) CCriticalSection;
                s_Flags.fetch_or(kSectionBuilt);
                std::atexit(&DestroySection);
            }
        }
        CCriticalLock lock(Section());
        if ((s_Flags.load() & kInstanceBuilt) != 0) return;
        new (s_Instance) T;
        s_Flags.fetch_or(kInstanceBuilt, std::memory_order_release);
        std::atexit(&DestroyInstance);
    }

    static void DestroyInstance() {
        s_Flags.fetch_and(~kInstanceBuilt);
        Instance()->~T();
    }
    static void DestroySection() {
        s_Flags.fetch_and(~kSectionBuilt);
        Section()->~CCriticalSection();
    }

    static inline std::atomic<unsigned> s_Flags{0};
    alignas(CCriticalSection) static inline unsigned char s_Section[sizeof(CCriticalSection)];
    alignas(T) static inline unsigned char s_Instance[sizeof(T)];
};

}  // namespace TovoGameSDK4th::Base::Thread
