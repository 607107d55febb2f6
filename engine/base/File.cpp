/*
 * Opens files by name and passes reads and writes down a chain of owners. CFile holds a CFileImpl,
 * which holds the one backend that has the bytes: a CNormalFile or an archive reader. Load picks
 * the backend by what exists at the full path and, for a relative name that was not opened, tries
 * the CD-ROM drives in turn. The archive backends and the drive table are globals shared by all
 * files, and this code takes no lock around them.
 */
#include "engine/base/File.h"

#include "engine/base/CompressFileBase.h"
#include "engine/base/DebugLog.h"
#include "engine/base/FindFile.h"
#include "engine/base/Utility.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::File {

using Auxiliary::GetFullPath;
using Auxiliary::IsAbsolutePath;
using Auxiliary::RemoveDoubleBackslash;

namespace {

// Backends set by SetArchiveBackends; until then the archive readers.
bool g_ArchivesSet = false;
SArchiveBackends g_Archives;

// The defaults are built on the first call, even when other backends are already set.
const SArchiveBackends& Archives() {
    static const SArchiveBackends defaults = DefaultArchiveBackends();
    return g_ArchivesSet ? g_Archives : defaults;
}

// CD-ROM drives A to Z, built the first time a retry runs; the drive tried
// last is where the next retry starts.
CdromDriveProbe g_CdromProbe = nullptr;
bool g_CdromDrives[26];
bool g_CdromTableMissing = true;
char g_LastCdromDrive = 0;

// Without a probe every entry becomes false, so a CD-ROM retry finds no drive to try.
void BuildCdromTable() {
    if (!g_CdromTableMissing) return;
    for (int i = 0; i < 26; ++i) {
        g_CdromDrives[i] = g_CdromProbe && g_CdromProbe(static_cast<char>('A' + i));
    }
    g_CdromTableMissing = false;
}

}  // namespace

SArchiveBackends SetArchiveBackends(const SArchiveBackends& backends) {
    // Copied before the assignment below, since Archives() may refer to g_Archives itself.
    const SArchiveBackends previous = Archives();
    g_Archives = backends;
    g_ArchivesSet = true;
    return previous;
}

void RestoreArchiveBackends() { g_ArchivesSet = false; }

void SetCdromDriveProbe(CdromDriveProbe probe) {
    g_CdromProbe = probe;
    // The table holds the old probe's answers, so the next retry has to build it again.
    g_CdromTableMissing = true;
    g_LastCdromDrive = 0;
}

// --- CNormalFile ---

bool CNormalFile::Create(const std::string& path, bool truncate) { return m_File.OpenWrite(path, truncate); }
// Never -1, so a loose file that cannot be opened still lets CFileImpl::Load go on to the CD-ROM
// drives.
int CNormalFile::Load(const std::string& path) { return m_File.OpenRead(path) ? 1 : 0; }
void CNormalFile::Close() { m_File.Close(); }

uint32_t CNormalFile::Read(void* buffer, uint32_t size, uint32_t count) {
    if (size == 0 || count == 0) return 0;
    // Multiplied in 64 bits, because the product of two 32-bit values can pass 32 bits.
    const uint64_t total = uint64_t{size} * count;
    if (total <= 0xFFFFFFFFu && m_File.ReadBytes(buffer, static_cast<uint32_t>(total))) return count;
    const uint64_t fileSize = m_File.GetSize();
    const uint64_t position = m_File.Tell();
    // Only a request that runs past the end of the file is tried again with less. If the file
    // holds enough bytes, the first read failed for another reason and 0 is returned.
    if (fileSize == CFileWin32::INVALID_FILE_SIZE || fileSize <= position || fileSize >= position + total) {
        return 0;
    }
    // Smaller than total, so the buffer is not overrun. With size 4, count 10 and 30 bytes left,
    // all 30 are read and 7 is returned; the last 2 bytes are in the buffer but not counted.
    const uint32_t rest = static_cast<uint32_t>(fileSize - position);
    return m_File.ReadBytes(buffer, rest) ? rest / size : 0;
}

uint32_t CNormalFile::Write(const void* buffer, uint32_t size, uint32_t count) {
    if (size == 0 || count == 0) return 0;
    const uint64_t total = uint64_t{size} * count;
    if (total > 0xFFFFFFFFu) return 0;
    // There is no partial count: the result is either count or 0.
    return m_File.WriteBytes(buffer, static_cast<uint32_t>(total)) ? count : 0;
}

