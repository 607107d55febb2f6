/*
 * Implements the pixel operations that surfaces share, on top of the virtual calls that expose
 * their memory. An operation locks the surfaces, takes a raw PixelBuffer description, hands it to
 * a kernel chosen by pixel format, and unlocks when the locker leaves its scope. Blits and
 * stretches then report the touched rectangle to a hook of the destination, while both sides are
 * still locked. The same kernels serve the BMP writer, which converts into a memory block before
 * any file is touched. A separate locked list records the surfaces registered for auto-restore.
 */
#include "engine/graphics/Surface.h"

#include <algorithm>
#include <cstring>

#include "engine/base/AllocatorManager.h"
#include "engine/base/AppManager.h"
#include "engine/base/DebugLog.h"
#include "engine/base/File.h"
#include "engine/base/FileWin32.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

namespace {

// The part of rect inside a w x h surface, empty when nothing is.
RECT Intersect(RECT r, int w, int h) {
    // In an 8 x 8 surface, (-5, 0, 10, 10) becomes (0, 0, 8, 8). A rectangle from 20 to 30 across
    // gets left 20 and right 8, which counts as empty.
    r.left = std::max<LONG>(r.left, 0), r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, w), r.bottom = std::min<LONG>(r.bottom, h);
    return IsRectEmpty(r) ? kEmptyRect : r;
}

// The colour key at the precision of the layout P, back in X8R8G8B8 with a top byte of 0.
template <class P>
uint32_t ReduceKey(uint32_t key) {
    P reduced;
    reduced.ConvertFrom(CPixelA8R8G8B8::FromArgb(key));
    CPixelX8R8G8B8 wide;
    wide.ConvertFrom(reduced);
    return wide.Raw() & 0xFFFFFF;
}

// Both sides of a blit, locked and checked as the entry requires.
struct BlitSides {
    // The lockers are declared before ok because members are built in that order and ok reads
    // both. A null src is tolerated: its locker stays unlocked and ok tests src before using it.
    // Whatever was locked is released even when ok is false.
    CSurfaceLocker dstLock, srcLock;
    bool ok;
    BlitSides(ISurface* dst, ISurface* src, const RECT& srcRect, const RECT& clipRect)
        : dstLock(dst), srcLock(src),
          ok(src && dst->IsCreated() && src->IsCreated() && !IsRectEmpty(srcRect) && !IsRectEmpty(clipRect) &&
             dstLock.IsLocked() && srcLock.IsLocked()) {}
};

// Call it with both sides locked, since the bit pointers hold only then. The caller still has to
// fill in the position: x and y for a blit, dstRect for a stretch.
BlitArgs GatherArgs(ISurface* dst, ISurface* src, RECT srcRect, RECT clipRect, int param1, int param2) {
    const PixelBuffer d = dst->Describe(), s = src->Describe();
    return MakeBlitArgs(d.bits, s.bits, d.alphaBits, s.alphaBits, src->IsColorKey(), src->GetColorKey(), d.width,
                        d.height, s.width, s.height, d.pitch, s.pitch, d.alphaPitch, s.alphaPitch, srcRect, clipRect,
                        param1, param2);
}

constexpr uint32_t kBmpHeaderBytes = 54;

// Fills the 14-byte file header and the 40-byte info header; fields not written stay 0, which
// includes the compression (none). A 5 x 2 picture has rows of 16 bytes, an image of 32 and a file
// size of 86.
void WriteBmpHeaders(uint8_t* h, int width, int height, uint32_t rowBytes) {
    std::memset(h, 0, kBmpHeaderBytes);
    const uint32_t image = rowBytes * static_cast<uint32_t>(height);
    os::le::Write16(h + 0, 0x4D42);
    os::le::Write32(h + 2, kBmpHeaderBytes + image);
    os::le::Write32(h + 10, kBmpHeaderBytes);
    os::le::Write32(h + 14, 40);
    os::le::Write32(h + 18, static_cast<uint32_t>(width));
    // A positive height declares the rows bottom-up, so the pixels have to be stored in that
    // order.
    os::le::Write32(h + 22, static_cast<uint32_t>(height));
    os::le::Write16(h + 26, 1);
    os::le::Write16(h + 28, 24);
    os::le::Write32(h + 34, image);
}

}  // namespace

