// The reference pixel shader interpreter: decoded ps.1.0-1.4 instructions run
// one after another on blocks of pixels.  Registers are four single-precision
// lanes a pixel; the range, precision and sampling rules are those of
// README.md.  The compiled programs (PixelShader.cpp) give its bits.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/d3d8/PixelProgram.h"

namespace d3d8 {
namespace {

using namespace shader;

constexpr int kBlock = kShadeBlock;
// Register numbers taken from the program index arrays of these sizes with no check here, so they
// must already lie below them when a program is constructed.
constexpr int kTemps = 6, kTextures = 6, kConstants = 8;

// One register over a block: component c of pixel i is c[c][i].
struct Lanes {
    float c[4][kBlock];
};

// A NaN fails the first comparison and comes out as lo. Writing the tests the other way round
// would let NaN through to the registers and to the integer conversion in ToByte.
float Clamp(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

// byte / 255 for each byte value.
const std::array<float, 256>& ByteToFloat() {
    // Built on first use and read-only afterwards, so concurrent shading calls can share it.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = static_cast<float>(i) / 255.0f;
        return t;
    }();
    return table;
}

float Choose(bool first, float a, float b) { return first ? a : b; }

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
// Clamping comes first so that the cast stays in range whatever the register holds; NaN ends as 0.
uint32_t ToByte(float v) { return static_cast<uint32_t>(static_cast<int32_t>(Clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)); }

// Components an instruction reads from its sources to write `mask`.
unsigned Needed(const Instruction& in) {
    // Dot products read a fixed set of components whatever they write: a dp3 that writes only
    // alpha still needs x, y and z of both sources.
    switch (in.opcode) {
        case kDp3: return 0x7;
        case kDp4: return 0xF;
        case kTex: return 0x3;  // the coordinates u and v
        default: return in.mask;
    }
}

// Runs a decoded program by walking its instructions for a whole block of pixels at a time. The
// members are set up by the constructor and only read while shading; everything a run changes
// lives in a Frame on the stack of ShadeBlock, so one program can shade on several threads at
// once.
class PixelProgram final : public IPixelCombiner {
public:
    PixelProgram(Program program, float range) : program_(std::move(program)), range_(range) {
        // The low 16 bits of the version are major and minor, so 0x0104 is ps.1.4. Before it, t
        // registers are storage that texture reads fill; from it on they stand for the
        // interpolated coordinates.
        legacy_ = (program_.version & 0xFFFF) < 0x0104;
        for (const Instruction& in : program_.code) {
            // A def writes a constant, not a register of the frame, so its destination must not
            // count as a temporary or texture register. Sources count as well, so that a register
            // read before it is written is among those cleared.
            Uses(in.hasDest && in.opcode != kDef, in.destType, in.destNumber);
            for (int k = 0; k < in.sources; ++k) Uses(true, in.src[k].type, in.src[k].number);
            if (in.opcode != kDef) continue;
            defined_[in.destNumber] = true;
            std::memcpy(defs_[in.destNumber], in.value, sizeof in.value);
        }
    }

    // Goes through ShadeBlock as a block of one, so single pixels and blocks cannot differ in a
    // bit.
    uint32_t Shade(const RenderContext& ctx, const PixelInput& in) const override {
        uint32_t out = 0;
        ShadeBlock(ctx, SinglePixel(in), &out);
        return out;
    }

