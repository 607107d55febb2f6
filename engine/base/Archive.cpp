/*
 * Moves values between the caller's variables and a byte buffer in memory, in the direction
 * m_Storing selects, and packs that buffer to and from disk as one blob. ReadWrite carries the
 * plain values: storing appends and keeps the cursor at the end, loading copies from the cursor
 * and advances it. A read that wants more than remains sets m_Failed, which stays set until a new
 * pass starts, so callers can load a whole record and test it once. Save goes through Pack, and
 * Load hands the file's bytes to LoadPacked.
 */
#include "engine/base/Archive.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/base/File.h"
#include "engine/base/Utility.h"
#include "engine/base/Zip.h"

namespace TovoGameSDK4th::Base::File {

namespace {

constexpr int kSaveLevel = 9;

// The block comes from malloc, so it must go back through free; unique_ptr's default deleter would
// use delete.
struct FreeBlock {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeBlock>;

}  // namespace

void IArchive::Serialize(bool& value) {
    uint8_t byte = value ? 1 : 0;
    ReadWrite(&byte, 1);
    // A failed read has zeroed the byte, so the value then loads as false.
    if (IsLoading()) value = byte != 0;
}

CArchive::CArchive(bool storing) {
    Clear();
    SetStoring(storing);
}

void CArchive::Clear() {
    m_Buffer.clear();
    m_Storing = true;
    m_Cursor = 0;
    m_Failed = false;
}

void CArchive::SetStoring(bool storing) {
    m_Storing = storing;
    // Storing resumes behind the existing bytes, so switching back to it extends the stream
    // instead of overwriting it.
    m_Cursor = storing ? static_cast<uint32_t>(m_Buffer.size()) : 0;
    m_Failed = false;
}

bool CArchive::_CanRead(uint32_t length) {
    // Compared with what remains rather than added to the cursor, because a damaged length could
    // wrap the sum: 8 + 0xFFFFFFFF is 7 in 32 bits and would pass.
    if (length <= _Remaining()) return true;
    m_Failed = true;
    return false;
}

void CArchive::ReadWrite(uint8_t* data, uint32_t length) {
    if (m_Storing) {
        // Growing the vector can move its storage and leave `data` dangling. This happens when an
        // archive is stored into itself through SerializeArchive.
        if (data >= m_Buffer.data() && data < m_Buffer.data() + m_Buffer.size()) {
            const std::vector<uint8_t> copy(data, data + length);  // our own bytes
            m_Buffer.insert(m_Buffer.end(), copy.begin(), copy.end());
        } else {
            m_Buffer.insert(m_Buffer.end(), data, data + length);
        }
        m_Cursor = static_cast<uint32_t>(m_Buffer.size());
        return;
    }
    if (!_CanRead(length)) {
        std::memset(data, 0, length);
        return;
    }
    if (length == 0) return;  // an empty buffer may have no storage to copy from
    std::memcpy(data, m_Buffer.data() + m_Cursor, length);
    m_Cursor += length;
}

void CArchive::SerializeString(std::string& text) {
    uint32_t length = static_cast<uint32_t>(text.size());
    if (m_Storing) {
        Serialize(length);
        ReadWrite(reinterpret_cast<uint8_t*>(text.data()), length);
        return;
    }
    // The length read in place: a game record holds thousands of strings.
    if (!_CanRead(sizeof length)) {
        text.clear();
        return;
    }
    // The cursor can stand at any offset, so the length is copied out rather than read through a
    // possibly misaligned pointer.
    std::memcpy(&length, m_Buffer.data() + m_Cursor, sizeof length);
    m_Cursor += sizeof length;
    if (length == 0 || !_CanRead(length)) {
        // Beyond the end the bytes would all read as zeros: an empty text,
        // cursor unmoved.
        text.clear();
        return;
    }
    const char* bytes = reinterpret_cast<const char*>(m_Buffer.data() + m_Cursor);
    // Length 5 with the bytes a, b, 0, c, d gives "ab", yet the cursor moves by all 5 so that the
    // next field starts in the right place.
    text.assign(bytes, strnlen(bytes, length));
    m_Cursor += length;
}

void CArchive::SerializeArchive(IArchive& nested) {
    std::vector<uint8_t>& bytes = nested.GetBuffer();
    uint32_t size = static_cast<uint32_t>(bytes.size());
    if (m_Storing) {
        Serialize(size);
        ReadWrite(bytes.data(), size);
        return;
    }
    // Loading into itself would clear the very bytes that are about to be read.
    if (&nested == this) return;
    // Clear switches to storing, so the nested direction is remembered and put back.
    const bool nestedStoring = nested.IsStoring();
    nested.Clear();
    nested.SetStoring(nestedStoring);
    // If even the size cannot be read it becomes 0, and the nested archive ends up empty with this
    // stream failed.
    Serialize(size);
    // A damaged size cannot claim more than the bytes that are there.
    if (!_CanRead(size)) size = _Remaining();
    const auto first = m_Buffer.begin() + m_Cursor;
    bytes.assign(first, first + size);
    m_Cursor += static_cast<uint32_t>(bytes.size());
}

void CArchive::Assign(const IArchive& other) {
    Clear();
    m_Buffer = other.GetBuffer();
    m_Storing = other.IsStoring();
    m_Cursor = other.GetCursor();
    m_Failed = other.IsFailed();
}

bool CArchive::Load(const std::string& path) {
    // Taken before Clear, which resets the direction to storing.
    const bool storing = m_Storing;
    Clear();
    SetStoring(storing);
    CNormalFile file;
    if (file.Load(path) != 1) return false;
    // No save is larger than the packed form of the largest stream.
    const uint32_t size = file.GetSize();
    const uint32_t largest = PackedBlob::EncodeBound(PackedBlob::kMaxUnpackedSize);
    // Checked before allocating, so that an oversized file costs no memory.
    if (size == CFileWin32::INVALID_FILE_SIZE || size > largest) return false;
    // The extra byte keeps the request above zero for an empty file, as malloc(0) may return null.
    const Block block(static_cast<uint8_t*>(std::malloc(size_t{size} + 1)));
    if (!block || file.Read(block.get(), size, 1) != 1) return false;
    return LoadPacked(block.get(), size);
}

bool CArchive::Save(const std::string& path) {
    std::string folder;
    Auxiliary::SplitPath(path, &folder, nullptr);
    if (!folder.empty()) Auxiliary::CreateDirectoryTree(folder);
    CZip zip;
    if (!Pack(zip)) return false;
    // The old save stays until a complete new one can take its place.
    return ReplaceFileDurably(path, zip.GetPackedData(), zip.GetPackedSize());
}

bool CArchive::Pack(CZip& zip) const {
    zip.SetSource(m_Buffer.data(), static_cast<uint32_t>(m_Buffer.size()));
    return zip.Compress(kSaveLevel);
}

bool CArchive::LoadPacked(const void* data, uint32_t size) {
    const bool storing = m_Storing;
    Clear();
    CZip zip;
    zip.SetPackedSource(data, size);
    const bool unpacked = zip.Uncompress();
    // The zip is local, so its output is copied into the buffer before it goes out of scope.
    if (unpacked) m_Buffer.assign(zip.GetData(), zip.GetData() + zip.GetDataSize());
    // Runs after the buffer is filled because the cursor depends on its size: with 500 bytes
    // loaded it becomes 500 for storing and 0 for loading. It also restores the direction that
    // Clear reset, on failure too.
    SetStoring(storing);
    return unpacked;
}

}  // namespace TovoGameSDK4th::Base::File
