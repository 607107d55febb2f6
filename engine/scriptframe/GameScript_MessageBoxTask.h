// The in-game confirmation box of the script frame's scenes (leave the game,
// back to the title, overwrite a save; the notices of a save that could not
// be written or loaded, their button 0 the answer), laid out by
// "cfg\MessageBox.ini": a
// dimmed backdrop, the box picture and up to ten buttons that slide and fade
// in and out.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/base/Counter.h"
#include "engine/graphics/TextureMulti.h"
#include "engine/tasks/Button.h"
#include "engine/tasks/DivideTexture.h"
#include "engine/tasks/Task.h"
#include "engine/tasks/TexturePool.h"

namespace DuruZudo {

class CGameScript_MessageBoxTask : public ITask {
public:
    static constexpr int kKindCount = 20;
    static constexpr int kButtonCount = 10;
    enum State { Closed = 0, Opening = 1, Open = 2, Closing = 3 };

    struct ButtonLayout {
        std::string image;
        POINT pos{0, 0};
        SIZE grid{0, 0};
        POINT cells[5]{};
    };
    struct KindLayout {
        std::string image;
        POINT pos{0, 0};
        SIZE grid{0, 0};
        POINT cell{0, 0};
        ButtonLayout buttons[kButtonCount];
    };

    CGameScript_MessageBoxTask(CTexturePool* pool, int width, int height);
    ~CGameScript_MessageBoxTask() override { Clear(); }

    bool Load(int kind);
    void Clear();
    void Show();
    void Hide();
    void SetInput(int x, int y, bool click);
    bool IsActive() const { return m_State == Opening || m_State == Open; }
    bool IsAnimating() const { return m_State == Opening || m_State == Closing; }
    bool IsLoaded() const { return m_Loaded; }
    int GetKind() const { return m_Kind; }
    int GetState() const { return m_State; }
    int GetOffsetY() const { return m_OffsetY.GetValue(); }
    int GetAlpha() const { return m_Alpha.GetValue(); }
    bool IsButtonEntered(int index);
    bool IsButtonPressed(int index);
    IButton* GetButton(int index);
    const KindLayout& GetLayout(int kind) const { return m_Layouts[kind]; }

    void Initialize() override {}
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

private:
    bool _ReadLayout();
    void _MakeBackdrop();

    CTexturePool* m_Pool;
    int m_Width, m_Height;
    bool m_LayoutRead = false;
    bool m_Loaded = false;
    int m_Kind = 0;
    TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Backdrop;
    std::unique_ptr<CDivideTexture> m_Box;
    ITexturePool::ITexture* m_BoxImage = nullptr;
    std::array<std::unique_ptr<CButton>, kButtonCount> m_Buttons;
    std::array<ITexturePool::ITexture*, kButtonCount> m_ButtonImages{};
    int m_State = Closed;
    TovoGameSDK4th::Base::Math::CQuadraticCounter m_OffsetY;
    TovoGameSDK4th::Base::Math::CLinearCounter m_Alpha;
    std::array<KindLayout, kKindCount> m_Layouts;
};

}  // namespace DuruZudo
