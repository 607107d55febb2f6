#include "engine/scenario/Aura.h"

#include <algorithm>
#include <cstring>

#include "engine/base/DataValue.h"
#include "engine/base/ScriptReader.h"
#include "engine/base/SinTable.h"
#include "engine/base/Utility.h"
#include "engine/pixel/Pixel.h"
#include "engine/scenario/TalkCgImageEffect.h"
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
constexpr int kPreRollCounterLimit = 40;
constexpr int kCounterLimit = 128;
constexpr int kPhaseMask = 0x3ff;

bool g_SharedFlip = false;

// Band and spark colours of the colour kinds (A, R, G, B).
struct AuraColours {
    uint8_t band[4];
    uint8_t spark[4];
    int plain, decaying, zero;  // channel shifts of the rise
};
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
    std::memcpy(&word, &pixel, sizeof(word));
    return word;
}

// A row of pixels of either width.
template <class Pixel>
Pixel* Row(uint8_t* bits, int pitch, int y) {
    return reinterpret_cast<Pixel*>(bits + static_cast<ptrdiff_t>(pitch) * y);
}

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

void Rise8888(uint8_t* bits, int pitch, int w, int h, const AuraColours& c) {
    const auto channel = [](uint32_t p, int shift) { return (p >> shift) & 0xffu; };
    for (int j = 1; j <= h - 2; ++j) {
        const uint32_t* self = Row<uint32_t>(bits, pitch, j);
        const uint32_t* below = Row<uint32_t>(bits, pitch, j + 1);
        uint32_t* out = Row<uint32_t>(bits, pitch, j - 1);
        for (int i = 1; i <= w - 2; ++i) {
            const uint32_t l = self[i - 1], s = self[i], r = self[i + 1], b = below[i];
            const uint32_t plain = (channel(l, c.plain) + channel(s, c.plain) + channel(r, c.plain) +
                                    channel(b, c.plain)) >> 2;
            const uint32_t decay = (channel(l, c.decaying) + (channel(s, c.decaying) & 0xf9u) + channel(r, c.decaying) +
                                    (channel(b, c.decaying) & 0xf2u)) >> 2;
            out[i] = 0xff000000u | (plain << c.plain) | (decay << c.decaying);
        }
    }
}

void Rise4444(uint8_t* bits, int pitch, int w, int h, const AuraColours& c) {
    // The 4-bit channel of an 8-bit shift: R 8, G 4, B 0.
    const auto shift4 = [](int shift8) { return shift8 / 2; };
    const int ps = shift4(c.plain), ds = shift4(c.decaying);
    const auto channel = [](uint16_t p, int shift) { return static_cast<uint32_t>((p >> shift) & 0xfu); };
    for (int j = 1; j <= h - 2; ++j) {
        const uint16_t* self = Row<uint16_t>(bits, pitch, j);
        const uint16_t* below = Row<uint16_t>(bits, pitch, j + 1);
        uint16_t* out = Row<uint16_t>(bits, pitch, j - 1);
        for (int i = 1; i <= w - 2; ++i) {
            const uint16_t l = self[i - 1], s = self[i], r = self[i + 1], b = below[i];
            const uint32_t plain = (channel(l, ps) + channel(s, ps) + channel(r, ps) + channel(b, ps)) >> 2;
            const uint32_t decay = (channel(l, ds) + channel(s, ds) + channel(r, ds) + channel(b, ds)) >> 2;
            out[i] = static_cast<uint16_t>(0xf000u | (plain << ps) | (decay << ds));
        }
    }
}

}  // namespace

bool GenerateAura(uint8_t* bits, int pitch, int width, int height, int format, int phase, int counter,
                  int colourKind, Math::CRandom& random) {
    if (bits == nullptr || width < CAura::kMinStripSide || height < CAura::kMinStripSide) return false;
    const AuraColours& c = kColours[std::clamp(colourKind, 0, 2)];
    if (format == PixelFormat::A8R8G8B8) {
        SeedRow<uint32_t>(bits, pitch, width, height, phase, counter, Argb(c.band), Argb(c.spark), random);
        Rise8888(bits, pitch, width, height, c);
        return true;
    }
    if (format == PixelFormat::A4R4G4B4) {
        SeedRow<uint16_t>(bits, pitch, width, height, phase, counter, X444(c.band), X444(c.spark), random);
        Rise4444(bits, pitch, width, height, c);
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

bool CAura::_AddStrip(int height, int x1, int x2) {
    const int32_t columns = DataValue::Sub(x2, x1);
    if (columns < kMinStripSide || height < kMinStripSide) return true;
    const int width = DataValue::Clamp(columns, kMinStripSide, kCanvasWidth, SJIS("CAura::_AddStrip() 帯の幅"));
    height = DataValue::Clamp(height, kMinStripSide, kCanvasHeight, SJIS("CAura::_AddStrip() 帯の高さ"));
    const int64_t area = m_Area + int64_t{width} * height;
    if (area > kMaxStripArea) {
        DataValue::Cap(area, kMaxStripArea, SJIS("CAura::_AddStrip() 帯の面積"));
        return false;
    }
    auto texture = std::make_unique<CD3DTexture>();
    if (!texture->Create(width, height, PixelFormat::A8R8G8B8, kPoolManaged, false)) return true;
    texture->Fill(0xff000000u);
    Strip strip;
    strip.texture = m_Textures.size();
    strip.dst = RECT{x1, 0, DataValue::Add(x1, width), height};
    strip.src = RECT{0, 0, width, height};
    for (int i = 0; i < (height >> 1); ++i) {
        strip.phase = (strip.phase + 1) & kPhaseMask;
        strip.counter = std::min(strip.counter + 1, kPreRollCounterLimit);
        Generate(texture.get(), strip.phase, strip.counter, 0);
    }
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
            strip.phase = (strip.phase + strip.step) & kPhaseMask;
            strip.counter = std::min(strip.counter + 1, kCounterLimit);
            if (g_SharedFlip) Generate(texture, strip.phase, strip.counter, m_ColourKind);
        }
        const float w = static_cast<float>(strip.src.right), h = static_cast<float>(strip.src.bottom - 2);
        const float x = static_cast<float>(DataValue::Add<int32_t>(strip.dst.left, m_Position.x));
        const float y = static_cast<float>(m_Position.y);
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
    m_Alpha = std::clamp(((Math::FixedSin(m_Phase) * 64) >> 16) + 192, 0, 255);
}

void CAuraOutline::Draw() {
    if (m_Texture == nullptr) return;
    const D3DCOLOR colour = static_cast<D3DCOLOR>(m_Alpha) * 0x01010101u;
    m_Texture->DrawAdd(static_cast<float>(m_Position.x), static_cast<float>(m_Position.y), colour);
}

}  // namespace DuruZudo
