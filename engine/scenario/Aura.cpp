/*
 * Animates fire-like strips and a pulsing glow. Load turns each line of a strip file into a black
 * texture and runs enough generations on it for the flames to stand at full height before the
 * first draw. Draw advances the strips once until ClearDrawn is called, and recomputes pixels only
 * while a flag shared by all auras is set. A generation writes a seed row near the bottom, then
 * moves the colour up by averaging, in place. The outline is separate: its Update sets the alpha
 * that its Draw uses.
 */
#include "engine/scenario/Aura.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "engine/base/DataValue.h"
#include "engine/base/ScriptReader.h"
#include "engine/base/SinTable.h"
#include "engine/base/Utility.h"
#include "engine/pixel/Pixel.h"
#include "engine/scenario/TalkCgImageEffect.h"
#include "platform/os/Cpu.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
namespace Aux = TovoGameSDK4th::Base::Auxiliary;
namespace DataValue = TovoGameSDK4th::Base::DataValue;
using TovoGameSDK4th::Base::File::CScriptReader;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture;
using TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;

namespace {

namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;
constexpr int kPoolManaged = 1;
// The counter sets the width of the seed band. The pre-roll holds it to 40, so the band is still
// narrow at first and widens to its full width at 128 over later draws.
constexpr int kPreRollCounterLimit = 40;
constexpr int kCounterLimit = 128;
constexpr int kPhaseMask = 0x3ff;

// Toggled by the first Draw of an aura after ClearDrawn. With a single aura the pixels are
// therefore recomputed on every second such draw.
bool g_SharedFlip = false;

// Band and spark colours of the colour kinds (A, R, G, B).
struct AuraColours {
    uint8_t band[4];
    uint8_t spark[4];
    int plain, decaying, zero;  // channel shifts of the rise
};
// In the first kind red (shift 16) is only averaged while green (shift 8) also decays, so yellow
// turns to red on the way up. The third channel is in neither mask and comes out 0 above the seed
// row.
constexpr AuraColours kColours[3] = {
    {{255, 128, 128, 0}, {255, 255, 255, 0}, 16, 8, 0},
    {{255, 0, 128, 128}, {255, 0, 128, 255}, 0, 8, 16},
    {{255, 0, 128, 128}, {255, 0, 255, 255}, 8, 0, 16},
};

uint32_t Argb(const uint8_t c[4]) {
    return (uint32_t{c[0]} << 24) | (uint32_t{c[1]} << 16) | (uint32_t{c[2]} << 8) | c[3];
}

uint16_t X444(const uint8_t c[4]) {
    TovoGameSDK4th::Base::Graphics::CPixelX4R4G4B4 pixel;
    pixel.Set(c[1], c[2], c[3]);
    uint16_t word;
    // Copying the bytes avoids reading the pixel object through a pointer of another type.
    std::memcpy(&word, &pixel, sizeof(word));
    return word;
}

// A row of pixels of either width.
template <class Pixel>
Pixel* Row(uint8_t* bits, int pitch, int y) {
    return reinterpret_cast<Pixel*>(bits + static_cast<ptrdiff_t>(pitch) * y);
}

// Writes row h - 2: a solid band whose start swings with the phase, and random sparks or black
// outside it. For w = 64, q is 16 and the start lies between 0 and 32, the sine being 16.16 fixed
// point. Counter 40 gives a span of 32 * 40 >> 7 = 10 pixels, counter 128 all 32. Up to counter
// 128 the band thus ends inside the row.
template <class Pixel>
void SeedRow(uint8_t* bits, int pitch, int w, int h, int phase, int counter, Pixel band, Pixel spark,
             Math::CRandom& random) {
    const int q = w >> 2;
    const int start = q + static_cast<int>((static_cast<int64_t>(Math::FixedSin(phase + 128)) * q) >> 16);
    const int span = static_cast<int>((static_cast<int64_t>(w - 2 * q) * counter) >> 7);
    Pixel* row = Row<Pixel>(bits, pitch, h - 2);
    for (int i = 0; i < w; ++i) {
        if (i >= start && i < start + span) {
            row[i] = band;
        } else {
            row[i] = random.Random(3) == 0 ? spark : Pixel{0};
        }
    }
}

// The rise of one pixel format: every row from the first that may hold
// colour up to H - 2 takes the average of the row below it (left, self,
// right) and the pixel two rows below, channel by channel, in place from
// the top.  The decaying channel loses a little of the pixel itself and of
// the one below on the way.  All channels of a pixel are summed at once:
// four 8-bit (or 4-bit) values fit in the room above their channel.
struct RiseMasks {
    uint32_t alpha, plain, decaying, decayingSelf, decayingBelow;
};

// Pixels i to w - 2 of one row.
template <class Pixel>
void RiseRow(const Pixel* self, const Pixel* below, Pixel* out, int i, int w, const RiseMasks& m) {
    // Columns 0 and w - 1 are read as neighbours but not written, so a pixel's left and right
    // always exist.
    for (; i <= w - 2; ++i) {
        const uint32_t l = self[i - 1], s = self[i], r = self[i + 1], b = below[i];
        // The two channels need separate sums: 4 * 255 takes 10 bits and would run into an
        // adjacent channel. The masks after the shift drop the fraction bits that fall below the
        // channel.
        const uint32_t plain = (l & m.plain) + (s & m.plain) + (r & m.plain) + (b & m.plain);
        const uint32_t decay = (l & m.decaying) + (s & m.decayingSelf) + (r & m.decaying) + (b & m.decayingBelow);
        out[i] = static_cast<Pixel>(m.alpha | ((plain >> 2) & m.plain) | ((decay >> 2) & m.decaying));
    }
}

[[gnu::always_inline]] inline __m128i Load4(const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

[[gnu::always_inline]] inline __m128i All4(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }

// The same, four 32-bit pixels a step while a step's right neighbours are
// inside the row; the rest of the row as above.
void RiseRowSSE2(const uint32_t* self, const uint32_t* below, uint32_t* out, int w, const RiseMasks& m) {
    const __m128i alpha = All4(m.alpha), plain = All4(m.plain), decaying = All4(m.decaying);
    const __m128i decayingSelf = All4(m.decayingSelf), decayingBelow = All4(m.decayingBelow);
    int i = 1;
    // The load of right neighbours reaches index i + 4, which must not pass w - 1. With w = 6 one
    // step covers pixels 1 to 4 and nothing is left over.
    for (; i + 4 <= w - 1; i += 4) {
        const __m128i l = Load4(self + i - 1), s = Load4(self + i), r = Load4(self + i + 1), b = Load4(below + i);
        const __m128i p = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(l, plain), _mm_and_si128(s, plain)),
                                        _mm_add_epi32(_mm_and_si128(r, plain), _mm_and_si128(b, plain)));
        const __m128i d =
            _mm_add_epi32(_mm_add_epi32(_mm_and_si128(l, decaying), _mm_and_si128(s, decayingSelf)),
                          _mm_add_epi32(_mm_and_si128(r, decaying), _mm_and_si128(b, decayingBelow)));
        const __m128i risen = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 2), plain),
                                           _mm_and_si128(_mm_srli_epi32(d, 2), decaying));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(alpha, risen));
    }
    RiseRow(self, below, out, i, w, m);
}

