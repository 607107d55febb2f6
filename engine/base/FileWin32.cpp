/*
 * Reads and writes disk files through one locked descriptor per object. Both ways of opening pass
 * through the private Open, which keeps the descriptor only once flock has granted the lock;
 * ReadBytes and WriteBytes note the position, try up to kAttempts times and return to it when they
 * give up. ReplaceFileDurably builds on this by writing a temporary file and moving it over the
 * target.
 */
#include "engine/base/FileWin32.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "engine/base/Utility.h"
#include "platform/os/PathMap.h"

namespace TovoGameSDK4th::Base::File {

namespace {

std::atomic<bool> g_DurableReplace{true};

}  // namespace

void SetDurableReplace(bool durable) { g_DurableReplace = durable; }

bool ReplaceFileDurably(const std::string& path, const void* data, uint32_t size) {
    const std::string temporary = path + ".tmp";
    bool written = false;
    {
        // The inner block closes the file before the move. m_WriteThrough must be set ahead of
        // OpenWrite, which turns it into O_DSYNC; an open descriptor would not notice a later
        // change.
        CFileWin32 file;
        file.m_WriteThrough = g_DurableReplace;
        written = file.OpenWrite(temporary, true) && file.WriteBytes(data, size);
    }
    if (written && Auxiliary::MoveFileReplace(temporary, path)) return true;
    Auxiliary::DeleteFilePath(temporary);
    return false;
}

CFileWin32::~CFileWin32() { Close(); }

// LOCK_NB makes a clash fail at once instead of waiting. The lock belongs to this one open of the
// file, so a second object in the same program clashes too, and closing the descriptor drops it.
bool CFileWin32::Open(const std::string& path, int flags, int lockMode) {
    Close();
    const int fd = ::open(os::MapPath(path).c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // Opening a folder with O_RDONLY succeeds, so it has to be turned away here.
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {  // a folder is no file
        ::close(fd);
        return false;
    }
    // Sharing rules: a writer excludes everybody, readers share.
    if (flock(fd, lockMode | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_Handle = fd;
    return true;
}

bool CFileWin32::OpenWrite(const std::string& path, bool truncate) {
    // O_TRUNC would empty a file that another object holds; truncate after
    // the lock is ours.
    const int flags = O_RDWR | O_CREAT | (m_WriteThrough ? O_DSYNC : 0);
    if (!Open(path, flags, LOCK_EX)) return false;
    if (truncate && ftruncate(m_Handle, 0) != 0) {
        Close();
        return false;
    }
    return truncate ? SeekToBegin() : SeekToEnd();
}

bool CFileWin32::OpenRead(const std::string& path) { return Open(path, O_RDONLY, LOCK_SH); }

void CFileWin32::Close() {
    if (m_Handle < 0) return;
    ::close(m_Handle);
    m_Handle = -1;
}

ssize_t CFileWin32::RawRead(void* buffer, size_t n) {
    ssize_t r;
    // A signal can interrupt the call before a byte moves; it is repeated here and uses up no
    // attempt of the caller.
    do {
        r = ::read(m_Handle, buffer, n);
    } while (r < 0 && errno == EINTR);
    return r;
}

ssize_t CFileWin32::RawWrite(const void* buffer, size_t n) {
    ssize_t r;
    do {
        r = ::write(m_Handle, buffer, n);
    } while (r < 0 && errno == EINTR);
    return r;
}

CFileWin32::Attempt CFileWin32::ReadAttempt(uint8_t* buffer, uint32_t n) {
    const ssize_t first = RawRead(buffer, n);
    if (first < 0) return Attempt::Retry;
    // Tested before the zero check, so a request for 0 bytes succeeds even at the end of the file.
    if (static_cast<uint32_t>(first) == n) return Attempt::Done;
    if (first == 0) return Attempt::Fail;
    // With 10 bytes in the file, position 6 and n = 8, the first read gives 4 and Tell() is 10:
    // the attempt fails without a retry and ReadBytes goes back to 6.
    if (Tell() == GetSize()) return Attempt::Fail;  // the data is not there
    uint32_t done = static_cast<uint32_t>(first);
    while (done < n) {
        const ssize_t r = RawRead(buffer + done, n - done);
        if (r < 0) return Attempt::Retry;
        if (r == 0) return Attempt::Fail;
        done += static_cast<uint32_t>(r);
        if (done < n && Tell() == GetSize()) return Attempt::Retry;
    }
    return Attempt::Done;
}

bool CFileWin32::ReadBytes(void* buffer, uint32_t n) {
    if (!IsOpen()) return false;
    const uint32_t start = Tell();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // An earlier attempt may have moved the position, so each one seeks back first.
        Seek(static_cast<int32_t>(start), FILE_BEGIN);
        switch (ReadAttempt(static_cast<uint8_t*>(buffer), n)) {
            case Attempt::Done:
                return true;
            case Attempt::Fail:  // at the end of the file: back to where the call began
                if (Tell() == GetSize()) Seek(static_cast<int32_t>(start), FILE_BEGIN);
                return false;
            case Attempt::Retry:
                break;
        }
    }
    Seek(static_cast<int32_t>(start), FILE_BEGIN);
    return false;
}

bool CFileWin32::WriteBytes(const void* buffer, uint32_t n) {
    if (!IsOpen()) return false;
    const uint32_t start = Tell();
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Seek(static_cast<int32_t>(start), FILE_BEGIN);
        uint32_t done = 0;
        while (done < n) {
            const ssize_t r = RawWrite(bytes + done, n - done);
            // Zero ends the attempt too, or this loop could spin without progress. The next
            // attempt writes the whole buffer again from the start position.
            if (r <= 0) break;
            done += static_cast<uint32_t>(r);
        }
        if (done == n) return true;
    }
    Seek(static_cast<int32_t>(start), FILE_BEGIN);
    return false;
}

uint32_t CFileWin32::GetSize() {
    struct stat st;
    if (!IsOpen() || fstat(m_Handle, &st) != 0) return INVALID_FILE_SIZE;
    return static_cast<uint32_t>(st.st_size);
}

bool CFileWin32::Seek(int32_t offset, int moveMethod) {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // The range check also keeps moveMethod a valid index into kWhence.
    if (!IsOpen() || moveMethod < FILE_BEGIN || moveMethod > FILE_END) return false;
    return lseek(m_Handle, offset, kWhence[moveMethod]) >= 0;
}

uint32_t CFileWin32::Tell() {
    if (!IsOpen()) return 0;
    const off_t pos = lseek(m_Handle, 0, SEEK_CUR);
    return pos < 0 ? 0 : static_cast<uint32_t>(pos);
}

}  // namespace TovoGameSDK4th::Base::File
