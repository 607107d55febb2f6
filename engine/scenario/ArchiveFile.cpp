#include "engine/scenario/ArchiveFile.h"

#include <vector>

#include "engine/base/DebugLog.h"
#include "engine/base/File.h"
#include "engine/base/Utility.h"
#include "engine/base/Zip.h"
#include "engine/scenario/SerializeHelpers.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

namespace File = TovoGameSDK4th::Base::File;
namespace Aux = TovoGameSDK4th::Base::Auxiliary;
using TovoGameSDK4th::Base::DebugLog;

namespace {

bool WritePacked(const File::CZip& zip, const std::string& path) {
    const std::string folder = Aux::GetParentPath(path);
    if (!folder.empty()) Aux::CreateDirectoryTree(folder);
    const std::string temporary = path + ".tmp";
    {
        File::CNormalFile file;
        if (!file.Create(temporary, true)) return false;
        const bool written = file.Write(zip.GetPackedData(), zip.GetPackedSize(), 1) == 1;
        file.Close();
        if (!written) {
            Aux::DeleteFilePath(temporary);
            return false;
        }
    }
    return Aux::MoveFileReplace(temporary, path);
}

}  // namespace

bool SaveArchiveFile(const File::CArchive& archive, const std::string& path) {
    File::CZip zip;
    if (archive.Pack(zip) && WritePacked(zip, path)) return true;
    DebugLog(SJIS("CArchive::Save() ファイルの書き込みに失敗[%s]"), path.c_str());
    return false;
}

bool LoadArchiveFile(File::CArchive& archive, const std::string& path) {
    archive.Clear();
    archive.SetStoring(false);
    File::CNormalFile file;
    if (file.Load(path) != 1) return false;
    const uint32_t size = file.GetSize();
    std::vector<uint8_t> blob(size);
    if (size != 0 && file.Read(blob.data(), size, 1) == 1 && archive.LoadPacked(blob.data(), size)) {
        return true;
    }
    DebugLog(SJIS("CArchive::Load() データが壊れている[%s]"), path.c_str());
    return false;
}

bool IsPlausibleCount(const File::IArchive& archive, int32_t count, uint32_t minElementSize) {
    if (count < 0) return false;
    const uint32_t remaining = static_cast<uint32_t>(archive.GetBuffer().size()) - archive.GetCursor();
    return minElementSize == 0 || static_cast<uint32_t>(count) <= remaining / minElementSize;
}

bool CheckListCount(const File::IArchive& archive, int32_t count, uint32_t minElementSize) {
    if (IsPlausibleCount(archive, count, minElementSize)) return true;
    DebugLog(SJIS("CArchive::Serialize() リストの要素数が壊れている[%d]"), count);
    return false;
}

}  // namespace DuruZudo
