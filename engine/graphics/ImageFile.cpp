/*
 * Loads uncompressed BMP files of 8, 24 or 32 bits into bottom-up rows padded to four bytes, and
 * draws them on a device context. CImageFile::Open accepts files by extension; CImageFileBMP::Open
 * clears the old picture, checks the headers, reads the pixels and then looks for an optional
 * alpha file beside the picture. The headers come first because their checked values size the
 * later buffers. 8-bit pictures are held as 24-bit, so m_Info describes the rows in memory, not
 * always those in the file.
 */
#include "engine/graphics/ImageFile.h"

#include <algorithm>
#include <cstring>

#include "engine/base/AllocatorManager.h"
#include "engine/base/DebugLog.h"
#include "engine/base/File.h"
#include "engine/base/Utility.h"
#include "platform/os/LittleEndian.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
// The largest info header of the format (the fifth version).
constexpr uint32_t kMaxInfoHeaderBytes = 124;
constexpr uint32_t kPaletteEntries = 256;
// The largest pixel buffer a picture may take.
constexpr uint64_t kMaxPixelBytes = uint64_t{1} << 30;

// `bytes` of which the caller writes the first `written`: only the rest is
// zeroed (the pictures are large, and zeroing them first costs as much as
// reading them).
uint8_t* AllocWritten(uint64_t bytes, uint64_t written) {
    auto* p = static_cast<uint8_t*>(Allocator::AllocMemory(static_cast<size_t>(bytes)));
    if (p && written < bytes) std::memset(p + written, 0, static_cast<size_t>(bytes - written));
    return p;
}

// Takes the pointer by reference and nulls it, so Close can run again without freeing a buffer
// twice.
void Free(uint8_t*& p) {
    Allocator::FreeMemory(p);
    p = nullptr;
}

}  // namespace

// Reads of an opened file that know its size: every read is whole or fails.
class BmpReader {
public:
    File::CFile file;
    uint32_t size = 0;
    bool ReadAt(uint64_t offset, void* buffer, uint64_t bytes) {
        // Summed in 64 bits so that large header values cannot wrap round; the offset is also kept
        // within what Seek's signed 32-bit argument can hold.
        if (offset + bytes > size || offset > 0x7FFFFFFF) return false;
        if (!file.Seek(static_cast<int32_t>(offset), 0)) return false;
        return bytes == 0 || file.Read(buffer, static_cast<uint32_t>(bytes), 1) == 1;
    }
};

CImageFileBMP::~CImageFileBMP() { Close(); }

void CImageFileBMP::Close() {
    Free(m_Bits);
    Free(m_AlphaBits);
    m_File = FileHeader{};
    m_Info = BITMAPINFOHEADER{};
    m_FileName.clear();
}

int CImageFileBMP::CalcPitch(int bitCount, int width) {
    if (width <= 0 || width > kMaxSide) return 0;
    if (bitCount != 8 && bitCount != 24 && bitCount != 32) return 0;
    // Rounds a row up to a multiple of four: 5 pixels of 24 bits are 15 bytes, and (15 + 3) & ~3
    // is 16.
    return (width * (bitCount / 8) + 3) & ~3;
}

bool CImageFileBMP::Open(const std::string& path) {
    Close();
    if (!_Read(path)) {
        // _Read fills the headers before it checks them, so a refusal must wipe them and any
        // buffer already allocated.
        Close();
        return false;
    }
    _ReadAlpha(path);
    m_FileName = path;
    return true;
}