ISurface::ISurface() : m_Window(AppFrame::GetCurrentHWnd()) {}
// Neither releases the pixels nor unregisters. A derived class has to do both in its own
// destructor, because its overrides can no longer be reached from here.
ISurface::~ISurface() = default;

RECT ISurface::WholeRect() {
    const SIZE s = GetSize();
    return RECT{0, 0, s.cx, s.cy};
}

// A snapshot: the pointers in it go stale once the surface is unlocked.
PixelBuffer ISurface::Describe() {
    const SIZE s = GetSize();
    PixelBuffer b;
    b.bits = GetBits(), b.format = GetFormat(), b.width = s.cx, b.height = s.cy, b.pitch = GetPitch();
    b.alphaBits = GetAlphaBits(), b.alphaPitch = GetAlphaPitch();
    return b;
}

// ---- one-pixel operations ----

void ISurface::SetPixel(int x, int y, uint32_t colour) {
    if (!IsCreated()) return;
    // Each one-pixel call takes its own lock, so loops over many pixels do better with one lock
    // around ReadPixel or WritePixel, as FillAlphaRect does.
    CSurfaceLocker lock(this);
    if (lock.IsLocked()) WritePixel(Describe(), x, y, colour);
}

uint32_t ISurface::GetPixel(int x, int y) {
    if (!IsCreated()) return 0;
    CSurfaceLocker lock(this);
    return lock.IsLocked() ? ReadPixel(Describe(), x, y) : 0;
}

void ISurface::SetPixelAlpha(int x, int y, uint8_t alpha) {
    if (!IsCreated()) return;
    CSurfaceLocker lock(this);
    if (lock.IsLocked()) WritePixelAlpha(Describe(), x, y, alpha);
}

// 0 also comes back outside the surface or when it is not created, so it does not prove a
// transparent pixel.
uint8_t ISurface::GetAlpha(int x, int y) { return static_cast<uint8_t>(GetPixel(x, y) >> 24); }

// ---- fills ----

bool ISurface::Clear() {
    if (!IsCreated()) return false;
    CSurfaceLocker lock(this);
    const PixelBuffer b = Describe();
    // The signs are checked before the casts to size_t, where a negative pitch or height would
    // turn into a huge length.
    if (!lock.IsLocked() || !b.bits || b.pitch <= 0 || b.height <= 0) return false;
    // Pitch times height covers the padding at the row ends as well.
    std::memset(b.bits, 0, static_cast<size_t>(b.pitch) * static_cast<size_t>(b.height));
    if (b.alphaBits && b.alphaPitch > 0) {
        std::memset(b.alphaBits, 0, static_cast<size_t>(b.alphaPitch) * static_cast<size_t>(b.height));
    }
    return true;
}

bool ISurface::Fill(uint32_t colour) { return FillRect(colour, WholeRect()); }
bool ISurface::FillColor(uint32_t colour) { return FillColorRect(colour, WholeRect()); }
bool ISurface::FillAlpha(uint8_t alpha) { return FillAlphaRect(alpha, WholeRect()); }

namespace {

// Runs a fill as a blit whose source is one A8R8G8B8 pixel. The source pitch is 0, so moving down
// a row stays on that pixel, and the source is declared as large as the destination so that rect
// fits both. An op used here must therefore never step across source columns.
template <class Op>
bool FillThrough(ISurface* s, Op op, uint32_t colour, RECT rect) {
    if (!s->IsCreated()) return false;
    CSurfaceLocker lock(s);
    if (!lock.IsLocked()) return false;
    const PixelBuffer b = s->Describe();
    CPixelA8R8G8B8 source = CPixelA8R8G8B8::FromArgb(colour);
    return DispatchBlit(op, b.bits, reinterpret_cast<const uint8_t*>(&source), b.format, PixelFormat::A8R8G8B8,
                        b.alphaBits, nullptr, false, 0, b.width, b.height, b.width, b.height, b.pitch, 0,
                        b.alphaPitch, 0, rect.left, rect.top, rect, rect, 255, 0);
}

}  // namespace

