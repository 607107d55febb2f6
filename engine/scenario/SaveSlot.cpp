/*
 * Replaces the three part files of a save slot as one set, with a marker file deciding which set
 * counts. Save writes each part to a pending file and measures it, then replaces the marker, and
 * _Commit moves the pending files to their final names. Settle finishes or discards what an
 * interrupted Save left, by comparing sizes and CRCs with the marker; it runs at the start of
 * every Save and, through Tidy, for the slots of a folder. The marker must therefore be written
 * after all pending files and before the first move.
 */
#include "engine/scenario/SaveSlot.h"

#include <dirent.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/base/DebugLog.h"
#include "engine/base/FileWin32.h"
#include "engine/base/FindFile.h"
#include "engine/base/Utility.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/PathMap.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

namespace Aux = TovoGameSDK4th::Base::Auxiliary;
namespace File = TovoGameSDK4th::Base::File;
using TovoGameSDK4th::Base::DebugLog;

namespace {

constexpr char kMagic[4] = {'S', 'L', 'T', '3'};
constexpr char kSecondKindMagic[4] = {'S', 'L', 'T', '2'};
constexpr char kFirstKindMagic[4] = {'S', 'L', 'T', '1'};
// The index is the part number, shared with the entries of SlotMarker::parts.
constexpr const char* kSuffixes[SlotMarker::kPartCount] = {".sav", ".bmp", "s.sav"};
constexpr uint32_t kChunk = 64 * 1024;

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The marker's bytes, one more than a marker has at most when the file is
// longer (the decoder refuses them); false when the file cannot be read.
bool ReadMarkerBytes(const std::string& path, std::string* bytes) {
    File::CFileWin32 file;
    if (!file.OpenRead(path)) return false;
    const uint32_t size = file.GetSize();
    if (size == File::CFileWin32::INVALID_FILE_SIZE) return false;
    bytes->resize(std::min<size_t>(size, SlotMarker::kBytes + 1));
    return file.ReadBytes(bytes->data(), static_cast<uint32_t>(bytes->size()));
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

bool StartsWith(const uint8_t* data, size_t size, const char (&magic)[4]) {
    // The size is tested first, so shorter data is not read past its end.
    return size >= 4 && std::equal(std::begin(magic), std::end(magic), data);
}

// The CRC-32 at the end of `size` bytes is that of the bytes before it.
bool ChecksItself(const uint8_t* data, size_t size) { return os::le::Read32(data + size - 4) == Crc32(data, size - 4); }

// A marker of any kind whose own check holds.
bool IsMarker(const uint8_t* data, size_t size) {
    // The size picks the kind, and the magic must agree with it. The first kind carries no
    // checksum, so only its size and magic are tested.
    switch (size) {
        case SlotMarker::kFirstKindBytes: return StartsWith(data, size, kFirstKindMagic);
        case SlotMarker::kSecondKindBytes: return StartsWith(data, size, kSecondKindMagic) && ChecksItself(data, size);
        case SlotMarker::kBytes: return StartsWith(data, size, kMagic) && ChecksItself(data, size);
        default: return false;
    }
}

// The slot a file of the save folder belongs to ("save005s.sav.new" ->
// "save005"); "" for other files.
std::string SlotOf(std::string name) {
    // A slot is recognised by its ".set" file or by a pending ".new" file. A plain "save005.sav"
    // gives "".
    if (EndsWith(name, ".set")) return name.substr(0, name.size() - 4);
    if (!EndsWith(name, ".new")) return "";
    name.resize(name.size() - 4);
    // "s.sav" before ".sav": the snapshot's suffix ends like the record's.
    for (const char* suffix : {kSuffixes[SlotMarker::kSnapshot], kSuffixes[SlotMarker::kRecord],
                               kSuffixes[SlotMarker::kThumbnail]}) {
        // With ".sav" tried first, "save005s.sav" would give "save005s", a slot that does not
        // exist.
        if (EndsWith(name, suffix)) return name.substr(0, name.size() - std::char_traits<char>::length(suffix));
    }
    return "";
}

}  // namespace

std::string SlotMarker::Encode() const {
    std::string bytes(kBytes, '\0');
    std::copy(std::begin(kMagic), std::end(kMagic), bytes.begin());
    for (int i = 0; i < kPartCount; ++i) {
        // Each part takes 8 bytes after the magic: part 1 has its size at 12 and its CRC at 16.
        os::le::Write32(&bytes[4 + 8 * i], parts[i].size);
        os::le::Write32(&bytes[8 + 8 * i], parts[i].crc);
    }
    os::le::Write32(&bytes[kFirstKindBytes], order);
    // Written last, because it covers all the bytes before it, the order included.
    os::le::Write32(&bytes[kBytes - 4], Crc32(reinterpret_cast<const uint8_t*>(bytes.data()), kBytes - 4));
    return bytes;
}

bool SlotMarker::Parse(const uint8_t* data, size_t size, SlotMarker* out) {
    // out is left untouched when the bytes are refused.
    if (!IsMarker(data, size)) return false;
    for (int i = 0; i < kPartCount; ++i) {
        out->parts[i].size = os::le::Read32(data + 4 + 8 * i);
        out->parts[i].crc = os::le::Read32(data + 8 + 8 * i);
    }
    // The older kinds hold no order and read as 0.
    out->order = size == kBytes ? os::le::Read32(data + kFirstKindBytes) : 0;
    return true;
}

bool SlotMarker::Decode(const uint8_t* data, size_t size, const std::string& where, SlotMarker* out) {
    if (Parse(data, size, out)) return true;
    DebugLog(SJIS("SlotMarker::Decode() セーブデータの目印が壊れている[%s]"), where.c_str());
    return false;
}

// A file that cannot be opened, measured or read to its end gives a default Entry, not a partial
// CRC. An empty file is a valid part with size 0 and CRC 0.
SlotMarker::Entry MeasureSlotPart(const std::string& path) {
    File::CFileWin32 file;
    if (!file.OpenRead(path)) return {};
    const uint32_t size = file.GetSize();
    if (size == File::CFileWin32::INVALID_FILE_SIZE) return {};
    std::vector<uint8_t> chunk(std::min(size, kChunk));
    uLong crc = crc32(0L, Z_NULL, 0);
    for (uint32_t done = 0; done < size;) {
        const uint32_t n = std::min(size - done, kChunk);
        if (!file.ReadBytes(chunk.data(), n)) return {};
        crc = crc32(crc, chunk.data(), n);
        done += n;
    }
    return {size, static_cast<uint32_t>(crc)};
}

const char* CSaveSlot::Suffix(int part) {
    return part >= 0 && part < SlotMarker::kPartCount ? kSuffixes[part] : "";
}

bool CSaveSlot::Save(const std::array<Writer, SlotMarker::kPartCount>& writers, uint32_t order) {
    // An earlier save ended half-way is finished first: its set is the old
    // one this save replaces.
    Settle();
    std::string folder;
    Aux::SplitPath(m_Base, &folder, nullptr);
    if (!folder.empty()) Aux::CreateDirectoryTree(folder);
    SlotMarker marker;
    marker.order = order;
    for (int part = 0; part < SlotMarker::kPartCount; ++part) {
        // A part without a writer stays absent in the marker, and _Commit then deletes the file an
        // earlier save left for it.
        if (!writers[part]) continue;
        // A writer that fails has logged it.
        const std::string pending = _PendingPath(part);
        const bool written = writers[part](pending);
        if (written) marker.parts[part] = MeasureSlotPart(pending);
        if (marker.parts[part].size != SlotMarker::kAbsent) continue;
        if (written) DebugLog(SJIS("CSaveSlot::Save() セーブデータの書き込みに失敗[%s]"), pending.c_str());
        // The marker has not been touched yet, so dropping the pending files leaves the old set as
        // it was.
        _DropPending();
        return false;
    }
    const std::string bytes = marker.Encode();
    // This is the point of no return: once the marker is replaced, the new set is the valid one,
    // even if the program ends before the moves.
    if (!File::ReplaceFileDurably(MarkerPath(), bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        DebugLog(SJIS("CSaveSlot::Save() セーブデータの書き込みに失敗[%s]"), MarkerPath().c_str());
        _DropPending();
        return false;
    }
    // A false from here does not bring the old set back. The marker already names the new one, and
    // pending files that did not move wait for the next Settle.
    return _Commit(marker);
}

bool CSaveSlot::_Commit(const SlotMarker& marker) {
    bool done = true;
    for (int part = 0; part < SlotMarker::kPartCount; ++part) {
        if (marker.parts[part].size == SlotMarker::kAbsent) {
            Aux::DeleteFilePath(PartPath(part));
        } else if (!Aux::MoveFileReplace(_PendingPath(part), PartPath(part))) {
            // The loop goes on after a failed move, so as many parts as possible reach their
            // names.
            done = false;
        }
    }
    if (!done) DebugLog(SJIS("CSaveSlot::Save() セーブデータの置き換えに失敗[%s]"), m_Base.c_str());
    return done;
}

void CSaveSlot::_DropPending() {
    for (int part = 0; part < SlotMarker::kPartCount; ++part) Aux::DeleteFilePath(_PendingPath(part));
}

bool CSaveSlot::Settle() {
    if (!File::FileExists(MarkerPath())) {
        // Pending files without a marker belong to a save that was never committed. The part files
        // stay as they are.
        _DropPending();
        return true;
    }
    // A marker that cannot be read is refused as a damaged one is.
    std::string bytes;
    if (!ReadMarkerBytes(MarkerPath(), &bytes)) bytes.clear();
    SlotMarker marker;
    if (!SlotMarker::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), MarkerPath(), &marker)) {
        // Without a readable marker nothing tells which set a pending file belongs to, so the
        // pending files go, while the parts and the marker itself stay.
        _DropPending();
        return false;
    }
    bool whole = true;
    for (int part = 0; part < SlotMarker::kPartCount; ++part) {
        // Parts that already match are left alone, so Settle can pick up after any of the moves
        // and can be repeated. If a save stopped after moving ".sav", that part matches and only
        // the others are taken from their pending files.
        const SlotMarker::Entry& wanted = marker.parts[part];
        const std::string pending = _PendingPath(part);
        if (wanted.size == SlotMarker::kAbsent) {
            Aux::DeleteFilePath(PartPath(part));
        } else if (MeasureSlotPart(PartPath(part)) != wanted) {
            // The committed set's pending file takes the part's name.
            whole = MeasureSlotPart(pending) == wanted && Aux::MoveFileReplace(pending, PartPath(part)) && whole;
        }
        Aux::DeleteFilePath(pending);
    }
    if (!whole) DebugLog(SJIS("CSaveSlot::Settle() セーブデータの組が揃っていない[%s]"), m_Base.c_str());
    return whole;
}

