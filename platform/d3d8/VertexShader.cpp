// The vertex shader interpreter: vs.1.0/1.1 tokens and a stream-0 vertex
// declaration, run one vertex at a time in single precision.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/d3d8/ShaderCompilers.h"
#include "platform/d3d8/ShaderTokens.h"

namespace d3d8 {
namespace {

using namespace shader;

// Compiles a vertex shader once and then runs it on single vertices. Compile turns the declaration
// into Field entries and the function tokens into a Program, and Check accepts or refuses the
// program before a VertexProgram is built from both. Run loads the inputs, hands the instructions
// to Execute in order and copies the outputs; its registers live in a local State, so a run leaves
// the program unchanged. Fetch and Dest index the register arrays without bounds tests and rely on
// the limits enforced by ParseDeclaration, ValidSource and ValidDest.
constexpr int kInputs = 16, kTemps = 12, kConstants = 96;

// Where an input register's data lies in the vertex.
struct Field {
    int reg;
    UINT offset;
    DWORD type;
};

// Types 0 to 3 hold one to four floats, so type 2 takes (2 + 1) * 4 = 12 bytes; a colour is packed
// into 4.
UINT FieldSize(DWORD type) { return type == kColor ? 4 : (type + 1) * 4; }

struct Vec4 {
    float v[4];
};

class VertexProgram final : public IVertexProgram {
public:
    VertexProgram(std::vector<Field> fields, Program program, int sets)
        : fields_(std::move(fields)), program_(std::move(program)), sets_(sets) {}

    int TexCoordSets() const override { return sets_; }

    void Run(const uint8_t* vertex, UINT stride, const float (*constants)[4], VertexProgramOutput& out) const override {
        // Value initialization zeroes the registers, so a temporary read before it is written
        // gives 0 and a texture set never written comes out as zeros.
        State s{};
        // The pointer is borrowed for the run; the caller's table must reach 96 entries, the range
        // ValidSource admits.
        s.constants = constants;
        for (Vec4& v : s.input) v = Vec4{{0, 0, 0, 1}};
        // The defaults must be in place before this loop, because Read writes only the components
        // a field supplies, or nothing at all.
        for (const Field& f : fields_) Read(vertex, stride, f, s.input[f.reg]);
        s.color[0] = s.color[1] = Vec4{{1, 1, 1, 1}};
        s.position = Vec4{{0, 0, 0, 1}};
        for (const Instruction& in : program_.code) Execute(s, in);
        std::memcpy(out.position, s.position.v, sizeof out.position);
        // Colours leave the shader held to [0, 1].
        for (int c = 0; c < 4; ++c) {
            // The order of the tests turns NaN into 0, since v > 0 is false for it.
            const float v = s.color[0].v[c];
            out.diffuse[c] = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        }
        for (int t = 0; t < kMaxTexCoordSets; ++t) std::memcpy(out.tex[t], s.tex[t].v, sizeof out.tex[t]);
    }

private:
    struct State {
        const float (*constants)[4];
        Vec4 input[kInputs], temp[kTemps], color[2], tex[kMaxTexCoordSets], position;
    };

    // Missing components read 0 (w reads 1); a field past the stride reads
    // as missing.
    static void Read(const uint8_t* vertex, UINT stride, const Field& f, Vec4& out) {
        if (f.offset + FieldSize(f.type) > stride) return;
        const uint8_t* p = vertex + f.offset;
        if (f.type == kColor) {
            uint32_t c;
            std::memcpy(&c, p, 4);
            // The packed word is ARGB from the top byte down, so x, y, z and w get red, green,
            // blue and alpha: 0xFF804020 gives x = 128 / 255, about 0.502, and w = 1.
            static constexpr int kShift[4] = {16, 8, 0, 24};
            for (int i = 0; i < 4; ++i) out.v[i] = static_cast<float>((c >> kShift[i]) & 0xFF) / 255.0f;
            return;
        }
        std::memcpy(out.v, p, (f.type + 1) * 4);
    }

