#include "engine/base/SingleApp.h"

#include "engine/base/Utility.h"

namespace TovoGameSDK4th::Base::AppFrame {

CSingleApp::CSingleApp() : CSingleApp(Auxiliary::GetProgramPath()) {}

CSingleApp::CSingleApp(const std::string& programPath) {
    // Only another holder of the name makes this a later instance; a mutex
    // that cannot be made at all does not stop the program.
    m_FirstInstance = m_Mutex.Create(GetMutexName(programPath).c_str()) != Thread::CMutex::kAlreadyExists;
}

CSingleApp::~CSingleApp() { m_Mutex.Close(); }

std::string CSingleApp::GetMutexName(const std::string& programPath) {
    return Auxiliary::ToUpperString(Auxiliary::BackslashToSlash(programPath));
}

}  // namespace TovoGameSDK4th::Base::AppFrame
