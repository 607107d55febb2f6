// The button file of the message window ("cfg\msg_button.ini" and the
// replay's "cfg\msg_button_playview.ini"): one record per window button,
// one value a line:
//   "#under" / "#inner" / "#under2"   the group (buttons 0.., 20.., 40..)
//   function name                      one of the 16 names below, else none
//   image file
//   type                               0 stays down, 1 push, 2 toggle
//   x y
//   columns rows                       of the image's cells
//   col row  (five lines)              normal, over, down, down+over, locked
//   hover part (optional): image, x y, columns rows, col row, motion kind
//   "##"
// A record that ends early keeps what it read; a group holds at most 20
// records (more are left out, told in one log line for the file).
#pragma once

#include <string>
#include <vector>

#include "platform/os/WinTypes.h"

namespace DuruZudo {

enum MsgButtonFunction : int {
    kMsgSave = 0,
    kMsgLoad,
    kMsgQuickSave,
    kMsgQuickLoad,
    kMsgBackSelection,
    kMsgSkip,
    kMsgAuto,
    kMsgHideWin,
    kMsgConfig,
    kMsgTitle,
    kMsgExit,
    kMsgBackText,
    kMsgNextText,
    kMsgVoice,
    kMsgGotoSystem,
    kMsgReturnSystem,
    kMsgButtonFunctionCount
};

struct MsgButtonRecord {
    static constexpr int kGroupSize = 20;
    static constexpr int kGroupCount = 3;
    static constexpr int kButtonCount = kGroupSize * kGroupCount;
    enum Type { kOrdinary = 0, kPush = 1, kToggle = 2 };

    int number = 0;       // 0..59
    int function = -1;    // MsgButtonFunction, -1 for none
    std::string image;
    int type = kOrdinary;
    POINT pos{0, 0};
    int cols = 0, rows = 0;
    POINT cells[5]{};     // normal, over, down, down+over, locked
    bool hasHover = false;
    std::string hoverImage;
    POINT hoverPos{0, 0};
    int hoverCols = 0, hoverRows = 0;
    POINT hoverCell{0, 0};
    int hoverKind = 0;
};

// The function id of a name, -1 for any other text.
int FindMsgButtonFunction(const std::string& name);
const char* MsgButtonFunctionName(int function);

// The records of the file in file order; none when it does not load.
std::vector<MsgButtonRecord> ReadMsgButtonFile(const std::string& path);
std::vector<MsgButtonRecord> ParseMsgButtonText(const std::string& text);

}  // namespace DuruZudo
