/*
 * Gives sounds their window, timer and message hooks through a table of function pointers that can
 * be exchanged as a whole. Each request copies the table under the host mutex and then calls the
 * copied pointer with the mutex free. The default entries ask the application frame and wrap its
 * interval timer in an adapter shared by all sounds using that timer.
 */
#include "engine/sound/SoundHost.h"

#include <map>
#include <memory>
#include <mutex>

#include "engine/base/AppBase.h"
#include "engine/base/AppManager.h"
#include "engine/base/IntervalTimer.h"

namespace TovoGameSDK4th::Base::Sound {
namespace {

std::mutex& HostMutex() {
    static std::mutex mutex;
    return mutex;
}

// The application's interval timer as fades and repeats use it.
class CApplicationSoundTimer : public ISoundTimer {
public:
    explicit CApplicationSoundTimer(Timer::IIntervalTimer* timer) : m_Timer(timer) {}
    uint32_t Add(Template::function_callback* callback, uint32_t firstMs, uint32_t repeatMs,
                 uint32_t count) override {
        return m_Timer->Add(callback, firstMs, repeatMs, count);
    }
    void Remove(uint32_t id) override { m_Timer->Remove(id); }
    void WaitUntilGone(uint32_t id) override { m_Timer->WaitUntilGone(id); }

private:
    Timer::IIntervalTimer* m_Timer;
};

HWND ApplicationWindow() { return AppFrame::GetCurrentHWnd(); }

// One adapter per interval timer, kept for the process (an application's
// timer outlives the sounds made on its thread).
ISoundTimer* ApplicationTimer() {
    AppFrame::IAppBase* app = AppFrame::GetCurrentApp();
    Timer::IIntervalTimer* timer = app != nullptr ? app->GetIntervalTimer() : nullptr;
    // Returning here keeps a null timer out of the map, so no adapter ever wraps null.
    if (timer == nullptr) return nullptr;
    static std::mutex mutex;
    static std::map<Timer::IIntervalTimer*, std::unique_ptr<CApplicationSoundTimer>> adapters;
    std::lock_guard lock(mutex);
    auto& adapter = adapters[timer];
    if (!adapter) adapter = std::make_unique<CApplicationSoundTimer>(timer);
    // The map keeps ownership; callers must not delete the adapter.
    return adapter.get();
}

void ApplicationAddHook(ISoundWinMsgHook* hook) { AppFrame::AddWinMsgHook(hook); }
void ApplicationRemoveHook(ISoundWinMsgHook* hook) { AppFrame::RemoveWinMsgHook(hook); }

SSoundHost& Host() {
    static SSoundHost host = ApplicationSoundHost();
    return host;
}

// Returns a copy so that host functions run outside the mutex. It is not recursive, so a host
// function calling back into these functions would otherwise lock up.
SSoundHost Current() {
    std::lock_guard lock(HostMutex());
    return Host();
}

}  // namespace

SSoundHost ApplicationSoundHost() {
    return SSoundHost{&ApplicationWindow, &ApplicationTimer, &ApplicationAddHook, &ApplicationRemoveHook};
}

SSoundHost SetSoundHost(const SSoundHost& host) {
    std::lock_guard lock(HostMutex());
    // Copied before the assignment, since Host returns a reference to the table being overwritten.
    SSoundHost previous = Host();
    Host() = host;
    return previous;
}

HWND GetSoundWindow() {
    const SSoundHost host = Current();
    return host.currentWindow != nullptr ? host.currentWindow() : nullptr;
}

ISoundTimer* GetSoundTimer() {
    const SSoundHost host = Current();
    return host.currentTimer != nullptr ? host.currentTimer() : nullptr;
}

void AddSoundWinMsgHook(ISoundWinMsgHook* hook) {
    const SSoundHost host = Current();
    if (host.addHook != nullptr) host.addHook(hook);
}

void RemoveSoundWinMsgHook(ISoundWinMsgHook* hook) {
    const SSoundHost host = Current();
    if (host.removeHook != nullptr) host.removeHook(hook);
}

}  // namespace TovoGameSDK4th::Base::Sound