bool ISurface::FillRect(uint32_t colour, RECT rect) { return FillThrough(this, Graphics::FillRect{}, colour, rect); }

bool ISurface::FillColorRect(uint32_t colour, RECT rect) {
    return FillThrough(this, Graphics::FillRectColor{}, colour, rect);
}

bool ISurface::FillAlphaRect(uint8_t alpha, RECT rect) {
    if (!IsCreated()) return false;
    CSurfaceLocker lock(this);
    if (!lock.IsLocked()) return false;
    const PixelBuffer b = Describe();
    // Unknown formats are refused before the loop.
    if (!b.bits || PixelFormatIndex(b.format) < 0) return false;
    // A rectangle wholly outside gives an empty loop, and the call still returns true.
    const RECT r = Intersect(rect, b.width, b.height);
    for (LONG y = r.top; y < r.bottom; ++y) {
        for (LONG x = r.left; x < r.right; ++x) WritePixelAlpha(b, x, y, alpha);
    }
    return true;
}

// ---- colour key, window, restore flag ----

void ISurface::SetColorKey(uint32_t argb) { m_ColorKey = argb; }

uint32_t ReduceColorKey(int format, uint32_t key) {
    switch (format) {
    case PixelFormat::R5G6B5: return ReduceKey<CPixelR5G6B5>(key);
    // Layouts that differ only in their alpha bits share a case, since the key compares colour
    // alone.
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5: return ReduceKey<CPixelX1R5G5B5>(key);
    case PixelFormat::A4R4G4B4:
    case PixelFormat::X4R4G4B4: return ReduceKey<CPixelX4R4G4B4>(key);
    case PixelFormat::R3G3B2:
    case PixelFormat::A8R3G3B2: return ReduceKey<CPixelR3G3B2>(key);
    // Here the top byte survives as well: the default key stays 0xff00ff00, while the reduced
    // cases return a top byte of 0.
    default: return key;
    }
}

// m_ColorKey keeps full precision and is reduced at each call, so the result follows the current
// format.
uint32_t ISurface::GetColorKey() { return ReduceColorKey(GetFormat(), m_ColorKey); }

// An entry already in CSurfaceManager keeps the window it was registered with.
void ISurface::SetWindow(HWND window) { m_Window = window; }
HWND ISurface::GetWindow() { return m_Window; }
void ISurface::SetAutoRestore(bool autoRestore) { m_AutoRestore = autoRestore; }
bool ISurface::IsAutoRestore() { return m_AutoRestore; }

void ISurface::_OnAfterStretch(ISurface*, RECT, RECT, RECT, int, int, RECT) {}
void ISurface::_OnAfterBlit(ISurface*, int, int, RECT, RECT, int, int, RECT) {}
void ISurface::_Reserved(ISurface*, RECT, RECT, RECT, int, int, RECT) {}

void ISurface::_Register() {
    // CSurfaceManager does not filter duplicates and _Unregister removes a single entry, so calls
    // to the two have to be paired.
    if (!IsAutoRestore()) return;
    CSurfaceManager::GetInstance()->Register(this, GetWindow());
    m_Registered = true;
}
void ISurface::_Unregister() {
    // Tests what was registered, not the auto-restore flag, so turning the flag off in between
    // still removes the entry.
    if (!m_Registered) return;
    CSurfaceManager::GetInstance()->Unregister(this);
    m_Registered = false;
}

// ---- the blit frame ----

template <class Op>
bool ISurface::_Blit(Op op, ISurface* src, int x, int y, RECT srcRect, RECT clipRect, int param1, int param2) {
    bool result = false;
    {
        // The inner scope ends both locks before the result is returned.
        BlitSides sides(this, src, srcRect, clipRect);
        if (!sides.ok) return false;
        const PixelBuffer d = Describe();
        BlitArgs a = GatherArgs(this, src, srcRect, clipRect, param1, param2);
        a.x = x, a.y = y;
        result = DispatchBlitArgs(op, d.format, src->GetFormat(), a);
        // This locks both surfaces a second time inside the locks held here, so Lock has to accept
        // nesting.
        const RECT touched = GetBlitDestRect(op, src, x, y, srcRect, clipRect, param1, param2);
        // The hook runs whatever the kernel returned, so an override cannot take the call as a
        // sign of success.
        _OnAfterBlit(src, x, y, srcRect, clipRect, param1, param2, touched);
    }
    return result;
}

