/*
 * Logs one line with the accessor's name and the rejected index, for ReadSlot and WriteSlot.
 */
#include "engine/scenario/TableSlot.h"

#include "engine/base/DebugLog.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

void ReportSlotOutOfRange(const char* accessor, int index) {
    TovoGameSDK4th::Base::DebugLog(SJIS("%s 番号が範囲外[%d]"), accessor, index);
}

}  // namespace DuruZudo
