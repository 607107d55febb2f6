/*
 * Finds a member in a .pak archive by name, checks where its data lies and unpacks it into a CZip.
 * The loaders pull bytes from an IPakSource in stages: the fixed header, then the directory or the
 * single entry, then the blob, with the lengths from one stage checked before the next reads by
 * them. The parsing functions work on buffers the loaders have filled and never touch the source.
 * Structural damage goes through LogDamage into one locked, process-wide record, which
 * TakeDamagedArchives drains.
 */
#include "engine/base/PakFormat.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "engine/base/DebugLog.h"
#include "engine/base/Zip.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::File::Pak {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A lead byte at the very end of the string counts as a single byte, so s[i + 1] exists whenever
// this is true. Pairs must be stepped over whole because a trail byte can have the value of a
// backslash or an ASCII letter.
bool IsLead(std::string_view s, size_t i) {
    return os::IsSjisLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size();
}

// Calls emit(byte, inPair) for every byte, telling whether it belongs to a
// two-byte Shift-JIS character.
template <class Emit>
void ForEachByte(std::string_view s, Emit emit) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (IsLead(s, i)) {
            emit(s[i], true);
            emit(s[++i], true);
        } else {
            emit(s[i], false);
        }
    }
}

// The archives found damaged: every one so far, and those not yet taken.
struct DamagedArchives {
    std::mutex lock;
    std::set<std::string, std::less<>> known;
    // Emptied by each take, while `known` keeps its paths, so a path that was handed out once is
    // not queued again.
    std::vector<std::string> untaken;
};

DamagedArchives& Damaged() {
    // Created on first use and never destroyed, so code that still runs during static destruction
    // can use the lock.
    static auto& damaged = *new DamagedArchives;
    return damaged;
}

void LogDamage(std::string_view archivePath, const char* what) {
    DebugLog(SJIS("アーカイブが壊れています。[%s][%s]"), std::string(archivePath).c_str(), what);
    DamagedArchives& damaged = Damaged();
    std::lock_guard guard(damaged.lock);
    // Paths are compared exactly as given: two spellings of one archive count as two.
    if (damaged.known.insert(std::string(archivePath)).second) damaged.untaken.emplace_back(archivePath);
}

bool MagicIs(const uint8_t* header, std::string_view magic) {
    return std::memcmp(header, magic.data(), kMagicLength) == 0;
}

// The entry's fields behind its name, unlocked by the name's key.
Entry MakeEntry(const uint8_t* name, uint32_t nameLength, const uint8_t* fields) {
    Entry entry;
    entry.name = std::string_view(reinterpret_cast<const char*>(name), nameLength);
    // The key depends on the name, so the name's end must be found first. For the name "a" the key
    // is 97, and a stored offset of 121 unlocks to 121 ^ 97 = 24. The entry's name is a view into
    // the caller's buffer and lives only as long as that does.
    const uint32_t key = NameKey(entry.name);
    entry.offset = os::le::Read32(fields) ^ key;
    entry.size = os::le::Read32(fields + 4) ^ key;
    return entry;
}

// The length of a stored name whose zero lies inside its `length` bytes, or
// `length` itself when there is no zero.
uint32_t TerminatedLength(const uint8_t* name, uint32_t length) {
    // A result equal to `length` is the callers' sign of a missing zero, since a zero in the last
    // byte already gives length - 1.
    const void* zero = std::memchr(name, 0, length);
    return zero ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - name) : length;
}

bool DataInside(const Entry& entry, uint64_t archiveSize) {
    // The sum is taken in 64 bits because it could wrap in 32: offset 0xFFFFFFF0 with size 0x20
    // would come out as 0x10 and seem to fit. A blob too short for its own size field is refused
    // as well.
    return entry.size >= PackedBlob::kSizeFieldLength &&
           uint64_t{entry.offset} + entry.size <= archiveSize;
}

std::string SlashForm(std::string_view name) {
    std::string out;
    // Only backslashes that stand alone are turned; one that is the second half of a Shift-JIS
    // character stays, or the character would change.
    ForEachByte(name, [&](char c, bool pair) { out += (!pair && c == '\\') ? '/' : c; });
    return out;
}

bool ReadHeader(IPakSource& archive, uint8_t* header) {
    return archive.GetSize() >= kHeaderLength && archive.ReadAt(0, header, kHeaderLength);
}

// Reads and checks a single-file archive's header and entry; `bytes` has
// room for kMaxNameLength + kEntryFieldsLength bytes.
bool ReadSingle(IPakSource& archive, std::string_view archivePath, uint8_t* bytes, Entry* entry) {
    const uint64_t size = archive.GetSize();
    uint8_t header[kHeaderLength];
    uint32_t nameLength = 0;
    if (!ReadHeader(archive, header) || !ReadSingleHeader(header, size, &nameLength, archivePath)) {
        return false;
    }
    // ReadSingleHeader has limited nameLength to kMaxNameLength, which is what keeps this read
    // inside `bytes`.
    if (!archive.ReadAt(kHeaderLength, bytes, nameLength + kEntryFieldsLength)) return false;
    return ReadSingleEntry(bytes, nameLength, size, entry, archivePath);
}