// Makes the same checks and arguments as _Blit but dispatches a kernel that yields the rectangle,
// so both work from the same input.
RECT ISurface::_BlitDestRect(ISurface* src, int x, int y, RECT srcRect, RECT clipRect, int param1, int param2) {
    BlitSides sides(this, src, srcRect, clipRect);
    if (!sides.ok) return kEmptyRect;
    BlitArgs a = GatherArgs(this, src, srcRect, clipRect, param1, param2);
    a.x = x, a.y = y;
    return DispatchBlitArgs(BlitDestRect{}, GetFormat(), src->GetFormat(), a);
}

// The template body is visible only in this source file, so each operation the header's inline
// entries use needs an instantiation here, or callers fail to link. A new transition needs its
// line too.
template bool ISurface::_Blit(Graphics::ConvertBlit, ISurface*, int, int, RECT, RECT, int, int);
template bool ISurface::_Blit(Graphics::BlendBlit, ISurface*, int, int, RECT, RECT, int, int);
template bool ISurface::_Blit(Graphics::TransBit1Blit, ISurface*, int, int, RECT, RECT, int, int);
template bool ISurface::_Blit(Graphics::TransBit2Blit, ISurface*, int, int, RECT, RECT, int, int);
template bool ISurface::_Blit(Graphics::TransBit3Blit, ISurface*, int, int, RECT, RECT, int, int);
template bool ISurface::_Blit(Graphics::ZyamiZyami1Blit, ISurface*, int, int, RECT, RECT, int, int);
template bool ISurface::_Blit(Graphics::ZyamiZyami2Blit, ISurface*, int, int, RECT, RECT, int, int);

bool ISurface::ConvertBlit(ISurface* src, int x, int y, RECT srcRect, RECT clipRect, int param) {
    return _Blit(Graphics::ConvertBlit{}, src, x, y, srcRect, clipRect, param, 0);
}
bool ISurface::ConvertBlit(ISurface* src, int x, int y, RECT srcRect, int param) {
    return ConvertBlit(src, x, y, srcRect, WholeRect(), param);
}

bool ISurface::BlendBlit(ISurface* src, int x, int y, RECT srcRect, RECT clipRect, int opacity) {
    return _Blit(Graphics::BlendBlit{}, src, x, y, srcRect, clipRect, opacity, 0);
}
bool ISurface::BlendBlit(ISurface* src, int x, int y, RECT srcRect, int opacity) {
    return BlendBlit(src, x, y, srcRect, WholeRect(), opacity);
}
bool ISurface::BlendBlit(ISurface* src, int x, int y, int opacity) {
    // src is used for its size before _Blit could check it.
    if (!src) return false;
    return BlendBlit(src, x, y, src->WholeRect(), opacity);
}

// ---- stretch ----

bool ISurface::Blt(ISurface* src, RECT dstRect, RECT srcRect) { return StretchBlt(src, dstRect, srcRect, 255, 0); }

bool ISurface::StretchBlt(ISurface* src, RECT dstRect, RECT srcRect, int param1, int param2) {
    return _Blit(Graphics::StretchClip{}, src, dstRect, srcRect, WholeRect(), param1, param2);
}

// Differs from the copy frame in taking a destination rectangle instead of a point. BlitSides does
// not know that rectangle, so it is tested here.
bool ISurface::_Blit(Graphics::StretchClip op, ISurface* src, RECT dstRect, RECT srcRect, RECT clipRect, int param1,
                     int param2) {
    bool result = false;
    {
        BlitSides sides(this, src, srcRect, clipRect);
        if (!sides.ok || IsRectEmpty(dstRect)) return false;
        BlitArgs a = GatherArgs(this, src, srcRect, clipRect, param1, param2);
        a.dstRect = dstRect;
        result = DispatchBlitArgs(op, GetFormat(), src->GetFormat(), a);
        const RECT touched = GetStretchBlitDestRect(src, dstRect, srcRect, clipRect, param1, param2);
        _OnAfterStretch(src, dstRect, srcRect, clipRect, param1, param2, touched);
    }
    return result;
}

