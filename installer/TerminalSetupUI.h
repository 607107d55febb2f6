// The setup UI on a terminal.
#pragma once

#include <signal.h>

#include <string>

#include "installer/SetupUI.h"

namespace TovoGameSDK4th::Installer {

// Boxes as prompts on the terminal, the dialog as one updating line (one
// line per file when the output is no terminal).  Input comes from `in`,
// output goes to `out` (UTF-8).  Without an answer (end of input) a box takes
// its safe answer: OK for a plain box, Cancel otherwise.  While the dialog
// exists an interrupt (Ctrl+C) is ignored, as the dialog ignores a close
// request: the copy goes on.
class CTerminalSetupUI : public ISetupUI {
public:
    CTerminalSetupUI(int in, int out);
    ~CTerminalSetupUI() override;

    int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                   UINT type) override;
    HWND CreateProgress() override;
    void ShowProgress() override;
    void SetProgressText(const std::string& text) override;
    void SetProgressPos(uint32_t percent) override;
    void DestroyProgress() override;
    void Pump() override;

private:
    void Write(const std::string& utf8);
    void DrawProgress(bool textChanged);
    // One line of input ("" at the end of input); false at the end.
    bool ReadLine(std::string* line);

    int m_In;
    int m_Out;
    bool m_Terminal;
    struct sigaction m_OldInterrupt {};
    bool m_InterruptIgnored = false;
    bool m_Exists = false;
    bool m_Visible = false;
    bool m_LineOpen = false;
    std::string m_Text;
    uint32_t m_Percent = 0;
};

}  // namespace TovoGameSDK4th::Installer
