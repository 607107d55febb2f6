/*
 * Opens requested files ahead of use on a background thread and hands them over. Request appends
 * an entry and sets m_WorkEvent; ThreadProc wakes, opens one entry per turn through OpenNextLocked
 * and waits again once nothing is left; Take moves the opened file out. m_Lock guards m_Entries
 * throughout, and methods ending in Locked expect the caller to hold it.
 */
#include "engine/base/FilePool.h"

#include "engine/base/AppManager.h"

namespace TovoGameSDK4th::Base::File {
namespace {

// The pause between two opens, so prefetching never competes with the frame.
constexpr DWORD kOpenPauseMs = 5;

}  // namespace

CFilePool::CFilePool() : m_OwnerThreadId(Thread::GetCurrentThreadId()) {
    Start(Thread::THREAD_PRIORITY_LOWEST);
}

CFilePool::~CFilePool() {
    {
        Thread::CCriticalLock lock(m_Lock);
        RequestStop();  // sets the work event too
    }
    {
        Thread::CCriticalLock lock(m_Lock);
        CloseAllLocked();
    }
    // Joined without m_Lock: ThreadProc takes that lock for an opening turn, so holding it here
    // could leave both threads waiting.
    Stop();
}

bool CFilePool::Request(const std::string& path) {
    if (path.empty()) return false;
    Thread::CCriticalLock lock(m_Lock);
    for (const Entry& entry : m_Entries) {
        if (entry.path == path) return true;
    }
    m_Entries.push_back(Entry{false, path, nullptr});
    m_WorkEvent.Set();
    return true;
}

void CFilePool::ReleaseAll() {
    Thread::CCriticalLock lock(m_Lock);
    CloseAllLocked();
}

void CFilePool::CloseAllLocked() {
    for (Entry& entry : m_Entries) {
        if (entry.file != nullptr) entry.file->Close();
    }
    m_Entries.clear();
}

std::unique_ptr<CFileImpl> CFilePool::Take(const std::string& path) {
    Thread::CCriticalLock lock(m_Lock);
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
        if (it->path != path) continue;
        std::unique_ptr<CFileImpl> file = std::move(it->file);
        m_Entries.erase(it);
        if (file != nullptr && file->IsOpen()) return file;
        return nullptr;
    }
    return nullptr;
}

size_t CFilePool::GetPendingCount() {
    Thread::CCriticalLock lock(m_Lock);
    size_t pending = 0;
    for (const Entry& entry : m_Entries) pending += entry.opened ? 0 : 1;
    return pending;
}

void CFilePool::OpenQueued() {
    Thread::CCriticalLock lock(m_Lock);
    while (OpenNextLocked()) {
    }
}

// Opens one entry, then walks on only to learn whether another waits. With A opened and B, C not,
// the first call opens B and returns true at C; the next opens C and returns false.
bool CFilePool::OpenNextLocked() {
    bool opened = false;
    for (Entry& entry : m_Entries) {
        if (entry.opened) continue;
        if (opened) return true;
        // A file that cannot be opened stays listed as opened: never retried.
        entry.file = std::make_unique<CFileImpl>();
        entry.file->Load(entry.path);
        entry.opened = true;
        opened = true;
    }
    return false;
}

void CFilePool::OnStop() { m_WorkEvent.Set(); }

void CFilePool::ThreadProc() {
    AppFrame::AttachCurrentThread(m_OwnerThreadId);
    while (IsRunning()) {
        {
            Thread::CCriticalLock lock(m_Lock);
            // Reset under the lock that Request holds for its Set, so a new entry cannot slip in
            // between the scan and the reset.
            if (!OpenNextLocked()) m_WorkEvent.Reset();
        }
        // A stop request between the reset and here must not be lost.
        if (!IsRunning()) m_WorkEvent.Set();
        m_WorkEvent.Wait(INFINITE);
        Sleep(kOpenPauseMs);
    }
}

bool PrefetchFile(const std::string& path) { return CFilePool::GetInstance()->Request(path); }

}  // namespace TovoGameSDK4th::Base::File
