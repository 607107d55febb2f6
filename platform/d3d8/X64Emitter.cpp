// Instruction encoding: EVEX for the 512-bit vector instructions, VEX for
// the mask moves, REX for the general registers; memory operands with the
// shortest displacement each form allows.
#include "platform/d3d8/X64Emitter.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace d3d8::x64 {
namespace {

// Appends x86-64 machine code to one buffer, instruction by instruction, and places the finished
// bytes in executable memory. The public methods choose an opcode and its operands; many vector
// ones go through Vector, which takes Evex or Vex by the width fixed at construction. Both write
// the prefix and opcode and end in ModRm, after which the caller adds any immediate byte, and that
// order must hold. Jumps leave a zero displacement and a fixup, which Finish resolves once the
// labels are bound; ExecutableCode::Create then takes the result.
struct Encoding {
    uint8_t map, pp, opcode;  // map 1: 0F, 2: 0F38; pp 0: none, 1: 66
};

Encoding EncodingOf(VOp op) {
    switch (op) {
        case VOp::AddPs: return {1, 0, 0x58};
        case VOp::SubPs: return {1, 0, 0x5C};
        case VOp::MulPs: return {1, 0, 0x59};
        case VOp::MaxPs: return {1, 0, 0x5F};
        case VOp::MinPs: return {1, 0, 0x5D};
        case VOp::BlendMPs: return {2, 1, 0x65};
        case VOp::AndD: return {1, 1, 0xDB};
        case VOp::OrD: return {1, 1, 0xEB};
        case VOp::XorD: return {1, 1, 0xEF};
        case VOp::AddD: return {1, 1, 0xFE};
        case VOp::SubD: return {1, 1, 0xFA};
        case VOp::MaxSD: return {2, 1, 0x3D};
        case VOp::MinSD: return {2, 1, 0x39};
        case VOp::MulLoD: return {2, 1, 0x40};
        case VOp::PermT2D: return {2, 1, 0x7E};
        case VOp::FmaddPs: return {2, 1, 0x98};
        case VOp::EqualD: return {1, 1, 0x76};
        case VOp::MinUD: return {2, 1, 0x3B};
        case VOp::PermD: return {2, 1, 0x36};
    }
    return {1, 0, 0x58};
}

int Bit(int value, int bit) { return (value >> bit) & 1; }

uint8_t ScaleBits(uint8_t scale) { return scale == 8 ? 3 : scale == 4 ? 2 : scale == 2 ? 1 : 0; }

}  // namespace

void X64Emitter::Put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Put(static_cast<uint8_t>(v >> (8 * i)));
}

// A memory operand takes the shortest displacement: none (but from rbp or
// r13), one byte (EVEX: in units of the operand's size `n`), or four.
void X64Emitter::ModRm(int reg, const Rm& rm, int n) {
    const int r = (reg & 7) << 3;
    if (!rm.memory) {
        Put(static_cast<uint8_t>(0xC0 | r | (rm.reg & 7)));
        return;
    }
    const Mem& m = rm.mem;
    // With mod 00 the code for rbp and r13 means no base register at all, so a zero displacement
    // from them is written out as one zero byte.
    const bool none = m.disp == 0 && (m.base & 7) != rbp;
    // A one-byte displacement counts units of n: 128 with n = 64 is stored as 2, while 100 is no
    // multiple and takes four bytes, as does 128 with n = 1, past the limit of 127.
    const bool small = m.disp % n == 0 && m.disp / n >= -128 && m.disp / n <= 127;
    const int mod = none ? 0x00 : small ? 0x40 : 0x80;
    const bool indexed = rm.vsib || m.index != kNoGpr;
    // Low bits 100 in the r/m field announce a SIB byte, so rsp and r12 as base need one even
    // without an index; index 4 then stands for none.
    if (!indexed && (m.base & 7) != rsp) {
        Put(static_cast<uint8_t>(mod | r | (m.base & 7)));
    } else {
        Put(static_cast<uint8_t>(mod | r | 4));
        const int index = rm.vsib ? rm.vindex & 7 : indexed ? m.index & 7 : 4;
        Put(static_cast<uint8_t>(ScaleBits(m.scale) << 6 | index << 3 | (m.base & 7)));
    }
    if (none) return;
    if (small) {
        Put(static_cast<uint8_t>(static_cast<int8_t>(m.disp / n)));
        return;
    }
    Put32(static_cast<uint32_t>(m.disp));
}

