// Collects the debug log's lines for the length of a scope.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/DebugWindow.h"

namespace gloam::testing {

class LogCapture : public TovoGameSDK4th::Base::CDebugWindow {
public:
    LogCapture() {
        ShowWindow();
        m_Previous = TovoGameSDK4th::Base::CDebugWindow::SetInstance(this);
    }
    ~LogCapture() override { TovoGameSDK4th::Base::CDebugWindow::SetInstance(m_Previous); }

    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool Has(const std::string& line) {
        for (const std::string& l : Lines())
            if (l == line) return true;
        return false;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    // The lines since the last call.
    std::vector<std::string> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

protected:
    // The lines are kept here; no window is opened for them.
    void RunWindowIfMissing() override {}
    void AddWindowLine(const char* line) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    TovoGameSDK4th::Base::CDebugWindow* m_Previous = nullptr;
};

}  // namespace gloam::testing
