// The ten pixel layouts and their value classes. Each class is laid over the
// bytes of one pixel in place; a row of pixels is an array of the class.
// Channels are read widened to 8 bits (field bits at the top, low bits 0) and
// written narrowed (top bits of the 8-bit value), field by field.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/pixel/MulTable.h"

namespace TovoGameSDK4th::Base::Graphics {

// Direct3D 8 format numbers of the ten layouts (28, A8, has no class).
namespace PixelFormat {
constexpr int R8G8B8 = 20;
constexpr int A8R8G8B8 = 21;
constexpr int X8R8G8B8 = 22;
constexpr int R5G6B5 = 23;
constexpr int X1R5G5B5 = 24;
constexpr int A1R5G5B5 = 25;
constexpr int A4R4G4B4 = 26;
constexpr int R3G3B2 = 27;
constexpr int A8 = 28;
constexpr int A8R3G3B2 = 29;
constexpr int X4R4G4B4 = 30;
// Not a layout: "the screen's current format", resolved by whatever creates
// the picture (the display mode, the desktop or the back buffer).
constexpr int Screen = 103;
}  // namespace PixelFormat

class CPixelA8R8G8B8;

// Storage and the operations every class shares. Derived supplies the channel
// reads and writes, the builder Set(r, g, b, a) and kFormat / kHasAlpha.
template <class Derived, int Bytes>
class CPixelBase {
public:
    static constexpr int kBytes = Bytes;

    // The pixel as its little-endian value (bytes beyond the pixel are 0).
    uint32_t Raw() const {
        uint32_t v = 0;
        for (int i = Bytes - 1; i >= 0; --i) v = (v << 8) | m_Bytes[i];
        return v;
    }
    void SetRaw(uint32_t v) {
        for (int i = 0; i < Bytes; ++i) m_Bytes[i] = static_cast<uint8_t>(v >> (8 * i));
    }

    // Makes this pixel the conversion of s (a copy as stored for the same layout).
    template <class S>
    Derived& ConvertFrom(const S& s) {
        if constexpr (std::is_same_v<S, Derived>) {
            std::memcpy(m_Bytes, &s, Bytes);
        } else {
            Self().Set(s.GetR(), s.GetG(), s.GetB(), s.GetA());
        }
        return Self();
    }

    // Same four channels after widening (alpha 255 where a layout has none).
    template <class S>
    bool Equals(const S& s) const {
        const Derived& d = Self();
        return d.GetB() == s.GetB() && d.GetG() == s.GetG() && d.GetR() == s.GetR() &&
               d.GetA() == s.GetA();
    }
    template <class S>
    bool NotEquals(const S& s) const { return !Equals(s); }

    // Lays s over this pixel with the source's own alpha.
    template <class S>
    Derived& BlendOver(const S& s);

    template <class S>
    Derived& Blend(const S& s, uint8_t opacity);
    template <class S>
    Derived& BlendKeyed(const S& s, const uint32_t* key, uint8_t opacity);
    template <class S>
    Derived& BlendDstAlpha(const S& s, uint8_t* plane, uint8_t opacity);
    template <class S>
    Derived& BlendBothAlpha(const S& s, uint8_t* plane, uint8_t srcPlane, uint8_t opacity);

    // Writes alpha into the pixel's own channel; layouts without alpha drop it.
    void StoreAlpha(uint8_t a) {
        if constexpr (Derived::kHasAlpha) Self().SetA(a);
        else (void)a;
    }

protected:
    Derived& Self() { return static_cast<Derived&>(*this); }
    const Derived& Self() const { return static_cast<const Derived&>(*this); }
    uint16_t Word() const { return static_cast<uint16_t>(m_Bytes[0] | (m_Bytes[1] << 8)); }
    void SetWord(unsigned v) {
        m_Bytes[0] = static_cast<uint8_t>(v);
        m_Bytes[1] = static_cast<uint8_t>(v >> 8);
    }

