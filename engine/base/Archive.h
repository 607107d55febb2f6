// Serialisation archives: a byte stream in memory with a direction.  A record
// moves all of its fields in one ISerialize::Serialize; the same code stores
// and loads, and the archive's direction decides which.
//
// Stream encoding (little-endian, nothing aligned, no header, no tags):
// a plain value is its bytes at its width; a string is its 4-byte length
// and its bytes without terminator; a nested archive is its 4-byte size and
// its bytes; a record is whatever its Serialize moves.  On disk a whole
// archive is one packed blob (zlib level 9).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace TovoGameSDK4th::Base::File {

class CZip;
class IArchive;

class ISerialize {
public:
    virtual void Serialize(IArchive& archive) = 0;
    virtual ~ISerialize() = default;
};

class IArchive {
public:
    // Empties the buffer; storing mode, cursor 0.
    virtual void Clear() = 0;
    // Replaces the stream by a saved file's content (one packed blob, read
    // from the disk file at `path`; no archive lookup), keeping the
    // direction.  On failure the archive is left empty in its direction.
    virtual bool Load(const std::string& path) = 0;
    // Writes the stream as one packed blob to the disk file at `path`,
    // making missing folders.  The previous file is replaced only by a
    // complete new one: false (and the old file as it was) when the stream
    // cannot be packed (an empty one cannot) or written.
    virtual bool Save(const std::string& path) = 0;
    // Storing puts the cursor at the end; loading rewinds it to 0.  Either
    // starts a new pass with a good stream.
    virtual void SetStoring(bool storing) = 0;
    virtual bool IsStoring() const = 0;
    bool IsLoading() const { return !IsStoring(); }

    // Whether a read of this pass wanted more bytes than remained (a stream
    // cut short or a length that runs past its end): what was read is then
    // damaged.  Clear, Load, LoadPacked and SetStoring make the stream good
    // again; Assign copies it.
    virtual bool IsFailed() const = 0;

    // A string: 4-byte length, then its bytes.  Loading cuts it at a zero
    // byte; a length beyond the bytes that remain reads as an empty string
    // and leaves the cursor after the length.
    virtual void SerializeString(std::string& text) = 0;
    // One plain value at its width.  Records move fixed-width types (int32_t,
    // uint32_t for counts, never size_t or long), so that the stream keeps
    // its layout on every platform.
    template <class T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> &&
                 !std::is_same_v<T, long double>)
    void Serialize(T& value) {
        ReadWrite(reinterpret_cast<uint8_t*>(&value), sizeof value);
    }
    // A bool is one byte; any non-zero byte loads as true.
    void Serialize(bool& value);
    void SerializeObject(ISerialize& object) { object.Serialize(*this); }
    // A nested archive: its 4-byte size, then its bytes (loading takes no
    // more than the bytes that remain).
    virtual void SerializeArchive(IArchive& nested) = 0;
    // Storing appends `length` bytes; loading copies them from the cursor and
    // moves on, or, when fewer remain, writes zeros, stays and fails the
    // stream, so that a later, shorter read still takes what remains.
    virtual void ReadWrite(uint8_t* data, uint32_t length) = 0;
    // Clears, then copies the other's buffer, direction, cursor and failure.
    virtual void Assign(const IArchive& other) = 0;
    virtual std::vector<uint8_t>& GetBuffer() = 0;
    virtual const std::vector<uint8_t>& GetBuffer() const = 0;
    virtual uint32_t GetCursor() const = 0;
    virtual ~IArchive() = default;
};

class CArchive : public IArchive {
public:
    explicit CArchive(bool storing = true);

    void Clear() override;
    bool Load(const std::string& path) override;
    bool Save(const std::string& path) override;
    void SetStoring(bool storing) override;
    bool IsStoring() const override { return m_Storing; }
    bool IsFailed() const override { return m_Failed; }
    void SerializeString(std::string& text) override;
    void SerializeArchive(IArchive& nested) override;
    void ReadWrite(uint8_t* data, uint32_t length) override;
    void Assign(const IArchive& other) override;
    std::vector<uint8_t>& GetBuffer() override { return m_Buffer; }
    const std::vector<uint8_t>& GetBuffer() const override { return m_Buffer; }
    uint32_t GetCursor() const override { return m_Cursor; }

    // The stream packed as it is saved (zlib level 9 into `zip`'s packed
    // output); false for an empty stream, which cannot be packed.
    bool Pack(CZip& zip) const;
    // Replaces the stream by the unpacked content of a saved file, keeping
    // the direction (cursor 0 when loading).  On failure the archive is left
    // empty in its direction.
    bool LoadPacked(const void* data, uint32_t size);

private:
    uint32_t _Remaining() const { return static_cast<uint32_t>(m_Buffer.size()) - m_Cursor; }
    // False, and the stream failed, when fewer than `length` bytes remain.
    bool _CanRead(uint32_t length);

    bool m_Storing = true;
    std::vector<uint8_t> m_Buffer;
    uint32_t m_Cursor = 0;
    bool m_Failed = false;
};

}  // namespace TovoGameSDK4th::Base::File
