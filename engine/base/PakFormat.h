// The two .pak archive kinds, read from bytes.
//
// Folder archive (all integers 32-bit little-endian):
//   "TOVOPACK4A", directory size D, then D bytes of entries:
//   name length L (with its terminating zero; L = 0 ends the directory),
//   the name (path below the archive's folder, '\' or '/' separators),
//   data offset XOR key, data size XOR key.
// Single-file archive:
//   "TOVOPACK4S", name length L, the stored name (file name with extension,
//   zero-terminated), data offset XOR key, data size XOR key.
// The key is the 32-bit sum of the name's bytes taken as signed 8-bit values;
// the data is one packed blob at an absolute offset of the archive.
//
// Archives are untrusted: every size and offset is checked against the
// archive's size, and a damaged archive gives one log line and a failure.
// The readers open the archive file and hand it over as an IPakSource.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TovoGameSDK4th::Base::File {

class CZip;

namespace Pak {

constexpr std::string_view kFolderMagic = "TOVOPACK4A";
constexpr std::string_view kSingleMagic = "TOVOPACK4S";
constexpr uint32_t kMagicLength = 10;
// The magic and the one 32-bit field behind it.
constexpr uint32_t kHeaderLength = 14;
// Data offset and size behind each name.
constexpr uint32_t kEntryFieldsLength = 8;
// A stored name's longest length, its terminating zero included.
constexpr uint32_t kMaxNameLength = 260;

// The archives found damaged since the last call, each named once in the
// process's life (as the readers were given them), so that a program can
// tell its user which one cannot be read as soon as it is found.
std::vector<std::string> TakeDamagedArchives();

// One member: the stored name (without its zero) and where its blob lies.
struct Entry {
    std::string_view name;
    uint32_t offset = 0;
    uint32_t size = 0;
};

// The key of a stored name.
uint32_t NameKey(std::string_view name);

// Checks a folder archive's first kHeaderLength bytes against the archive's
// size and gives the directory size.  A wrong magic is silent (not an
// archive); a directory that cannot fit is logged as damage.
bool ReadFolderHeader(const uint8_t* header, uint64_t archiveSize, uint32_t* directorySize,
                      std::string_view archivePath);

// Looks a member up in a folder archive's directory by its inner name
// (any case, '\' or '/' separators).  1 found (*entry points into the
// directory), 0 not listed, -1 damaged directory (logged).
int FindFolderEntry(const uint8_t* directory, uint32_t directorySize, uint64_t archiveSize,
                    std::string_view innerName, Entry* entry, std::string_view archivePath);

// Checks a single-file archive's first kHeaderLength bytes and gives the name
// length L; the caller then reads L + kEntryFieldsLength bytes.  A wrong
// magic is silent; an impossible length is logged as damage.
bool ReadSingleHeader(const uint8_t* header, uint64_t archiveSize, uint32_t* nameLength,
                      std::string_view archivePath);
// Parses the L + kEntryFieldsLength bytes behind the header (logged when
// damaged).
bool ReadSingleEntry(const uint8_t* bytes, uint32_t nameLength, uint64_t archiveSize,
                     Entry* entry, std::string_view archivePath);

// Whether a stored name is the given file name (ASCII letters in any case;
// Shift-JIS characters as they are).
bool SameFileName(std::string_view stored, std::string_view fileName);

// The inner name as the folder archive compares it: '/' as '\', doubled
// backslashes removed, ASCII letters lower-cased.
std::string NormalizeInnerName(std::string_view name);

// The single-file archive that holds a file: its base name, then the decimal
// code of each byte of its extension taken as a signed 8-bit value, then
// ".pak" (a.bmp gives a98109112.pak, readme gives readme.pak).
std::string SingleFileArchiveName(std::string_view fileName);

// The archive file as the readers see it (a CNormalFile in the engine).
class IPakSource {
public:
    virtual ~IPakSource() = default;
    virtual uint64_t GetSize() = 0;
    // Reads exactly `size` bytes at `offset`; false on a short read.
    virtual bool ReadAt(uint64_t offset, void* buffer, uint32_t size) = 0;
};

// Reads a folder archive's member into `zip` (its unpacked output).
// 1 loaded; 0 not an archive (wrong magic, short header, directory beyond the
// end or unreadable); -1 the member is missing, damaged or cannot be
// unpacked.  `path` is the file asked for and `owner` the caller
// ("CZipArchiveFile::_Load()"), both for log lines.
int LoadFolderMember(IPakSource& archive, std::string_view innerName, CZip& zip,
                     std::string_view path, std::string_view archivePath, const char* owner);

// Whether a single-file archive holds `fileName`.
bool SingleArchiveHolds(IPakSource& archive, std::string_view fileName,
                        std::string_view archivePath);
// Reads a single-file archive's member into `zip` when it holds `fileName`.
// 1 loaded, 0 otherwise.
int LoadSingleMember(IPakSource& archive, std::string_view fileName, CZip& zip,
                     std::string_view path, std::string_view archivePath, const char* owner);

}  // namespace Pak
}  // namespace TovoGameSDK4th::Base::File