void X64Emitter::Evex(int map, int pp, bool w, uint8_t opcode, int reg, int vvvv, const Rm& rm, int mask, bool zero,
                      int ll, bool b, int n) {
    // These hold the register number bits that ModRm has no room for. X doubles as bit 4 of a
    // register operand, and the top vvvv bit as bit 4 of a vector index, so a gather must leave
    // vvvv at 0.
    int x = 0, bb = 0, vHigh = Bit(vvvv, 4);
    if (!rm.memory) {
        bb = Bit(rm.reg, 3);
        x = Bit(rm.reg, 4);
    } else {
        bb = Bit(rm.mem.base, 3);
        if (rm.vsib) {
            x = Bit(rm.vindex, 3);
            vHigh = Bit(rm.vindex, 4);
        } else if (rm.mem.index != kNoGpr) {
            x = Bit(rm.mem.index, 3);
        }
    }
    Put(0x62);
    Put(static_cast<uint8_t>((!Bit(reg, 3)) << 7 | (!x) << 6 | (!bb) << 5 | (!Bit(reg, 4)) << 4 | map));
    Put(static_cast<uint8_t>(w << 7 | ((~vvvv) & 15) << 3 | 4 | pp));
    Put(static_cast<uint8_t>(zero << 7 | ll << 5 | b << 4 | (!vHigh) << 3 | (mask & 7)));
    Put(opcode);
    // A broadcast reads a single 32-bit value, so its displacement is counted in units of 4 rather
    // than the vector size.
    ModRm(reg, rm, b && rm.memory ? 4 : n);
}

// Uses the three-byte prefix throughout. It has no place for bit 4 of a register, which limits
// operands to 0-15, and its displacements aren't scaled, so ModRm keeps n at 1.
void X64Emitter::Vex(int map, int pp, bool w, uint8_t opcode, int reg, int vvvv, const Rm& rm, int l) {
    const int x = !rm.memory ? 0 : rm.vsib ? Bit(rm.vindex, 3) : rm.mem.index != kNoGpr ? Bit(rm.mem.index, 3) : 0;
    const int b = rm.memory ? Bit(rm.mem.base, 3) : Bit(rm.reg, 3);
    Put(0xC4);
    Put(static_cast<uint8_t>((!Bit(reg, 3)) << 7 | (!x) << 6 | (!b) << 5 | map));
    Put(static_cast<uint8_t>(w << 7 | ((~vvvv) & 15) << 3 | l << 2 | pp));
    Put(opcode);
    ModRm(reg, rm);
}

void X64Emitter::Rex(bool w, int reg, const Rm& rm, bool always) {
    const int x = rm.memory && rm.mem.index != kNoGpr ? Bit(rm.mem.index, 3) : 0;
    const int b = rm.memory ? Bit(rm.mem.base, 3) : Bit(rm.reg, 3);
    const int rex = 0x40 | w << 3 | Bit(reg, 3) << 2 | x << 1 | b;
    if (rex != 0x40 || always) Put(static_cast<uint8_t>(rex));
}

// In the VEX form mask, zero, b and n are dropped without notice; AVX2 code selects lanes with
// BlendV or MaskedLoad instead.
void X64Emitter::Vector(int map, int pp, uint8_t opcode, int reg, int vvvv, const Rm& rm, int mask, bool zero, bool b,
                        int n) {
    if (wide_) {
        Evex(map, pp, false, opcode, reg, vvvv, rm, mask, zero, 2, b, n);
        return;
    }
    Vex(map, pp, false, opcode, reg, vvvv, rm, 1);
}