    uint8_t m_Bytes[Bytes];
};

// 24-bit and 32-bit layouts: blue, green, red bytes, then alpha or unused.
template <class Derived, int Bytes>
class CPixelBytes : public CPixelBase<Derived, Bytes> {
public:
    uint8_t GetR() const { return this->m_Bytes[2]; }
    uint8_t GetG() const { return this->m_Bytes[1]; }
    uint8_t GetB() const { return this->m_Bytes[0]; }
    void SetR(uint8_t v) { this->m_Bytes[2] = v; }
    void SetG(uint8_t v) { this->m_Bytes[1] = v; }
    void SetB(uint8_t v) { this->m_Bytes[0] = v; }

protected:
    void SetColourBytes(uint8_t r, uint8_t g, uint8_t b) {
        this->m_Bytes[0] = b;
        this->m_Bytes[1] = g;
        this->m_Bytes[2] = r;
    }
};

class CPixelR8G8B8 : public CPixelBytes<CPixelR8G8B8, 3> {
public:
    static constexpr int kFormat = PixelFormat::R8G8B8;
    static constexpr bool kHasAlpha = false;
    static constexpr uint32_t kColourMask = 0xFFFFFF;
    uint8_t GetA() const { return 255; }
    void Set(uint8_t r, uint8_t g, uint8_t b, uint8_t = 255) { SetColourBytes(r, g, b); }
};

class CPixelA8R8G8B8 : public CPixelBytes<CPixelA8R8G8B8, 4> {
public:
    static constexpr int kFormat = PixelFormat::A8R8G8B8;
    static constexpr bool kHasAlpha = true;
    static constexpr uint32_t kColourMask = 0xFFFFFF;
    uint8_t GetA() const { return m_Bytes[3]; }
    void SetA(uint8_t a) { m_Bytes[3] = a; }
    void Set(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        SetColourBytes(r, g, b);
        m_Bytes[3] = a;
    }
    static CPixelA8R8G8B8 FromArgb(uint32_t argb) {
        CPixelA8R8G8B8 p;
        p.SetRaw(argb);
        return p;
    }
};

class CPixelX8R8G8B8 : public CPixelBytes<CPixelX8R8G8B8, 4> {
public:
    static constexpr int kFormat = PixelFormat::X8R8G8B8;
    static constexpr bool kHasAlpha = false;
    static constexpr uint32_t kColourMask = 0xFFFFFF;
    uint8_t GetA() const { return 255; }
    void Set(uint8_t r, uint8_t g, uint8_t b, uint8_t = 255) {
        SetColourBytes(r, g, b);
        m_Bytes[3] = 0;
    }
};

class CPixelR5G6B5 : public CPixelBase<CPixelR5G6B5, 2> {
public:
    static constexpr int kFormat = PixelFormat::R5G6B5;
    static constexpr bool kHasAlpha = false;
    static constexpr uint32_t kColourMask = 0xFFFF;
    uint8_t GetR() const { return static_cast<uint8_t>((Word() >> 8) & 0xF8); }
    uint8_t GetG() const { return static_cast<uint8_t>((Word() >> 3) & 0xFC); }
    uint8_t GetB() const { return static_cast<uint8_t>((Word() << 3) & 0xF8); }
    uint8_t GetA() const { return 255; }
    void SetR(uint8_t v) { SetWord((Word() & 0x07FFu) | ((v >> 3u) << 11)); }
    void SetG(uint8_t v) { SetWord((Word() & 0xF81Fu) | ((v >> 2u) << 5)); }
    void SetB(uint8_t v) { SetWord((Word() & 0xFFE0u) | (v >> 3u)); }
    void Set(uint8_t r, uint8_t g, uint8_t b, uint8_t = 255) {
        SetWord(((r >> 3u) << 11) | ((g >> 2u) << 5) | (b >> 3u));
    }
};

// The 5-5-5 layouts share their reads.
template <class Derived>
class CPixel555 : public CPixelBase<Derived, 2> {
public:
    uint8_t GetR() const { return static_cast<uint8_t>((this->Word() >> 7) & 0xF8); }
    uint8_t GetG() const { return static_cast<uint8_t>((this->Word() >> 2) & 0xF8); }
    uint8_t GetB() const { return static_cast<uint8_t>((this->Word() << 3) & 0xF8); }
};

// The colour setters write 0 into the unused bit 15.
class CPixelX1R5G5B5 : public CPixel555<CPixelX1R5G5B5> {
public:
    static constexpr int kFormat = PixelFormat::X1R5G5B5;
    static constexpr bool kHasAlpha = false;
    static constexpr uint32_t kColourMask = 0x7FFF;
    uint8_t GetA() const { return 255; }
    void SetR(uint8_t v) { SetWord((Word() & 0x03FFu) | ((v >> 3u) << 10)); }
    void SetG(uint8_t v) { SetWord((Word() & 0x7C1Fu) | ((v >> 3u) << 5)); }
    void SetB(uint8_t v) { SetWord((Word() & 0x7FE0u) | (v >> 3u)); }
    void Set(uint8_t r, uint8_t g, uint8_t b, uint8_t = 255) {
        SetWord(((r >> 3u) << 10) | ((g >> 3u) << 5) | (b >> 3u));
    }
};

class CPixelA1R5G5B5 : public CPixel555<CPixelA1R5G5B5> {
public:
    static constexpr int kFormat = PixelFormat::A1R5G5B5;
    static constexpr bool kHasAlpha = true;
    static constexpr uint32_t kColourMask = 0x7FFF;
    uint8_t GetA() const { return (Word() & 0x8000u) ? 255 : 0; }
    void SetA(uint8_t a) { SetWord(a ? (Word() | 0x8000u) : (Word() & 0x7FFFu)); }
    void SetR(uint8_t v) { SetWord((Word() & 0x83FFu) | ((v >> 3u) << 10)); }
    void SetG(uint8_t v) { SetWord((Word() & 0xFC1Fu) | ((v >> 3u) << 5)); }
    void SetB(uint8_t v) { SetWord((Word() & 0xFFE0u) | (v >> 3u)); }
    void Set(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        SetWord((a ? 0x8000u : 0u) | ((r >> 3u) << 10) | ((g >> 3u) << 5) | (b >> 3u));
    }
};

// The 4-4-4 layouts share their reads and colour setters (bits 12-15 kept).
template <class Derived>
class CPixel444 : public CPixelBase<Derived, 2> {
public:
    static constexpr uint32_t kColourMask = 0x0FFF;
    uint8_t GetR() const { return static_cast<uint8_t>((this->Word() >> 4) & 0xF0); }
    uint8_t GetG() const { return static_cast<uint8_t>(this->Word() & 0xF0); }
    uint8_t GetB() const { return static_cast<uint8_t>((this->Word() << 4) & 0xF0); }
    void SetR(uint8_t v) { this->SetWord((this->Word() & 0xF0FFu) | ((v >> 4u) << 8)); }
    void SetG(uint8_t v) { this->SetWord((this->Word() & 0xFF0Fu) | (v & 0xF0u)); }
    void SetB(uint8_t v) { this->SetWord((this->Word() & 0xFFF0u) | (v >> 4u)); }
};

class CPixelA4R4G4B4 : public CPixel444<CPixelA4R4G4B4> {
public:
    static constexpr int kFormat = PixelFormat::A4R4G4B4;
    static constexpr bool kHasAlpha = true;
    uint8_t GetA() const {
        const unsigned n = Word() >> 12;
        return static_cast<uint8_t>(n ? n * 16 + 15 : 0);
    }
    void SetA(uint8_t a) { SetWord((Word() & 0x0FFFu) | ((a >> 4u) << 12)); }
    void Set(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        SetWord(((a >> 4u) << 12) | ((r >> 4u) << 8) | ((g >> 4u) << 4) | (b >> 4u));
    }
};

class CPixelX4R4G4B4 : public CPixel444<CPixelX4R4G4B4> {
public:
    static constexpr int kFormat = PixelFormat::X4R4G4B4;
    static constexpr bool kHasAlpha = false;
    uint8_t GetA() const { return 255; }
    void Set(uint8_t r, uint8_t g, uint8_t b, uint8_t = 255) {
        SetWord(0xF000u | ((r >> 4u) << 8) | ((g >> 4u) << 4) | (b >> 4u));
    }
};

// The 3-3-2 layouts keep their colour in the first byte.
template <class Derived, int Bytes>
class CPixel332 : public CPixelBase<Derived, Bytes> {
public:
    static constexpr uint32_t kColourMask = 0xFF;
    uint8_t GetR() const { return static_cast<uint8_t>(this->m_Bytes[0] & 0xE0); }
    uint8_t GetG() const { return static_cast<uint8_t>((this->m_Bytes[0] << 3) & 0xE0); }
    uint8_t GetB() const { return static_cast<uint8_t>((this->m_Bytes[0] << 6) & 0xC0); }
    void SetR(uint8_t v) { Merge(0x1F, v & 0xE0u); }
    void SetG(uint8_t v) { Merge(0xE3, (v >> 5u) << 2); }
    void SetB(uint8_t v) { Merge(0xFC, v >> 6u); }

protected:
    static uint8_t Pack(uint8_t r, uint8_t g, uint8_t b) {
        return static_cast<uint8_t>((r & 0xE0u) | ((g >> 5u) << 2) | (b >> 6u));
    }
    void Merge(unsigned keep, unsigned field) {
        this->m_Bytes[0] = static_cast<uint8_t>((this->m_Bytes[0] & keep) | field);
    }
};

class CPixelR3G3B2 : public CPixel332<CPixelR3G3B2, 1> {
public:
    static constexpr int kFormat = PixelFormat::R3G3B2;
    static constexpr bool kHasAlpha = false;
    uint8_t GetA() const { return 255; }
    void Set(uint8_t r, uint8_t g, uint8_t b, uint8_t = 255) { m_Bytes[0] = Pack(r, g, b); }
};

class CPixelA8R3G3B2 : public CPixel332<CPixelA8R3G3B2, 2> {
public:
    static constexpr int kFormat = PixelFormat::A8R3G3B2;
    static constexpr bool kHasAlpha = true;
    uint8_t GetA() const { return m_Bytes[1]; }
    void SetA(uint8_t a) { m_Bytes[1] = a; }
    void Set(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        m_Bytes[0] = Pack(r, g, b);
        m_Bytes[1] = a;
    }
};

static_assert(sizeof(CPixelR8G8B8) == 3 && sizeof(CPixelA8R8G8B8) == 4 &&
              sizeof(CPixelR5G6B5) == 2 && sizeof(CPixelR3G3B2) == 1 &&
              sizeof(CPixelA8R3G3B2) == 2);

// Lays a pixel class over bytes of a locked row.
template <class P>
inline P& PixelAt(uint8_t* p) { return *reinterpret_cast<P*>(p); }
template <class P>
inline const P& PixelAt(const uint8_t* p) { return *reinterpret_cast<const P*>(p); }

// Table entry x * 256 + y: floor(x * y / 255).
inline uint8_t MulT(unsigned x, unsigned y) { return MulTableLookup(static_cast<uint16_t>(x * 256 + y)); }

template <class Derived, int Bytes>
template <class S>
Derived& CPixelBase<Derived, Bytes>::BlendOver(const S& s) {
    Derived& d = Self();
    const unsigned a = s.GetA();
    if (a == 0) return d;
    if constexpr (!Derived::kHasAlpha) {
        if (a == 255) return d.ConvertFrom(s);
        const unsigned ia = MulTableLookup(static_cast<uint16_t>(0xFFFF - a));
        d.SetR(static_cast<uint8_t>(MulT(ia, d.GetR()) + MulT(a, s.GetR())));
        d.SetG(static_cast<uint8_t>(MulT(ia, d.GetG()) + MulT(a, s.GetG())));
        d.SetB(static_cast<uint8_t>(MulT(ia, d.GetB()) + MulT(a, s.GetB())));
    } else {
        const unsigned b = d.GetA();
        if (b == 0 || a == 255) return d.ConvertFrom(s);
        const unsigned shown = MulT(b, 255 - a);
        const unsigned total = a + shown;
        const unsigned ws = 255 * a / total;
        const unsigned wd = 255 * shown / total;
        d.SetA(static_cast<uint8_t>(total));
        d.SetR(static_cast<uint8_t>(MulT(wd, d.GetR()) + MulT(ws, s.GetR())));
        d.SetG(static_cast<uint8_t>(MulT(wd, d.GetG()) + MulT(ws, s.GetG())));
        d.SetB(static_cast<uint8_t>(MulT(wd, d.GetB()) + MulT(ws, s.GetB())));
    }
    return d;
}

template <class Derived, int Bytes>
template <class S>
Derived& CPixelBase<Derived, Bytes>::Blend(const S& s, uint8_t opacity) {
    Derived& d = Self();
    if (opacity == 0 || d.Equals(s)) return d;
    if (opacity == 255) {
        if constexpr (S::kHasAlpha) return d.BlendOver(s);
        else return d.ConvertFrom(s);
    }
    CPixelA8R8G8B8 u;
    u.Set(s.GetR(), s.GetG(), s.GetB(), MulAlpha(opacity, s.GetA()));
    return d.BlendOver(u);
}

// The key's colour is brought to the source's precision and its alpha counts
// as opaque, so an opaque source pixel of the key's colour is skipped whatever
// the key's top byte (sources without alpha are always opaque).
template <class Derived, int Bytes>
template <class S>
Derived& CPixelBase<Derived, Bytes>::BlendKeyed(const S& s, const uint32_t* key, uint8_t opacity) {
    S k;
    k.ConvertFrom(CPixelA8R8G8B8::FromArgb(*key | 0xFF000000u));
    if (s.Equals(k)) return Self();
    return Blend(s, opacity);
}

template <class Derived, int Bytes>
template <class S>
Derived& CPixelBase<Derived, Bytes>::BlendDstAlpha(const S& s, uint8_t* plane, uint8_t opacity) {
    Derived& d = Self();
    if (opacity == 0) return d;
    const uint8_t alpha = s.GetA();
    if (S::kHasAlpha && alpha == 0) return d;
    const uint8_t own = d.GetA();
    if (*plane == 0 || (Derived::kHasAlpha && own == 0)) {
        d.ConvertFrom(s);
        *plane = MulAlpha(opacity, alpha);
    } else {
        CPixelA8R8G8B8 w, u;
        w.Set(d.GetR(), d.GetG(), d.GetB(), MulAlpha(*plane, own));
        u.Set(s.GetR(), s.GetG(), s.GetB(), MulAlpha(opacity, alpha));
        w.BlendOver(u);
        d.ConvertFrom(w);
        *plane = w.GetA();
    }
    d.StoreAlpha(255);
    return d;
}

template <class Derived, int Bytes>
template <class S>
Derived& CPixelBase<Derived, Bytes>::BlendBothAlpha(const S& s, uint8_t* plane, uint8_t srcPlane,
                                                   uint8_t opacity) {
    if (opacity == 0) return Self();
    const int strength = srcPlane + opacity - 255;
    return BlendDstAlpha(s, plane, static_cast<uint8_t>(strength < 0 ? 0 : strength));
}

}  // namespace TovoGameSDK4th::Base::Graphics
