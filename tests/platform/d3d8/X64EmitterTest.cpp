// The machine-code writer: each instruction form the generated pixel code
// uses, with registers from both halves of the register files, against the
// bytes GNU objdump reads back as the instruction named beside them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/d3d8/X64Emitter.h"

namespace {

using namespace d3d8::x64;

// Turns each byte into two lower-case hex digits and a space, so {0xc5, 0xf8, 0x77} becomes "c5 f8
// 77". The result must match the byte strings in the tables character for character, so upper-case
// digits or other spacing would break every row.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    // Exactly two digits, a space and the terminating zero; a uint8_t never needs more than two
    // hex digits.
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x ", v);
        s += b;
    }
    // Drops the space after the last byte. The check matters because pop_back on an empty string
    // is undefined, and an emitter may finish with no bytes.
    if (!s.empty()) s.pop_back();
    return s;
}

// One row of a table: a call on the emitter and the bytes it must leave. The instruction text is
// in AT&T order, with the destination last, while the emitter calls take the destination first:
// "vaddps %zmm3,%zmm2,%zmm1" is Op(VOp::AddPs, 1, 2, 3).
struct Case {
    // Only printed when the row fails; nothing compares it with the bytes, so a new row needs both
    // taken from the same disassembly.
    const char* instruction;
    // A std::function, so that lambdas of different types fit in one array.
    std::function<void(X64Emitter&)> emit;
    // Compared by content, since the other side of the EXPECT_EQ is a std::string.
    const char* bytes;
};

// Each case's bytes, written at one width (AVX-512 `wide`, or AVX2).
template <size_t N>
void ExpectBytes(const Case (&cases)[N], bool wide) {
    for (const Case& c : cases) {
        // A new emitter for each row, or the bytes of earlier rows would stand in front of this
        // one's.
        X64Emitter e(wide);
        c.emit(e);
        // EXPECT rather than ASSERT, so one wrong encoding does not hide the rows after it.
        EXPECT_EQ(Hex(e.Finish()), c.bytes) << c.instruction;
    }
}

