/*
 * Adds log lines to the archive's own saving and loading, and checks element counts read from a
 * stream before a list is sized by them. The caller loads, serializes its record, then asks for
 * the short-stream report, since a stream that ends early shows only after reading.
 */
#include "engine/scenario/ArchiveFile.h"

#include "engine/base/DebugLog.h"
#include "engine/base/FindFile.h"
#include "engine/base/Utility.h"
#include "engine/scenario/SerializeHelpers.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

namespace File = TovoGameSDK4th::Base::File;
namespace Aux = TovoGameSDK4th::Base::Auxiliary;
using TovoGameSDK4th::Base::DebugLog;

bool SaveArchiveFile(File::CArchive& archive, const std::string& path) {
    if (archive.Save(path)) return true;
    DebugLog(SJIS("CArchive::Save() ファイルの書き込みに失敗[%s]"), path.c_str());
    return false;
}

bool LoadArchiveFile(File::CArchive& archive, const std::string& path) {
    archive.SetStoring(false);
    if (archive.Load(path)) return true;
    // A missing file returns false without a log line; only one that exists is reported as
    // damaged.
    if (File::FileExists(path)) DebugLog(SJIS("CArchive::Load() データが壊れている[%s]"), path.c_str());
    return false;
}

void ReportShortStream(const File::IArchive& archive, const std::string& path) {
    if (archive.IsFailed()) DebugLog(SJIS("CArchive::Serialize() データが途中で終わっている[%s]"), path.c_str());
}

bool IsPlausibleCount(const File::IArchive& archive, int32_t count, uint32_t minElementSize) {
    if (count < 0) return false;
    const uint32_t remaining = static_cast<uint32_t>(archive.GetBuffer().size()) - archive.GetCursor();
    // Dividing avoids the overflow that count * minElementSize could cause: 10 bytes left at 4
    // bytes an element allow a count of 2.
    return minElementSize == 0 || static_cast<uint32_t>(count) <= remaining / minElementSize;
}

bool CheckListCount(const File::IArchive& archive, int32_t count, uint32_t minElementSize) {
    if (IsPlausibleCount(archive, count, minElementSize)) return true;
    DebugLog(SJIS("CArchive::Serialize() リストの要素数が壊れている[%d]"), count);
    return false;
}

}  // namespace DuruZudo
