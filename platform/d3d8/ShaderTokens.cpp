/*
 * Turns a shader token stream into the Program that the interpreters run. Decode walks the tokens
 * once: SourceCount and HasDest tell it how many tokens follow each opcode, and DecodeDest and
 * DecodeSource unpack them. Instruction lengths come from these tables alone, so a wrong count
 * would misread everything after that opcode. When Decode fails, `out` keeps the instructions
 * decoded before the error.
 */
#include "platform/d3d8/ShaderTokens.h"

#include <cstring>

namespace d3d8::shader {

int SourceCount(DWORD opcode) {
    switch (opcode) {
        case kNop:
        case kPhase: return 0;
        case kMov:
        case kRcp:
        case kRsq: return 1;
        case kAdd:
        case kSub:
        case kMul:
        case kDp3:
        case kDp4:
        case kMin:
        case kMax:
        case kSlt:
        case kSge:
        case kM4x4:
        case kM4x3:
        case kM3x4:
        case kM3x3:
        case kM3x2: return 2;
        case kMad:
        case kLrp:
        case kCnd:
        case kCmp: return 3;
        case kTex:
        case kTexCoord: return 1;  // none before ps.1.4
        // The four constants are not source parameters; Decode counts them separately as `extra`.
        case kDef: return 0;
        default: return -1;
    }
}

namespace {

bool HasDest(DWORD opcode) { return opcode != kNop && opcode != kPhase; }

Source DecodeSource(DWORD token) {
    Source s;
    s.type = (token & kRegTypeMask) >> kRegTypeShift;
    s.number = token & kRegNumMask;
    // Lowest bits first: kIdentitySwizzle, 0xE4 or binary 11 10 01 00, gives 0, 1, 2, 3.
    for (int i = 0; i < 4; ++i) s.swizzle[i] = static_cast<uint8_t>((token >> (kSwizzleShift + 2 * i)) & 3);
    s.modifier = (token >> kSrcModShift) & 0xF;
    return s;
}

void DecodeDest(DWORD token, Instruction& in) {
    in.hasDest = true;
    in.destType = (token & kRegTypeMask) >> kRegTypeShift;
    in.destNumber = token & kRegNumMask;
    in.mask = (token >> kWriteMaskShift) & 0xF;
    in.saturate = (token & kSaturate) != 0;
    int shift = static_cast<int>((token >> kDstShiftShift) & 0xF);
    // Sign-extends the four-bit field: 15 becomes -1 (halve), while 1 stays 1 (double).
    in.shift = shift >= 8 ? shift - 16 : shift;
}

}  // namespace

bool Decode(const std::vector<DWORD>& tokens, DWORD kind, Program& out, std::string& error) {
    if (tokens.empty() || (tokens[0] & 0xFFFF0000u) != kind) {
        error = "bad version token";
        return false;
    }
    out.version = tokens[0];
    const bool legacyTex = kind == kPixelVersion && (out.version & 0xFFFF) < 0x0104;
    size_t i = 1;
    while (i < tokens.size()) {
        const DWORD token = tokens[i++];
        if (token == kEnd) return true;
        const DWORD opcode = token & kOpcodeMask;
        if (opcode == kComment) {
            // A length running past the end just stops the loop, which reports the missing end
            // token.
            i += (token & kCommentLengthMask) >> kCommentLengthShift;
            continue;
        }
        Instruction in;
        in.opcode = opcode;
        in.coIssue = (token & kCoIssue) != 0;
        int sources = SourceCount(opcode);
        if (sources < 0) {
            error = "unknown opcode " + std::to_string(opcode);
            return false;
        }
        if (legacyTex && (opcode == kTex || opcode == kTexCoord)) sources = 0;
        const size_t extra = opcode == kDef ? 4 : 0;
        // For example, mad needs 1 + 3 = 4 tokens and def needs 1 + 4 = 5.
        const size_t need = (HasDest(opcode) ? 1 : 0) + static_cast<size_t>(sources) + extra;
        // `i` is at most the size here, so the unsigned subtraction cannot wrap.
        if (tokens.size() - i < need) break;
        // The constants of a def are raw float bits and are left out: 1.0f is 0x3F800000, with
        // kParameterBit clear.
        for (size_t k = 0; k < need - extra; ++k) {
            if ((tokens[i + k] & kParameterBit) == 0) {
                error = "bad parameter token";
                return false;
            }
        }
        if (HasDest(opcode)) DecodeDest(tokens[i++], in);
        in.sources = sources;
        for (int k = 0; k < sources; ++k) in.src[k] = DecodeSource(tokens[i++]);
        for (size_t k = 0; k < extra; ++k) std::memcpy(&in.value[k], &tokens[i++], 4);
        out.code.push_back(in);
    }
    error = "no end token";
    return false;
}

}  // namespace d3d8::shader
