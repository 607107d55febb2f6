// A plain disk file: one descriptor with all-or-nothing reads and writes that
// are retried up to 10 times from where they started.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace TovoGameSDK4th::Base::File {

// Replaces the file at `path` by `size` bytes: they go to "<path>.tmp" with
// every write on the disk before it returns, and that file then takes the
// old one's name in one step.  Until then the old file stays whole; a
// program ended half-way leaves it (and maybe the temporary file) behind.
bool ReplaceFileDurably(const std::string& path, const void* data, uint32_t size);
// Whether ReplaceFileDurably waits for the disk (it does unless turned off,
// by a program whose files are thrown away when it ends: a fuzzing harness
// saving hundreds of times a minute).  The replacement stays one step.
void SetDurableReplace(bool durable);

class CFileWin32 {
public:
    enum { FILE_BEGIN = 0, FILE_CURRENT = 1, FILE_END = 2 };
    static constexpr uint32_t INVALID_FILE_SIZE = 0xFFFFFFFFu;
    static constexpr int kAttempts = 10;

    CFileWin32() = default;
    virtual ~CFileWin32();
    CFileWin32(const CFileWin32&) = delete;
    CFileWin32& operator=(const CFileWin32&) = delete;

    // Opens for reading and writing, exclusively; creates the file when
    // missing.  Truncating leaves the position at 0, otherwise at the end.
    bool OpenWrite(const std::string& path, bool truncate);
    // Opens an existing file for reading; other readers may share it.
    bool OpenRead(const std::string& path);
    bool ReadBytes(void* buffer, uint32_t n);
    bool WriteBytes(const void* buffer, uint32_t n);
    void Close();
    bool IsOpen() const { return m_Handle >= 0; }

    bool Create(const std::string& path, bool truncate) { return OpenWrite(path, truncate); }
    bool Open(const std::string& path) { return OpenRead(path); }
    bool Read(void* buffer, uint32_t n) { return ReadBytes(buffer, n); }
    bool Write(const void* buffer, uint32_t n) { return WriteBytes(buffer, n); }

    // Low 32 bits of the size; INVALID_FILE_SIZE when closed or on failure.
    uint32_t GetSize();
    bool Seek(int32_t offset, int moveMethod);
    // 0 when closed or on failure.
    uint32_t Tell();
    bool SeekToBegin() { return Seek(0, FILE_BEGIN); }
    bool SeekToEnd() { return Seek(0, FILE_END); }

    // Writes reach the disk before Write returns; set before Create.
    bool m_WriteThrough = false;

protected:
    // One system transfer: bytes moved, or -1 on failure.
    virtual ssize_t RawRead(void* buffer, size_t n);
    virtual ssize_t RawWrite(const void* buffer, size_t n);

private:
    bool Open(const std::string& path, int flags, int lockMode);
    // One read attempt from the current position; see ReadBytes.
    enum class Attempt { Done, Retry, Fail };
    Attempt ReadAttempt(uint8_t* buffer, uint32_t n);

    int m_Handle = -1;
};

}  // namespace TovoGameSDK4th::Base::File