    void ShadeBlock(const RenderContext& ctx, const PixelBlock& in, uint32_t* out) const override {
        Frame f{ctx, in, in.count};
        const int n = in.count;
        // A register the program reads without having written it must give 0, not what the stack
        // held.
        for (int r = 0; r < temps_; ++r) std::memset(&f.temp[r], 0, sizeof f.temp[r]);
        for (int t = 0; t < textures_; ++t) std::memset(&f.tex[t], 0, sizeof f.tex[t]);
        const auto& code = program_.code;
        for (size_t i = 0; i < code.size();) {
            // A co-issued pair reads its sources before either writes.
            size_t end = i + 1;
            while (end < code.size() && code[end].coIssue) ++end;
            Lanes results[2];
            // All of the group executes before any of it writes. With code[4] followed by a
            // co-issued code[5], i is 4 and end is 6: both results are worked out from the old
            // registers, then both are stored. Merging the two loops would let the second
            // instruction see the first one's result.
            for (size_t k = i; k < end; ++k) Execute(f, code[k], results[std::min<size_t>(k - i, 1)]);
            for (size_t k = i; k < end; ++k) Write(f, code[k], results[std::min<size_t>(k - i, 1)]);
            i = end;
        }
        // r0 to bytes lane by lane, then packed.
        const Lanes& r0 = f.temp[0];
        uint32_t bytes[4][kBlock];
        for (int c = 0; c < 4; ++c) {
            // Converts the whole block, a fixed count, while the packing below stores only n
            // pixels, so `out` needs room for no more than in.count.
            for (int i = 0; i < kBlock; ++i) bytes[c][i] = ToByte(r0.c[c][i]);
        }
        // Lanes are in r, g, b, a order and the pixel is 0xAARRGGBB: r0 = (1, 0.5, 0, 1) packs to
        // 0xFFFF8000.
        for (int i = 0; i < n; ++i) out[i] = bytes[3][i] << 24 | bytes[0][i] << 16 | bytes[1][i] << 8 | bytes[2][i];
    }

private:
    void Uses(bool used, DWORD type, DWORD number) {
        if (!used) return;
        if (type == kTemp) temps_ = std::max(temps_, static_cast<int>(number) + 1);
        // Later versions never read f.tex, since Fetch works their t registers out from the
        // coordinates, so there is nothing to clear for them.
        if (type == kTexture && legacy_) textures_ = std::max(textures_, static_cast<int>(number) + 1);
    }

    // The working state of one ShadeBlock call. It refers to the caller's context and input
    // without owning them, and its constructor leaves the register arrays unset.
    struct Frame {
        Frame(const RenderContext& c, const PixelBlock& i, int count) : ctx(c), in(i), n(count) {}
        const RenderContext& ctx;
        const PixelBlock& in;
        int n;
        // Only the registers the program uses are cleared.
        Lanes temp[kTemps];
        Lanes tex[kTextures];
        // Sources of the instruction being executed, after selector and modifier; overwritten by
        // the next one.
        Lanes src[3];
    };

    // Register `reg` as constant lanes or a register of the frame.
    float Constant(const RenderContext& ctx, DWORD number, int comp) const {
        // A def in the program wins over the constant set on the device, and with neither the
        // value is 0. Both kinds are held to [-1, 1] afterwards, so a constant of 2.0 reads as
        // 1.0.
        const float v = defined_[number] ? defs_[number][comp]
                        : ctx.pixelConstants != nullptr ? ctx.pixelConstants[number][comp]
                                                        : 0.0f;
        return Clamp(v, -1.0f, 1.0f);
    }

    // The texture coordinates of t register `number`: (u, v, 0, 0) of the set
    // its stage reads; a set the vertices lack reads 0.
    static void Coordinates(const Frame& f, DWORD number, Lanes& out) {
        // The low 16 bits are the set number; the high bits of this Direct3D state hold coordinate
        // generation flags. The arrays are indexed only when the set is present.
        const DWORD set = f.ctx.stages[number].texCoordIndex & 0xFFFF;
        const bool present = static_cast<int>(set) < f.ctx.texCoordSets;
        for (int i = 0; i < f.n; ++i) {
            out.c[0][i] = present ? f.in.u[set][i] : 0.0f;
            out.c[1][i] = present ? f.in.v[set][i] : 0.0f;
        }
        ClearTail(f, out);
        std::fill_n(out.c[2], kBlock, 0.0f);
        std::fill_n(out.c[3], kBlock, 0.0f);
    }

    // Arithmetic runs on whole blocks; the lanes past the pixels are 0.
    static void ClearTail(const Frame& f, Lanes& out) {
        if (f.n == kBlock) return;
        for (auto& c : out.c) std::fill(c + f.n, c + kBlock, 0.0f);
    }

    static void Diffuse(const Frame& f, Lanes& out) {
        const auto& byte = ByteToFloat();
        // Bit positions of r, g, b and a within 0xAARRGGBB: 0xFF804020 gives r 128/255, g 64/255,
        // b 32/255 and a 1.
        static constexpr int kShift[4] = {16, 8, 0, 24};
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < f.n; ++i) out.c[c][i] = byte[(f.in.diffuse[i] >> kShift[c]) & 0xFF];
        }
        ClearTail(f, out);
    }