    // Returns a copy with swizzle and negation applied, so later writes to the register don't
    // change the operand. The offset moves only constants, which is how Execute steps through
    // matrix rows.
    static Vec4 Fetch(const State& s, const Source& src, int offset = 0) {
        const float* reg = nullptr;
        switch (src.type) {
            case kInput: reg = s.input[src.number].v; break;
            case kTemp: reg = s.temp[src.number].v; break;
            default: reg = s.constants[src.number + static_cast<DWORD>(offset)]; break;
        }
        Vec4 out;
        for (int c = 0; c < 4; ++c) {
            out.v[c] = reg[src.swizzle[c]];
            if (src.modifier == kModNeg) out.v[c] = -out.v[c];
        }
        return out;
    }

    static float Dot(const Vec4& a, const Vec4& b, int n) {
        float d = a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
        return n == 4 ? d + a.v[3] * b.v[3] : d;
    }

    Vec4& Dest(State& s, const Instruction& in) const {
        switch (in.destType) {
            case kTemp: return s.temp[in.destNumber];
            case kRasterOut: return s.position;
            case kAttrOut: return s.color[in.destNumber];
            default: return s.tex[in.destNumber];
        }
    }

    // Matrix macros: rows of dot products with consecutive constants.
    static bool Matrix(DWORD op, int& rows, int& width) {
        switch (op) {
            case kM4x4: rows = 4; width = 4; return true;
            case kM4x3: rows = 3; width = 4; return true;
            case kM3x4: rows = 4; width = 3; return true;
            case kM3x3: rows = 3; width = 3; return true;
            case kM3x2: rows = 2; width = 3; return true;
            default: return false;
        }
    }

    // The result is gathered in r before anything is stored, so a destination that is also a
    // source, as in mov r0, r0.yxzw, is computed from old values only.
    void Execute(State& s, const Instruction& in) const {
        if (!in.hasDest) return;
        Vec4 a{}, b{}, c{}, r{};
        if (in.sources > 0) a = Fetch(s, in.src[0]);
        if (in.sources > 1) b = Fetch(s, in.src[1]);
        if (in.sources > 2) c = Fetch(s, in.src[2]);
        int rows = 0, width = 0;
        if (Matrix(in.opcode, rows, width)) {
            // Rows past the count leave r at 0, so a three-row macro whose mask includes w stores
            // 0 there.
            for (int i = 0; i < rows; ++i) r.v[i] = Dot(a, Fetch(s, in.src[1], i), width);
        } else {
            for (int k = 0; k < 4; ++k) r.v[k] = Component(in.opcode, a, b, c, k);
        }
        Vec4& d = Dest(s, in);
        for (int k = 0; k < 4; ++k) {
            if (in.mask & (1u << k)) d.v[k] = r.v[k];
        }
    }

    static float Component(DWORD op, const Vec4& a, const Vec4& b, const Vec4& c, int k) {
        const float x = a.v[k], y = b.v[k];
        switch (op) {
            case kMov: return x;
            case kAdd: return x + y;
            case kSub: return x - y;
            case kMul: return x * y;
            case kMad: return x * y + c.v[k];
            case kMin: return x < y ? x : y;
            case kMax: return x >= y ? x : y;
            case kSlt: return x < y ? 1.0f : 0.0f;
            case kSge: return x >= y ? 1.0f : 0.0f;
            case kDp3: return Dot(a, b, 3);
            case kDp4: return Dot(a, b, 4);
            // rcp and rsq read the source's first selected component.
            case kRcp: return a.v[0] == 1.0f ? 1.0f : 1.0f / a.v[0];
            // The absolute value lets negative sources through: -4 gives 0.5. A zero source gives
            // infinity.
            case kRsq: return std::fabs(a.v[0]) == 1.0f ? 1.0f : 1.0f / std::sqrt(std::fabs(a.v[0]));
            default: return 0.0f;
        }
    }

