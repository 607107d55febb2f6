// A setup UI driven by a script: boxes are answered from a queue (or by a
// callback) and everything shown is recorded, for tests and unattended runs.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "installer/SetupUI.h"

namespace TovoGameSDK4th::Installer {

class CScriptedSetupUI : public ISetupUI {
public:
    struct BoxCall {
        HWND owner;
        std::string text;
        std::string caption;
        UINT type;
    };

    // Answers for the boxes, in order.  When the queue is empty a box takes
    // its safe answer (OK for a plain box, Cancel otherwise).
    std::deque<int> m_Answers;
    // Called before a box is answered (from the thread that shows it); a
    // non-zero result is the answer and leaves the queue untouched.
    std::function<int(const BoxCall&)> m_OnBox;

    int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                   UINT type) override;
    HWND CreateProgress() override;
    void ShowProgress() override;
    void SetProgressText(const std::string& text) override;
    void SetProgressPos(uint32_t percent) override;
    void DestroyProgress() override;
    void Pump() override;

    // What was shown, in order: "create", "show", "text:<text>", "pos:<n>",
    // "destroy", "box:<caption>".  Copies, safe from any thread.
    std::vector<std::string> Events() const;
    std::vector<BoxCall> Boxes() const;
    std::vector<std::string> Texts() const;
    // Blocks until `text` has been shown in the dialog (or `timeoutMs`
    // passed); lets a test hold the worker until the dialog caught up.
    bool WaitForText(const std::string& text, uint32_t timeoutMs = 20000) const;

private:
    void Record(const std::string& event);

    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    std::vector<std::string> m_Events;
    std::vector<BoxCall> m_Boxes;
    std::vector<std::string> m_Texts;
    bool m_Exists = false;
};

// The safe answer of a box of `type`: OK for MB_OK, Cancel otherwise.
int SafeAnswer(UINT type);

}  // namespace TovoGameSDK4th::Installer