RECT ISurface::GetStretchBlitDestRect(ISurface* src, RECT dstRect, RECT srcRect, RECT clipRect, int param1,
                                      int param2) {
    // Takes its own locks, so it can be called alone as well as from within a stretch.
    BlitSides sides(this, src, srcRect, clipRect);
    if (!sides.ok || IsRectEmpty(dstRect)) return kEmptyRect;
    BlitArgs a = GatherArgs(this, src, srcRect, clipRect, param1, param2);
    a.dstRect = dstRect;
    return DispatchBlitArgs(StretchDestRect{}, GetFormat(), src->GetFormat(), a);
}

// ---- the BMP writer ----

bool ISurface::SaveBMP(const std::string& path) {
    if (!IsCreated()) return false;
    const SIZE size = GetSize();
    if (size.cx <= 0 || size.cy <= 0) return false;
    // Rows are padded to a multiple of 4: width 5 gives 15 + 3 = 18, masked to 16, and width 4
    // stays at 12. The 64-bit type keeps large widths from overflowing.
    const uint64_t rowBytes = (uint64_t{3} * static_cast<uint64_t>(size.cx) + 3) & ~uint64_t{3};
    const uint64_t image = rowBytes * static_cast<uint64_t>(size.cy);
    // Keeps headers plus image within 31 bits, so the later casts to 32 bits lose nothing. 30000 x
    // 30000 needs 2,700,000,000 bytes and is refused.
    if (image > 0x7FFFFFFF - kBmpHeaderBytes) return false;
    CSurfaceLocker lock(this);
    if (!lock.IsLocked()) return false;
    const PixelBuffer b = Describe();
    // Headers and pixels in one block; pad bytes go out as zeros.
    uint8_t* block = static_cast<uint8_t*>(Allocator::AllocMemory(static_cast<size_t>(image) + kBmpHeaderBytes));
    if (!block) return false;
    std::memset(block, 0, static_cast<size_t>(image) + kBmpHeaderBytes);
    uint8_t* pixels = block + kBmpHeaderBytes;
    const RECT whole{0, 0, size.cx, size.cy};
    // The target has no plane and the colour key is off, so the picture is written without
    // transparency. The whole surface serves as both source and clip rectangle.
    bool ok = DispatchBlit(Graphics::FlipConvertBlit{}, pixels, b.bits, PixelFormat::R8G8B8, b.format, nullptr,
                           nullptr, false, 0, size.cx, size.cy, b.width, b.height, static_cast<int>(rowBytes),
                           b.pitch, 0, 0, 0, 0, whole, whole, 255, 0);
    if (ok) {
        WriteBmpHeaders(block, size.cx, size.cy, static_cast<uint32_t>(rowBytes));
        // A picture that was there stays whole until the new one is complete.
        ok = File::ReplaceFileDurably(path, block, static_cast<uint32_t>(image) + kBmpHeaderBytes);
        if (!ok) DebugLog(SJIS("ISurface::SaveBMP() ファイルの書き込みに失敗[%s]"), path.c_str());
    }
    // Reached on success and on failure alike; a return added after the allocation would leak the
    // block.
    Allocator::FreeMemory(block);
    return ok;
}

// ---- registry ----

void CSurfaceManager::Register(ISurface* surface, HWND window) {
    Thread::CCriticalLock lock(m_Lock);
    // The pointer is not owned, so a surface has to be unregistered before it is destroyed.
    m_List.push_back(Entry{surface, window, true});
}

void CSurfaceManager::Unregister(ISurface* surface) {
    Thread::CCriticalLock lock(m_Lock);
    // Only the first matching entry goes; an unknown surface changes nothing.
    auto it = std::find_if(m_List.begin(), m_List.end(), [&](const Entry& e) { return e.surface == surface; });
    if (it != m_List.end()) m_List.erase(it);
}

int CSurfaceManager::CountOf(ISurface* surface) {
    Thread::CCriticalLock lock(m_Lock);
    return static_cast<int>(
        std::count_if(m_List.begin(), m_List.end(), [&](const Entry& e) { return e.surface == surface; }));
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