    // Reads a source with its selector and modifier into `out` (components
    // in `need` only).
    void Fetch(Frame& f, const Source& s, unsigned need, Lanes& out) const {
        const int n = kBlock;
        Lanes staged;
        const Lanes* reg = nullptr;
        switch (s.type) {
            case kTemp: reg = &f.temp[s.number]; break;
            case kTexture:
                if (legacy_) {
                    reg = &f.tex[s.number];
                } else {
                    Coordinates(f, s.number, staged);
                    reg = &staged;
                }
                break;
            case kInput:
                if (s.number == 0) {
                    Diffuse(f, staged);
                } else {
                    std::memset(&staged, 0, sizeof staged);  // specular is not modelled
                }
                reg = &staged;
                break;
            default: break;
        }
        for (int c = 0; c < 4; ++c) {
            if ((need & (1u << c)) == 0) continue;
            float* o = out.c[c];
            // No register was picked above, so the source is a constant, the same for every pixel
            // of the block.
            if (reg == nullptr) {
                std::fill_n(o, n, Constant(f.ctx, s.number, s.swizzle[c]));
            } else {
                std::memmove(o, reg->c[s.swizzle[c]], sizeof(float) * static_cast<size_t>(n));
            }
            // The modifier works on the selected value and, for constants, after their clamp. Its
            // result is not clamped, so an arithmetic instruction may work on values outside the
            // register range until Write holds its result.
            Modify(s.modifier, o, n);
        }
    }

    static void Modify(DWORD modifier, float* __restrict o, int n) {
        switch (modifier) {
            case kModNeg: for (int i = 0; i < n; ++i) o[i] = -o[i]; break;
            case kModBias: for (int i = 0; i < n; ++i) o[i] = o[i] - 0.5f; break;
            case kModBiasNeg: for (int i = 0; i < n; ++i) o[i] = -(o[i] - 0.5f); break;
            // Spreads [0, 1] over [-1, 1]: 0.75 becomes 0.5. The byte 128 becomes about 0.004, not
            // exactly 0.
            case kModSign: for (int i = 0; i < n; ++i) o[i] = 2.0f * o[i] - 1.0f; break;
            case kModSignNeg: for (int i = 0; i < n; ++i) o[i] = -(2.0f * o[i] - 1.0f); break;
            case kModComp: for (int i = 0; i < n; ++i) o[i] = 1.0f - o[i]; break;
            default: break;
        }
    }

    // A texel index by the model: floor with far values and NaN pinned, then
    // wrapped or clamped.
    static int32_t Index(float f, int32_t size, bool wrap) {
        // The negated tests send NaN to the low pin, and pinning at 2^30 either way keeps the cast
        // defined with room left for the decrement below.
        int32_t i = !(f > -1073741824.0f) ? -1073741824 : !(f < 1073741824.0f) ? 1073741824 : static_cast<int32_t>(f);
        // The cast cuts towards zero: -0.25 becomes 0, which is greater than -0.25, so it steps
        // down to -1.
        if (static_cast<float>(i) > f) --i;  // truncation to floor
        if (!wrap) return i < 0 ? 0 : i >= size ? size - 1 : i;
        // For a power of two the mask also wraps negative indices: -1 & 7 is 7. Other sizes need
        // the correction below because % keeps the sign: -1 % 3 is -1, which becomes 2.
        if (std::has_single_bit(static_cast<uint32_t>(size))) return i & (size - 1);
        const int32_t m = i % size;
        return m < 0 ? m + size : m;
    }

