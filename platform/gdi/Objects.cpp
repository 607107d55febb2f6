// The handle table, device contexts, bitmaps, brushes and the screen.
#include "platform/gdi/Objects.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Strike.h"

using namespace gdi::detail;

namespace {

// The largest DIB section handed out.
constexpr size_t kMaxDibBytes = size_t{1} << 30;
// Keeps the row arithmetic in ParseInfo inside an int: even with the largest 16-bit biBitCount,
// 32768 * 65535 + 31 stays below 2^31. It does not bound the whole picture, so CreateDIBSection
// checks the byte count as well.
constexpr int kMaxDibSide = 1 << 15;

// A handle is the address of its object, and the map holds one owning reference to it. Contexts
// hold further references to what is selected into them, so an object can leave the map and still
// be drawn with.
struct Table {
    Table() {
        // Indexed by the stock brush numbers, so the order must follow WHITE_BRUSH to NULL_BRUSH.
        // The last colour is a filler, since the hollow brush paints nothing.
        static constexpr COLORREF kGrays[] = {RGB(255, 255, 255), RGB(192, 192, 192),
                                              RGB(128, 128, 128), RGB(64, 64, 64), RGB(0, 0, 0),
                                              RGB(0, 0, 0)};
        for (int i = 0; i <= NULL_BRUSH; ++i) {
            auto brush = std::make_shared<Brush>();
            brush->stock = true;
            brush->color = kGrays[i];
            brush->hollow = i == NULL_BRUSH;
            brushes[i] = brush;
            // Inserted directly, because AddObject calls Objects(), whose static is still being
            // initialised while this constructor runs.
            objects.emplace(brush.get(), brush);
        }
        // What a new context draws into until a real bitmap is selected. At 1 bit per pixel
        // Bitmap::Target gives it no pixel target, so all contexts can share it.
        mono = std::make_shared<Bitmap>();
        mono->stock = true;
        mono->width = 1;
        mono->height = 1;
        mono->bitCount = 1;
        mono->pitch = 4;
        mono->Allocate(4);
        objects.emplace(mono.get(), mono);
        font = StockFont();
        objects.emplace(font.get(), font);
    }

    // Guards the map, the settings of the contexts and the selectedInto links. The stock members
    // below are set in the constructor and not replaced afterwards, so they are read without it.
    std::mutex mutex;
    std::unordered_map<const void*, std::shared_ptr<Object>> objects;
    std::shared_ptr<Brush> brushes[NULL_BRUSH + 1];
    std::shared_ptr<Bitmap> mono;
    std::shared_ptr<Font> font;
};

// Never destroyed: objects may be deleted by other objects' destructors at exit.
Table& Objects() {
    static Table& table = *new Table;
    return table;
}

// Under the table lock.
std::shared_ptr<Object> FindLocked(Table& t, const void* handle) {
    // The handle serves as a key and is not dereferenced, so null or a stray pointer simply finds
    // nothing.
    auto it = t.objects.find(handle);
    return it == t.objects.end() ? nullptr : it->second;
}

std::shared_ptr<DC> FindDCLocked(Table& t, const void* handle) {
    auto object = FindLocked(t, handle);
    // The kind must be checked before the cast: a font or bitmap handle passed as a context ends
    // up as null here.
    return object && object->kind == Kind::kDC ? std::static_pointer_cast<DC>(object) : nullptr;
}

// Reads or changes one setting of a context under the table lock; `fail`
// when the handle is not a context.
template <typename R, typename F>
R WithDC(HDC dc, R fail, F&& f) {
    // `f` runs with the lock held and the mutex is not recursive, so it must not call AddObject,
    // FindObject or ReadDC.
    Table& t = Objects();
    std::lock_guard lock(t.mutex);
    auto d = FindDCLocked(t, dc);
    return d ? f(*d) : fail;
}

template <typename T>
T Exchange(T& field, T value) {
    T old = field;
    field = value;
    return old;
}

// A DIB layout from a BITMAPINFO (16, 24 or 32 bits, BI_RGB or BI_BITFIELDS).
struct DibFormat {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitCount = 0;
    // Bytes from one stored row to the next, positive in either row order; TargetOf gives it its
    // sign.
    int pitch = 0;
    uint32_t masks[3] = {0, 0, 0};
};

// Bit-field masks: none empty, inside the pixel, not overlapping.
bool ValidMasks(int bitCount, const uint32_t masks[3]) {
    // At 16 bits the masks 0xF800, 0x07E0 and 0x001F pass, while 0xFF0000 lies outside the pixel
    // and fails. Whether the bits of a mask are contiguous is not tested.
    const uint32_t limit = bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    for (int i = 0; i < 3; ++i) {
        if (masks[i] == 0 || (masks[i] & ~limit) != 0) return false;
    }
    return (masks[0] & masks[1]) == 0 && (masks[0] & masks[2]) == 0 && (masks[1] & masks[2]) == 0;
}

// On false, `f` may be partly filled, so callers use it only after true.
bool ParseInfo(const BITMAPINFO* info, DibFormat* f) {
    if (!info) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // The sign of biHeight carries the row order, so negative heights are valid and zero is not.
    // Bounding it on both sides also keeps std::abs below from overflowing.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biWidth > kMaxDibSide || h.biHeight > kMaxDibSide || h.biHeight < -kMaxDibSide) {
        return false;
    }
    f->width = h.biWidth;
    f->height = std::abs(h.biHeight);
    f->topDown = h.biHeight < 0;
    f->bitCount = h.biBitCount;
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes for 15 used.
    f->pitch = (f->width * f->bitCount + 31) / 32 * 4;
    // DefaultMasks fills the masks and, through its result, also decides whether the bit depth is
    // accepted.
    if (h.biCompression == BI_RGB) return DefaultMasks(f->bitCount, f->masks);
    if (h.biCompression != BI_BITFIELDS || (f->bitCount != 16 && f->bitCount != 32)) return false;
    // The masks follow the 40-byte header (inside the longer V4/V5 headers).
    std::memcpy(f->masks, reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER),
                sizeof(f->masks));
    return ValidMasks(f->bitCount, f->masks);
}

