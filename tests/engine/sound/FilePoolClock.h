// The process-wide file pool's thread and a virtual clock about to go away.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "engine/base/FilePool.h"
#include "platform/os/Clock.h"

namespace soundtest {

// The process-wide file pool's thread may wait on the virtual clock (a
// read woke it): with the real clock back, one more request moves it over
// before the virtual clock goes.
inline void LeaveTheFilePoolOnTheRealClock() {
    os::SetClock(nullptr);
    auto* filePool = TovoGameSDK4th::Base::File::CFilePool::GetInstance();
    static int round = 0;
    filePool->Request("no such file " + std::to_string(++round));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (filePool->GetPendingCount() > 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    filePool->ReleaseAll();
}

}  // namespace soundtest
