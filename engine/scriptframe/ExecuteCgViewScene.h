// Scene kind 4, the script frame's picture gallery: the gallery list as
// pages of thumbnails, one category at a time ("cfg\CgViewScene.ini").  A
// seen entry opens the picture viewer (kind 9) on top of the gallery, which
// sleeps meanwhile and afterwards shows the page of the picture the viewer
// ended on.
#pragma once

#include "engine/scriptframe/ExecuteEntryPagesScene.h"

namespace DuruZudo {

class CExecuteCgViewScene : public CExecuteEntryPagesScene {
public:
    // The mouse is ignored for this many updates after a thumbnail was
    // pressed and after the viewer came back.
    static constexpr int kReturnGuardFrames = 16;

    CExecuteCgViewScene();

    void Initialize() override;
    void Wakeup() override;

    bool IsReturnGuardOn() const { return m_Guard; }

protected:
    std::vector<EntryPageItem> _Items() const override;
    void _BeginFrame() override;
    void _OnEntryPressed(int slot) override;

private:
    void _ArmReturnGuard();

    bool m_Guard = false;
    int m_GuardFrames = 0;
};

}  // namespace DuruZudo
