// The yes/no confirmation window: it zooms and fades in over the darkened
// scene, offers two image buttons and reports the one pressed.  With the
// confirmations turned off every window answers yes at once, unseen; when
// its pictures cannot be loaded the system's message box asks instead.  A
// notice (a save or a load that failed) is its text on a panel with one OK
// button, shown whatever the setting.
#pragma once

#include <span>

#include "engine/base/Counter.h"
#include "engine/base/Mediator.h"
#include "engine/tasks/Button.h"
#include "engine/tasks/StringTexture.h"
#include "engine/tasks/Task.h"
#include "game/SceneImage.h"

class CApp;

class CAdvCheckWindow : public DuruZudo::ITask, public TovoGameSDK4th::Base::Template::mediator<CApp> {
public:
    enum State { kClosed, kOpening, kOpen, kClosing };
    enum Result { kNone = -1, kYes = 0, kNo = 1 };
    // Kinds: 0 end the game, 1 back to the title, 4 the save comment, 7 back
    // to the last choice; the notices (one OK button, shown even with the
    // confirmations off, answered by the decide key wherever the pointer
    // is): 5 a save that could not be written, 6 a save that could not be
    // loaded.
    enum Kind { kExit = 0, kTitle = 1, kComment = 4, kSaveFailed = 5, kLoadFailed = 6, kBackToChoice = 7 };
    // A notice: its kind and what it says (Shift-JIS Japanese, English).
    struct Notice {
        int kind;
        const char* japanese;
        const char* english;
    };
    // Every notice the window can show.
    static std::span<const Notice> Notices();
    static bool IsNotice(int kind) { return FindNotice(kind) != nullptr; }
    static const Notice* FindNotice(int kind);
    // Where a notice's text stands, centred: inside its panel, above its button.
    static constexpr RECT kNoticeArea{152, 112, 648, 296};

    explicit CAdvCheckWindow(CApp* owner = nullptr) { Set(owner); }
    ~CAdvCheckWindow() override { _Reset(); }

    void Initialize() override {}
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    void Open(int kind);
    void Close();
    void SetCursor(int x, int y, bool click);
    bool IsOpen() const { return m_State != kClosed; }
    bool IsAnimating() const { return m_State == kOpening || m_State == kClosing; }
    int GetKind() const { return m_Kind; }
    int GetState() const { return m_State; }
    bool HasResult() const { return m_Result != kNone; }
    int GetResult() const { return m_Result; }
    DuruZudo::CButton* GetButton(int i) { return &m_Buttons[i]; }
    // The notice's text as laid out while a notice is open, one part a
    // language: the Japanese (where a face draws it), then the English.
    std::span<DuruZudo::CStringTexture> GetNoticeParts();

private:
    void _Reset();
    void _ReleaseImages();
    bool _ConfirmOn();
    bool _Unseen();
    void _AskInstead();
    void _Answer(int result);
    void _DrawAnimated();
    // The window's picture: its image, or the notice's panel and text.
    void _DrawWindow(const D3DMATRIX* zoom, int alpha);
    // The text-entry field of the comment.
    void _DrawField();
    // The notice's text in the languages the fonts draw, centred in its area.
    void _LayOutNotice(const Notice& notice);
    void _DecideNotice();
    void _Animate();
    void _DisableField();
    void _SetClosed();

    CSceneImage m_Window;
    CSceneImage m_Sheets[2];
    DuruZudo::CButton m_Buttons[2];
    DuruZudo::CStringTexture m_NoticeParts[2];
    size_t m_NoticePartCount = 0;
    int m_Kind = 0;
    int m_State = kClosed;
    TovoGameSDK4th::Base::Math::CQuadraticCounter m_Scale;
    TovoGameSDK4th::Base::Math::CLinearCounter m_Alpha;
    int m_Result = kNone;
    bool m_Asked = false;  // answered through the system's message box
};