// The vector rows with the 62 prefix hold register numbers partly inverted. In "62 f1 6c 48 58 cb"
// the last byte gives registers 1 and 3, and the four inverted bits 1101 in 6c give register 2.
// The fourth byte carries the width and modifiers: 48 is plain 512-bit, 4a adds mask k2, c9 is k1
// with zeroing, 58 spreads one memory float, and 38 rounds down. Registers above 7 and above 15
// flip further bits, which is why the rows mix low and high numbers.
TEST(X64Emitter, EncodesEachInstructionForm) {
    // Short displacements in the 62 forms count in units of the memory operand: 64 bytes for a
    // full vector, 4 for a spread float. So 0x100 is stored as 04, and 0x1fc spread as 7f, the
    // largest signed byte; 0x200 would be 0x80 units and takes four bytes instead. 0x44 is no
    // multiple of 64 and takes four bytes too. A base of r13 needs a displacement even when it is
    // zero (55 00), and rsp or r12 needs an extra index byte (24).
    const Case cases[] = {
        {"vaddps %zmm3,%zmm2,%zmm1", [](X64Emitter& e) { e.Op(VOp::AddPs, 1, 2, 3); }, "62 f1 6c 48 58 cb"},
        {"vsubps %zmm9,%zmm30,%zmm17", [](X64Emitter& e) { e.Op(VOp::SubPs, 17, 30, 9); }, "62 c1 0c 40 5c c9"},
        {"vmulps 0x100(%rdi),%zmm16,%zmm8", [](X64Emitter& e) { e.Op(VOp::MulPs, 8, 16, At(rdi, 0x100)); }, "62 71 7c 40 59 47 04"},
        {"vmaxps 0x40(%r8){1to16},%zmm0,%zmm31", [](X64Emitter& e) { e.Op(VOp::MaxPs, 31, 0, Spread(r8, 0x40)); }, "62 41 7c 58 5f 78 10"},
        {"vminps 0x1234(%r9,%rdx,1),%zmm6,%zmm5", [](X64Emitter& e) { e.Op(VOp::MinPs, 5, 6, At(r9, rdx, 0x1234)); }, "62 d1 4c 48 5d ac 11 34 12 00 00"},
        {"vblendmps %zmm22,%zmm21,%zmm20{%k3}", [](X64Emitter& e) { e.Op(VOp::BlendMPs, 20, 21, 22, 3); }, "62 a2 55 43 65 e6"},
        {"vpandd 0x8(%rsp){1to16},%zmm2,%zmm1", [](X64Emitter& e) { e.Op(VOp::AndD, 1, 2, Spread(rsp, 8)); }, "62 f1 6d 58 db 4c 24 02"},
        {"vpord %zmm3,%zmm2,%zmm1{%k1}{z}", [](X64Emitter& e) { e.Op(VOp::OrD, 1, 2, 3, 1, true); }, "62 f1 6d c9 eb cb"},
        {"vpxord %zmm0,%zmm0,%zmm0", [](X64Emitter& e) { e.Op(VOp::XorD, 0, 0, 0); }, "62 f1 7d 48 ef c0"},
        {"vpaddd %zmm11,%zmm10,%zmm9", [](X64Emitter& e) { e.Op(VOp::AddD, 9, 10, 11); }, "62 51 2d 48 fe cb"},
        {"vpsubd %zmm11,%zmm10,%zmm9{%k2}", [](X64Emitter& e) { e.Op(VOp::SubD, 9, 10, 11, 2); }, "62 51 2d 4a fa cb"},
        {"vpmaxsd %zmm14,%zmm13,%zmm12", [](X64Emitter& e) { e.Op(VOp::MaxSD, 12, 13, 14); }, "62 52 15 48 3d e6"},
        {"vpminsd 0x4(%r12),%zmm13,%zmm12", [](X64Emitter& e) { e.Op(VOp::MinSD, 12, 13, At(r12, 4)); }, "62 52 15 48 39 a4 24 04 00 00 00"},
        {"vpmulld %zmm27,%zmm26,%zmm25", [](X64Emitter& e) { e.Op(VOp::MulLoD, 25, 26, 27); }, "62 02 2d 40 40 cb"},
        {"vmovups 0x40(%r13,%rcx,1),%zmm3", [](X64Emitter& e) { e.Load(3, At(r13, rcx, 64)); }, "62 d1 7c 48 10 5c 0d 01"},
        {"vmovups (%rax),%zmm19{%k4}{z}", [](X64Emitter& e) { e.Load(19, At(rax), 4, true); }, "62 e1 7c cc 10 18"},
        {"vmovups %zmm28,-0x40(%rbp,%r11,1)", [](X64Emitter& e) { e.Store(At(rbp, r11, -64), 28); }, "62 21 7c 48 11 64 1d ff"},
        {"vmovups %zmm7,(%rsi){%k2}", [](X64Emitter& e) { e.Store(At(rsi), 7, 2); }, "62 f1 7c 4a 11 3e"},
        {"vbroadcastss 0xc(%r15),%zmm12", [](X64Emitter& e) { e.Broadcast(12, At(r15, 12)); }, "62 52 7d 48 18 67 03"},
        {"vmovaps %zmm29,%zmm4", [](X64Emitter& e) { e.Move(4, 29); }, "62 91 7c 48 28 e5"},
        {"vcmpge_oqps %zmm5,%zmm4,%k1", [](X64Emitter& e) { e.Compare(1, 4, 5, kGeOq); }, "62 f1 5c 48 c2 cd 1d"},
        {"vcmpgt_oqps 0x4(%rdi){1to16},%zmm24,%k7", [](X64Emitter& e) { e.Compare(7, 24, Spread(rdi, 4), kGtOq); }, "62 f1 3c 50 c2 7f 01 1e"},
        {"vpsrld $0x10,%zmm3,%zmm18", [](X64Emitter& e) { e.ShiftRight(18, 3, 16); }, "62 f1 6d 40 72 d3 10"},
        {"vpslld $0x8,%zmm20,%zmm3", [](X64Emitter& e) { e.ShiftLeft(3, 20, 8); }, "62 b1 65 48 72 f4 08"},
        {"vcvtdq2ps %zmm22,%zmm21", [](X64Emitter& e) { e.IntToFloat(21, 22); }, "62 a1 7c 48 5b ee"},
        {"vcvtps2dq {rd-sae},%zmm17,%zmm1", [](X64Emitter& e) { e.FloatToIntDown(1, 17); }, "62 b1 7d 38 5b c9"},
        {"vcvttps2dq %zmm2,%zmm25", [](X64Emitter& e) { e.FloatToIntTruncated(25, 2); }, "62 61 7e 48 5b ca"},
        {"vpgatherdd (%r10,%zmm6,4),%zmm5{%k1}", [](X64Emitter& e) { e.Gather(5, 1, r10, 6); }, "62 d2 7d 49 90 2c b2"},
        {"vpgatherdd (%rax,%zmm24,4),%zmm16{%k2}", [](X64Emitter& e) { e.Gather(16, 2, rax, 24); }, "62 a2 7d 42 90 04 80"},
        {"vmovd %xmm17,%r11d", [](X64Emitter& e) { e.Lane0(r11, 17); }, "62 c1 7d 08 7e cb"},
        {"prefetcht0 (%r11,%rax,4)", [](X64Emitter& e) { e.Prefetch(Mem{r11, 0, rax, 4}); }, "41 0f 18 0c 83"},
        {"kmovw %r9d,%k3", [](X64Emitter& e) { e.MaskFrom(3, r9); }, "c4 c1 78 92 d9"},
        {"kmovw %k1,%k2", [](X64Emitter& e) { e.MaskOf(2, 1); }, "c4 e1 78 90 d1"},
        {"vzeroupper", [](X64Emitter& e) { e.Vzeroupper(); }, "c5 f8 77"},
        {"mov 0x80(%r12),%r11", [](X64Emitter& e) { e.Load64(r11, At(r12, 0x80)); }, "4d 8b 9c 24 80 00 00 00"},
        {"movzwl 0x4(%r9,%r14,2),%r10d", [](X64Emitter& e) { e.Load16(r10, Mem{r9, 4, r14, 2}); }, "47 0f b7 54 71 04"},
        {"movabs $0x1122334455667788,%r8", [](X64Emitter& e) { e.Move64(r8, 0x1122334455667788ull); }, "49 b8 88 77 66 55 44 33 22 11"},
        {"add $0xffffffffffffffff,%r9", [](X64Emitter& e) { e.Add64(r9, -1); }, "49 81 c1 ff ff ff ff"},
        {"shl $0x5,%r9", [](X64Emitter& e) { e.ShiftLeft64(r9, 5); }, "49 c1 e1 05"},
        {"shl $0x5,%rax", [](X64Emitter& e) { e.ShiftLeft64(rax, 5); }, "48 c1 e0 05"},
        {"cmp %r11,%r10", [](X64Emitter& e) { e.Compare64(r10, r11); }, "4d 39 da"},
        {"test %r9,%r8", [](X64Emitter& e) { e.Test64(r8, r9); }, "4d 85 c8"},
        {"ret", [](X64Emitter& e) { e.Ret(); }, "c3"},
        {"vpermt2d 0x40(%r11,%rax,4),%zmm20,%zmm5", [](X64Emitter& e) { e.Op(VOp::PermT2D, 5, 20, Mem{r11, 64, rax, 4}); }, "62 d2 5d 40 7e 6c 83 01"},
        {"vfmadd132ps 0x24(%r10){1to16},%zmm17,%zmm9", [](X64Emitter& e) { e.Op(VOp::FmaddPs, 9, 17, Spread(r10, 0x24)); }, "62 52 75 50 98 4a 09"},
        {"vfmadd132ps %zmm3,%zmm2,%zmm1", [](X64Emitter& e) { e.Op(VOp::FmaddPs, 1, 2, 3); }, "62 f2 6d 48 98 cb"},
        {"vpermt2d %zmm9,%zmm3,%zmm17", [](X64Emitter& e) { e.Op(VOp::PermT2D, 17, 3, 9); }, "62 c2 65 48 7e c9"},
        {"vpcmpnltud 0x8(%r10){1to16},%zmm18,%k3{%k1}", [](X64Emitter& e) { e.CompareUnsigned(3, 18, Spread(r10, 8), kUnsignedNotBelow, 1); }, "62 d3 6d 51 1e 5a 02 05"},
        {"vptestmd 0xc(%r10){1to16},%zmm22,%k5", [](X64Emitter& e) { e.TestBits(5, 22, Spread(r10, 12)); }, "62 d2 4d 50 27 6a 03"},
        {"kortestw %k4,%k4", [](X64Emitter& e) { e.MaskTest(4, 4); }, "c4 e1 78 98 e4"},
        {"vshufi32x4 $0x4e,%zmm9,%zmm20,%zmm3", [](X64Emitter& e) { e.ShuffleBlocks(3, 20, 9, 0x4E); }, "62 d3 5d 40 43 d9 4e"},
        {"vpshufd $0xb1,%zmm2,%zmm17", [](X64Emitter& e) { e.ShuffleDwords(17, 2, 0xB1); }, "62 e1 7d 48 70 ca b1"},
        {"vmovups (%r13),%zmm2", [](X64Emitter& e) { e.Load(2, At(r13)); }, "62 d1 7c 48 10 55 00"},
        {"vmovups (%rsp),%zmm2", [](X64Emitter& e) { e.Load(2, At(rsp)); }, "62 f1 7c 48 10 14 24"},
        {"vaddps 0x1fc(%r10){1to16},%zmm1,%zmm2", [](X64Emitter& e) { e.Op(VOp::AddPs, 2, 1, Spread(r10, 0x1FC)); }, "62 d1 74 58 58 52 7f"},
        {"vaddps 0x200(%r10){1to16},%zmm1,%zmm2", [](X64Emitter& e) { e.Op(VOp::AddPs, 2, 1, Spread(r10, 0x200)); }, "62 d1 74 58 58 92 00 02 00 00"},
        {"vmovups 0x1fc0(%r8,%rdx,1),%zmm4", [](X64Emitter& e) { e.Load(4, At(r8, rdx, 0x1FC0)); }, "62 d1 7c 48 10 64 10 7f"},
        {"vmovups -0x2000(%r8,%rdx,1),%zmm4", [](X64Emitter& e) { e.Load(4, At(r8, rdx, -0x2000)); }, "62 d1 7c 48 10 64 10 80"},
        {"vmovups 0x44(%r8),%zmm4", [](X64Emitter& e) { e.Load(4, At(r8, 0x44)); }, "62 d1 7c 48 10 a0 44 00 00 00"},
    };
    // True selects the 512-bit forms. The mask, integer and return rows have no 512-bit operand
    // but are checked at this width as well.
    ExpectBytes(cases, true);
}