bool CImageFileBMP::_Read(const std::string& path) {
    BmpReader reader;
    if (reader.file.Load(path) != 1) return false;
    reader.size = reader.file.GetSize();
    uint8_t h[kFileHeaderBytes + kInfoHeaderBytes];
    if (!reader.ReadAt(0, h, sizeof h)) {
        DebugLog("CImageFileBMP::Open() %s: the file is shorter than its headers", path.c_str());
        return false;
    }
    m_File.type = os::le::Read16(h), m_File.size = os::le::Read32(h + 2);
    m_File.reserved1 = os::le::Read16(h + 6), m_File.reserved2 = os::le::Read16(h + 8);
    m_File.offBits = os::le::Read32(h + 10);
    const uint8_t* i = h + kFileHeaderBytes;
    m_Info.biSize = os::le::Read32(i), m_Info.biWidth = static_cast<int32_t>(os::le::Read32(i + 4));
    m_Info.biHeight = static_cast<int32_t>(os::le::Read32(i + 8)), m_Info.biPlanes = os::le::Read16(i + 12);
    m_Info.biBitCount = os::le::Read16(i + 14), m_Info.biCompression = os::le::Read32(i + 16);
    m_Info.biSizeImage = os::le::Read32(i + 20);
    m_Info.biXPelsPerMeter = static_cast<int32_t>(os::le::Read32(i + 24));
    m_Info.biYPelsPerMeter = static_cast<int32_t>(os::le::Read32(i + 28));
    m_Info.biClrUsed = os::le::Read32(i + 32), m_Info.biClrImportant = os::le::Read32(i + 36);
    // The letters BM read as a little-endian word. Files without them are refused with no log
    // line.
    if (m_File.type != 0x4D42) return false;
    // The first failing check names the reason. Later arithmetic relies on these limits: a height
    // of at least 1, for example, keeps height - 1 from going negative in _ReadPixels.
    const char* refusal = nullptr;
    if (m_Info.biBitCount != 8 && m_Info.biBitCount != 24 && m_Info.biBitCount != 32) {
        refusal = "a depth other than 8, 24 or 32 bits";
    } else if (m_Info.biSize < kInfoHeaderBytes || m_Info.biSize > kMaxInfoHeaderBytes) {
        refusal = "an unknown info header";
    } else if (m_Info.biCompression != BI_RGB) {
        refusal = "compressed pixels";
    } else if (m_Info.biWidth <= 0 || m_Info.biHeight <= 0 || m_Info.biWidth > kMaxSide ||
               m_Info.biHeight > kMaxSide) {
        refusal = "a width or height out of range";
    } else if (m_Info.biBitCount == 8 && m_Info.biClrUsed > kPaletteEntries) {
        refusal = "a palette of more than 256 colours";
    }
    if (refusal) {
        DebugLog("CImageFileBMP::Open() %s: %s", path.c_str(), refusal);
        return false;
    }
    if (!_ReadPixels(reader)) {
        DebugLog("CImageFileBMP::Open() %s: the pixel data is missing or too large", path.c_str());
        return false;
    }
    return true;
}

// The stored rows, 8-bit ones expanded through the palette into 24 bits. The
// last row may lack its padding; anything shorter is refused.
bool CImageFileBMP::_ReadPixels(BmpReader& reader) {
    const int width = m_Info.biWidth, height = m_Info.biHeight, bits = m_Info.biBitCount;
    const uint64_t filePitch = static_cast<uint64_t>(CalcPitch(bits, width));
    // A biClrUsed of zero means the full 256 entries, each of four bytes. With a 40-byte info
    // header the pixels of such a file start at 14 + 40 + 1024 = 1078.
    const uint32_t colours = bits == 8 ? (m_Info.biClrUsed ? m_Info.biClrUsed : kPaletteEntries) : 0;
    const uint64_t start = kFileHeaderBytes + uint64_t{m_Info.biSize} + uint64_t{colours} * 4;
    // The last row counts without its padding: 5 by 2 pixels of 24 bits need 16 + 15 = 31 bytes,
    // though full rows take 32.
    const uint64_t needed = filePitch * static_cast<uint64_t>(height - 1) + static_cast<uint64_t>(width) * (bits / 8);
    const uint64_t stored = std::min<uint64_t>(filePitch * static_cast<uint64_t>(height),
                                               reader.size > start ? reader.size - start : 0);
    if (filePitch * static_cast<uint64_t>(height) > kMaxPixelBytes || stored < needed) return false;
    if (bits != 8) {
        m_Bits = AllocWritten(filePitch * static_cast<uint64_t>(height), stored);
        return m_Bits && reader.ReadAt(start, m_Bits, stored);
    }
    // Zeroed, so an index past the end of a short palette comes out black.
    uint8_t palette[kPaletteEntries * 4] = {};
    uint8_t* indices = AllocWritten(filePitch * static_cast<uint64_t>(height), stored);
    const bool read = indices && reader.ReadAt(start - uint64_t{colours} * 4, palette, uint64_t{colours} * 4) &&
                      reader.ReadAt(start, indices, stored);
    // From here m_Info must describe the expanded rows, because Draw hands both to GDI together.
    m_Info.biBitCount = 24;
    const int pitch = CalcPitch(24, width);
    const uint64_t bytes = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height);
    m_Bits = read ? AllocWritten(bytes, bytes) : nullptr;
    for (int y = 0; m_Bits && y < height; ++y) {
        const uint8_t* row = indices + static_cast<size_t>(y) * filePitch;
        uint8_t* out = m_Bits + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        // Palette entries are blue, green, red and a spare byte, so their first three bytes are
        // already in 24-bit pixel order.
        for (int x = 0; x < width; ++x) std::memcpy(out + 3 * x, palette + 4 * row[x], 3);
        std::memset(out + 3 * width, 0, static_cast<size_t>(pitch - 3 * width));
    }
    Free(indices);
    return m_Bits != nullptr;
}

