// The message layer of one scenario player: the message window with its
// buttons, the message text with speaker name and voice, the backlog and the
// click-wait mark.  The player posts requests (open or close the window,
// show or hide the message) that this manager carries out in its own Update
// once the window and the text allow it, and asks it predicates.  It keeps
// the message part of the saved talk state.
//
// Its looks come from the "Msg" keys of cfg\init.ini and from
// "cfg\msg_button.ini" ("cfg\msg_button_playview.ini" and the plate keys with
// "PlayView" in the replay's player).
#pragma once

#include <memory>
#include <string>

#include "engine/base/Mediator.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/GameData.h"
#include "engine/scenario/MsgButtonFile.h"
#include "engine/scenario/TalkMsgLogTask.h"
#include "engine/scenario/TalkMsgTask.h"
#include "engine/scenario/TalkMsgWaitMarkTask.h"
#include "engine/scenario/TalkMsgWinTask.h"
#include "engine/tasks/Task.h"

namespace DuruZudo {

// What the message layer asks of the scenario player that owns it.
class ITalkMessageHost {
public:
    // Skipping is in force: a message's voice is not started.
    virtual bool IsSkipping() = 0;
    virtual ~ITalkMessageHost() = default;
};

class CTalkMessageManager : public ITask, public TovoGameSDK4th::Base::Template::mediator<ITalkMessageHost> {
public:
    enum WindowRequest { kWindowNone = 0, kWindowOpen = 1, kWindowOpenNow = 2, kWindowClose = 3, kWindowCloseNow = 4 };
    enum MessageRequest { kMessageNone = 0, kMessageReveal = 1, kMessageWhole = 2, kMessageHide = 3, kMessageHideNow = 4 };

    // Reads the keys and the button file; the backlog keeps 60 messages.
    // The window's, the plate's, the buttons' and the wait mark's pictures
    // come from `pictures` when one is given (it must outlive the manager).
    CTalkMessageManager(CConfigData* config, bool playView, ITexturePool* pictures = nullptr);
    ~CTalkMessageManager() override;
    CTalkMessageManager(const CTalkMessageManager&) = delete;
    CTalkMessageManager& operator=(const CTalkMessageManager&) = delete;

    void Initialize() override;
    // The requests, then the window, the wait mark and the text (while the
    // backlog is closed) and the backlog.
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override;

    // ---- requests ----
    void RequestOpenWindow();
    void RequestOpenWindowNow();
    void HideWindow();
    void HideWindowNow();
    void ShowMessage();
    void ShowMessageNow();
    void HideMessage();
    void HideMessageNow();
    int GetWindowRequest() const { return m_WindowRequest; }
    int GetMessageRequest() const { return m_MessageRequest; }

    // ---- predicates ----
    bool IsWindowActive() const;
    bool IsWindowMoving() const;
    bool IsWindowOpening() const;
    bool IsWindowClosing() const;
    bool IsMessageActive();
    bool IsMessageRevealing();
    bool IsMessageHiding();
    bool IsVoicePlaying();
    int GetVoiceType() const;
    bool IsSkipping() { return Get() != nullptr && Get()->IsSkipping(); }

    // ---- the text ----
    void SetShowWait(int frames);
    void SetHideWait(int frames);
    void SetShowMotion(int kind, int frames);
    void SetHideMotion(int kind, int frames);
    // The message to show next, also added to the backlog.
    void SetMessage(const MSG_INFO& message);
    void SetCurrentMessage(const MSG_INFO& message);
    // Into the backlog only.
    void PushLog(const MSG_INFO& message);
    void StopMessageVoice();
    // One more update of the text this frame (the message speed's catch-up).
    void UpdateText();
    void ReplayMessageVoice() { m_MsgTask->ReplayVoice(); }
    bool IsMessageVoiceAvailable() { return m_MsgTask->HasVoice(); }