// The AVX2 forms: VEX over 256-bit registers, masks as vectors.
TEST(X64Emitter, EncodesEachAvx2InstructionForm) {
    // The vector rows expect the three-byte c4 prefix even where a two-byte c5 one would do, as
    // for the first vaddps, so a shorter but equivalent encoding would fail here. Displacements
    // are plain bytes, not scaled: -0x40 is c0 here and ff in the 512-bit table. Masks are
    // ordinary vector registers; vblendvps puts its mask in the top half of the last byte, so
    // register 12 gives c0. FloatToIntDown takes two instructions, rounding down before
    // truncating, since truncation alone would turn -1.5 into -1 rather than -2.
    const Case cases[] = {
        {"vaddps %ymm3,%ymm2,%ymm1", [](X64Emitter& e) { e.Op(VOp::AddPs, 1, 2, 3); }, "c4 e1 6c 58 cb"},
        {"vfmadd132ps %ymm3,%ymm2,%ymm1", [](X64Emitter& e) { e.Op(VOp::FmaddPs, 1, 2, 3); }, "c4 e2 6d 98 cb"},
        {"vmulps 0x100(%rdi),%ymm12,%ymm8", [](X64Emitter& e) { e.Op(VOp::MulPs, 8, 12, At(rdi, 0x100)); }, "c4 61 1c 59 87 00 01 00 00"},
        {"vminps 0x1234(%r9,%rdx,1),%ymm6,%ymm13", [](X64Emitter& e) { e.Op(VOp::MinPs, 13, 6, At(r9, rdx, 0x1234)); }, "c4 41 4c 5d ac 11 34 12 00 00"},
        {"vpcmpeqd %ymm11,%ymm10,%ymm9", [](X64Emitter& e) { e.Op(VOp::EqualD, 9, 10, 11); }, "c4 41 2d 76 cb"},
        {"vpand 0x20(%r10),%ymm2,%ymm1", [](X64Emitter& e) { e.Op(VOp::AndD, 1, 2, At(r10, 0x20)); }, "c4 c1 6d db 4a 20"},
        {"vmovups 0x20(%r13,%rcx,1),%ymm3", [](X64Emitter& e) { e.Load(3, At(r13, rcx, 32)); }, "c4 c1 7c 10 5c 0d 20"},
        {"vmovups %ymm12,-0x40(%rbp,%r11,1)", [](X64Emitter& e) { e.Store(At(rbp, r11, -64), 12); }, "c4 21 7c 11 64 1d c0"},
        {"vbroadcastss 0xc(%r15),%ymm12", [](X64Emitter& e) { e.Broadcast(12, At(r15, 12)); }, "c4 42 7d 18 67 0c"},
        {"vmovaps %ymm14,%ymm4", [](X64Emitter& e) { e.Move(4, 14); }, "c4 c1 7c 28 e6"},
        {"vcmpge_oqps %ymm5,%ymm4,%ymm1", [](X64Emitter& e) { e.Compare(1, 4, 5, kGeOq); }, "c4 e1 5c c2 cd 1d"},
        {"vcmpgt_oqps 0x4(%rdi),%ymm10,%ymm7", [](X64Emitter& e) { e.Compare(7, 10, At(rdi, 4), kGtOq); }, "c4 e1 2c c2 7f 04 1e"},
        {"vpsrld $0x10,%ymm3,%ymm10", [](X64Emitter& e) { e.ShiftRight(10, 3, 16); }, "c4 e1 2d 72 d3 10"},
        {"vpslld $0x8,%ymm12,%ymm3", [](X64Emitter& e) { e.ShiftLeft(3, 12, 8); }, "c4 c1 65 72 f4 08"},
        {"vcvtdq2ps %ymm10,%ymm9", [](X64Emitter& e) { e.IntToFloat(9, 10); }, "c4 41 7c 5b ca"},
        {"vcvttps2dq %ymm2,%ymm11", [](X64Emitter& e) { e.FloatToIntTruncated(11, 2); }, "c4 61 7e 5b da"},
        {"vroundps $0x9,%ymm9,%ymm1; vcvttps2dq %ymm1,%ymm1", [](X64Emitter& e) { e.FloatToIntDown(1, 9); }, "c4 c3 7d 08 c9 09 c4 e1 7e 5b c9"},
        {"vpgatherdd %ymm2,(%r10,%ymm6,4),%ymm5", [](X64Emitter& e) { e.Gather(5, 2, r10, 6); }, "c4 c2 6d 90 2c b2"},
        {"vpgatherdd %ymm12,(%rax,%ymm11,4),%ymm9", [](X64Emitter& e) { e.Gather(9, 12, rax, 11); }, "c4 22 1d 90 0c 98"},
        {"vblendvps %ymm12,%ymm3,%ymm10,%ymm1", [](X64Emitter& e) { e.BlendV(1, 10, 3, 12); }, "c4 e3 2d 4a cb c0"},
        {"vpmaskmovd (%rax),%ymm13,%ymm2", [](X64Emitter& e) { e.MaskedLoad(2, 13, At(rax)); }, "c4 e2 15 8c 10"},
        {"vpmaskmovd 0x20(%r11,%rdx,1),%ymm1,%ymm10", [](X64Emitter& e) { e.MaskedLoad(10, 1, At(r11, rdx, 32)); }, "c4 42 75 8c 54 13 20"},
        {"vperm2i128 $0x1,%ymm9,%ymm9,%ymm3", [](X64Emitter& e) { e.SwapHalves(3, 9); }, "c4 c3 35 46 d9 01"},
        {"vpshufd $0x4e,%ymm10,%ymm2", [](X64Emitter& e) { e.ShuffleDwords(2, 10, 0x4E); }, "c4 c1 7d 70 d2 4e"},
        {"vpminud %ymm11,%ymm10,%ymm9", [](X64Emitter& e) { e.Op(VOp::MinUD, 9, 10, 11); }, "c4 42 2d 3b cb"},
        {"vpermd %ymm3,%ymm12,%ymm1", [](X64Emitter& e) { e.Op(VOp::PermD, 1, 12, 3); }, "c4 e2 1d 36 cb"},
        {"vpermd 0x20(%r11,%rax,4),%ymm2,%ymm10", [](X64Emitter& e) { e.Op(VOp::PermD, 10, 2, Mem{r11, 32, rax, 4}); }, "c4 42 6d 36 54 83 20"},
        {"vmovd %r9d,%xmm10", [](X64Emitter& e) { e.VectorFrom(10, r9); }, "c4 41 79 6e d1"},
        {"vpbroadcastd %xmm10,%ymm10", [](X64Emitter& e) { e.SpreadLane0(10, 10); }, "c4 42 7d 58 d2"},
        {"vptest %ymm3,%ymm12", [](X64Emitter& e) { e.TestVectors(12, 3); }, "c4 62 7d 17 e3"},
        {"vmovd %xmm11,%r11d", [](X64Emitter& e) { e.Lane0(r11, 11); }, "c4 41 79 7e db"},
        {"movzbl 0x4(%r9,%r14,1),%r10d", [](X64Emitter& e) { e.Load8(r10, Mem{r9, 4, r14, 1}); }, "47 0f b6 54 31 04"},
    };
    // False selects the 256-bit forms, so the same calls, such as Op(VOp::AddPs, 1, 2, 3), must
    // now give different bytes.
    ExpectBytes(cases, false);
}

