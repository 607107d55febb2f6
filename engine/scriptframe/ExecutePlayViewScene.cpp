/*
 * Gives the shared entry page scene its replay layout, its own menu button and items built from
 * the config data.
 */
#include "engine/scriptframe/ExecutePlayViewScene.h"

namespace DuruZudo {

CExecutePlayViewScene::CExecutePlayViewScene()
    : CExecuteEntryPagesScene(Look{"cfg\\PlayViewScene.ini", StandardButton::kGotoPlayView, true}) {}

std::vector<EntryPageItem> CExecutePlayViewScene::_Items() const {
    return PlayViewPageItems(*Get()->GetConfigData());
}

}  // namespace DuruZudo
