#include "engine/base/Archive.h"

#include <algorithm>
#include <cstring>

#include "engine/base/Zip.h"

namespace TovoGameSDK4th::Base::File {

namespace {

constexpr int kSaveLevel = 9;

}  // namespace

void IArchive::Serialize(bool& value) {
    uint8_t byte = value ? 1 : 0;
    ReadWrite(&byte, 1);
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
}

void CArchive::SetStoring(bool storing) {
    m_Storing = storing;
    m_Cursor = storing ? static_cast<uint32_t>(m_Buffer.size()) : 0;
}

void CArchive::ReadWrite(uint8_t* data, uint32_t length) {
    if (m_Storing) {
        if (data >= m_Buffer.data() && data < m_Buffer.data() + m_Buffer.size()) {
            const std::vector<uint8_t> copy(data, data + length);  // our own bytes
            m_Buffer.insert(m_Buffer.end(), copy.begin(), copy.end());
        } else {
            m_Buffer.insert(m_Buffer.end(), data, data + length);
        }
        m_Cursor = static_cast<uint32_t>(m_Buffer.size());
        return;
    }
    if (length > _Remaining()) {
        std::memset(data, 0, length);
        return;
    }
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
    Serialize(length);
    if (length > _Remaining()) {
        // The bytes would all read as zeros: an empty text, cursor unmoved.
        text.clear();
        return;
    }
    const char* bytes = reinterpret_cast<const char*>(m_Buffer.data() + m_Cursor);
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
    if (&nested == this) return;
    const bool nestedStoring = nested.IsStoring();
    nested.Clear();
    nested.SetStoring(nestedStoring);
    Serialize(size);
    // A damaged size cannot claim more than the bytes that are there.
    const auto first = m_Buffer.begin() + m_Cursor;
    bytes.assign(first, first + std::min(size, _Remaining()));
    m_Cursor += static_cast<uint32_t>(bytes.size());
}

void CArchive::Assign(const IArchive& other) {
    Clear();
    m_Buffer = other.GetBuffer();
    m_Storing = other.IsStoring();
    m_Cursor = other.GetCursor();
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
    if (unpacked) m_Buffer.assign(zip.GetData(), zip.GetData() + zip.GetDataSize());
    SetStoring(storing);
    return unpacked;
}

}  // namespace TovoGameSDK4th::Base::File
