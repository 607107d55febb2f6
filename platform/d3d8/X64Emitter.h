// A small x86-64 machine-code writer for the pixel programs compiled at run
// time: the vector instructions they need, either AVX-512 over 512-bit
// registers (EVEX encoded) with mask registers, or AVX2 over 256-bit ones
// (VEX encoded) with masks as vectors of all-ones lanes; a few
// general-register instructions and jumps; and the executable memory the
// code then runs from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace d3d8::x64 {

enum Gpr : uint8_t { rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8, r9, r10, r11, r12, r13, r14, r15, kNoGpr = 0xFF };

// A memory operand: [base + index * scale + disp].  With `broadcast`, one
// 32-bit value read and spread over all sixteen lanes ({1to16}).
struct Mem {
    Gpr base = rax;
    int32_t disp = 0;
    Gpr index = kNoGpr;
    uint8_t scale = 1;  // 1, 2, 4 or 8
    bool broadcast = false;
};

inline Mem At(Gpr base, int32_t disp = 0) { return Mem{base, disp}; }
inline Mem At(Gpr base, Gpr index, int32_t disp) { return Mem{base, disp, index}; }
inline Mem Spread(Gpr base, int32_t disp) { return Mem{base, disp, kNoGpr, 1, true}; }

// Vector operations of the form dst = src1 op src2 (packed single or dword).
// PermT2D: dst = lanes of the table dst (indices 0-15) and src2 (16-31)
// picked by src1's low five bits (vpermt2d).  FmaddPs: dst = dst * src2 +
// src1 rounded once (vfmadd132ps).  PermD: dst = lanes of src2 picked by
// src1 (vpermd).  BlendMPs and PermT2D are AVX-512 only (FmaddPs needs FMA3
// under AVX2); EqualD (all ones where equal: vpcmpeqd) AVX2 only.
enum class VOp : uint8_t {
    AddPs, SubPs, MulPs, MaxPs, MinPs, BlendMPs, AndD, OrD, XorD, AddD, SubD, MaxSD, MinSD, MulLoD, PermT2D, FmaddPs,
    EqualD, MinUD, PermD
};

// Comparison predicates of vcmpps.
enum Predicate : uint8_t { kGeOq = 0x1D, kGtOq = 0x1E };
// Predicates of vpcmpud.
enum IntPredicate : uint8_t { kUnsignedNotBelow = 5 };

enum Cond : uint8_t { kCarry = 0x2, kNoCarry = 0x3, kEqual = 0x4, kNotEqual = 0x5, kLess = 0xC };

class X64Emitter {
public:
    struct Label {
        int id = -1;
    };

    // AVX-512 (`wide`), or AVX2.
    explicit X64Emitter(bool wide = true) : wide_(wide) {}
    bool wide() const { return wide_; }

    // Vector registers are 0-31 (AVX2: 0-15), mask registers 1-7 (0: no
    // mask; AVX2 takes none).  `zero` clears the lanes the mask leaves out
    // instead of keeping them.  With AVX2 a comparison's `k` is a vector
    // register (all ones where true) and a broadcast memory operand is not
    // encodable.
    void Op(VOp op, int dst, int src1, int src2, int mask = 0, bool zero = false);
    void Op(VOp op, int dst, int src1, const Mem& src2, int mask = 0, bool zero = false);
    void Load(int dst, const Mem& m, int mask = 0, bool zero = false);  // vmovups
    void Store(const Mem& m, int src, int mask = 0);                     // vmovups
    void Broadcast(int dst, const Mem& m);                               // vbroadcastss
    void Move(int dst, int src);                                         // vmovaps
    void Compare(int k, int src1, int src2, Predicate p);                // vcmpps k, src1, src2
    void Compare(int k, int src1, const Mem& src2, Predicate p);
    // vpcmpud k{mask}, src1, src2
    void CompareUnsigned(int k, int src1, const Mem& src2, IntPredicate p, int mask = 0);
    void TestBits(int k, int src1, const Mem& src2);  // vptestmd k, src1, src2
    // vshufi32x4 dst, src1, src2, order (128-bit blocks)
    void ShuffleBlocks(int dst, int src1, int src2, uint8_t order);
    void ShuffleDwords(int dst, int src, uint8_t order);  // vpshufd
    void SwapHalves(int dst, int src);                    // AVX2: vperm2i128 $1 (the 128-bit halves swapped)
    void ShiftRight(int dst, int src, uint8_t bits);  // vpsrld
    void ShiftLeft(int dst, int src, uint8_t bits);   // vpslld
    void IntToFloat(int dst, int src);                // vcvtdq2ps
    void FloatToIntDown(int dst, int src);            // vcvtps2dq {rd-sae}; AVX2: vroundps $9, vcvttps2dq
    void FloatToIntTruncated(int dst, int src);       // vcvttps2dq
    // vpgatherdd dst{k}, [base + index * 4]: the lanes of mask k (cleared
    // when done; AVX2: a vector register); dst, index and k must differ.
    void Gather(int dst, int k, Gpr base, int index);
    // AVX2 only: dst = mask's lanes' sign ? b : a (vblendvps); dst = the
    // lanes of [m] where mask's sign is set, else 0, no fault past them
    // (vpmaskmovd); xmm(dst) = src (vmovd); dst = src's first lane spread
    // (vpbroadcastd); flags of vptest a, b (CF: b & ~a is 0).
    void BlendV(int dst, int a, int b, int mask);
    void MaskedLoad(int dst, int mask, const Mem& m);
    void VectorFrom(int dst, Gpr src);
    void SpreadLane0(int dst, int src);
    void TestVectors(int a, int b);
    void Lane0(Gpr dst, int src);   // vmovd dst, xmm(src)
    void Prefetch(const Mem& m);    // prefetcht0
    void MaskFrom(int k, Gpr src);  // kmovw k, src (low 16 bits)
    void MaskOf(int k, int src);    // kmovw k, k(src)
    void MaskTest(int a, int b);        // kortestw a, b: ZF when a | b is 0
    void Vzeroupper();

