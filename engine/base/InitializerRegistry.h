// Callbacks other parts register to run when the program starts up (from the
// application initializer's constructor) and when it shuts down (from its
// destructor).
#pragma once

#include <vector>

#include "engine/base/Callback.h"
#include "engine/base/CriticalSection.h"

namespace TovoGameSDK4th::Base::AppFrame {

class CInitializerRegistry {
public:
    using Holder = Template::function_callback_obj<void>;

    // Ownership of the callback passes to the registry; null is ignored.
    void AddStartup(Template::function_callback* callback);
    void AddShutdown(Template::function_callback* callback);
    // Calls every callback of the list in insertion order, then empties it.
    void RunStartup();
    void RunShutdown();

    size_t GetStartupCount();
    size_t GetShutdownCount();

private:
    void Add(std::vector<Holder>& list, Template::function_callback* callback);
    void Run(std::vector<Holder>& list);

    std::vector<Holder> m_Startup;
    std::vector<Holder> m_Shutdown;
    Thread::CCriticalSection m_Lock;
};

CInitializerRegistry* GetInitializerRegistry();
void AddStartupCallback(Template::function_callback* callback);
void AddShutdownCallback(Template::function_callback* callback);
void RunStartupCallbacks();
void RunShutdownCallbacks();

}  // namespace TovoGameSDK4th::Base::AppFrame