bool RisesInVectors() {
    static const bool vectors = os::ChosenSimdLevel() != os::SimdLevel::Reference;
    return vectors;
}

template <class Pixel>
void Rise(uint8_t* bits, int pitch, int w, int h, int fromRow, const RiseMasks& m) {
    // Row j - 1 is built from rows j and j + 1, which still hold the previous generation or the
    // new seed. Going from the bottom up would feed new rows into the next ones and carry colour
    // to the top at once. The lower bound 1 keeps row j - 1 inside the texture; row h - 1 is read
    // but not written.
    for (int j = std::max(1, fromRow - 1); j <= h - 2; ++j) {
        const Pixel* self = Row<Pixel>(bits, pitch, j);
        const Pixel* below = Row<Pixel>(bits, pitch, j + 1);
        Pixel* out = Row<Pixel>(bits, pitch, j - 1);
        if constexpr (sizeof(Pixel) == 4) {
            if (RisesInVectors()) {
                RiseRowSSE2(self, below, out, w, m);
                continue;
            }
        }
        RiseRow(self, below, out, 1, w, m);
    }
}

// The decay comes from cleared low bits: 0xf9 takes up to 6 from the pixel itself, 0xf2 up to 13
// from the one below. Four values of 255 give (255 + 249 + 255 + 242) >> 2 = 250, where the plain
// channel stays at 255.
RiseMasks Masks8888(const AuraColours& c) {
    return {0xff000000u, 0xffu << c.plain, 0xffu << c.decaying, 0xf9u << c.decaying, 0xf2u << c.decaying};
}

