/*
 * Translates vs.1.0 to vs.1.1 and ps.1.0 to ps.1.4 assembly text into Direct3D 8 shader tokens in
 * a single pass. Each line is stripped of comments, lower-cased and split; the first one left must
 * name the version, which decides the instructions, registers and modifiers allowed after it.
 * Tokens are appended as lines are read, and the version, the phase and the kind of the last
 * instruction carry over from line to line. The first error ends the run, and the caller gets
 * either a token buffer or a message with the line number.
 */
#include "platform/d3d8/ShaderAssembler.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3d8/Settings.h"
#include "platform/d3d8/ShaderTokens.h"
#include "platform/os/RefCounted.h"

namespace {

using namespace d3d8::shader;

// Owns its bytes, so the pointer handed out does not depend on the assembler, which is gone when
// D3DXAssembleShader returns.
class Buffer final : public os::RefCounted<ID3DXBuffer> {
public:
    explicit Buffer(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

// Copies size bytes; for tokens that is four times their number.
ID3DXBuffer* MakeBuffer(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    return new Buffer(std::vector<uint8_t>(p, p + size));
}

// ---- Text helpers ------------------------------------------------------------------

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values other than EOF, so the character passes through
    // unsigned char first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Accepts one to three decimal digits, so the value is at most 999 and cannot overflow; whether
// such a register exists is for Limit to say. After a failure out may hold part of the number.
bool ParseNumber(std::string_view s, DWORD& out) {
    if (s.empty() || s.size() > 3) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<DWORD>(c - '0');
    }
    return true;
}

// ---- The instruction set --------------------------------------------------------------

// Where a mnemonic may appear.
enum Where : unsigned { kVs = 1, kPs10 = 2, kPs12 = 4, kPs14 = 8 };
// Versions 1.0 and 1.1 share kPs10, and 1.2 and 1.3 share kPs12.
constexpr unsigned kPsAll = kPs10 | kPs12 | kPs14;

// sources counts the operands after the destination, and where combines the Where bits of the
// versions that know the name.
struct Mnemonic {
    const char* name;
    DWORD opcode;
    int sources;
    unsigned where;
};

// The texture opcodes appear under two names each: tex and texcoord take no source before ps.1.4,
// texld and texcrd take one in ps.1.4. Checks on the opcode therefore cover both spellings.
constexpr Mnemonic kMnemonics[] = {
    {"nop", kNop, 0, kVs | kPsAll},
    {"mov", kMov, 1, kVs | kPsAll},
    {"add", kAdd, 2, kVs | kPsAll},
    {"sub", kSub, 2, kVs | kPsAll},
    {"mul", kMul, 2, kVs | kPsAll},
    {"mad", kMad, 3, kVs | kPsAll},
    {"dp3", kDp3, 2, kVs | kPsAll},
    {"dp4", kDp4, 2, kVs | kPs12 | kPs14},
    {"min", kMin, 2, kVs},
    {"max", kMax, 2, kVs},
    {"slt", kSlt, 2, kVs},
    {"sge", kSge, 2, kVs},
    {"rcp", kRcp, 1, kVs},
    {"rsq", kRsq, 1, kVs},
    {"m4x4", kM4x4, 2, kVs},
    {"m4x3", kM4x3, 2, kVs},
    {"m3x4", kM3x4, 2, kVs},
    {"m3x3", kM3x3, 2, kVs},
    {"m3x2", kM3x2, 2, kVs},
    {"lrp", kLrp, 3, kPsAll},
    {"cnd", kCnd, 3, kPsAll},
    {"cmp", kCmp, 3, kPs12 | kPs14},
    {"tex", kTex, 0, kPs10 | kPs12},
    {"texcoord", kTexCoord, 0, kPs10 | kPs12},
    {"texld", kTex, 1, kPs14},
    {"texcrd", kTexCoord, 1, kPs14},
    {"phase", kPhase, 0, kPs14},
};

const Mnemonic* FindMnemonic(std::string_view name) {
    for (const Mnemonic& m : kMnemonics) {
        if (name == m.name) return &m;
    }
    return nullptr;
}

struct Operand {
    DWORD type = 0, number = 0;
    std::string suffix;  // what follows the register name
};

// ---- The assembler ------------------------------------------------------------------------

class Assembler {
public:
    // Meant for one run per object, since nothing is reset at the start. The test is <= so that
    // empty text still counts as one line. For "a\nb" the lines start at 0 and 2, and start then
    // becomes 4, past the size of 3.
    bool Run(std::string_view text) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            ++line_;
            if (!Line(text.substr(start, end - start))) return false;
            start = end + 1;
        }
        // Reached with no tokens when the text has nothing but blanks and comments.
        if (tokens_.empty()) return Fail("no version line");
        tokens_.push_back(kEnd);
        return true;
    }