// The plane beside the picture: folder + base name + ".alp", Windows style.
void CImageFileBMP::_ReadAlpha(const std::string& path) {
    std::string folder, fileName, base, extension;
    Auxiliary::SplitPath(path, &folder, &fileName);
    if (!folder.empty()) folder += "\\";
    Auxiliary::SplitFileName(fileName, &base, &extension);
    const std::string alpPath = Auxiliary::RemoveDoubleBackslash(Auxiliary::SlashToBackslash(folder + base + ".alp"));
    File::CFile file;
    if (file.Load(alpPath) != 1) return;
    // One byte a pixel with no row padding. The product fits in 32 bits because _ReadPixels has
    // capped the stored rows at 1 << 30 bytes.
    const uint64_t bytes = static_cast<uint64_t>(m_Info.biWidth) * static_cast<uint64_t>(m_Info.biHeight);
    if (file.GetSize() < bytes) return;
    m_AlphaBits = static_cast<uint8_t*>(Allocator::AllocMemory(static_cast<size_t>(bytes)));
    if (m_AlphaBits && file.Read(m_AlphaBits, static_cast<uint32_t>(bytes), 1) != 1) Free(m_AlphaBits);
}

bool CImageFileBMP::Draw(HDC dc, int xDest, int yDest, int xSrc, int ySrc, int width, int height) {
    if (!m_Bits) return false;
    // Zero for both sizes means the whole picture; zero for just one is refused below.
    if (width == 0 && height == 0) width = m_Info.biWidth, height = m_Info.biHeight;
    if (width <= 0 || height <= 0) return false;
    // The header as the rows are held: no palette, no stale sizes.
    BITMAPINFO info{};
    info.bmiHeader = m_Info;
    // Only the 40-byte part of a longer header is held, so the stated size must shrink to match.
    info.bmiHeader.biSize = kInfoHeaderBytes;
    info.bmiHeader.biSizeImage = 0;
    info.bmiHeader.biClrUsed = 0;
    info.bmiHeader.biClrImportant = 0;
    // ySrc counts from the top, but GDI counts the source rows of a bottom-up bitmap from the
    // bottom: 20 rows from row 10 of a picture 100 high start at 100 - 20 - 10 = 70.
    return SetDIBitsToDevice(dc, xDest, yDest, static_cast<DWORD>(width), static_cast<DWORD>(height), xSrc,
                             m_Info.biHeight - height - ySrc, 0, static_cast<UINT>(m_Info.biHeight), m_Bits, &info,
                             DIB_RGB_COLORS) != 0;
}

bool CImageFile::Open(const std::string& path) {
    Close();
    std::string base, extension;
    Auxiliary::SplitFileName(path, &base, &extension);
    if (Auxiliary::ToLowerString(extension) != "bmp") return false;
    m_Reader = std::make_unique<CImageFileBMP>();
    // If this fails the reader object stays, but its own Close has left it without pixels.
    return m_Reader->Open(path);
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