    std::vector<Field> fields_;
    Program program_;
    int sets_;
};

// ---- Validation --------------------------------------------------------------------

bool ParseDeclaration(const std::vector<DWORD>& decl, std::vector<Field>& fields) {
    // Byte offset of the next field, advanced by skips and registers alike. Stream 0 followed by a
    // three-float register and a colour register yields offsets 0 and 12.
    UINT offset = 0;
    bool stream0 = false;
    for (DWORD t : decl) {
        // A declaration must reach its end token after naming stream 0; a list that runs out first
        // fails at the bottom.
        if (t == kDeclEnd) return stream0;
        const DWORD kind = t >> kDeclTokenShift;
        if (kind == kDeclNop && t == 0) continue;
        if (kind == kDeclStream) {
            // Only stream 0 exists on this device.
            if ((t & 0x0FFFFFFF) != 0 || stream0) return false;
            stream0 = true;
            continue;
        }
        if (kind != kDeclStreamData || !stream0) return false;
        const DWORD count = (t >> 16) & 0xF;
        if (t & kDeclSkipBit) {
            offset += count * 4;
            continue;
        }
        const DWORD reg = t & 0x1F;
        if (count > kColor || reg >= kInputs || (t & 0x0FF0FFE0) != 0) return false;
        // A register named twice is kept twice, and Run reads the fields in this order, so the
        // later one overwrites the components it supplies.
        fields.push_back(Field{static_cast<int>(reg), offset, count});
        offset += FieldSize(count);
    }
    return false;
}

bool VertexOpcode(DWORD op) {
    switch (op) {
        case kNop: case kMov: case kAdd: case kSub: case kMul: case kMad: case kDp3: case kDp4: case kMin:
        case kMax: case kSlt: case kSge: case kRcp: case kRsq: case kM4x4: case kM4x3: case kM3x4:
        case kM3x3: case kM3x2: return true;
        default: return false;
    }
}

bool ValidSource(const Source& s, DWORD op) {
    int rows = 0;
    switch (op) {
        case kM4x4: case kM3x4: rows = 3; break;
        case kM4x3: case kM3x3: rows = 2; break;
        case kM3x2: rows = 1; break;
        default: break;
    }
    if (s.modifier != kModNone && s.modifier != kModNeg) return false;
    // Fetch applies the row offset to constants alone, so a macro on another register type would
    // read the same row each time.
    if (rows > 0 && s.type != kConst) return false;
    switch (s.type) {
        case kInput: return s.number < kInputs;
        case kTemp: return s.number < kTemps;
        // The last row must fit too: m4x4 starting at constant 92 reads up to 95 and passes, while
        // 93 would reach 96 and fails.
        case kConst: return s.number + static_cast<DWORD>(rows) < kConstants;
        default: return false;
    }
}

bool ValidDest(const Instruction& in) {
    if (in.saturate || in.shift != 0 || in.coIssue) return false;
    switch (in.destType) {
        case kTemp: return in.destNumber < kTemps;
        case kRasterOut: return in.destNumber == 0;
        case kAttrOut: return in.destNumber < 2;
        case kTexCrdOut: return in.destNumber < kMaxTexCoordSets;
        default: return false;
    }
}

// The number of texture coordinate sets written; -1 when the program is not
// one this interpreter runs (oPos must be written).
int Check(const Program& p) {
    if ((p.version & 0xFFFF) > 0x0101) return -1;
    bool position = false;
    int sets = 0;
    for (const Instruction& in : p.code) {
        if (!VertexOpcode(in.opcode)) return -1;
        if (!in.hasDest) continue;
        if (!ValidDest(in)) return -1;
        for (int k = 0; k < in.sources; ++k) {
            // The second source of a matrix macro is its first row.
            if (!ValidSource(in.src[k], k == 1 ? in.opcode : kMov)) return -1;
        }
        position = position || in.destType == kRasterOut;
        // The highest set number decides, not how many are written: a program that writes only set
        // 2 reports 3.
        if (in.destType == kTexCrdOut) sets = std::max(sets, static_cast<int>(in.destNumber) + 1);
    }
    return position ? sets : -1;
}

class VertexCompiler final : public IVertexShaderCompiler {
public:
    std::shared_ptr<const IVertexProgram> Compile(const std::vector<DWORD>& declaration,
                                                  const std::vector<DWORD>& function) override {
        std::vector<Field> fields;
        Program program;
        std::string error;
        if (!ParseDeclaration(declaration, fields) || !Decode(function, kVertexVersion, program, error)) return nullptr;
        const int sets = Check(program);
        if (sets < 0) return nullptr;
        return std::make_shared<VertexProgram>(std::move(fields), std::move(program), sets);
    }
};

}  // namespace

IVertexShaderCompiler& BuiltInVertexShaderCompiler() {
    // Built on first use and shared by all callers; the compiler has no fields, so calls share no
    // state through it.
    static VertexCompiler compiler;
    return compiler;
}

}  // namespace d3d8
