// The file layer: one interface for every reader and writer, and the facade
// CFile whose Load hides where the bytes come from (loose file, single-file
// archive, folder archive, then the CD-ROM drives for a relative name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/FileWin32.h"

namespace TovoGameSDK4th::Base::File {

class IFile {
public:
    // Opens for writing (created when missing); without truncation writes append.
    virtual bool Create(const std::string& path, bool truncate) = 0;
    // 1 opened, 0 not opened, -1 found but not readable (archives only).
    virtual int Load(const std::string& path) = 0;
    virtual void Close() = 0;
    // Whole elements transferred.
    virtual uint32_t Read(void* buffer, uint32_t size, uint32_t count) = 0;
    virtual uint32_t Write(const void* buffer, uint32_t size, uint32_t count) = 0;
    virtual uint32_t GetSize() = 0;
    // Origin 0 start, 1 current, 2 end.
    virtual bool Seek(int32_t offset, int origin) = 0;
    virtual uint32_t Tell() = 0;
    virtual void SeekToBegin() = 0;
    virtual bool IsOpen() = 0;
    virtual ~IFile() = default;
};

// A file on disk.
class CNormalFile : public IFile {
public:
    bool Create(const std::string& path, bool truncate) override;
    int Load(const std::string& path) override;
    void Close() override;
    uint32_t Read(void* buffer, uint32_t size, uint32_t count) override;
    uint32_t Write(const void* buffer, uint32_t size, uint32_t count) override;
    uint32_t GetSize() override;
    bool Seek(int32_t offset, int origin) override;
    uint32_t Tell() override;
    void SeekToBegin() override;
    bool IsOpen() override;

private:
    CFileWin32 m_File;
};

// The archive backends of the open order.  The archive readers
// (CompressFileBase.h) serve by default; tests put others in their place.
struct SArchiveBackends {
    // Whether a single-file archive stands for this full path.
    bool (*hasSingleFileArchive)(const std::string& fullPath) = nullptr;
    IFile* (*newSingleFile)() = nullptr;     // reader of a single-file archive
    IFile* (*newFolderArchive)() = nullptr;  // reader of a folder archive entry
};
// Replaces the backends (a null member turns that kind off) and gives the
// ones in use before.
SArchiveBackends SetArchiveBackends(const SArchiveBackends& backends);
// Back to the archive readers.
void RestoreArchiveBackends();

// Tells which CD-ROM drives exist ('A' to 'Z'); this system has none unless
// a probe is installed (tests).
using CdromDriveProbe = bool (*)(char driveLetter);
void SetCdromDriveProbe(CdromDriveProbe probe);

// Passes the transfer and position operations to another file; while there
// is none they return 0 or false.
class CFileForwarder : public IFile {
public:
    uint32_t Read(void* buffer, uint32_t size, uint32_t count) override;
    uint32_t Write(const void* buffer, uint32_t size, uint32_t count) override;
    uint32_t GetSize() override;
    bool Seek(int32_t offset, int origin) override;
    uint32_t Tell() override;
    void SeekToBegin() override;
    bool IsOpen() override;

protected:
    virtual IFile* Target() const = 0;
};

class CFileImpl : public CFileForwarder {
public:
    CFileImpl() = default;
    ~CFileImpl() override { Close(); }
    CFileImpl(const CFileImpl&) = delete;
    CFileImpl& operator=(const CFileImpl&) = delete;

    bool Create(const std::string& path, bool truncate) override;
    int Load(const std::string& path) override;
    void Close() override;
private:
    IFile* Target() const override { return m_Backend; }
    void ChooseBackend(const std::string& fullPath);
    int LoadFromCdrom(const std::string& path);

    IFile* m_Backend = nullptr;
};

class CFile : public CFileForwarder {
public:
    CFile() = default;
    ~CFile() override { Close(); }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    bool Create(const std::string& path, bool truncate) override;
    // 1 opened or 0 not opened.
    int Load(const std::string& path) override;
    int Open(const std::string& path) { return Load(path); }
    void Close() override;

private:
    IFile* Target() const override { return m_Impl; }
    CFileImpl* m_Impl = nullptr;
};

// Copies n bytes between buffers that do not overlap; large blocks bypass the
// cache on processors with SSE.  Returns the destination.
void* CopyMemoryFast(void* destination, const void* source, size_t n);

}  // namespace TovoGameSDK4th::Base::File