PixelTarget TargetOf(const DibFormat& f, const uint8_t* memory) {
    PixelTarget t;
    auto* base = const_cast<uint8_t*>(memory);
    // The target starts at the top visible row, which a bottom-up picture stores last. With 3 rows
    // of 16 bytes, top is base + 32 and the step is -16. The cast widens the product before it can
    // overflow an int.
    t.top = f.topDown ? base : base + static_cast<ptrdiff_t>(f.height - 1) * f.pitch;
    t.step = f.topDown ? f.pitch : -f.pitch;
    t.width = f.width;
    t.height = f.height;
    t.bytesPerPixel = f.bitCount / 8;
    std::copy(f.masks, f.masks + 3, t.masks);
    return t;
}

}  // namespace

namespace gdi::detail {

PixelTarget Bitmap::Target() {
    // Callers test the empty target with Valid() before drawing.
    if (bitCount < 16) return {};
    DibFormat f;
    f.width = width;
    f.height = height;
    f.topDown = topDown;
    f.bitCount = bitCount;
    f.pitch = pitch;
    std::copy(masks, masks + 3, f.masks);
    return TargetOf(f, Bits());
}

void* AddObject(std::shared_ptr<Object> object) {
    Table& t = Objects();
    // Taken before the move below, which leaves `object` empty.
    void* handle = object.get();
    std::lock_guard lock(t.mutex);
    t.objects[handle] = std::move(object);
    return handle;
}

// The returned reference keeps the object alive after the lock is released, even if another thread
// deletes the handle meanwhile.
std::shared_ptr<Object> FindObject(const void* handle, Kind kind) {
    Table& t = Objects();
    std::lock_guard lock(t.mutex);
    auto object = FindLocked(t, handle);
    return object && object->kind == kind ? object : nullptr;
}

// Copies the references as well as the values, so that a caller can draw without the table lock.
// The brush is not part of the state; PatBlt fetches it itself. On false `state` is left as it
// was.
bool ReadDC(HDC dc, DCState* state) {
    return WithDC(dc, false, [&](DC& d) {
        state->font = d.font;
        state->bitmap = d.bitmap;
        state->textColor = d.textColor;
        state->bkColor = d.bkColor;
        state->bkMode = d.bkMode;
        return true;
    });
}

}  // namespace gdi::detail

// ---- device contexts ----------------------------------------------------------