// Reads the member's blob and unpacks it into `zip`.
int LoadBlob(IPakSource& archive, const Entry& entry, CZip& zip, std::string_view path,
             std::string_view archivePath, const char* owner, int failure) {
    // The entry has passed DataInside, so a forged size cannot ask for more than the archive's own
    // size plus these 8 bytes.
    auto* packed = static_cast<uint8_t*>(std::malloc(size_t{entry.size} + 8));
    if (packed == nullptr) {
        DebugLog(SJIS("%s メモリ割り当てに失敗！[%s][src_size:%dbyte]"), owner,
                 std::string(path).c_str(), static_cast<int>(entry.size));
        return failure;
    }
    bool unpacked = false;
    // A failed read returns `failure` without marking the archive as damaged; only data that was
    // read and would not unpack is logged as such.
    if (archive.ReadAt(entry.offset, packed, entry.size)) {
        zip.SetPackedSource(packed, entry.size);
        unpacked = zip.Uncompress();
        if (!unpacked) LogDamage(archivePath, SJIS("圧縮データ"));
    }
    // The packed bytes must stay allocated until Uncompress has returned, so this comes after both
    // outcomes.
    std::free(packed);
    return unpacked ? 1 : failure;
}

}  // namespace

std::vector<std::string> TakeDamagedArchives() {
    DamagedArchives& damaged = Damaged();
    std::lock_guard guard(damaged.lock);
    // The swap happens under the lock, so a path added by another thread lands either in this
    // result or in the next one.
    return std::exchange(damaged.untaken, {});
}

uint32_t NameKey(std::string_view name) {
    uint32_t key = 0;
    // The cast to int8_t makes the key the same whether plain char is signed or not. A byte 0x83
    // counts as -125, that is, it adds 0xFFFFFF83 and the unsigned sum wraps; "ab" gives 97 + 98 =
    // 195.
    for (char c : name) key += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
    return key;
}

bool ReadFolderHeader(const uint8_t* header, uint64_t archiveSize, uint32_t* directorySize,
                      std::string_view archivePath) {
    if (archiveSize < kHeaderLength || !MagicIs(header, kFolderMagic)) return false;
    const uint32_t size = os::le::Read32(header + kMagicLength);
    // The first check guarantees that this subtraction cannot go below zero. An archive of 100
    // bytes can hold a directory of at most 86.
    if (size > archiveSize - kHeaderLength) {
        LogDamage(archivePath, SJIS("ディレクトリサイズ"));
        return false;
    }
    *directorySize = size;
    return true;
}

int FindFolderEntry(const uint8_t* directory, uint32_t directorySize, uint64_t archiveSize,
                    std::string_view innerName, Entry* entry, std::string_view archivePath) {
    const std::string name = NormalizeInnerName(innerName);
    // The directory may have been written with either separator, so both spellings are prepared
    // once, before the walk. A stored name that mixes the two matches neither.
    const std::string slashName = SlashForm(name);
    uint32_t pos = 0;
    for (;;) {
        // `pos` never passes directorySize, because each advance follows a check that the bytes
        // are there; the unsigned difference therefore cannot wrap. Running out of bytes before
        // the zero length is damage, not "not listed".
        if (directorySize - pos < 4) {
            LogDamage(archivePath, SJIS("ディレクトリの終端"));
            return -1;
        }
        const uint32_t length = os::le::Read32(directory + pos);
        pos += 4;
        if (length == 0) return 0;
        // The length is limited first, so adding kEntryFieldsLength to it cannot overflow.
        if (length > kMaxNameLength || directorySize - pos < length + kEntryFieldsLength) {
            LogDamage(archivePath, SJIS("名前の長さ"));
            return -1;
        }
        const uint8_t* stored = directory + pos;
        const uint32_t storedLength = TerminatedLength(stored, length);
        if (storedLength == length) {
            LogDamage(archivePath, SJIS("名前の終端"));
            return -1;
        }
        // The fields lie behind the full `length` bytes, even when the name's zero comes earlier.
        const Entry candidate = MakeEntry(stored, storedLength, stored + length);
        pos += length + kEntryFieldsLength;
        if (!SameFileName(candidate.name, name) && !SameFileName(candidate.name, slashName))
            continue;
        // Checked only for the entry that matched, so a bad position in one member does not block
        // the others. The first match decides the result.
        if (!DataInside(candidate, archiveSize)) {
            LogDamage(archivePath, SJIS("データの位置"));
            return -1;
        }
        *entry = candidate;
        return 1;
    }
}

bool ReadSingleHeader(const uint8_t* header, uint64_t archiveSize, uint32_t* nameLength,
                      std::string_view archivePath) {
    if (archiveSize < kHeaderLength || !MagicIs(header, kSingleMagic)) return false;
    const uint32_t length = os::le::Read32(header + kMagicLength);
    // Unlike in a folder directory, a zero length is damage here, as there is no list to end. This
    // covers the name and its fields only; the blob's place is checked in ReadSingleEntry.
    if (length == 0 || length > kMaxNameLength ||
        archiveSize - kHeaderLength < uint64_t{length} + kEntryFieldsLength) {
        LogDamage(archivePath, SJIS("名前の長さ"));
        return false;
    }
    *nameLength = length;
    return true;
}