    void Load64(Gpr dst, const Mem& m);      // mov r64, [m]
    void Load16(Gpr dst, const Mem& m);      // movzx r32, word [m]
    void Load8(Gpr dst, const Mem& m);       // movzx r32, byte [m]
    void Move64(Gpr dst, uint64_t value);    // mov r64, imm64
    void Add64(Gpr dst, int32_t value);      // add r64, imm32
    void ShiftLeft64(Gpr dst, uint8_t bits);  // shl r64, imm8
    void Compare64(Gpr a, Gpr b);            // cmp a, b
    void Test64(Gpr a, Gpr b);               // test a, b
    void Ret();

    Label NewLabel();
    void Bind(Label l);
    void Jump(Label l);             // jmp rel32
    void Jump(Cond c, Label l);     // jcc rel32

    // The code, every jump resolved; empty when a label was never bound.
    std::vector<uint8_t> Finish();
    const std::vector<uint8_t>& bytes() const { return code_; }

private:
    struct Rm {
        bool memory = false;
        int reg = 0;  // register operand (vector, mask or general)
        Mem mem;
        bool vsib = false;  // mem.index names a vector register
        int vindex = 0;
    };
    // `n`: the memory operand's size in bytes (the unit of a one-byte
    // displacement); a broadcast's is its element's.
    void Evex(int map, int pp, bool w, uint8_t opcode, int reg, int vvvv, const Rm& rm, int mask, bool zero, int ll,
              bool b, int n = 64);
    void Vex(int map, int pp, bool w, uint8_t opcode, int reg, int vvvv, const Rm& rm, int l = 0);
    void Rex(bool w, int reg, const Rm& rm, bool always = false);
    void Immediate64(int operation, Gpr dst, int32_t value);  // 81 /operation: dst op= imm32
    void Registers64(uint8_t opcode, Gpr a, Gpr b);           // opcode /r: a, b
    void ModRm(int reg, const Rm& rm, int n = 1);
    void Put(uint8_t b) { code_.push_back(b); }
    void Put32(uint32_t v);
    static Rm Reg(int r) {
        Rm rm;
        rm.reg = r;
        return rm;
    }
    static Rm Memory(const Mem& m) {
        Rm rm;
        rm.memory = true;
        rm.mem = m;
        return rm;
    }

    // A vector instruction in the form of the width: EVEX over 512 bits, or
    // VEX over 256 (no mask, no broadcast).
    void Vector(int map, int pp, uint8_t opcode, int reg, int vvvv, const Rm& rm, int mask = 0, bool zero = false,
                bool b = false, int n = 64);

    bool wide_;
    std::vector<uint8_t> code_;
    std::vector<int> labels_;                      // offsets, -1 until bound
    std::vector<std::pair<size_t, int>> fixups_;  // rel32 places, label
};

// Machine code copied into memory that is executable and no longer writable.
class ExecutableCode {
public:
    // Null when the system refuses executable memory.
    static std::unique_ptr<ExecutableCode> Create(const std::vector<uint8_t>& code);
    ~ExecutableCode();
    ExecutableCode(const ExecutableCode&) = delete;
    ExecutableCode& operator=(const ExecutableCode&) = delete;

    template <class F>
    F* As() const {
        return reinterpret_cast<F*>(memory_);
    }
    // Whether it holds the same code as `other`.
    bool Same(const ExecutableCode& other) const;

private:
    ExecutableCode(void* memory, size_t size, size_t length) : memory_(memory), size_(size), length_(length) {}
    void* memory_;
    size_t size_;    // mapped
    size_t length_;  // of the code
};

}  // namespace d3d8::x64