HDC CreateCompatibleDC(HDC) {
    // The context passed in is ignored; each new one starts with the same stock objects.
    Table& t = Objects();
    auto dc = std::make_shared<DC>();
    dc->font = t.font;
    dc->bitmap = t.mono;
    dc->brush = t.brushes[WHITE_BRUSH];
    return static_cast<HDC>(AddObject(std::move(dc)));
}

BOOL DeleteDC(HDC handle) {
    Table& t = Objects();
    std::shared_ptr<DC> dc;
    {
        std::lock_guard lock(t.mutex);
        dc = FindDCLocked(t, handle);
        if (!dc) return FALSE;
        // Without this the bitmap would still count as selected into the dead context, and
        // SelectObject would refuse it to others.
        if (dc->bitmap->selectedInto == dc.get()) dc->bitmap->selectedInto = nullptr;
        t.objects.erase(handle);
    }
    return TRUE;  // the context and what it held go here, outside the lock
}

// Returns the handle of the object replaced, which callers keep to select it back, or null with
// nothing changed.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ objectHandle) {
    Table& t = Objects();
    std::lock_guard lock(t.mutex);
    auto dc = FindDCLocked(t, handle);
    auto object = FindLocked(t, objectHandle);
    if (!dc || !object) return nullptr;
    switch (object->kind) {
    case Kind::kFont:
        return Exchange(dc->font, std::static_pointer_cast<Font>(object)).get();
    case Kind::kBrush:
        return Exchange(dc->brush, std::static_pointer_cast<Brush>(object)).get();
    case Kind::kBitmap: {
        auto bitmap = std::static_pointer_cast<Bitmap>(object);
        // A bitmap is selected into at most one context at a time; fonts, brushes and the stock
        // bitmap may be shared. Selecting it again into the same context is allowed.
        if (bitmap->selectedInto && bitmap->selectedInto != dc.get() && !bitmap->stock) return nullptr;
        // Release the old bitmap before claiming the new one. When both are the same, selectedInto
        // goes to null and back to this context; in the other order it would end as null.
        if (dc->bitmap->selectedInto == dc.get()) dc->bitmap->selectedInto = nullptr;
        if (!bitmap->stock) bitmap->selectedInto = dc.get();
        return Exchange(dc->bitmap, bitmap).get();
    }
    case Kind::kDC:
        break;
    }
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ handle) {
    Table& t = Objects();
    std::shared_ptr<Object> object;
    {
        std::lock_guard lock(t.mutex);
        object = FindLocked(t, handle);
        // Contexts are refused here because DeleteDC must also release their bitmap.
        if (!object || object->kind == Kind::kDC) return FALSE;
        // Stock objects report success but stay in the table, as other contexts rely on them.
        if (object->stock) return TRUE;
        t.objects.erase(handle);
    }
    return TRUE;  // freed here (or when the last context holding it lets go)
}

BOOL GdiFlush() { return TRUE; }

COLORREF SetTextColor(HDC dc, COLORREF c) {
    // Dropping the top byte means a stored colour cannot be mistaken for CLR_INVALID, the failure
    // value.
    return WithDC(dc, CLR_INVALID, [&](DC& d) { return Exchange(d.textColor, c & 0xFFFFFF); });
}
COLORREF GetTextColor(HDC dc) {
    return WithDC(dc, CLR_INVALID, [](DC& d) { return d.textColor; });
}
COLORREF SetBkColor(HDC dc, COLORREF c) {
    return WithDC(dc, CLR_INVALID, [&](DC& d) { return Exchange(d.bkColor, c & 0xFFFFFF); });
}
COLORREF GetBkColor(HDC dc) {
    return WithDC(dc, CLR_INVALID, [](DC& d) { return d.bkColor; });
}
int SetBkMode(HDC dc, int mode) {
    // An unknown mode leaves the setting alone. 0 can signal failure because it is neither of the
    // two modes.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return WithDC(dc, 0, [&](DC& d) { return Exchange(d.bkMode, mode); });
}
int GetBkMode(HDC dc) {
    return WithDC(dc, 0, [](DC& d) { return d.bkMode; });
}

// ---- brushes --------------------------------------------------------------------

