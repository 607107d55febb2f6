// Scene kind 5, the script frame's replay page: the replay list as pages of
// thumbnails, one category at a time ("cfg\PlayViewScene.ini"), showing
// which replay scenes are open.  A pressed entry stays down until its page
// is filled again; it starts nothing.
#pragma once

#include "engine/scriptframe/ExecuteEntryPagesScene.h"

namespace DuruZudo {

class CExecutePlayViewScene : public CExecuteEntryPagesScene {
public:
    CExecutePlayViewScene();

protected:
    std::vector<EntryPageItem> _Items() const override;
};

}  // namespace DuruZudo
