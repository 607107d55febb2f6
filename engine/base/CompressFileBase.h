// Read-only files over the unpacked bytes of an archive member, and the
// lookups that tell which archive serves a name.
//
// CFileImpl picks one of these when no loose file exists: CZipSingleFile when
// a single-file archive beside the file holds it, CZipArchiveFile otherwise
// (the nearest folder archive up the folder chain).  The archive file is
// closed again before Load returns; the whole member stays in memory until
// Close.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/File.h"
#include "engine/base/Zip.h"

namespace TovoGameSDK4th::Base::File {

class CCompressFileBase : public IFile {
public:
    CCompressFileBase() = default;
    CCompressFileBase(const CCompressFileBase&) = delete;
    CCompressFileBase& operator=(const CCompressFileBase&) = delete;

    // Archives are read-only: refused with a log line.
    bool Create(const std::string& path, bool truncate) override;
    // Closes, then the _Load result unchanged (1, 0 or -1), at position 0.
    int Load(const std::string& path) override;
    void Close() override;
    // Whole elements copied; a position at or past the end reads nothing.
    uint32_t Read(void* buffer, uint32_t size, uint32_t count) override;
    uint32_t Write(const void* buffer, uint32_t size, uint32_t count) override;
    uint32_t GetSize() override { return m_Size; }
    // The position may be set beyond the end; Read then gives 0.
    bool Seek(int32_t offset, int origin) override;
    uint32_t Tell() override { return m_Position; }
    void SeekToBegin() override { Seek(0, 0); }
    bool IsOpen() override { return m_Data != nullptr; }

    // Reads the member for a full path: 1 loaded, 0 no archive here, -1 the
    // archive is there but the member cannot be had.
    virtual int _Load(const std::string& path) = 0;
    // Frees the unpacked bytes.
    virtual void ReleaseBuffer() = 0;

protected:
    // Serves the zip's unpacked output when `result` is 1; passes it on.
    int Adopt(int result, const CZip& zip);

private:
    const uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Position = 0;
};

// A member of the nearest folder archive.
class CZipArchiveFile : public CCompressFileBase {
public:
    ~CZipArchiveFile() override { Close(); }
    int _Load(const std::string& path) override;
    void ReleaseBuffer() override { m_Zip.ReleaseData(); }

private:
    CZip m_Zip;
};

// The file packed in a single-file archive beside it.
class CZipSingleFile : public CCompressFileBase {
public:
    ~CZipSingleFile() override { Close(); }
    int _Load(const std::string& path) override;
    void ReleaseBuffer() override { m_Zip.ReleaseData(); }

private:
    CZip m_Zip;
};

// The nearest folder archive above a full path: for C:\game\data\bg\a.bmp
// C:\game\data\bg.pak (a.bmp), then C:\game\data.pak (bg\a.bmp), and so on
// up the chain.  False when none exists.
bool FindFolderArchive(const std::string& fullPath, std::string* archivePath,
                       std::string* innerName);
// The single-file archive that would hold a full path (its folder, base
// name, extension codes, ".pak").
std::string SingleFileArchivePath(const std::string& fullPath);
// Whether that archive exists and holds the path's file name.
bool HasSingleFileArchive(const std::string& fullPath);

// The archive backends of the open order (installed by the file layer on
// first use).
SArchiveBackends DefaultArchiveBackends();

}  // namespace TovoGameSDK4th::Base::File
