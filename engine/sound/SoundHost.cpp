#include "engine/sound/SoundHost.h"

#include <mutex>

namespace TovoGameSDK4th::Base::Sound {
namespace {

std::mutex& HostMutex() {
    static std::mutex mutex;
    return mutex;
}

SSoundHost& Host() {
    static SSoundHost host;
    return host;
}

SSoundHost Current() {
    std::lock_guard lock(HostMutex());
    return Host();
}

}  // namespace

SSoundHost SetSoundHost(const SSoundHost& host) {
    std::lock_guard lock(HostMutex());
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