void X64Emitter::Op(VOp op, int dst, int src1, int src2, int mask, bool zero) {
    const Encoding e = EncodingOf(op);
    Vector(e.map, e.pp, e.opcode, dst, src1, Reg(src2), mask, zero);
}

void X64Emitter::Op(VOp op, int dst, int src1, const Mem& src2, int mask, bool zero) {
    const Encoding e = EncodingOf(op);
    Vector(e.map, e.pp, e.opcode, dst, src1, Memory(src2), mask, zero, src2.broadcast);
}

// The unused second source is passed as 0, which the prefix stores inverted as 1111, the value the
// processor demands for it.
void X64Emitter::Load(int dst, const Mem& m, int mask, bool zero) { Vector(1, 0, 0x10, dst, 0, Memory(m), mask, zero); }

void X64Emitter::Store(const Mem& m, int src, int mask) { Vector(1, 0, 0x11, src, 0, Memory(m), mask); }

void X64Emitter::Broadcast(int dst, const Mem& m) { Vector(2, 1, 0x18, dst, 0, Memory(m), 0, false, false, 4); }

void X64Emitter::Move(int dst, int src) { Vector(1, 0, 0x28, dst, 0, Reg(src)); }

void X64Emitter::Compare(int k, int src1, int src2, Predicate p) {
    Vector(1, 0, 0xC2, k, src1, Reg(src2));
    Put(p);
}

void X64Emitter::Compare(int k, int src1, const Mem& src2, Predicate p) {
    Vector(1, 0, 0xC2, k, src1, Memory(src2), 0, false, src2.broadcast);
    Put(p);
}

// Encoded as EVEX whatever the width, so this needs a wide emitter, as do TestBits and
// ShuffleBlocks.
void X64Emitter::CompareUnsigned(int k, int src1, const Mem& src2, IntPredicate p, int mask) {
    Evex(3, 1, false, 0x1E, k, src1, Memory(src2), mask, false, 2, src2.broadcast);
    Put(p);
}

void X64Emitter::TestBits(int k, int src1, const Mem& src2) {
    Evex(2, 1, false, 0x27, k, src1, Memory(src2), 0, false, 2, src2.broadcast);
}

// Two bits of order pick each block, the lower two blocks from src1 and the upper two from src2:
// 0x4E with one register as both sources swaps its 256-bit halves.
void X64Emitter::ShuffleBlocks(int dst, int src1, int src2, uint8_t order) {
    Evex(3, 1, false, 0x43, dst, src1, Reg(src2), 0, false, 2, false);
    Put(order);
}

void X64Emitter::ShuffleDwords(int dst, int src, uint8_t order) {
    Vector(1, 1, 0x70, dst, 0, Reg(src));
    Put(order);
}

void X64Emitter::SwapHalves(int dst, int src) {
    Vex(3, 1, false, 0x46, dst, src, Reg(src), 1);
    Put(0x01);
}

// The 2 in the reg field is part of the opcode (6 for the left shift), so the destination moves to
// vvvv.
void X64Emitter::ShiftRight(int dst, int src, uint8_t bits) {
    Vector(1, 1, 0x72, 2, dst, Reg(src));
    Put(bits);
}

void X64Emitter::ShiftLeft(int dst, int src, uint8_t bits) {
    Vector(1, 1, 0x72, 6, dst, Reg(src));
    Put(bits);
}

void X64Emitter::FloatToIntTruncated(int dst, int src) { Vector(1, 2, 0x5B, dst, 0, Reg(src)); }

void X64Emitter::IntToFloat(int dst, int src) { Vector(1, 0, 0x5B, dst, 0, Reg(src)); }

