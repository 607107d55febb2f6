// Keeps one instance of the program: a mutex named after the program's path.
#pragma once

#include <string>

#include "engine/base/Mutex.h"

namespace TovoGameSDK4th::Base::AppFrame {

class CSingleApp {
public:
    // Named after this program's path.
    CSingleApp();
    // Named after `programPath` (tests).
    explicit CSingleApp(const std::string& programPath);
    virtual ~CSingleApp();
    CSingleApp(const CSingleApp&) = delete;
    CSingleApp& operator=(const CSingleApp&) = delete;

    bool IsFirstInstance() const { return m_FirstInstance; }

    // The mutex name of a program path: '/' separators, upper case.
    static std::string GetMutexName(const std::string& programPath);

private:
    Thread::CMutex m_Mutex;
    bool m_FirstInstance = false;
};

}  // namespace TovoGameSDK4th::Base::AppFrame
