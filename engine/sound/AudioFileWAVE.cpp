/*
 * Streams the sample bytes of a RIFF WAVE file and converts between byte positions and seconds.
 * Open reads the format fields and then searches for the data, which fixes m_DataStart and
 * m_DataSize and leaves the file on the first sample byte. Tell, Seek and Read share the position
 * of m_File as their one cursor, so a Read goes on from wherever the last Read or Seek left it.
 * Times pass through whole milliseconds, worked out from the byte rate in the header.
 */
#include "engine/sound/AudioFileWAVE.h"

#include <algorithm>
#include <cstring>

#include "engine/base/DataValue.h"
#include "platform/os/LittleEndian.h"

namespace TovoGameSDK4th::Base::Sound {

namespace {
constexpr int32_t kFormatOffset = 20;
// The 16 format bytes read from offset 20 end at 20 + 16 = 36, where the search for the data
// begins.
constexpr int32_t kSearchOffset = 36;
constexpr uint32_t kNoDataFileSize = 40;
}  // namespace

bool CAudioFileWAVE::Open(const std::string& name) {
    Close();
    if (m_File.Open(name) != 1) {
        Close();
        return false;
    }
    uint8_t head[16];
    if (m_File.Read(head, 1, 4) != 4 || std::memcmp(head, "RIFF", 4) != 0 ||
        !m_File.Seek(kFormatOffset, 0) || m_File.Read(head, 1, 16) != 16) {
        Close();
        return false;
    }
    m_Format.wFormatTag = os::le::Read16(head);
    m_Format.nChannels = os::le::Read16(head + 2);
    m_Format.nSamplesPerSec = os::le::Read32(head + 4);
    m_Format.nAvgBytesPerSec = os::le::Read32(head + 8);
    m_Format.nBlockAlign = os::le::Read16(head + 12);
    m_Format.wBitsPerSample = os::le::Read16(head + 14);
    m_Format.cbSize = 18;
    _SeekData();
    return true;
}

void CAudioFileWAVE::Close() {
    m_DataSize = 0;
    m_DataStart = 0;
    m_Format = WAVEFORMATEX{};
    m_File.Close();
}

bool CAudioFileWAVE::_SeekData() {
    const uint32_t fileSize = m_File.GetSize();
    if (fileSize != kNoDataFileSize && m_File.Seek(kSearchOffset, 0)) {
        int64_t remaining = int64_t{fileSize} - kSearchOffset;
        // Zeroed so that the first pass cannot match and goes on to read a tag.
        uint8_t tag[4] = {};
        for (;;) {
            if (std::memcmp(tag, "data", 4) == 0) {
                uint8_t size[4];
                if (m_File.Read(size, 1, 4) != 4) break;
                m_DataStart = m_File.Tell();
                // A size beyond the end of the file is cut to what it holds.
                m_DataSize = std::min(os::le::Read32(size), fileSize - m_DataStart);
                return true;
            }
            const uint32_t got = m_File.Read(tag, 1, 4);
            remaining -= got;
            // This runs before the tag just read is compared, so more than 4 bytes must follow a
            // tag for it to count. With "data" at offset 36, a 44-byte file leaves 8 - 4 = 4 and
            // ends the search, while a 45-byte file leaves 5 and is accepted.
            if (remaining <= 4 || got < 4) break;
        }
    }
    Close();
    return false;
}

uint64_t CAudioFileWAVE::_BytesToMs(uint64_t bytes) const {
    return m_Format.nAvgBytesPerSec == 0 ? 0 : bytes * 1000 / m_Format.nAvgBytesPerSec;
}

// Multiplies before dividing, so the fraction is dropped once, at the end: 10 ms at 22050 bytes
// per second is 220500 / 1000 = 220 bytes. A byte rate of 0 gives 0 instead of a division by zero.
uint64_t CAudioFileWAVE::_MsToBytes(uint64_t ms) const {
    return m_Format.nAvgBytesPerSec == 0 ? 0
                                         : TovoGameSDK4th::Base::DataValue::Mul<uint64_t>(ms, m_Format.nAvgBytesPerSec) / 1000;
}

double CAudioFileWAVE::GetLength() { return static_cast<double>(_BytesToMs(m_DataSize)) / 1000.0; }

const WAVEFORMATEX* CAudioFileWAVE::GetFormat() { return m_File.IsOpen() ? &m_Format : nullptr; }

double CAudioFileWAVE::Tell() {
    if (!m_File.IsOpen()) return 0.0;
    const uint32_t position = m_File.Tell();
    // A position before the data counts as 0; the unsigned subtraction would wrap to a huge
    // offset.
    const uint32_t offset = position > m_DataStart ? position - m_DataStart : 0;
    return static_cast<double>(_BytesToMs(offset)) / 1000.0;
}

bool CAudioFileWAVE::_Rewind() { return m_File.IsOpen() && m_File.Seek(static_cast<int32_t>(m_DataStart), 0); }

bool CAudioFileWAVE::Seek(double seconds) {
    if (!_Rewind()) return false;
    // A script may ask for any time: the milliseconds and their bytes are
    // held to the field's range, so a far time stands at the end.
    const uint64_t ms = seconds > 0.0 ? TovoGameSDK4th::Base::DataValue::FromFloat<uint64_t>(seconds * 1000.0) : 0;
    // Example for the rounding below: 10 ms at 44100 bytes per second is 441 bytes, which 4-byte
    // frames cut to 440. A start inside a frame would mix up the channels or the bytes of a
    // sample.
    uint64_t bytes = std::min<uint64_t>(_MsToBytes(ms), m_DataSize);
    // Whole sample frames only.
    if (m_Format.nBlockAlign > 1) bytes -= bytes % m_Format.nBlockAlign;
    // Origin 1 counts from the current position, which _Rewind has just put at the start of the
    // data.
    return m_File.Seek(static_cast<int32_t>(bytes), 1);
}

// With 100 data bytes and the position at 90, a looping read of 30 takes 10 bytes, rewinds and
// takes 20 more. Without the loop it returns 10 and sets *end to 1. A read that stops exactly on
// the last byte does not report the end; the next one does.
uint32_t CAudioFileWAVE::Read(void* buffer, uint32_t bytes, bool loop, int* end) {
    if (end != nullptr) *end = 0;
    if (buffer == nullptr || bytes == 0) return 0;
    const uint32_t dataEnd = m_DataStart + m_DataSize;
    if (dataEnd == 0 || !m_File.IsOpen()) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t written = 0;
    bool rewound = false;
    while (written < bytes) {
        const uint32_t position = m_File.Tell();
        const uint32_t tail = dataEnd > position ? dataEnd - position : 0;
        const uint32_t want = std::min(bytes - written, tail);
        const uint32_t got = want != 0 ? m_File.Read(out + written, 1, want) : 0;
        written += got;
        if (written == bytes) break;
        // The end of the data, or a short read (the file ends early).  A
        // loop stops when a rewind brings nothing.
        const bool stop = !loop || (rewound && got == 0);
        // _Rewind stands first so that it runs even when stopping: after the end is reported, the
        // next Read starts again at the first sample.
        if (!_Rewind() || stop) {
            if (end != nullptr) *end = 1;
            return written;
        }
        rewound = true;
    }
    return written;
}

}  // namespace TovoGameSDK4th::Base::Sound
