// The file pre-opener: a low-priority thread that opens files before they
// are needed.  The scenario side names the pictures and sounds of coming
// commands (PrefetchFile); the pool opens each once on its own thread (a
// loose file's first access, or a whole archive entry read and unpacked into
// memory) and keeps the opened objects until they are taken or released.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CriticalSection.h"
#include "engine/base/Event.h"
#include "engine/base/File.h"
#include "engine/base/Singleton.h"
#include "engine/base/Thread.h"

namespace TovoGameSDK4th::Base::File {

class CFilePool : public Thread::CThread {
public:
    // Starts the thread at the lowest priority; the calling thread owns it.
    CFilePool();
    // Stops the thread, closes every file and joins the thread.
    ~CFilePool() override;

    static CFilePool* GetInstance() { return Thread::LazySingleton<CFilePool>::GetInstance(); }

    // Queues a path (exact, case-sensitive match) unless it is listed
    // already.  false only for an empty path.
    bool Request(const std::string& path);
    // Closes every file and forgets every request.
    void ReleaseAll();
    // Hands out the pre-opened file of a request and forgets the request.
    // Null when the path was not requested, not opened yet (it is then not
    // opened any more) or could not be opened.
    std::unique_ptr<CFileImpl> Take(const std::string& path);
    // Requests the thread has not opened yet.
    size_t GetPendingCount();
    // Opens every request not opened yet, on the calling thread (a harness
    // that stopped the pool's thread, so that a file is always opened at the
    // same point of a run).
    void OpenQueued();

    DWORD GetOwnerThreadId() const { return m_OwnerThreadId; }

    // Joins the application of the thread that made the pool (so that what
    // the opens ask of the application, its window, resolves to the owner's),
    // then opens the requests one by one.
    void ThreadProc() override;
    // Wakes the thread from its wait for work, whoever asks it to stop (the
    // pool's end or the thread manager's StopAll).
    void OnStop() override;

private:
    struct Entry {
        bool opened = false;
        std::string path;
        std::unique_ptr<CFileImpl> file;
    };
    // Opens the first unopened entry; whether any is left unopened after it.
    bool OpenNextLocked();
    void CloseAllLocked();

    std::vector<Entry> m_Entries;
    Thread::CCriticalSection m_Lock;
    Thread::CEventManual m_WorkEvent;
    DWORD m_OwnerThreadId;
};

// Queues a file on the process-wide pool.
bool PrefetchFile(const std::string& path);

}  // namespace TovoGameSDK4th::Base::File
