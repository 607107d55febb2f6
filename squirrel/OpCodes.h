// Instruction set of the register machine. 'TARGET' is register arg0 of
// the running frame; STK(n) is register n. Literal indexes refer to the
// function's literal array.
#ifndef GLOAM_SQUIRREL_OPCODES_H
#define GLOAM_SQUIRREL_OPCODES_H

#include <cstdint>

// Every instruction, in the order of their codes: X(name).
#define SQ_OPCODES(X) \
  X(OP_LINE)             /* debug hook line event for line arg1 */ \
  X(OP_LOAD)             /* TARGET = literal arg1 */ \
  X(OP_LOADINT)          /* TARGET = arg1 */ \
  X(OP_LOADFLOAT)        /* TARGET = float with the bits of arg1 */ \
  X(OP_DLOAD)            /* TARGET = literal arg1; STK(arg2) = literal arg3 */ \
  X(OP_TAILCALL)         /* like OP_CALL, replacing the running frame */ \
  X(OP_CALL)             /* TARGET = STK(arg1)(STK(arg2) .. STK(arg2 + arg3 - 1)) */ \
  X(OP_PREPCALL)         /* TARGET = STK(arg2)[STK(arg1)]; STK(arg3) = 'this' for the call */ \
  X(OP_PREPCALLK)        /* the same with the key literal arg1 */ \
  X(OP_GETK)             /* TARGET = STK(arg2)[literal arg1] */ \
  X(OP_MOVE)             /* TARGET = STK(arg1) */ \
  X(OP_NEWSLOT)          /* STK(arg1)[STK(arg2)] <- STK(arg3); TARGET = the value */ \
  X(OP_DELETE)           /* TARGET = delete STK(arg1)[STK(arg2)] */ \
  X(OP_SET)              /* STK(arg1)[STK(arg2)] = STK(arg3); TARGET = the value */ \
  X(OP_GET)              /* TARGET = STK(arg1)[STK(arg2)] */ \
  X(OP_EQ)               /* TARGET = STK(arg2) == (arg3 ? literal arg1 : STK(arg1)) */ \
  X(OP_NE) \
  X(OP_ARITH)            /* TARGET = STK(arg2) op(arg3) STK(arg1) */ \
  X(OP_BITW) \
  X(OP_RETURN)           /* returns STK(arg1), or null when arg0 is 0xFF */ \
  X(OP_LOADNULLS)        /* arg1 registers from arg0 = null */ \
  X(OP_LOADROOTTABLE) \
  X(OP_LOADBOOL) \
  X(OP_DMOVE)            /* TARGET = STK(arg1); STK(arg2) = STK(arg3) */ \
  X(OP_JMP)              /* ip += arg1 */ \
  X(OP_JNZ)              /* ip += arg1 when STK(arg0) is true */ \
  X(OP_JZ)               /* ip += arg1 when STK(arg0) is false */ \
  X(OP_LOADFREEVAR)      /* TARGET = free variable arg1 */ \
  X(OP_VARGC) \
  X(OP_GETVARGV)         /* TARGET = vargv[STK(arg1)] */ \
  X(OP_NEWTABLE)         /* arg1: expected slots */ \
  X(OP_NEWARRAY)         /* arg1: expected size */ \
  X(OP_APPENDARRAY)      /* STK(arg0).append(arg2 == 0xFF ? literal arg1 : STK(arg1)) */ \
  X(OP_GETPARENT) \
  X(OP_COMPARITH)        /* obj STK(arg1 >> 16), key STK(arg2), value STK(arg1 & 0xFFFF), op arg3 */ \
  X(OP_COMPARITHL)       /* TARGET = STK(arg1) = STK(arg1) op(arg3) STK(arg2) */ \
  X(OP_INC)              /* prefix ++/-- (arg3: +1/-1) of STK(arg1)[STK(arg2)] */ \
  X(OP_INCL)             /* prefix ++/-- of register arg1 */ \
  X(OP_PINC)             /* postfix forms */ \
  X(OP_PINCL) \
  X(OP_CMP)              /* TARGET = STK(arg2) cmp(arg3) STK(arg1) */ \
  X(OP_EXISTS)           /* TARGET = STK(arg2) in STK(arg1) */ \
  X(OP_INSTANCEOF)       /* TARGET = STK(arg2) instanceof STK(arg1) */ \
  X(OP_AND)              /* when STK(arg2) is false: TARGET = it, ip += arg1 */ \
  X(OP_OR) \
  X(OP_NEG) \
  X(OP_NOT) \
  X(OP_BWNOT) \
  X(OP_CLOSURE)          /* TARGET = closure of nested function arg1 */ \
  X(OP_YIELD) \
  X(OP_RESUME) \
  X(OP_FOREACH)          /* container STK(arg0), key/value/iterator from arg2; exit: ip += arg1 */ \
  X(OP_POSTFOREACH) \
  X(OP_DELEGATE)         /* TARGET = delegate STK(arg2) : STK(arg1) */ \
  X(OP_CLONE) \
  X(OP_TYPEOF) \
  X(OP_PUSHTRAP)         /* catch at ip + arg1, error in register arg0 */ \
  X(OP_POPTRAP)          /* arg0 traps */ \
  X(OP_THROW) \
  X(OP_CLASS)            /* TARGET = class extends STK(arg1) (-1: none) with attributes STK(arg2) (0xFF: none) */ \
  X(OP_NEWSLOTA)         /* STK(arg1)[STK(arg2)] <- STK(arg3); arg0: attribute and static flags */

enum OpCode : uint8_t {
#define SQ_OPCODE_ENUM(name) name,
  SQ_OPCODES(SQ_OPCODE_ENUM)
#undef SQ_OPCODE_ENUM
  OP_LAST
};

constexpr int kMaxFuncStackSize = 0xFF;
constexpr int kNewSlotAttributes = 0x01;
constexpr int kNewSlotStatic = 0x02;

enum BitwiseOp { BW_AND = 0, BW_OR = 2, BW_XOR = 3, BW_SHIFTL = 4, BW_SHIFTR = 5, BW_USHIFTR = 6 };
enum CompareOp { CMP_G = 0, CMP_GE = 2, CMP_L = 3, CMP_LE = 4 };

#endif