// Jump distances count from the end of the jump instruction. The code lies as follows: a 6-byte
// conditional jump at 0, a 5-byte jump at 6, a 6-byte conditional jump at 11, and returns at 17
// and 18.
TEST(X64Emitter, ResolvesJumpsBothWays) {
    // No width is given; jumps and returns have no vector operands, so the expected bytes do not
    // depend on it.
    X64Emitter e;
    const X64Emitter::Label back = e.NewLabel(), ahead = e.NewLabel();
    // Bound before its use, at offset 0, so the position is already known when the first jump is
    // written.
    e.Bind(back);
    e.Jump(kLess, back);
    // The target is not bound yet, so the distance has to be filled in later. Two jumps wait for
    // the same label, which checks that both are filled in, not just the latest.
    e.Jump(ahead);
    e.Jump(kEqual, ahead);
    // Separates the last jump from its target; without it that distance would be 0, which an
    // unfilled field could also hold.
    e.Ret();
    e.Bind(ahead);
    e.Ret();
    // Back from 6 to 0 is -6, or fa ff ff ff. Forward from 11 to 18 is 7, and from 17 to 18 is 1.
    EXPECT_EQ(Hex(e.Finish()), "0f 8c fa ff ff ff e9 07 00 00 00 0f 84 01 00 00 00 c3 c3");
}