uint32_t CSaveSlot::Order() const {
    std::string bytes;
    SlotMarker marker;
    // Uses Parse rather than Decode, so asking for the order of a damaged slot writes no log line.
    // Such a slot gives 0, as one without a marker does.
    if (!ReadMarkerBytes(MarkerPath(), &bytes) ||
        !SlotMarker::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &marker)) {
        return 0;
    }
    return marker.order;
}

int64_t CSaveSlot::SaveTime() const {
    struct stat info {};
    const bool marked = stat(os::MapPath(MarkerPath()).c_str(), &info) == 0;
    // The marker's time comes first, because every completed save replaces it. Without one the
    // record's time stands in, and -1 means that neither file exists.
    if (!marked && stat(os::MapPath(PartPath(SlotMarker::kRecord)).c_str(), &info) != 0) return -1;
    // Nanoseconds; the seconds are widened to 64 bits before the multiplication.
    return int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
}

void CSaveSlot::Tidy(const std::string& folder) {
    const std::string native = os::MapPath(folder);
    DIR* dir = opendir(native.c_str());
    if (dir == nullptr) return;
    // Names are gathered first and settled after closedir, because Settle renames and deletes
    // files in this folder. The set makes a slot with several files settle once.
    std::set<std::string> slots;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (EndsWith(name, ".tmp")) {
            unlink((native + "/" + name).c_str());
            continue;
        }
        const std::string slot = SlotOf(name);
        if (!slot.empty()) slots.insert(slot);
    }
    closedir(dir);
    // The names come from the native folder, so they are converted back before they join a path
    // that CSaveSlot maps again.
    for (const std::string& slot : slots) CSaveSlot(folder + "\\" + os::FromNativePath(slot)).Settle();
}

}  // namespace DuruZudo