// The rounding mode rides in L'L when EVEX.b is set on a register form: 01
// rounds down.  AVX2 rounds down first (exactly), then truncates.
void X64Emitter::FloatToIntDown(int dst, int src) {
    if (wide_) {
        Evex(1, 1, false, 0x5B, dst, 0, Reg(src), 0, false, 1, true);
        return;
    }
    // Rounding first leaves the truncation nothing to change: -1.5 becomes -2, where truncating
    // alone would give -1.
    Vex(3, 1, false, 0x08, dst, 0, Reg(src), 1);
    Put(0x09);  // toward negative infinity, no precision exception
    FloatToIntTruncated(dst, dst);
}

void X64Emitter::Gather(int dst, int k, Gpr base, int index) {
    // The index register travels in vindex; the vsib flag alone makes ModRm write the SIB byte,
    // with scale 4 for 32-bit elements. The instruction clears its mask, so each gather needs a
    // fresh one.
    Rm rm = Memory(Mem{base, 0, kNoGpr, 4});
    rm.vsib = true;
    rm.vindex = index;
    if (wide_) {
        Evex(2, 1, false, 0x90, dst, 0, rm, k, false, 2, false, 4);
        return;
    }
    Vex(2, 1, false, 0x90, dst, k, rm, 1);
}

void X64Emitter::BlendV(int dst, int a, int b, int mask) {
    Vex(3, 1, false, 0x4A, dst, a, Reg(b), 1);
    // The fourth register goes in the upper half of the immediate: mask 5 is written as 0x50.
    Put(static_cast<uint8_t>(mask << 4));
}

void X64Emitter::MaskedLoad(int dst, int mask, const Mem& m) { Vex(2, 1, false, 0x8C, dst, mask, Memory(m), 1); }

void X64Emitter::VectorFrom(int dst, Gpr src) { Vex(1, 1, false, 0x6E, dst, 0, Reg(src), 0); }

void X64Emitter::SpreadLane0(int dst, int src) { Vex(2, 1, false, 0x58, dst, 0, Reg(src), 1); }

void X64Emitter::TestVectors(int a, int b) { Vex(2, 1, false, 0x17, a, 0, Reg(b), 1); }

void X64Emitter::Lane0(Gpr dst, int src) {
    if (wide_) {
        Evex(1, 1, false, 0x7E, src, 0, Reg(dst), 0, false, 0, false);
        return;
    }
    Vex(1, 1, false, 0x7E, src, 0, Reg(dst), 0);
}

void X64Emitter::Prefetch(const Mem& m) {
    Rex(false, 1, Memory(m));
    Put(0x0F);
    Put(0x18);
    ModRm(1, Memory(m));
}

void X64Emitter::MaskFrom(int k, Gpr src) { Vex(1, 0, false, 0x92, k, 0, Reg(src)); }

void X64Emitter::MaskOf(int k, int src) { Vex(1, 0, false, 0x90, k, 0, Reg(src)); }

// The carry flag is set when a | b covers all 16 lanes, so kCarry after it means every lane is on.
void X64Emitter::MaskTest(int a, int b) { Vex(1, 0, false, 0x98, a, 0, Reg(b)); }

void X64Emitter::Vzeroupper() {
    Put(0xC5);
    Put(0xF8);
    Put(0x77);
}

void X64Emitter::Load64(Gpr dst, const Mem& m) {
    Rex(true, dst, Memory(m));
    Put(0x8B);
    ModRm(dst, Memory(m));
}

void X64Emitter::Load16(Gpr dst, const Mem& m) {
    Rex(false, dst, Memory(m));
    Put(0x0F);
    Put(0xB7);
    ModRm(dst, Memory(m));
}

void X64Emitter::Load8(Gpr dst, const Mem& m) {
    Rex(false, dst, Memory(m));
    Put(0x0F);
    Put(0xB6);
    ModRm(dst, Memory(m));
}