// A jump whose label was never bound has no distance to hold, so Finish gives back an empty vector
// rather than code that would jump to a wrong place. ExecutableCode::Create turns that empty
// vector into a null pointer, so a caller can test for failure at the end.
TEST(X64Emitter, UnboundLabelGivesNoCode) {
    X64Emitter e;
    e.Jump(e.NewLabel());
    EXPECT_TRUE(e.Finish().empty());
}

// The code runs from executable memory: a function returning its argument.
TEST(X64Emitter, CodeRunsFromExecutableMemory) {
    X64Emitter e;
    // Follows the System V calling convention: the first pointer argument arrives in rdi and the
    // result leaves in rax. Under the Microsoft x64 convention the argument would be in rcx, and
    // this code would read a wrong address. Offset 8 is the second 64-bit value of the array.
    e.Load64(rax, At(rdi, 8));
    e.Add64(rax, 5);
    e.Ret();
    const std::unique_ptr<ExecutableCode> code = ExecutableCode::Create(e.Finish());
    // Must stop the test here, because the code is called through this pointer below.
    ASSERT_NE(code, nullptr);
    // The first value differs from the second, so a load that ignored the offset would return 5
    // instead of 42.
    const int64_t values[2] = {0, 37};
    // The template argument must match what the bytes really do, since the compiler cannot check
    // it: one pointer in, a 64-bit integer out. Here 37 + 5 gives 42.
    EXPECT_EQ(code->As<int64_t(const int64_t*)>()(values), 42);
    // The empty input is just what Finish returns for an unbound label.
    EXPECT_EQ(ExecutableCode::Create({}), nullptr);
}

}  // namespace
