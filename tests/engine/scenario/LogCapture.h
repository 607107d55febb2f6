// Collects the engine's log lines for a scope, in place of the debug window.
#pragma once

#include <string>
#include <vector>

#include "engine/base/DebugWindow.h"

class LogCapture : public TovoGameSDK4th::Base::CDebugWindow {
public:
    LogCapture() {
        m_Previous = SetInstance(this);
        ShowWindow();
    }
    ~LogCapture() override { SetInstance(m_Previous); }

    // The lines since the last call.
    std::vector<std::string> Take() { return std::exchange(m_Lines, {}); }

protected:
    void AddWindowLine(const char* line) override { m_Lines.emplace_back(line); }

private:
    std::vector<std::string> m_Lines;
    TovoGameSDK4th::Base::CDebugWindow* m_Previous = nullptr;
};
