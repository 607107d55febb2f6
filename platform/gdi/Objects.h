// The layer's GDI objects and the table of handles handed out.
#pragma once

#include <cstdlib>
#include <memory>

#include "platform/gdi/Pixels.h"
#include "platform/gdi/WinGdi.h"

namespace gdi::detail {

class Strike;

enum class Kind { kFont, kBitmap, kBrush, kDC };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
    bool stock = false;
};

struct Bitmap : Object {
    static constexpr Kind kKind = Kind::kBitmap;
    Bitmap() : Object(kKind) {}
    int width = 0;
    int height = 0;  // positive
    int bitCount = 0;
    int pitch = 0;
    bool topDown = false;
    uint32_t masks[3] = {0, 0, 0};
    // Zeroed by calloc: a large section's pages come zeroed from the system.
    std::unique_ptr<uint8_t, decltype(&std::free)> memory{nullptr, &std::free};
    uint8_t* external = nullptr;  // pixels owned by someone else (top-down)
    const Object* selectedInto = nullptr;  // the context holding it (guarded by the table lock)

    uint8_t* Bits() { return external ? external : memory.get(); }
    bool Allocate(size_t bytes) {
        memory.reset(static_cast<uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1)));
        return memory != nullptr;
    }
    // Where GDI draws; invalid for depths it cannot draw into (the 1-bit stock bitmap).
    PixelTarget Target();
};

struct Brush : Object {
    static constexpr Kind kKind = Kind::kBrush;
    Brush() : Object(kKind) {}
    COLORREF color = 0;
    bool hollow = false;
};

struct Font : Object {
    static constexpr Kind kKind = Kind::kFont;
    Font() : Object(kKind) {}
    std::shared_ptr<Strike> strike;
};

struct DC : Object {
    static constexpr Kind kKind = Kind::kDC;
    DC() : Object(kKind) {}
    std::shared_ptr<Font> font;
    std::shared_ptr<Bitmap> bitmap;
    std::shared_ptr<Brush> brush;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
};

// Adds an object to the table; its handle is its address.
void* AddObject(std::shared_ptr<Object> object);
// The live object of a handle when it is of that kind (null otherwise).
std::shared_ptr<Object> FindObject(const void* handle, Kind kind);
template <typename T>
std::shared_ptr<T> Find(const void* handle) {
    return std::static_pointer_cast<T>(FindObject(handle, T::kKind));
}

// What a text call needs of a device context, copied under the table lock.
struct DCState {
    std::shared_ptr<Font> font;
    std::shared_ptr<Bitmap> bitmap;
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
    int bkMode = OPAQUE;
};
bool ReadDC(HDC dc, DCState* state);

// The stock font a new context starts with.
std::shared_ptr<Font> StockFont();

}  // namespace gdi::detail