HGDIOBJ GetStockObject(int object) {
    Table& t = Objects();
    // The table keeps its own reference to these, so the raw pointers stay valid for the life of
    // the process.
    if (object >= WHITE_BRUSH && object <= NULL_BRUSH) return t.brushes[object].get();
    if (object == SYSTEM_FONT || object == DEFAULT_GUI_FONT) return t.font.get();
    return nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto brush = std::make_shared<Brush>();
    brush->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(AddObject(std::move(brush)));
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    DCState state;
    std::shared_ptr<Brush> brush;
    // Takes references under the lock and fills outside it, so a long fill does not hold up other
    // threads.
    const bool ok = WithDC(dc, false, [&](DC& d) {
        state.bitmap = d.bitmap;
        brush = d.brush;
        return true;
    });
    if (!ok || (rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS)) return FALSE;
    if (rop == PATCOPY && brush->hollow) return TRUE;
    const COLORREF color = rop == PATCOPY ? brush->color : rop == BLACKNESS ? RGB(0, 0, 0)
                                                                             : RGB(255, 255, 255);
    const PixelTarget target = state.bitmap->Target();
    // With only the stock bitmap selected there is nothing to paint, which counts as success here
    // but returns 0 from SetDIBitsToDevice.
    if (!target.Valid()) return TRUE;
    // Negative extents reach left or up from the origin: x = 10 with width -4 covers 6 to 10.
    const RECT r{std::min(x, x + width), std::min(y, y + height), std::max(x, x + width),
                 std::max(y, y + height)};
    FillRect(target, r, color);
    return TRUE;
}

// ---- the screen -----------------------------------------------------------------

namespace {
// Separate from the table lock; GetDeviceCaps takes the two one after the other, not nested.
std::mutex& ScreenMutex() {
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}
gdi::ScreenMode& Screen() {
    static gdi::ScreenMode& mode = *new gdi::ScreenMode;
    return mode;
}
}  // namespace

void gdi::SetScreenMode(const ScreenMode& mode) {
    std::lock_guard lock(ScreenMutex());
    Screen() = mode;
}

gdi::ScreenMode gdi::GetScreenMode() {
    std::lock_guard lock(ScreenMutex());
    return Screen();
}

int GetDeviceCaps(HDC dc, int index) {
    if (!FindObject(dc, Kind::kDC)) return 0;
    // One copy under the lock, so a mode change on another thread cannot mix old and new values.
    // The answers describe the screen, not the bitmap selected into the context.
    const gdi::ScreenMode mode = gdi::GetScreenMode();
    switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return static_cast<int>(mode.width);
    case VERTRES: return static_cast<int>(mode.height);
    case BITSPIXEL: return static_cast<int>(mode.bitsPerPixel);
    case PLANES: return 1;
    // 8 bits give 1 << 8 = 256 colours; deeper modes answer -1.
    case NUMCOLORS: return mode.bitsPerPixel > 8 ? -1 : 1 << mode.bitsPerPixel;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case VREFRESH: return static_cast<int>(mode.refreshHz);
    default: return 0;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT, void* value, UINT) {
    switch (action) {
    case SPI_GETFONTSMOOTHING:
        if (!value) return FALSE;
        *static_cast<BOOL*>(value) = TRUE;
        return TRUE;
    // Accepted without effect: the query above goes on answering TRUE.
    case SPI_SETFONTSMOOTHING: return TRUE;
    default: return FALSE;
    }
}

// ---- DIB sections ---------------------------------------------------------------

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    // Cleared first so that each failure below leaves the caller a null pointer.
    if (bits) *bits = nullptr;
    DibFormat f;
    if (usage != DIB_RGB_COLORS || !ParseInfo(info, &f)) return nullptr;
    // 16384 x 16384 at 32 bits is exactly 2^30 bytes and passes; 32768 x 32768 passes the side
    // limits but is refused here.
    const size_t bytes = static_cast<size_t>(f.pitch) * static_cast<size_t>(f.height);
    if (bytes > kMaxDibBytes) return nullptr;
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = f.width;
    bitmap->height = f.height;
    bitmap->bitCount = f.bitCount;
    bitmap->pitch = f.pitch;
    bitmap->topDown = f.topDown;
    std::copy(f.masks, f.masks + 3, bitmap->masks);
    if (!bitmap->Allocate(bytes)) return nullptr;
    // The pixels belong to the bitmap, so this pointer is valid only while the bitmap lives.
    if (bits) *bits = bitmap->Bits();
    return static_cast<HBITMAP>(AddObject(std::move(bitmap)));
}

