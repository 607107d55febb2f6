/*
 * Answers the setup's boxes without a user and logs what would have been shown. A box takes its
 * answer from the callback, then from the queue, then from SafeAnswer. The recorded lists are
 * guarded by m_Mutex, and each Record call wakes the threads blocked in WaitForText. Dialog calls
 * made while no dialog exists leave no record.
 */
#include "installer/ScriptedSetupUI.h"

#include <algorithm>
#include <thread>

#include "platform/os/Clock.h"

namespace TovoGameSDK4th::Installer {

int SafeAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OK:
            return IDOK;
        // A yes/no box has no Cancel button, so its safe answer is No.
        case MB_YESNO:
            return IDNO;
        default:
            return IDCANCEL;
    }
}

int CScriptedSetupUI::MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    const BoxCall call{owner, text, caption, type};
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Boxes.push_back(call);
    }
    Record("box:" + caption);
    // The callback runs without m_Mutex held, so it may itself call Events, Boxes or WaitForText,
    // which take that lock.
    if (m_OnBox) {
        if (const int answer = m_OnBox(call); answer != 0) return answer;
    }
    if (m_Answers.empty()) return SafeAnswer(type);
    const int answer = m_Answers.front();
    m_Answers.pop_front();
    return answer;
}

HWND CScriptedSetupUI::CreateProgress() {
    m_Exists = true;
    Record("create");
    // A handle that only tells "the dialog" from "no owner".
    return reinterpret_cast<HWND>(this);
}

void CScriptedSetupUI::ShowProgress() {
    if (m_Exists) Record("show");
}

void CScriptedSetupUI::SetProgressText(const std::string& text) {
    if (!m_Exists) return;
    {
        // The text is stored before Record notifies, so a thread woken in WaitForText finds it.
        // The lock ends first because Record takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Texts.push_back(text);
    }
    Record("text:" + text);
}

void CScriptedSetupUI::SetProgressPos(uint32_t percent) {
    if (m_Exists) Record("pos:" + std::to_string(percent));
}

void CScriptedSetupUI::DestroyProgress() {
    if (!m_Exists) return;
    m_Exists = false;
    Record("destroy");
}

void CScriptedSetupUI::Pump() { std::this_thread::yield(); }

void CScriptedSetupUI::Record(const std::string& event) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Events.push_back(event);
    m_Changed.notify_all();
}

std::vector<std::string> CScriptedSetupUI::Events() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Events;
}

std::vector<CScriptedSetupUI::BoxCall> CScriptedSetupUI::Boxes() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Boxes;
}

std::vector<std::string> CScriptedSetupUI::Texts() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Texts;
}

bool CScriptedSetupUI::WaitForText(const std::string& text, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The whole list is searched, so a text that was shown before the call counts too.
    return os::WaitFor(lock, m_Changed, timeoutMs, [&] {
        return std::find(m_Texts.begin(), m_Texts.end(), text) != m_Texts.end();
    });
}

}  // namespace TovoGameSDK4th::Installer