// The 4-bit channel of an 8-bit shift (R 8, G 4, B 0); no decay masks.
RiseMasks Masks4444(const AuraColours& c) {
    const uint32_t plain = 0xfu << (c.plain / 2), decaying = 0xfu << (c.decaying / 2);
    return {0xf000u, plain, decaying, decaying, decaying};
}

}  // namespace

// The seed goes in before the rise, so its colour already reaches rows H - 3 and H - 4 in the same
// generation. A colour kind out of range is held to 0..2, not refused. The caller must keep the
// pixels locked during the call.
bool GenerateAura(uint8_t* bits, int pitch, int width, int height, int format, int phase, int counter,
                  int colourKind, Math::CRandom& random, int fromRow) {
    if (bits == nullptr || width < CAura::kMinStripSide || height < CAura::kMinStripSide) return false;
    const AuraColours& c = kColours[std::clamp(colourKind, 0, 2)];
    if (format == PixelFormat::A8R8G8B8) {
        SeedRow<uint32_t>(bits, pitch, width, height, phase, counter, Argb(c.band), Argb(c.spark), random);
        Rise<uint32_t>(bits, pitch, width, height, fromRow, Masks8888(c));
        return true;
    }
    if (format == PixelFormat::A4R4G4B4) {
        SeedRow<uint16_t>(bits, pitch, width, height, phase, counter, X444(c.band), X444(c.spark), random);
        Rise<uint16_t>(bits, pitch, width, height, fromRow, Masks4444(c));
        return true;
    }
    return false;
}

// ---- the strips ----

CAura::~CAura() { Release(); }

bool CAura::GetSharedFlip() { return g_SharedFlip; }
void CAura::SetSharedFlip(bool value) { g_SharedFlip = value; }

void CAura::Release() {
    m_Strips.clear();
    m_Textures.clear();
    m_Area = 0;
}

// Load puts the position back to 0, 0, so the caller has to set it again. Release and a failed
// Load keep the file name, so a later Reload can try the same file.
void CAura::Reload() {
    const std::string fileName = m_FileName;
    Release();
    Load(fileName, m_ColourKind);
}

void CAura::Generate(CD3DTexture* texture, int phase, int counter, int colourKind) {
    if (texture == nullptr || !texture->Lock()) return;
    const SIZE size = texture->GetSize();
    Math::CRandom random = MakeEffectRandom();
    GenerateAura(texture->GetBits(), texture->GetPitch(), size.cx, size.cy, texture->GetFormat(), phase, counter,
                 colourKind, random);
    texture->Unlock();
}

// Half the strip's height in generations, as many as the colour needs to
// climb from the seed row to the top, in one lock of its texture.  The
// colour climbs two rows a generation; the rows above it are still the
// fill, which their rise would only write again.
void CAura::_PreRoll(CD3DTexture& texture, Strip& strip) {
    if (!texture.Lock()) return;
    const SIZE size = texture.GetSize();
    uint8_t* bits = texture.GetBits();
    const int pitch = texture.GetPitch();
    for (int i = 0; i < (strip.src.bottom >> 1); ++i) {
        strip.phase = (strip.phase + 1) & kPhaseMask;
        strip.counter = std::min(strip.counter + 1, kPreRollCounterLimit);
        Math::CRandom random = MakeEffectRandom();
        // For a height of 100 the first pass gets fromRow 98 and writes rows 96 and 97; the second
        // gets 96 and starts writing at row 94.
        GenerateAura(bits, pitch, size.cx, size.cy, texture.GetFormat(), strip.phase, strip.counter, 0, random,
                     size.cy - 2 - 2 * i);
    }
    texture.Unlock();
}