uint32_t CNormalFile::GetSize() { return m_File.GetSize(); }
bool CNormalFile::Seek(int32_t offset, int origin) { return m_File.Seek(offset, origin); }
uint32_t CNormalFile::Tell() { return m_File.Tell(); }
void CNormalFile::SeekToBegin() { m_File.SeekToBegin(); }
bool CNormalFile::IsOpen() { return m_File.IsOpen(); }

// --- CFileForwarder ---

uint32_t CFileForwarder::Read(void* buffer, uint32_t size, uint32_t count) {
    return Target() ? Target()->Read(buffer, size, count) : 0;
}
uint32_t CFileForwarder::Write(const void* buffer, uint32_t size, uint32_t count) {
    return Target() ? Target()->Write(buffer, size, count) : 0;
}
uint32_t CFileForwarder::GetSize() { return Target() ? Target()->GetSize() : 0; }
bool CFileForwarder::Seek(int32_t offset, int origin) { return Target() && Target()->Seek(offset, origin); }
uint32_t CFileForwarder::Tell() { return Target() ? Target()->Tell() : 0; }
void CFileForwarder::SeekToBegin() {
    if (Target()) Target()->SeekToBegin();
}
bool CFileForwarder::IsOpen() { return Target() && Target()->IsOpen(); }

// --- CFileImpl ---

bool CFileImpl::Create(const std::string& path, bool truncate) {
    Close();
    m_Backend = new CNormalFile;
    if (m_Backend->Create(GetFullPath(path), truncate)) return true;
    DebugLog(SJIS("error：ファイルの作成に失敗しました。<%s> [CFileImpl::Create()]"), path.c_str());
    // Drops the backend that did not open, so IsOpen and the transfers answer false or 0.
    Close();
    return false;
}

void CFileImpl::Close() {
    delete m_Backend;
    m_Backend = nullptr;
}

// A loose file wins over an archive. The folder archive is taken without a check, so its own Load
// decides whether the entry exists. With no file and no matching backend, m_Backend stays null and
// the callers must test it.
void CFileImpl::ChooseBackend(const std::string& fullPath) {
    Close();
    const SArchiveBackends& archives = Archives();
    if (FileExists(fullPath)) {
        m_Backend = new CNormalFile;
    } else if (archives.hasSingleFileArchive && archives.newSingleFile &&
               archives.hasSingleFileArchive(fullPath)) {
        m_Backend = archives.newSingleFile();
    } else if (archives.newFolderArchive) {
        m_Backend = archives.newFolderArchive();
    }
}

int CFileImpl::LoadFromCdrom(const std::string& path) {
    BuildCdromTable();
    // The search starts at the drive tried last and wraps from Z to A, so each letter comes up
    // once in the 26 steps. If D fails and F opens the file, the next search begins at F.
    char letter = g_LastCdromDrive ? g_LastCdromDrive : 'A';
    for (int step = 0; step < 26; ++step) {
        if (g_CdromDrives[letter - 'A']) {
            // Set before the attempt, so a drive that fails is remembered too.
            g_LastCdromDrive = letter;
            const std::string onDrive = RemoveDoubleBackslash(std::string(1, letter) + ":\\" + "\\" + path);
            ChooseBackend(onDrive);
            // A -1 from an archive counts as a miss here, and the search goes on to the next
            // drive.
            if (m_Backend && m_Backend->Load(onDrive) == 1) return 1;
        }
        letter = letter == 'Z' ? 'A' : static_cast<char>(letter + 1);
    }
    return 0;
}

int CFileImpl::Load(const std::string& path) {
    Close();
    if (path.empty()) return 0;
    const std::string full = GetFullPath(path);
    ChooseBackend(full);
    const int result = m_Backend ? m_Backend->Load(full) : 0;
    if (result == 1) return 1;
    // A result of -1 means the data was found but could not be read, so the drives are not
    // searched for another copy. An absolute path is not retried either.
    if (result == 0 && !IsAbsolutePath(path) && LoadFromCdrom(path) == 1) return 1;
    Close();
    return 0;
}

// --- CFile ---

bool CFile::Create(const std::string& path, bool truncate) {
    Close();
    m_Impl = new CFileImpl;
    // After a failure m_Impl stays, but it has no backend, so the file reports that it is not
    // open. Load, in contrast, deletes it.
    return m_Impl->Create(path, truncate);
}

int CFile::Load(const std::string& path) {
    Close();
    m_Impl = new CFileImpl;
    if (m_Impl->Load(path) != 0) return 1;
    Close();
    return 0;
}

void CFile::Close() {
    // The destructor of CFileImpl closes and deletes the backend as well.
    delete m_Impl;
    m_Impl = nullptr;
}

}  // namespace TovoGameSDK4th::Base::File