bool ReadSingleEntry(const uint8_t* bytes, uint32_t nameLength, uint64_t archiveSize, Entry* entry,
                     std::string_view archivePath) {
    const uint32_t storedLength = TerminatedLength(bytes, nameLength);
    if (storedLength == nameLength) {
        LogDamage(archivePath, SJIS("名前の終端"));
        return false;
    }
    const Entry candidate = MakeEntry(bytes, storedLength, bytes + nameLength);
    if (!DataInside(candidate, archiveSize)) {
        LogDamage(archivePath, SJIS("データの位置"));
        return false;
    }
    *entry = candidate;
    return true;
}

bool SameFileName(std::string_view stored, std::string_view fileName) {
    if (stored.size() != fileName.size()) return false;
    for (size_t i = 0; i < stored.size(); ++i) {
        if (IsLead(stored, i)) {
            // Compared exactly, because trail bytes can fall in the letter range: 0x83 0x41 and
            // 0x83 0x61 are two different characters, and case folding would make them equal.
            if (stored.compare(i, 2, fileName, i, 2) != 0) return false;
            ++i;
        } else if (LowerAscii(stored[i]) != LowerAscii(fileName[i])) {
            return false;
        }
    }
    return true;
}

std::string NormalizeInnerName(std::string_view name) {
    std::string out;
    bool afterBackslash = false;
    ForEachByte(name, [&](char c, bool pair) {
        if (pair) {
            out += c;
            // A pair whose second byte is 0x5C is not a separator, so a real backslash right after
            // it must be kept.
            afterBackslash = false;
            return;
        }
        const bool backslash = c == '\\' || c == '/';
        // Only the first of a run of separators is written: "Data//A.BMP" becomes "data\a.bmp". A
        // leading separator is kept.
        if (!(backslash && afterBackslash)) out += backslash ? '\\' : LowerAscii(c);
        afterBackslash = backslash;
    });
    return out;
}

std::string SingleFileArchiveName(std::string_view fileName) {
    // A byte search is enough here: Shift-JIS trail bytes start at 0x40, above the dot's 0x2E, so
    // the dot found is never half a character.
    const size_t dot = fileName.rfind('.');
    const std::string_view base =
        dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : fileName.substr(dot + 1);
    std::string out(base);
    // The codes are joined without a divider, so names can collide: "a.b" and "a98" both give
    // "a98.pak". The name stored inside the archive settles which file it holds.
    for (char c : extension) out += std::to_string(static_cast<int>(static_cast<int8_t>(c)));
    return out + ".pak";
}

int LoadFolderMember(IPakSource& archive, std::string_view innerName, CZip& zip,
                     std::string_view path, std::string_view archivePath, const char* owner) {
    const uint64_t size = archive.GetSize();
    uint8_t header[kHeaderLength];
    uint32_t directorySize = 0;
    if (!ReadHeader(archive, header) ||
        !ReadFolderHeader(header, size, &directorySize, archivePath)) {
        return 0;
    }
    // The extra byte keeps an empty directory from asking malloc for zero bytes, which may give
    // null and look like a failed allocation.
    auto* directory = static_cast<uint8_t*>(std::malloc(size_t{directorySize} + 1));
    if (directory == nullptr) return 0;
    if (!archive.ReadAt(kHeaderLength, directory, directorySize)) {
        std::free(directory);
        return 0;
    }
    Entry entry;
    const int found =
        FindFolderEntry(directory, directorySize, size, innerName, &entry, archivePath);
    std::free(directory);  // entry.name dangles from here on; only the fields are used
    // "Not listed" and "damaged" both become -1, because 0 tells the caller that this is no usable
    // folder archive at all.
    if (found != 1) return -1;
    return LoadBlob(archive, entry, zip, path, archivePath, owner, -1);
}

bool SingleArchiveHolds(IPakSource& archive, std::string_view fileName,
                        std::string_view archivePath) {
    uint8_t bytes[kMaxNameLength + kEntryFieldsLength];
    Entry entry;
    // entry.name points into the local `bytes`, so the comparison has to happen before returning.
    return ReadSingle(archive, archivePath, bytes, &entry) && SameFileName(entry.name, fileName);
}

int LoadSingleMember(IPakSource& archive, std::string_view fileName, CZip& zip,
                     std::string_view path, std::string_view archivePath, const char* owner) {
    uint8_t bytes[kMaxNameLength + kEntryFieldsLength];
    Entry entry;
    if (!ReadSingle(archive, archivePath, bytes, &entry) || !SameFileName(entry.name, fileName)) {
        return 0;
    }
    // Passing 0 as the failure value makes an unpacking error look the same to the caller as a
    // name that does not match.
    return LoadBlob(archive, entry, zip, path, archivePath, owner, 0);
}

}  // namespace TovoGameSDK4th::Base::File::Pak
