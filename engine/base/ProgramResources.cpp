/*
 * Finds built-in resources by name and hands the icons among them to the window layer as ARGB
 * pictures. Both public functions walk the same table up to its null name. An icon is decoded only
 * after its header and the extent of its pixels have been checked against the resource's size.
 */
#include "engine/base/ProgramResources.h"

#include <strings.h>

#include "engine/base/DebugLog.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Window.h"

namespace TovoGameSDK4th::Base::AppFrame {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr int32_t kMaxIconSide = 256;

// Reads an uncompressed 24- or 32-bit BMP into ARGB pixels, top row first.
// 24-bit pixels are opaque.
bool DecodeIconBitmap(const unsigned char* data, uint32_t size, window::Picture* picture) {
    if (size < kFileHeaderSize + kInfoHeaderSize || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t offset = os::le::Read32(data + 10);
    const uint8_t* info = data + kFileHeaderSize;
    const auto width = static_cast<int32_t>(os::le::Read32(info + 4));
    const auto height = static_cast<int32_t>(os::le::Read32(info + 8));
    const uint16_t bits = os::le::Read16(info + 14);
    const uint32_t compression = os::le::Read32(info + 16);
    // The limits also protect the arithmetic below: -height cannot overflow, and pitch times rows
    // is at most 1024 * 256 bytes.
    if (width <= 0 || width > kMaxIconSide || height == 0 || height > kMaxIconSide ||
        height < -kMaxIconSide || (bits != 24 && bits != 32) || compression != 0) {
        return false;
    }
    const int32_t rows = height < 0 ? -height : height;
    // BMP rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and are
    // stored in 16.
    const uint32_t pitch = (static_cast<uint32_t>(width) * bits / 8 + 3) & ~3u;
    if (offset > size || size - offset < pitch * static_cast<uint32_t>(rows)) return false;
    picture->width = width;
    picture->height = rows;
    picture->pixels.assign(static_cast<size_t>(width) * rows, 0);
    for (int32_t y = 0; y < rows; ++y) {
        // A positive height means the rows are stored bottom first: with 3 rows, y = 0 reads
        // stored row 2. A negative height marks top-first storage.
        const int32_t stored = height < 0 ? y : rows - 1 - y;
        const uint8_t* p = data + offset + pitch * static_cast<uint32_t>(stored);
        for (int32_t x = 0; x < width; ++x, p += bits / 8) {
            // Pixels are stored as blue, green, red and, with 32 bits, alpha.
            const uint32_t alpha = bits == 32 ? p[3] : 0xFF;
            picture->pixels[static_cast<size_t>(y) * width + x] =
                (alpha << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
    }
    return true;
}

}  // namespace

const ProgramResource* FindProgramResource(const std::string& name) {
    for (const ProgramResource* r = ProgramResourceTable(); r->name != nullptr; ++r) {
        // The first match wins, and the result points into the table itself, so the caller must
        // not free it.
        if (strcasecmp(r->name, name.c_str()) == 0) return r;
    }
    return nullptr;
}

int RegisterProgramIcons() {
    int count = 0;
    for (const ProgramResource* r = ProgramResourceTable(); r->name != nullptr; ++r) {
        if (strncasecmp(r->name, "ICO_", 4) != 0) continue;
        window::Picture picture;
        if (!DecodeIconBitmap(r->data, r->size, &picture)) {
            DebugLog(SJIS("RegisterProgramIcons() アイコンを読み込めない[%s]"), r->name);
            continue;
        }
        window::AddIconResource(r->name, picture);
        ++count;
    }
    return count;
}

}  // namespace TovoGameSDK4th::Base::AppFrame
