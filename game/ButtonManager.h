// The buttons of a scene: only the first button under the pointer reacts,
// each is drawn with an alpha of its own, and an optional hover effect (a
// motion texture) shows for the button under the pointer.
#pragma once

#include <vector>

#include "engine/base/Mediator.h"
#include "engine/tasks/Button.h"
#include "engine/tasks/MotionTextureBase.h"
#include "engine/tasks/Task.h"

class CApp;

class CButtonManager : public DuruZudo::ITask, public TovoGameSDK4th::Base::Template::mediator<CApp> {
public:
    struct ButtonEntry {
        DuruZudo::IButton* button = nullptr;           // not owned
        DuruZudo::CMotionTextureBase* hover = nullptr;  // not owned; may be shared
        int alpha = 255;
    };
    enum State { kIdle = 0, kActive = 2 };

    ~CButtonManager() override { Clear(); }

    void Initialize() override {}
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    void Clear();
    void Add(DuruZudo::IButton* button, DuruZudo::CMotionTextureBase* hover);
    void Activate() { m_State = kActive; }
    void Deactivate() { m_State = kIdle; }
    bool IsActive() const { return m_State == kActive; }
    void SetAlpha(int index, int alpha);
    int GetAlpha(int index) const;
    int GetCount() const { return static_cast<int>(m_Entries.size()); }
    // The button of an entry; null outside the entries.
    DuruZudo::IButton* GetButton(int index);
    void SetButtonDown(int index);
    void SetButtonUp(int index);
    void LockButton(int index);
    bool IsButtonOver(int index);
    bool IsButtonEntered(int index);
    bool IsButtonPressed(int index);
    bool IsButtonReleased(int index);
    void SetCursor(int x, int y, bool click);
    void DrawTransformed(const D3DMATRIX* matrix, D3DCOLOR argb);

private:
    // Each hover effect once, in entry order.
    std::vector<DuruZudo::CMotionTextureBase*> _Effects() const;
    void _DrawEffects();

    std::vector<ButtonEntry> m_Entries;
    int m_State = kIdle;
};