    // ---- the backlog ----
    void SetLogCapacity(int capacity);
    void ClearLog();
    // The backlog's pages begin at the newest entry, or at the one before it
    // while the newest is the message on screen (its page would only show
    // the same line again): 0 or 1.
    int GetFirstLogPage();
    // At the first page; stops the message's voice.
    void OpenLog();
    void OpenLogAt(int index);
    void CloseLog();
    // Newer from the first page closes the backlog.
    void LogNewer();
    void LogOlder();
    bool IsLogOpen() const { return m_LogTask->IsOpen(); }
    bool HasOlderLog() { return m_LogTask->HasOlder(GetFirstLogPage()); }
    int GetLogIndex() const { return m_LogTask->GetIndex(); }
    void ReplayLogVoice() { m_LogTask->ReplayVoice(); }
    void StopLogVoice() { m_LogTask->StopVoice(); }
    bool IsLogVoiceAvailable() { return m_LogTask->IsVoiceAvailable(); }

    // ---- the window's buttons, by function (MsgButtonFunction); a function
    // without a button answers false and changes nothing ----
    bool HitTest(int x, int y, bool click) { return m_WinTask->HitTest(x, y, click); }
    // The window's button number of a function, or -1.
    int GetButtonNumber(int function) const;
    bool IsButtonHover(int function);
    bool IsButtonTurnedOn(int function);    // down
    bool IsButtonPressed(int function);     // went down this frame
    bool IsButtonTurnedOff(int function);   // went up this frame
    bool IsButtonDisabled(int function);    // locked
    bool SetButtonTurnedOn(int function);
    bool SetButtonNormal(int function);
    bool SetButtonDisabled(int function);
    void SetButtonMode(int mode) { m_WinTask->SetButtonMode(mode); }
    void SetSubImage(const std::string& file, int x, int y) { m_WinTask->SetSubImage(file, x, y); }
    void SetWindowFrame(const std::string& file, int x, int y) { m_WinTask->SetFrame(file, x, y); }
    const std::string& GetWindowFrame() const { return m_WinTask->GetFrameFile(); }
    void GetSubImage(std::string* file, int* x, int* y) const { m_WinTask->GetSubImage(file, x, y); }
    int GetWindowAlpha() const { return m_WinTask->GetAlpha(); }

    // ---- state ----
    // Everything cleared: text, window and backlog closed at once, voices
    // stopped, requests dropped.
    void Reset();
    TalkMessageManagerData GetData() const { return m_Data; }
    // Reset, then the saved state: the window open at once when it was, the
    // current message shown whole (its voice not played again), the backlog.
    void SetData(TalkMessageManagerData data);

    CTalkMsgTask& GetMsgTask() { return *m_MsgTask; }
    CTalkMsgLogTask& GetLogTask() { return *m_LogTask; }
    CTalkMsgWinTask& GetWinTask() { return *m_WinTask; }
    CTalkMsgWaitMarkTask& GetWaitMark() { return *m_WaitMark; }
    bool IsVoiceDone() const { return m_VoiceDone; }

private:
    // The four tasks in the order Restore, Sleep and the others reach them.
    template <class F>
    void _ForEachTask(F f);
    void _ReadKeys();
    // The screen's height the settings give (the farthest place when they
    // give none), which bounds the text's sizes and lines.
    int _ScreenWidth() const;
    int _ScreenHeight() const;
    void _SetupStrings(CStringTexture& name, CStringTexture& text, const char* nameColor, const char* textColor);
    void _ReadButtons(const std::string& path);
    void _AddToRecordedLog(const MSG_INFO& message);
    void _TrimRecordedLog();
    void _ProcessRequests();
    CButtonEx* _Button(int function);

    CConfigData* m_Config;
    bool m_PlayView;
    std::unique_ptr<CTalkMsgTask> m_MsgTask;
    std::unique_ptr<CTalkMsgLogTask> m_LogTask;
    std::unique_ptr<CTalkMsgWinTask> m_WinTask;
    std::unique_ptr<CTalkMsgWaitMarkTask> m_WaitMark;
    int m_WindowRequest = kWindowNone;
    int m_MessageRequest = kMessageNone;
    bool m_VoiceDone = false;
    int m_ButtonTable[kMsgButtonFunctionCount];
    TalkMessageManagerData m_Data;
};

}  // namespace DuruZudo
