/*
 * Presents an archive member as a read-only file in memory. Load closes the previous content and
 * calls the derived _Load, which locates the archive, opens it through WithArchive and lets the
 * Pak functions unpack the member into m_Zip. Adopt then points m_Data at that output, and Read
 * and Seek work on it alone, with the archive already closed. HasSingleFileArchive opens archives
 * the same way, but only to ask whether a name is inside.
 */
#include "engine/base/CompressFileBase.h"

#include <algorithm>
#include <cstdint>

#include "engine/base/DebugLog.h"
#include "engine/base/FindFile.h"
#include "engine/base/PakFormat.h"
#include "engine/base/Utility.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::File {

using Auxiliary::GetParentPath;
using Auxiliary::RemoveDoubleBackslash;
using Auxiliary::SlashToBackslash;
using Auxiliary::SplitPath;

namespace {

// An opened archive file as the format readers see it.
class CFileSource : public Pak::IPakSource {
public:
    explicit CFileSource(IFile& file) : m_File(file) {
        const uint32_t size = file.GetSize();
        // An unknown size counts as 0, so that ReadAt refuses every request for bytes.
        m_Size = size == CFileWin32::INVALID_FILE_SIZE ? 0 : size;
    }
    uint64_t GetSize() override { return m_Size; }
    bool ReadAt(uint64_t offset, void* buffer, uint32_t size) override {
        // The offset is tested first so that the subtraction cannot wrap. With 100 bytes and
        // offset 90, a size of 10 passes and 11 is refused.
        if (offset > m_Size || size > m_Size - offset || !SeekTo(offset)) return false;
        return size == 0 || m_File.Read(buffer, size, 1) == 1;
    }

private:
    // Seek offsets are signed 32-bit: offsets from 2 GiB up take more steps.
    bool SeekTo(uint64_t offset) {
        if (!m_File.Seek(0, 0)) return false;
        while (offset > 0) {
            // An offset of 3 GiB (3221225472) takes two steps from the start: 2147483647, then
            // 1073741825.
            const uint64_t step = std::min<uint64_t>(offset, INT32_MAX);
            if (!m_File.Seek(static_cast<int32_t>(step), 1)) return false;
            offset -= step;
        }
        return true;
    }

    IFile& m_File;
    uint64_t m_Size = 0;
};

// Opens an archive and runs `read` (IPakSource& -> 1, 0 or -1) over it;
// 0 when it cannot be opened.  The archive is closed again on return.
template <class ReadArchive>
int WithArchive(const std::string& archivePath, ReadArchive read) {
    CNormalFile file;
    if (file.Load(archivePath) != 1) return 0;
    CFileSource source(file);
    return read(source);
}

std::string FileNameOf(const std::string& path) {
    std::string fileName;
    SplitPath(path, nullptr, &fileName);
    return fileName;
}

IFile* NewSingleFile() { return new CZipSingleFile; }
IFile* NewFolderArchive() { return new CZipArchiveFile; }

}  // namespace

// --- CCompressFileBase ---

bool CCompressFileBase::Create(const std::string&, bool) {
    // Whatever was open is closed even though the creation itself is refused.
    Close();
    DebugLog("%s", SJIS("CCompressFileBase::Create() 圧縮ファイルの作成には対応していません。"));
    return false;
}

int CCompressFileBase::Load(const std::string& path) {
    Close();
    const int result = _Load(path);
    SeekToBegin();
    return result;
}

void CCompressFileBase::Close() {
    // Frees the memory m_Data points into, so the pointer and size must be cleared with it.
    // ReleaseBuffer is virtual, which is why the derived destructors call Close: in a base
    // destructor the override would no longer be reachable.
    ReleaseBuffer();
    m_Data = nullptr;
    m_Size = 0;
    m_Position = 0;
}

// Only the pointer is kept, not a copy, so the zip must outlive its use here; both callers pass
// their own m_Zip member.
int CCompressFileBase::Adopt(int result, const CZip& zip) {
    if (result != 1) return result;
    m_Data = zip.GetData();
    m_Size = zip.GetDataSize();
    m_Position = 0;
    return 1;
}