    const std::vector<DWORD>& tokens() const { return tokens_; }
    const std::string& error() const { return error_; }

private:
    bool Fail(const std::string& what) {
        error_ = "line " + std::to_string(line_) + ": " + what;
        return false;
    }

    // The second search runs on what the first left over, so the earlier of the two marks wins.
    // Trim also removes the carriage return of a CRLF line ending.
    static std::string_view StripComment(std::string_view s) {
        for (const char* mark : {"//", ";"}) {
            const size_t at = s.find(mark);
            if (at != std::string_view::npos) s = s.substr(0, at);
        }
        return Trim(s);
    }

    bool Line(std::string_view raw) {
        const std::string text = Lower(StripComment(raw));
        if (text.empty()) return true;
        // The version token is the first one pushed, so an empty list means that the version line
        // is still to come.
        if (tokens_.empty()) return VersionLine(text);
        return Instruction(text);
    }

    bool VersionLine(const std::string& text) {
        const bool vs = text.rfind("vs.1.", 0) == 0, ps = text.rfind("ps.1.", 0) == 0;
        if ((!vs && !ps) || text.size() != 6) return Fail("expected a version line (vs.1.x or ps.1.x)");
        // A character that is not a digit falls outside the range tested next: 'x' - '0' is 72.
        const int minor = text[5] - '0';
        if (minor < 0 || minor > (vs ? 1 : 4)) return Fail("unsupported version " + text);
        pixel_ = ps;
        minor_ = minor;
        tokens_.push_back(Version(pixel_ ? kPixelVersion : kVertexVersion, 1, minor));
        return true;
    }

    unsigned Stage() const {
        if (!pixel_) return kVs;
        return minor_ >= 4 ? kPs14 : minor_ >= 2 ? kPs12 : kPs10;
    }

