// The Direct3D 8 shader token format: what the assembler writes and the
// interpreters read.  Also the decoded form both interpreters run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/WinTypes.h"

namespace d3d8::shader {

// ---- Tokens -------------------------------------------------------------------

constexpr DWORD kVertexVersion = 0xFFFE0000;
constexpr DWORD kPixelVersion = 0xFFFF0000;
constexpr DWORD kEnd = 0x0000FFFF;
constexpr DWORD kOpcodeMask = 0x0000FFFF;
constexpr DWORD kCoIssue = 0x40000000;
constexpr DWORD kParameterBit = 0x80000000;
constexpr DWORD kCommentLengthShift = 16;
constexpr DWORD kCommentLengthMask = 0x7FFF0000;

constexpr DWORD Version(DWORD kind, int major, int minor) {
    return kind | static_cast<DWORD>(major) << 8 | static_cast<DWORD>(minor);
}

enum Opcode : DWORD {
    kNop = 0,
    kMov = 1,
    kAdd = 2,
    kSub = 3,
    kMad = 4,
    kMul = 5,
    kRcp = 6,
    kRsq = 7,
    kDp3 = 8,
    kDp4 = 9,
    kMin = 10,
    kMax = 11,
    kSlt = 12,
    kSge = 13,
    kLrp = 18,
    kM4x4 = 20,
    kM4x3 = 21,
    kM3x4 = 22,
    kM3x3 = 23,
    kM3x2 = 24,
    kTexCoord = 64,  // texcrd in ps.1.4
    kTex = 66,       // texld in ps.1.4
    kCnd = 80,
    kDef = 81,
    kCmp = 88,
    kPhase = 0xFFFD,
    kComment = 0xFFFE,
};

// Register types (bits 28-30 of a parameter token).
enum RegisterType : DWORD {
    kTemp = 0,
    kInput = 1,
    kConst = 2,
    kTexture = 3,  // t registers of pixel shaders
    kRasterOut = 4,  // oPos = 0
    kAttrOut = 5,    // oD0, oD1
    kTexCrdOut = 6,  // oT0-oT7
};

constexpr DWORD kRegNumMask = 0x00000FFF;
constexpr int kRegTypeShift = 28;
constexpr DWORD kRegTypeMask = 0x70000000;
constexpr int kWriteMaskShift = 16;      // bits 16-19: x, y, z, w
constexpr DWORD kSaturate = 0x00100000;  // result modifier
constexpr int kDstShiftShift = 24;       // bits 24-27, signed: 1 x2, 2 x4, 3 x8, -1 d2, -2 d4, -3 d8
constexpr int kSwizzleShift = 16;        // bits 16-23, two bits a component
constexpr DWORD kIdentitySwizzle = 0xE4;
constexpr int kSrcModShift = 24;  // bits 24-27

enum SourceModifier : DWORD {
    kModNone = 0,
    kModNeg = 1,
    kModBias = 2,
    kModBiasNeg = 3,
    kModSign = 4,  // _bx2
    kModSignNeg = 5,
    kModComp = 6,  // 1-x
};

constexpr DWORD Param(DWORD type, DWORD number) {
    return kParameterBit | (type << kRegTypeShift & kRegTypeMask) | (number & kRegNumMask);
}

// ---- Vertex declarations --------------------------------------------------------

constexpr DWORD kDeclEnd = 0xFFFFFFFF;
constexpr int kDeclTokenShift = 29;
enum DeclToken : DWORD { kDeclNop = 0, kDeclStream = 1, kDeclStreamData = 2 };
constexpr DWORD kDeclSkipBit = 0x10000000;
enum DeclType : DWORD {
    kFloat1 = 0,
    kFloat2 = 1,
    kFloat3 = 2,
    kFloat4 = 3,
    kColor = 4,
};

// ---- The decoded form ---------------------------------------------------------------

struct Source {
    DWORD type = 0, number = 0;
    uint8_t swizzle[4] = {0, 1, 2, 3};
    DWORD modifier = kModNone;
};

struct Instruction {
    DWORD opcode = kNop;
    bool coIssue = false;
    bool hasDest = false;
    DWORD destType = 0, destNumber = 0;
    unsigned mask = 0xF;   // bit i: component i written
    bool saturate = false;
    int shift = 0;         // result scaled by 2^shift
    int sources = 0;
    Source src[3];
    float value[4] = {};   // def
};

struct Program {
    DWORD version = 0;
    std::vector<Instruction> code;
};

// Decodes a token stream of the given kind (kVertexVersion or kPixelVersion);
// false with a reason in `error` for anything malformed.
bool Decode(const std::vector<DWORD>& tokens, DWORD kind, Program& out, std::string& error);

// How many source parameters an opcode takes (-1: not an instruction this
// device knows).
int SourceCount(DWORD opcode);

}  // namespace d3d8::shader
