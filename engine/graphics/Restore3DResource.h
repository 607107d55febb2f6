// Device-loss notifications: every holder of Direct3D resources registers
// under its window and is told, in registration order, when the device is
// lost, reset or destroyed.
#pragma once

#include <unordered_map>
#include <vector>

#include "engine/base/CriticalSection.h"
#include "engine/base/Singleton.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

class IRestore3DResource {
public:
    // Release the Direct3D objects, remembering how to make them again.
    virtual void OnLostDevice() = 0;
    // Make them again from what was remembered.
    virtual void OnResetDevice() = 0;
    // The device goes away for good: release everything.
    virtual void OnDestroyDevice() = 0;
    virtual ~IRestore3DResource() = default;
};

class CRestore3DResourceManager {
public:
    static CRestore3DResourceManager* GetInstance() {
        return Thread::LazySingleton<CRestore3DResourceManager>::GetInstance();
    }

    CRestore3DResourceManager() = default;
    virtual ~CRestore3DResourceManager() = default;
    CRestore3DResourceManager(const CRestore3DResourceManager&) = delete;
    CRestore3DResourceManager& operator=(const CRestore3DResourceManager&) = delete;

    void Register(IRestore3DResource* resource, HWND window);
    void Unregister(IRestore3DResource* resource);
    void NotifyLost(HWND window);
    void NotifyRestore(HWND window);
    void NotifyDestroy(HWND window);
    // Live registrations of a resource under any window (tests, checks).
    size_t CountRegistered(IRestore3DResource* resource);

private:
    struct Entry {
        IRestore3DResource* resource;
        HWND window;
        bool alive;
    };
    using Callback = void (IRestore3DResource::*)();
    void _Notify(HWND window, Callback callback);
    bool _IsRegistered(IRestore3DResource* resource, HWND window) const;
    static bool _HasAlive(const std::vector<Entry>& list, IRestore3DResource* resource, HWND window);
    void _Append(const Entry& entry);
    // Drops the entries flagged dead and numbers the rest anew.
    void _Compact();

    // In registration order.  An entry unregistered is flagged dead and
    // stays until enough of them gather (or a walk ends), so that neither a
    // registration nor its end costs a pass over every resource.
    std::vector<Entry> m_Registered;
    // The live entries of m_Registered by resource, in order.
    std::unordered_map<IRestore3DResource*, std::vector<size_t>> m_Live;
    size_t m_Dead = 0;
    // Registrations made while a walk runs; they join at its end.
    std::vector<Entry> m_Pending;
    IRestore3DResource* m_Current = nullptr;
    bool m_Notifying = false;
    Thread::CCriticalSection m_Lock;
};

void RegisterRestore3DResource(IRestore3DResource* resource, HWND window);
// Under the calling thread's application window.
void RegisterRestore3DResource(IRestore3DResource* resource);
void UnregisterRestore3DResource(IRestore3DResource* resource);
void NotifyLost3DResource(HWND window);
void NotifyRestore3DResource(HWND window);
void NotifyDestroy3DResource(HWND window);

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