    // Splits a line into mnemonic, modifiers and operands. "mul_x2_sat r0, r1, c0" gives the name
    // mul, the modifiers _x2_sat and three operands. The operands are views into text and must not
    // outlive it.
    bool Instruction(const std::string& text) {
        std::string_view rest = text;
        bool coIssue = false;
        // Line has already dropped empty text, so front() is valid. A lone '+' leaves an empty
        // name, which no mnemonic matches.
        if (rest.front() == '+') {
            coIssue = true;
            rest = Trim(rest.substr(1));
        }
        size_t space = 0;
        while (space < rest.size() && !std::isspace(static_cast<unsigned char>(rest[space]))) ++space;
        const std::string_view word = rest.substr(0, space);
        std::vector<std::string_view> operands;
        std::string_view args = Trim(rest.substr(space));
        while (!args.empty()) {
            const size_t comma = args.find(',');
            operands.push_back(Trim(args.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            args = Trim(args.substr(comma + 1));
            // Catches a trailing comma. An empty operand between two commas gets past here and
            // fails later, when it is read as a register or a value.
            if (args.empty()) return Fail("missing operand after ','");
        }
        const size_t under = word.find('_');
        const std::string_view name = word.substr(0, under);
        // def takes literal numbers where other instructions have source registers, so it has its
        // own path and no row in the table.
        if (name == "def") return Def(operands);
        const Mnemonic* m = FindMnemonic(name);
        if (m == nullptr || (m->where & Stage()) == 0 || IsRefused(name)) {
            return Fail("unsupported instruction '" + std::string(name) + "'");
        }
        if (coIssue && (!pixel_ || lastArithmetic_ < 0 || m->opcode == kTex || m->opcode == kTexCoord)) {
            return Fail("co-issue '+' must follow an arithmetic instruction of a pixel shader");
        }
        DWORD dstFlags = 0;
        if (under != std::string_view::npos && !DestModifiers(word.substr(under), dstFlags)) return false;
        return Emit(*m, coIssue, dstFlags, operands);
    }

    // The name arrives in lower case and without modifiers, so the set must spell it that way. The
    // live settings are read for each instruction.
    static bool IsRefused(std::string_view name) {
        const std::set<std::string>& refused = d3d8::CurrentSettings().refusedShaderInstructions;
        return !refused.empty() && refused.count(std::string(name)) != 0;
    }

    // Takes modifiers off the front one by one, searching from position 1 to step over the leading
    // underscore: "_x2_sat" yields "_x2", then "_sat".
    bool DestModifiers(std::string_view mods, DWORD& flags) {
        static constexpr struct {
            const char* name;
            int shift;
        } kShifts[] = {{"_x2", 1}, {"_x4", 2}, {"_x8", 3}, {"_d2", -1}, {"_d4", -2}, {"_d8", -3}};
        while (!mods.empty()) {
            size_t next = mods.find('_', 1);
            const std::string_view mod = mods.substr(0, next);
            mods = next == std::string_view::npos ? std::string_view{} : mods.substr(next);
            if (!pixel_) return Fail("instruction modifiers need a pixel shader");
            if (mod == "_sat") {
                flags |= kSaturate;
                continue;
            }
            bool found = false;
            for (const auto& s : kShifts) {
                if (mod != s.name) continue;
                // Of the shifts, _x8, _d4 and _d8 need ps.1.4; the others work in each pixel
                // shader version.
                if ((std::abs(s.shift) == 3 || s.shift == -2) && minor_ < 4) return Fail("modifier " + std::string(mod) + " needs ps.1.4");
                // The shift is stored as four bits of two's complement: _x4 gives 2, and _d2 gives
                // -1 & 0xF = 0xF.
                flags |= static_cast<DWORD>(s.shift & 0xF) << kDstShiftShift;
                found = true;
            }
            if (!found) return Fail("unsupported instruction modifier '" + std::string(mod) + "'");
        }
        return true;
    }

    // Appends the opcode, then the destination, then the sources. A bad operand leaves the earlier
    // tokens behind, which does no harm because Run stops and its tokens are not used.
    bool Emit(const Mnemonic& m, bool coIssue, DWORD dstFlags, const std::vector<std::string_view>& operands) {
        const bool hasDest = m.opcode != kNop && m.opcode != kPhase;
        // mad wants 1 + 3 = 4 operands, while nop and phase want none.
        const size_t want = (hasDest ? 1 : 0) + static_cast<size_t>(m.sources);
        if (operands.size() != want) {
            std::string what = m.name;
            what += " takes " + std::to_string(want) + " operands";
            return Fail(what);
        }
        if (m.opcode == kPhase) {
            if (phase_) return Fail("a second phase");
            // From here on ReadableSource admits v registers, and r registers as the source of
            // texld.
            phase_ = true;
        }
        tokens_.push_back(m.opcode | (coIssue ? kCoIssue : 0));
        if (!hasDest) return true;
        DWORD dest = 0;
        if (!Destination(operands[0], m, dest)) return false;
        tokens_.push_back(dest | dstFlags);
        for (int k = 0; k < m.sources; ++k) {
            DWORD src = 0;
            if (!SourceOperand(operands[1 + k], m, src)) return false;
            tokens_.push_back(src);
        }
        // Tells the next line whether it may be co-issued with this one.
        lastArithmetic_ = (m.opcode == kTex || m.opcode == kTexCoord) ? -1 : 1;
        return true;
    }

    // Produces six tokens: the opcode, the constant register with a full write mask, and four
    // floats as their raw bits, so that 1.0 becomes 0x3F800000.
    bool Def(const std::vector<std::string_view>& operands) {
        if (!pixel_) return Fail("'def' needs a pixel shader");
        if (operands.size() != 5) return Fail("'def' takes a register and four values");
        Operand reg;
        if (!Register(operands[0], reg)) return false;
        // A suffix is refused because def sets all four components at once.
        if (reg.type != kConst || !reg.suffix.empty()) return Fail("'def' defines a constant register");
        tokens_.push_back(kDef);
        tokens_.push_back(Param(kConst, reg.number) | 0xFu << kWriteMaskShift);
        for (int i = 0; i < 4; ++i) {
            // strtof needs a terminating zero, which a view into the line does not have.
            const std::string s(operands[1 + i]);
            char* end = nullptr;
            const float v = std::strtof(s.c_str(), &end);
            // The whole operand must be consumed, so "1.0f" is refused because of its last letter.
            if (s.empty() || end != s.c_str() + s.size()) return Fail("bad value '" + s + "'");
            DWORD bits;
            std::memcpy(&bits, &v, 4);
            tokens_.push_back(bits);
        }
        return true;
    }

    // A register name and its index; its range is checked for this version.
    bool Register(std::string_view text, Operand& out) {
        struct Name {
            const char* prefix;
            DWORD type;
            bool pixel, vertex;
        };
        // The text is already in lower case, so oPos and oT0 are looked up as opos and ot0. No
        // prefix here begins another, so the first match settles the register, and breaking out
        // leads to the common error below.
        static constexpr Name kNames[] = {
            {"opos", kRasterOut, false, true}, {"od", kAttrOut, false, true}, {"ot", kTexCrdOut, false, true},
            {"r", kTemp, true, true},          {"v", kInput, true, true},     {"c", kConst, true, true},
            {"t", kTexture, true, false},
        };
        for (const Name& n : kNames) {
            const size_t len = std::strlen(n.prefix);
            if (text.compare(0, len, n.prefix) != 0) continue;
            if (!(pixel_ ? n.pixel : n.vertex)) break;
            // Splits the rest into index and suffix: "c12.x" gives 12 and ".x", "v0_bx2" gives 0
            // and "_bx2". The suffix is kept unchecked for the caller, since destinations and
            // sources allow different ones.
            size_t digits = len;
            while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
            out.type = n.type;
            if (n.type == kRasterOut) {
                out.number = 0;
            } else if (!ParseNumber(text.substr(len, digits - len), out.number)) {
                break;
            }
            out.suffix = std::string(text.substr(digits));
            if (out.number >= Limit(out.type)) return Fail("register '" + std::string(text.substr(0, digits)) + "' out of range");
            return true;
        }
        return Fail("unsupported register '" + std::string(text) + "'");
    }

    // These are counts, so the highest index is one less: in a vertex shader c95 passes and c96
    // fails. The default serves the oT registers.
    DWORD Limit(DWORD type) const {
        switch (type) {
            case kTemp: return pixel_ ? (minor_ >= 4 ? 6 : 2) : 12;
            case kInput: return pixel_ ? 2 : 16;
            case kConst: return pixel_ ? 8 : 96;
            case kTexture: return minor_ >= 4 ? 6 : 4;
            case kRasterOut: return 1;
            case kAttrOut: return 2;
            default: return 8;
        }
    }

    // Letters must come from a single set and in rising order, each at most once. Bit 0 stands for
    // x or r, so "xz" gives 1 | 4 = 5, while "zx", "xx" and "xg" fail.
    static bool Mask(std::string_view s, DWORD& mask) {
        static constexpr std::string_view kSets[2] = {"xyzw", "rgba"};
        for (std::string_view set : kSets) {
            mask = 0;
            size_t last = 0;
            bool ok = !s.empty() && s.size() <= 4;
            for (char c : s) {
                const size_t i = set.find(c);
                if (i == std::string_view::npos || (mask != 0 && i <= last)) ok = false;
                if (!ok) break;
                mask |= 1u << i;
                last = i;
            }
            if (ok) return true;
        }
        return false;
    }

    bool Destination(std::string_view text, const Mnemonic& m, DWORD& out) {
        Operand reg;
        if (!Register(text, reg)) return false;
        // Pixel shaders write r registers, and t registers before ps.1.4. Vertex shaders write r
        // registers and outputs; the comparison relies on the output types being numbered from
        // kRasterOut upwards.
        const bool writable = pixel_ ? (reg.type == kTemp || (reg.type == kTexture && minor_ < 4))
                                     : (reg.type == kTemp || reg.type >= kRasterOut);
        if (!writable) return Fail("register '" + std::string(text) + "' cannot be written");
        const bool texOp = m.opcode == kTex || m.opcode == kTexCoord;
        // Before ps.1.4 a texture instruction has to write a t register, so "tex r0" in ps.1.1
        // makes both sides true and fails.
        if (pixel_ && texOp && (reg.type == kTemp) == (minor_ < 4)) {
            return Fail(minor_ < 4 ? "texture instructions write t registers" : "texture instructions write r registers");
        }
        // Without a suffix all four components are written.
        DWORD mask = 0xF;
        if (!reg.suffix.empty()) {
            if (reg.suffix[0] != '.' || !Mask(std::string_view(reg.suffix).substr(1), mask)) {
                return Fail("bad write mask '" + reg.suffix + "'");
            }
        }
        out = Param(reg.type, reg.number) | mask << kWriteMaskShift;
        return true;
    }

    // Reads an operand from left to right: '-', then '1-', the register, _bx2 or _bias, and last
    // the selector. "-r0_bx2.a" thus becomes r0 with kModSignNeg and the selector 0xFF.
    bool SourceOperand(std::string_view text, const Mnemonic& m, DWORD& out) {
        bool negate = false, complement = false;
        if (!text.empty() && text.front() == '-') {
            negate = true;
            text = Trim(text.substr(1));
        }
        if (text.rfind("1-", 0) == 0) {
            complement = true;
            text = Trim(text.substr(2));
        }
        Operand reg;
        if (!Register(text, reg)) return false;
        if (!ReadableSource(reg, m)) return Fail("register '" + std::string(text) + "' cannot be read here");
        std::string_view suffix = reg.suffix;
        DWORD modifier = kModNone;
        if (suffix.rfind("_bx2", 0) == 0) {
            modifier = kModSign;
            suffix.remove_prefix(4);
        } else if (suffix.rfind("_bias", 0) == 0) {
            modifier = kModBias;
            suffix.remove_prefix(5);
        }
        if ((modifier != kModNone || complement) && !pixel_) return Fail("source modifiers need a pixel shader");
        if (complement && (modifier != kModNone || negate)) return Fail("'1-' combines with no other modifier");
        if (complement) modifier = kModComp;
        // The token has a single modifier field, so negation is merged with _bx2 or _bias into one
        // combined value.
        if (negate) modifier = modifier == kModSign ? kModSignNeg : modifier == kModBias ? kModBiasNeg : kModNeg;
        DWORD swizzle = kIdentitySwizzle;
        const bool texOp = m.opcode == kTex || m.opcode == kTexCoord;
        // A suffix still left here must be a selector; an unknown one such as "_x2" lacks the dot
        // and fails.
        if (!suffix.empty() && (suffix[0] != '.' || !Swizzle(suffix.substr(1), swizzle))) {
            return Fail("bad source selector '" + std::string(suffix) + "'");
        }
        if (texOp) {
            // texcrd and texld read .xyz (the default) or .xyw.
            if (modifier != kModNone) return Fail("texture coordinates take no modifier");
            // Selectors hold two bits per component, the lowest first. 0xA4 reads x, y, z, z,
            // which is what .xyz expands to, and 0xF4 reads x, y, w, w for .xyw. An operand
            // without a selector is turned into .xyz.
            if (swizzle == kIdentitySwizzle || swizzle == 0xA4) {
                swizzle = 0xA4;
            } else if (swizzle != 0xF4) {
                return Fail("texture coordinates are read as .xyz or .xyw");
            }
        } else if (pixel_ && !PixelSwizzle(swizzle)) {
            return Fail("pixel shaders take only replicate selectors");
        }
        out = Param(reg.type, reg.number) | swizzle << kSwizzleShift | modifier << kSrcModShift;
        return true;
    }

    // Apart from the identity, these values repeat one component in all four places: 0x55 is the
    // bit pair 01 four times, which selects y or g.
    static bool PixelSwizzle(DWORD swizzle) {
        return swizzle == kIdentitySwizzle || swizzle == 0x00 || swizzle == 0x55 || swizzle == 0xAA || swizzle == 0xFF;
    }

    // Outputs cannot be read in any version. Vertex shaders and pixel shaders before ps.1.4 may
    // read the other registers; the phase rules below apply to ps.1.4.
    bool ReadableSource(const Operand& reg, const Mnemonic& m) const {
        if (reg.type >= kRasterOut) return false;
        if (!pixel_) return true;
        const bool texOp = m.opcode == kTex || m.opcode == kTexCoord;
        if (minor_ < 4) return true;
        // ps.1.4: texture registers only feed texcrd and texld; texld reads r
        // registers only in the second phase.
        if (texOp) return reg.type == kTexture || (m.opcode == kTex && reg.type == kTemp && phase_);
        if (reg.type == kTexture) return false;
        return reg.type != kInput || phase_;
    }

    // Up to four of xyzw or rgba; a short selector repeats its last letter.
    static bool Swizzle(std::string_view s, DWORD& out) {
        static constexpr std::string_view kSets[2] = {"xyzw", "rgba"};
        for (std::string_view set : kSets) {
            if (s.empty() || s.size() > 4) return false;
            // Reset for each set, because a failed attempt may have left bits behind.
            out = 0;
            bool ok = true;
            DWORD last = 0;
            for (size_t i = 0; i < 4; ++i) {
                if (i < s.size()) {
                    const size_t at = set.find(s[i]);
                    if (at == std::string_view::npos) {
                        ok = false;
                        break;
                    }
                    last = static_cast<DWORD>(at);
                }
                out |= last << (2 * i);
            }
            if (ok) return true;
        }
        return false;
    }

    // Empty until the version line has been accepted, which Line uses to tell where it is.
    std::vector<DWORD> tokens_;
    std::string error_;
    int line_ = 0;
    bool pixel_ = false;
    int minor_ = 0;
    bool phase_ = false;
    // Negative until an arithmetic instruction with a destination has been emitted, and again
    // after a texture instruction.
    int lastArithmetic_ = -1;
};

}  // namespace

HRESULT D3DXAssembleShader(LPCVOID pSrcData, UINT SrcDataLen, DWORD /*Flags*/, LPD3DXBUFFER* ppConstants,
                           LPD3DXBUFFER* ppCompiledShader, LPD3DXBUFFER* ppCompilationErrors) {
    // The outputs are cleared before the work starts, so a failed call leaves no stale pointers in
    // them. No constants buffer is made: ppConstants stays null even on success.
    if (ppConstants != nullptr) *ppConstants = nullptr;
    if (ppCompilationErrors != nullptr) *ppCompilationErrors = nullptr;
    if (ppCompiledShader == nullptr || (pSrcData == nullptr && SrcDataLen != 0)) return D3DERR_INVALIDCALL;
    *ppCompiledShader = nullptr;
    std::string_view text(static_cast<const char*>(pSrcData), SrcDataLen);
    // The text may end early with a terminating zero.
    text = text.substr(0, text.find('\0'));
    Assembler assembler;
    if (!assembler.Run(text)) {
        if (ppCompilationErrors != nullptr) {
            // One byte more than the length is copied, so that the message buffer ends in a zero
            // and can be read as a C string.
            const std::string& e = assembler.error();
            *ppCompilationErrors = MakeBuffer(e.c_str(), e.size() + 1);
        }
        return D3DXERR_INVALIDDATA;
    }
    // The size is passed in bytes: a shader of just "vs.1.1" has a version and an end token, so 8
    // bytes.
    const std::vector<DWORD>& t = assembler.tokens();
    *ppCompiledShader = MakeBuffer(t.data(), t.size() * sizeof(DWORD));
    return D3D_OK;
}