void X64Emitter::Move64(Gpr dst, uint64_t value) {
    Put(static_cast<uint8_t>(0x48 | Bit(dst, 3)));
    Put(static_cast<uint8_t>(0xB8 + (dst & 7)));
    for (int i = 0; i < 8; ++i) Put(static_cast<uint8_t>(value >> (8 * i)));
}

void X64Emitter::Immediate64(int operation, Gpr dst, int32_t value) {
    // The reg field carries the operation number, so only dst needs an extension bit. The
    // processor sign-extends the value to 64 bits, which lets Add64 subtract.
    Rex(true, 0, Reg(dst));
    Put(0x81);
    ModRm(operation, Reg(dst));
    Put32(static_cast<uint32_t>(value));
}

// Here a is in r/m and b in reg, so Compare64 sets flags for a - b and kLess then means signed a <
// b.
void X64Emitter::Registers64(uint8_t opcode, Gpr a, Gpr b) {
    Rex(true, b, Reg(a));
    Put(opcode);
    ModRm(b, Reg(a));
}

void X64Emitter::Add64(Gpr dst, int32_t value) { Immediate64(0, dst, value); }

void X64Emitter::ShiftLeft64(Gpr dst, uint8_t bits) {
    Rex(true, 0, Reg(dst));
    Put(0xC1);
    ModRm(4, Reg(dst));
    Put(bits);
}

void X64Emitter::Compare64(Gpr a, Gpr b) { Registers64(0x39, a, b); }

void X64Emitter::Test64(Gpr a, Gpr b) { Registers64(0x85, a, b); }

void X64Emitter::Ret() { Put(0xC3); }

X64Emitter::Label X64Emitter::NewLabel() {
    labels_.push_back(-1);
    return Label{static_cast<int>(labels_.size()) - 1};
}

// A label may be bound before or after the jumps that use it, since only Finish reads the offset.
void X64Emitter::Bind(Label l) { labels_[static_cast<size_t>(l.id)] = static_cast<int>(code_.size()); }

void X64Emitter::Jump(Label l) {
    Put(0xE9);
    fixups_.emplace_back(code_.size(), l.id);
    Put32(0);
}

void X64Emitter::Jump(Cond c, Label l) {
    Put(0x0F);
    Put(static_cast<uint8_t>(0x80 | c));
    fixups_.emplace_back(code_.size(), l.id);
    Put32(0);
}

std::vector<uint8_t> X64Emitter::Finish() {
    for (const auto& [at, label] : fixups_) {
        const int target = labels_[static_cast<size_t>(label)];
        if (target < 0) return {};
        // The displacement counts from the end of its own four bytes: a field at 11 with its
        // target at 40 gets 40 - 15 = 25.
        const auto rel = static_cast<uint32_t>(target - static_cast<int>(at + 4));
        std::memcpy(&code_[at], &rel, 4);
    }
    fixups_.clear();
    return code_;
}

std::unique_ptr<ExecutableCode> ExecutableCode::Create(const std::vector<uint8_t>& code) {
    if (code.empty()) return nullptr;
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = (code.size() + page - 1) / page * page;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    // The copy must come before mprotect, which takes write access away.
    std::memcpy(memory, code.data(), code.size());
    if (mprotect(memory, size, PROT_READ | PROT_EXEC) != 0) {
        munmap(memory, size);
        return nullptr;
    }
    return std::unique_ptr<ExecutableCode>(new ExecutableCode(memory, size, code.size()));
}

// Pointers obtained from As become invalid here, so the object must outlive every call through
// them.
ExecutableCode::~ExecutableCode() { munmap(memory_, size_); }

bool ExecutableCode::Same(const ExecutableCode& other) const {
    // Compares the code length, not the mapped size, so the page padding plays no part.
    return length_ == other.length_ && std::memcmp(memory_, other.memory_, length_) == 0;
}

}  // namespace d3d8::x64