    // Texels to lanes: each channel as byte / 255.
    static void Unpack(const uint32_t* texels, const Frame& f, Lanes& out) {
        static constexpr int kShift[4] = {16, 8, 0, 24};
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < kBlock; ++i) {
                out.c[c][i] = static_cast<float>(static_cast<int32_t>((texels[i] >> kShift[c]) & 0xFF)) / 255.0f;
            }
        }
        ClearTail(f, out);
    }

    void Sample(Frame& f, DWORD stage, const Lanes& coords, Lanes& out) const {
        const StageState& st = f.ctx.stages[stage];
        const Image* img = st.texture;
        // Decides whether texels can be read in place: a bound 32-bit texture with neither linear
        // nor anisotropic filtering. Everything else, a missing texture included, goes pixel by
        // pixel through SampleTexture, and both ways must give the same texels.
        const bool direct = img != nullptr && st.magFilter != D3DTEXF_LINEAR && st.magFilter != D3DTEXF_ANISOTROPIC &&
                            (img->format == D3DFMT_A8R8G8B8 || img->format == D3DFMT_X8R8G8B8);
        const auto simple = [](DWORD mode) { return mode == D3DTADDRESS_WRAP || mode == D3DTADDRESS_CLAMP; };
        uint32_t texels[kBlock];
        // Unpack converts all kBlock texels, so those past the pixels must be set.
        std::fill(texels + f.n, texels + kBlock, 0u);
        if (!direct || !simple(st.addressU) || !simple(st.addressV)) {
            for (int i = 0; i < f.n; ++i) texels[i] = SampleTexture(st, st.magFilter, coords.c[0][i], coords.c[1][i]);
            Unpack(texels, f, out);
            return;
        }
        // Point sampling of 32-bit texels, read in place.
        const int32_t w = static_cast<int32_t>(img->width), h = static_cast<int32_t>(img->height);
        const float fw = static_cast<float>(img->width), fh = static_cast<float>(img->height);
        const bool wrapU = st.addressU == D3DTADDRESS_WRAP, wrapV = st.addressV == D3DTADDRESS_WRAP;
        // The top byte of an X8R8G8B8 texel carries no alpha, so it is forced to 255.
        const uint32_t alpha = img->format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
        for (int i = 0; i < f.n; ++i) {
            // Index brings both results inside the image, which the unchecked read below depends
            // on. On a texture 4 wide, u = 1.25 gives 5, which wraps to column 1 or clamps to
            // column 3.
            const int32_t x = Index(coords.c[0][i] * fw, w, wrapU), y = Index(coords.c[1][i] * fh, h, wrapV);
            std::memcpy(&texels[i], img->Row(static_cast<UINT>(y)) + static_cast<size_t>(x) * 4, 4);
            texels[i] |= alpha;
        }
        Unpack(texels, f, out);
    }

    // Computes an instruction into `r` and leaves the registers alone; Write stores it later.
    // Components the instruction does not produce stay unset in `r`, which is harmless because
    // Write copies masked ones only.
    void Execute(Frame& f, const Instruction& in, Lanes& r) const {
        const int n = kBlock;
        const unsigned need = Needed(in);
        for (int k = 0; k < in.sources; ++k) Fetch(f, in.src[k], need, f.src[k]);
        const Lanes &a = f.src[0], &b = f.src[1], &c = f.src[2];
        switch (in.opcode) {
            case kTex: {
                // Before ps.1.4 a tex names only its destination, which gives both the stage and
                // the coordinates. Later versions sample at the fetched source, with the stage
                // still taken from the destination number.
                if (legacy_) Coordinates(f, in.destNumber, f.src[0]);
                Sample(f, in.destNumber, f.src[0], r);
                return;
            }
            case kTexCoord:
                if (legacy_) {
                    // texcoord holds the coordinates to [0, 1], with w 1.
                    Coordinates(f, in.destNumber, r);
                    for (int i = 0; i < n; ++i) {
                        r.c[0][i] = Clamp(r.c[0][i], 0.0f, 1.0f);
                        r.c[1][i] = Clamp(r.c[1][i], 0.0f, 1.0f);
                    }
                    std::fill_n(r.c[3], n, 1.0f);
                } else {
                    r = a;
                }
                return;
            case kDp3:
            case kDp4: {
                const bool four = in.opcode == kDp4;
                for (int i = 0; i < n; ++i) {
                    // Each step rounds to single precision, so the left-to-right order of the sums
                    // is part of the result that the compiled programs have to match.
                    float d = a.c[0][i] * b.c[0][i] + a.c[1][i] * b.c[1][i] + a.c[2][i] * b.c[2][i];
                    if (four) d = d + a.c[3][i] * b.c[3][i];
                    for (int k = 0; k < 4; ++k) r.c[k][i] = d;
                }
                return;
            }
            default: break;
        }
        for (int k = 0; k < 4; ++k) {
            if ((need & (1u << k)) == 0) continue;
            const float* __restrict x = a.c[k];
            const float* __restrict y = b.c[k];
            const float* __restrict z = c.c[k];
            float* __restrict o = r.c[k];
            switch (in.opcode) {
                case kMov: std::copy_n(x, n, o); break;
                case kAdd: for (int i = 0; i < n; ++i) o[i] = x[i] + y[i]; break;
                case kSub: for (int i = 0; i < n; ++i) o[i] = x[i] - y[i]; break;
                case kMul: for (int i = 0; i < n; ++i) o[i] = x[i] * y[i]; break;
                case kMad: for (int i = 0; i < n; ++i) o[i] = x[i] * y[i] + z[i]; break;
                // With x = 0.25, y = 1 and z = 0.5 this is 0.25 + 0.375 = 0.625. The shorter z + x
                // * (y - z) can round differently, so it is no substitute.
                case kLrp: for (int i = 0; i < n; ++i) o[i] = x[i] * y[i] + (1.0f - x[i]) * z[i]; break;
                // Both sides are read first, so the choice needs no branch.
                case kCnd: for (int i = 0; i < n; ++i) o[i] = Choose(x[i] > 0.5f, y[i], z[i]); break;
                // Zero, negative zero included, takes y; NaN fails the comparison and takes z.
                case kCmp: for (int i = 0; i < n; ++i) o[i] = Choose(x[i] >= 0.0f, y[i], z[i]); break;
                default: break;  // nop, phase, def
            }
        }
    }

    void Write(Frame& f, const Instruction& in, const Lanes& r) const {
        if (!in.hasDest || in.opcode == kDef) return;
        Lanes& dest = in.destType == kTemp ? f.temp[in.destNumber] : f.tex[in.destNumber];
        // Texture reads and coordinates keep their values; arithmetic is
        // scaled, held to the register range and saturated.
        const bool arithmetic = in.opcode != kTex && in.opcode != kTexCoord;
        // A negative shift divides: 2 scales by 4, -1 by 1/2. The shift count is kept positive in
        // both branches.
        const float scale = in.shift >= 0 ? static_cast<float>(1 << in.shift) : 1.0f / static_cast<float>(1 << -in.shift);
        const float lo = in.saturate ? 0.0f : -range_, hi = in.saturate ? 1.0f : range_;
        for (int k = 0; k < 4; ++k) {
            if ((in.mask & (1u << k)) == 0) continue;
            const float* __restrict x = r.c[k];
            float* __restrict o = dest.c[k];
            if (!arithmetic) {
                std::copy_n(x, kBlock, o);
                continue;
            }
            // Scaling comes before the clamp: 0.4 times 4 is 1.6, which is stored as 1 with a
            // range of 1 but kept with a range of 8. A NaN is stored as the lower bound.
            for (int i = 0; i < kBlock; ++i) o[i] = Clamp(x[i] * scale, lo, hi);
        }
    }

    Program program_;
    // Unsaturated arithmetic results are held to [-range_, range_].
    float range_;
    bool legacy_ = false;
    // Counts of the leading registers to clear. temps_ starts at 1 because r0 is read as the
    // output even if no instruction names it.
    int temps_ = 1, textures_ = 0;
    float defs_[kConstants][4]{};
    bool defined_[kConstants]{};
};

}  // namespace

// The version is read before the program is moved from. It selects the register range: 1 before
// ps.1.4, 8 from it on.
std::shared_ptr<const IPixelCombiner> InterpretPixelProgram(shader::Program program) {
    const bool legacy = (program.version & 0xFFFF) < 0x0104;
    return std::make_shared<PixelProgram>(std::move(program), legacy ? 1.0f : 8.0f);
}

PixelBlock SinglePixel(const PixelInput& in) {
    // Value-initialised, so the lanes past the first pixel are 0.
    PixelBlock b{};
    b.count = 1;
    b.diffuse[0] = in.diffuse;
    for (int set = 0; set < kMaxTexCoordSets; ++set) {
        b.u[set][0] = in.tex[set][0];
        b.v[set][0] = in.tex[set][1];
    }
    return b;
}

}  // namespace d3d8
