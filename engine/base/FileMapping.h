// A named block of shared memory that two programs exchange state through.
//
// The block is a POSIX shared memory object whose name is derived from the
// user id and the hex of the block's name, so a name can never reach another
// object or path.  A view is mapped only while the companion mutex (the
// block's name followed by "MutexName") is held, so one side at a time
// touches the bytes: map, read or write, unmap at once.  Layouts inside the
// block are fixed-width little-endian (platform/os/LittleEndian.h).
//
// Like a page-file mapping the block lives while any program holds it open:
// the last one to close it removes it, and the next creator starts from zero
// bytes.  Within one process there is no lock of its own.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/Mutex.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::File {

class CFileMapping {
public:
    CFileMapping() = default;
    virtual ~CFileMapping();
    CFileMapping(const CFileMapping&) = delete;
    CFileMapping& operator=(const CFileMapping&) = delete;

    // Creates the block, or opens the existing one of that name (which then
    // grows to at least this size).  An empty name makes a private block.
    // false on failure (size 0 included).
    bool Create(const char* name, DWORD sizeLow, DWORD sizeHigh = 0);
    // Unmaps a previous view, enters the companion mutex (waiting without
    // limit while another holder has it) and maps the whole block.  Null
    // without a block, or when the mutex or the view cannot be had; a failed
    // map never keeps the mutex.
    void* Map();
    // Unmaps the view and leaves the mutex.
    void Unmap();
    // Unmaps and closes the block.
    void Close();

    const std::string& GetName() const { return m_Name; }
    // The shared memory object that stands for a named block.
    static std::string GetSharedObjectName(const char* name);

private:
    bool OpenNamed(const std::string& objectName, uint64_t size);
    bool OpenPrivate(uint64_t size);
    bool EnterMutex();
    void* MapView();

    std::string m_Name;
    std::string m_ObjectName;  // empty for a private block
    int m_Handle = -1;
    uint64_t m_Size = 0;  // the size this side asked for
    void* m_View = nullptr;
    uint64_t m_ViewSize = 0;
    Thread::CMutexSection m_MutexSection;
};

}  // namespace TovoGameSDK4th::Base::File