HBITMAP gdi::CreateBitmapOverPixels(void* pixels, int width, int height, int pitch,
                                    int bitCount, const uint32_t* masks) {
    uint32_t layout[3];
    // DefaultMasks has to run before the pitch test, since it rejects unsupported depths and fills
    // `layout`. The pitch needs to hold a row but not to be a multiple of 4: 100 pixels of 16 bits
    // need at least 200. Own masks are refused at 24 bits, as in ParseInfo.
    if (!pixels || width <= 0 || height <= 0 || width > kMaxDibSide || height > kMaxDibSide ||
        !DefaultMasks(bitCount, layout) || pitch < width * (bitCount / 8) ||
        (masks && (bitCount == 24 || !ValidMasks(bitCount, masks)))) {
        return nullptr;
    }
    if (masks) std::copy(masks, masks + 3, layout);
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitCount = bitCount;
    bitmap->pitch = pitch;
    bitmap->topDown = true;
    std::copy(layout, layout + 3, bitmap->masks);
    bitmap->external = static_cast<uint8_t*>(pixels);
    return static_cast<HBITMAP>(AddObject(std::move(bitmap)));
}

// Answers for bitmaps only. A null `out` asks for the size needed, and a buffer too small gets 0
// and is not written.
int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
    auto bitmap = Find<Bitmap>(object);
    if (!bitmap) return 0;
    if (!out) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmWidth = bitmap->width;
    bm.bmHeight = bitmap->height;
    bm.bmWidthBytes = bitmap->pitch;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(bitmap->bitCount);
    // The stock bitmap is shared between contexts, so its memory is not handed out.
    bm.bmBits = bitmap->stock ? nullptr : bitmap->Bits();
    std::memcpy(out, &bm, sizeof(bm));
    return sizeof(BITMAP);
}

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc,
                      int ySrc, UINT startScan, UINT lines, const void* bits,
                      const BITMAPINFO* info, UINT usage) {
    DibFormat f;
    DCState state;
    if (!bits || usage != DIB_RGB_COLORS || !ParseInfo(info, &f) || !ReadDC(dc, &state)) return 0;
    const PixelTarget dst = state.bitmap->Target();
    if (!dst.Valid()) return 0;
    // The source band: stored rows startScan .. startScan + lines - 1.
    const int64_t bandEnd = std::min<int64_t>(int64_t{startScan} + lines, f.height);
    const auto* base = static_cast<const uint8_t*>(bits);
    // Only the pixel layout is filled in: rows are addressed by hand below, as `bits` holds just
    // the band and not the whole picture.
    PixelTarget src;
    src.bytesPerPixel = f.bitCount / 8;
    std::copy(f.masks, f.masks + 3, src.masks);
    const int w = static_cast<int>(std::min<DWORD>(width, kMaxDibSide));
    const int h = static_cast<int>(std::min<DWORD>(height, kMaxDibSide));
    int copied = 0;
    for (int r = 0; r < h; ++r) {
        // In a bottom-up picture ySrc counts from the bottom row. With ySrc = 2 and h = 3,
        // destination rows 0, 1, 2 read stored rows 4, 3, 2.
        const int64_t stored = f.topDown ? int64_t{ySrc} + r : int64_t{ySrc} + h - 1 - r;
        const int dy = yDest + r;
        if (stored < startScan || stored >= bandEnd || dy < 0 || dy >= dst.height) continue;
        // `bits` begins at row startScan, hence the subtraction. With startScan = 4 and lines = 2,
        // stored row 4 is at offset 0, and rows 2 and 3 of the example above were skipped as
        // outside the band.
        const uint8_t* row = base + (stored - startScan) * f.pitch;
        for (int c = 0; c < w; ++c) {
            const int64_t sx = int64_t{xSrc} + c;
            const int dx = xDest + c;
            if (sx < 0 || sx >= f.width || dx < 0 || dx >= dst.width) continue;
            // Goes through a colour value, so source and destination may differ in depth and
            // masks.
            WritePixel(dst, dst.At(dx, dy), ReadPixel(src, row + sx * src.bytesPerPixel));
        }
        // Counts rows inside both the band and the destination, even one whose columns were all
        // clipped.
        ++copied;
    }
    return copied;
}