uint32_t CCompressFileBase::Read(void* buffer, uint32_t size, uint32_t count) {
    if (size == 0 || count == 0 || m_Data == nullptr || m_Position >= m_Size) return 0;
    const uint32_t left = m_Size - m_Position;
    // Multiplied in 64 bits, because 65536 elements of 65536 bytes would wrap to 0 in 32.
    const uint64_t wanted = uint64_t{size} * count;
    const uint32_t n = wanted <= left ? static_cast<uint32_t>(wanted) : left;
    CopyMemoryFast(buffer, m_Data + m_Position, n);
    m_Position += n;
    // A short read still copies the leftover bytes but counts only whole elements: with 10 bytes
    // left, 3 elements of 4 copy 10 bytes, move the position to the end and return 2.
    return wanted <= left ? count : n / size;
}

uint32_t CCompressFileBase::Write(const void*, uint32_t, uint32_t) {
    DebugLog("%s", SJIS("CCompressFileBase::Write() 圧縮ファイル書き出しには対応していません。"));
    return 0;
}

bool CCompressFileBase::Seek(int32_t offset, int origin) {
    static constexpr int kOrigins = 3;
    if (origin < 0 || origin >= kOrigins) return false;
    const uint32_t base[kOrigins] = {0, m_Position, m_Size};
    // From position 10 an offset of -4 gives 6; from position 2 it gives 4294967294, which Read
    // treats as past the end.
    m_Position = base[origin] + static_cast<uint32_t>(offset);  // wraps like the 32-bit position
    return true;
}

// --- the two archive kinds ---

int CZipArchiveFile::_Load(const std::string& path) {
    std::string archive;
    std::string inner;
    if (!FindFolderArchive(path, &archive, &inner)) return 0;
    // The member is unpacked into m_Zip while the archive is open, so it remains usable after
    // WithArchive closes the file.
    const int result = WithArchive(archive, [&](Pak::IPakSource& source) {
        return Pak::LoadFolderMember(source, inner, m_Zip, path, archive,
                                     "CZipArchiveFile::_Load()");
    });
    return Adopt(result, m_Zip);
}

int CZipSingleFile::_Load(const std::string& path) {
    const std::string archive = SingleFileArchivePath(path);
    const std::string fileName = FileNameOf(path);
    const int result = WithArchive(archive, [&](Pak::IPakSource& source) {
        return Pak::LoadSingleMember(source, fileName, m_Zip, path, archive,
                                     "CZipSingleFile::_Load()");
    });
    return Adopt(result, m_Zip);
}

// --- lookups ---

bool FindFolderArchive(const std::string& fullPath, std::string* archivePath,
                       std::string* innerName) {
    // The separators are unified first, because the prefix test below compares characters and
    // expects single backslashes.
    const std::string path = RemoveDoubleBackslash(SlashToBackslash(fullPath));
    std::string current = path;
    for (;;) {
        const std::string parent = GetParentPath(current);
        // A parent equal to the path itself means the top is reached; this ends the loop.
        if (parent == current) return false;
        const std::string candidate = parent + ".pak";
        // The first archive found decides alone: those further up are not tried, even if this one
        // turns out to lack the member.
        if (FileExists(candidate)) {
            // Makes sure the path really continues below the parent, so that the inner name is not
            // empty. For C:\game\data\bg\a.bmp and the 12-character parent C:\game\data, the name
            // starts at index 13: bg\a.bmp.
            const bool below = path.size() > parent.size() + 1 &&
                               path.compare(0, parent.size(), parent) == 0 &&
                               path[parent.size()] == '\\';
            if (!below) return false;
            *archivePath = candidate;
            *innerName = path.substr(parent.size() + 1);
            return true;
        }
        // The candidate lies beside the folder it is named after, so its parent is the next folder
        // up.
        current = candidate;
    }
}

std::string SingleFileArchivePath(const std::string& fullPath) {
    std::string folder;
    std::string fileName;
    SplitPath(fullPath, &folder, &fileName);
    return RemoveDoubleBackslash(folder + "\\" + Pak::SingleFileArchiveName(fileName));
}

bool HasSingleFileArchive(const std::string& fullPath) {
    const std::string archive = SingleFileArchivePath(fullPath);
    if (!FileExists(archive)) return false;
    const std::string fileName = FileNameOf(fullPath);
    // An archive that cannot be opened also yields 0 and so counts as not holding the file.
    return WithArchive(archive, [&](Pak::IPakSource& source) {
               return Pak::SingleArchiveHolds(source, fileName, archive) ? 1 : 0;
           }) == 1;
}

SArchiveBackends DefaultArchiveBackends() {
    SArchiveBackends backends;
    backends.hasSingleFileArchive = HasSingleFileArchive;
    backends.newSingleFile = NewSingleFile;
    backends.newFolderArchive = NewFolderArchive;
    return backends;
}

}  // namespace TovoGameSDK4th::Base::File
