// What the gallery (scene kind 4) and the replay page (kind 5) share: a
// layout-driven menu whose categories and pages show a list as entry pages.
// Each brings its list with its seen test, its own menu button, the way an
// entered thumbnail's hover effect comes back, and what a pressed entry does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scriptframe/EntryPages.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "engine/scriptframe/LayoutMenu.h"

namespace DuruZudo {

class CExecuteEntryPagesScene : public IExecuteScene, public INotifyUpdateConfig {
public:
    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override;
    void OnUpdateConfig(CConfigData*) override {}

    void _SelectCategory(int category) { m_Menu.SelectCategory(category); }
    void _SelectPage(int page) { m_Menu.SelectPage(page); }

    CLayoutMenu& GetMenu() { return m_Menu; }
    CEntryPages* GetPages() { return m_Pages.get(); }
    bool IsLayoutRead() const { return m_LayoutRead; }

protected:
    struct Look {
        const char* layout;    // the layout file
        int ownButton;         // the menu button of this screen, set down
        bool showWhileHiding;  // an entered thumbnail's effect comes back while it still fades out
    };
    explicit CExecuteEntryPagesScene(const Look& look) : m_Look(look) {}

    virtual std::vector<EntryPageItem> _Items() const = 0;
    // Before everything else of a frame.
    virtual void _BeginFrame() {}
    virtual void _OnEntryPressed(int /*slot*/) {}

private:
    Look m_Look;
    CLayoutMenu m_Menu;
    std::unique_ptr<CEntryPages> m_Pages;
    bool m_LayoutRead = false;
};

}  // namespace DuruZudo