// True also covers strips that are skipped as too small or whose texture cannot be created, so
// that reading goes on with the next line; false ends it.
bool CAura::_AddStrip(int height, int x1, int x2) {
    const int32_t columns = DataValue::Sub(x2, x1);
    if (columns < kMinStripSide || height < kMinStripSide) return true;
    const int width = DataValue::Clamp(columns, kMinStripSide, kCanvasWidth, SJIS("CAura::_AddStrip() 帯の幅"));
    height = DataValue::Clamp(height, kMinStripSide, kCanvasHeight, SJIS("CAura::_AddStrip() 帯の高さ"));
    // Checked before the texture is created, so a refused strip allocates nothing. Eight strips of
    // 300 x 200 reach the limit of 480000 exactly and are kept; a ninth is refused.
    const int64_t area = m_Area + int64_t{width} * height;
    if (area > kMaxStripArea) {
        DataValue::Cap(area, kMaxStripArea, SJIS("CAura::_AddStrip() 帯の面積"));
        return false;
    }
    auto texture = std::make_unique<CD3DTexture>();
    if (!texture->Create(width, height, PixelFormat::A8R8G8B8, kPoolManaged, false)) return true;
    // The pre-roll skips the rows that colour has not reached, so they must already be opaque
    // black here.
    texture->Fill(0xff000000u);
    Strip strip;
    // The index is the place the texture gets in the push below; nothing between may change
    // m_Textures.
    strip.texture = m_Textures.size();
    strip.dst = RECT{x1, 0, DataValue::Add(x1, width), height};
    strip.src = RECT{0, 0, width, height};
    _PreRoll(*texture, strip);
    m_Textures.push_back(std::move(texture));
    m_Strips.push_back(strip);
    m_Area = area;
    return true;
}

bool CAura::Load(const std::string& fileName, int colourKind) {
    Release();
    m_ColourKind = colourKind;
    if (fileName.empty()) return false;
    CScriptReader reader;
    std::string f[3];
    // The first Read passes over the free first line, the second must deliver the "#aura_pos"
    // line. On failure the old strips are already gone.
    if (!reader.Load(fileName) || !reader.Read(3, f) || !reader.Read(3, f) || f[0] != "#aura_pos") return false;
    while (reader.Read(3, f) && f[0] != "##") {
        if (m_Strips.size() == size_t{kMaxStrips}) {
            DataValue::Cap(kMaxStrips + 1, kMaxStrips, SJIS("CAura::Load() 帯の数"));
            break;
        }
        if (!_AddStrip(Aux::StringToInt(f[0]), Aux::StringToInt(f[1]), Aux::StringToInt(f[2]))) break;
    }
    m_Position = POINT{0, 0};
    m_FileName = fileName;
    return true;
}

void CAura::Draw() {
    const bool wasDrawn = m_Drawn;
    if (!wasDrawn) g_SharedFlip = !g_SharedFlip;
    m_Drawn = true;
    for (Strip& strip : m_Strips) {
        CD3DTexture* texture = m_Textures[strip.texture].get();
        if (!wasDrawn) {
            // Phase and counter move on even when the pixels are not recomputed, so the swing
            // keeps its pace whatever the shared flag says.
            strip.phase = (strip.phase + strip.step) & kPhaseMask;
            strip.counter = std::min(strip.counter + 1, kCounterLimit);
            if (g_SharedFlip) Generate(texture, strip.phase, strip.counter, m_ColourKind);
        }
        // The bottom two rows, the seed row and the one below it, are left out of the picture.
        const float w = static_cast<float>(strip.src.right), h = static_cast<float>(strip.src.bottom - 2);
        const float x = static_cast<float>(DataValue::Add<int32_t>(strip.dst.left, m_Position.x));
        const float y = static_cast<float>(m_Position.y);
        // Additive drawing makes black invisible, and four passes strengthen the flames: a channel
        // value of 40 adds 160.
        for (int i = 0; i < 4; ++i) texture->DrawAdd(FloatRect{x, y, x + w, y + h}, FloatRect{0, 0, w, h}, 0xffffffffu);
    }
}

// ---- the outline ----

bool CAuraOutline::Load(IEffectImageSource& images, const std::string& fileName) {
    m_Phase = 0;
    m_Alpha = 0;
    m_Texture = images.Load(fileName, PixelFormat::A8R8G8B8, kPoolManaged, false);
    return m_Texture != nullptr;
}

void CAuraOutline::Update() {
    if (m_Texture == nullptr) return;
    m_Phase = (m_Phase + 4) & kPhaseMask;
    // The sine term runs from -64 to 64, which gives 128 to 256; the clamp brings the peak down to
    // 255.
    m_Alpha = std::clamp(((Math::FixedSin(m_Phase) * 64) >> 16) + 192, 0, 255);
}

void CAuraOutline::Draw() {
    if (m_Texture == nullptr) return;
    // The multiplication copies alpha into all four channels, 128 becoming 0x80808080, so the
    // glow's colour is dimmed along with its alpha.
    const D3DCOLOR colour = static_cast<D3DCOLOR>(m_Alpha) * 0x01010101u;
    m_Texture->DrawAdd(static_cast<float>(m_Position.x), static_cast<float>(m_Position.y), colour);
}

}  // namespace DuruZudo
