// Instruction set of the stack machine. Stack effects are noted as
// [inputs] -> [outputs]; 'a', 'b' and 'c' are the instruction operands.
#ifndef GLOAM_SQUIRREL_OPCODES_H
#define GLOAM_SQUIRREL_OPCODES_H

enum OpCode : uint8_t {
  OP_LOADNULL,     // -> [null]
  OP_LOADK,        // -> [literal a]
  OP_LOADINT,      // -> [integer a]
  OP_LOADFLOAT,    // -> [float with the bits of a]
  OP_LOADBOOL,     // -> [bool a]
  OP_LOADROOT,     // -> [root table]
  OP_GETLOCAL,     // -> [local a]
  OP_SETLOCAL,     // [v] -> [v], local a = v
  OP_GETOUTER,     // -> [free variable a]
  OP_SETOUTER,     // [v] -> [v]
  OP_GET,          // [obj key] -> [obj[key]]
  OP_SET,          // [obj key v] -> [v]
  OP_NEWSLOT,      // [obj key v] -> [v]
  OP_DELETE,       // [obj key] -> [old value]
  OP_GETENV,       // -> [this[literal a]] falling back to the root table
  OP_SETENV,       // [v] -> [v]
  OP_PREPCALL,     // [obj key] -> [obj[key] obj]
  OP_CALL,         // [func this args(a-1)] -> [result]
  OP_TAILCALL,     // like CALL, then return its result
  OP_RETURN,       // c: 1 returns the top value, 0 returns null
  OP_POP,          // [v] ->
  OP_SETTOP,       // top = base + a
  OP_DUP,          // [x ... ] -> [x ... x], x at depth a
  OP_DUP2,         // [a b] -> [a b a b]
  OP_ARITH,        // [x y] -> [x op(c) y]
  OP_CMP,          // [x y] -> [bool]
  OP_NEG,
  OP_NOT,
  OP_BNOT,
  OP_TYPEOF,
  OP_CLONE,
  OP_RESUME,
  OP_IN,           // [key obj] -> [bool]
  OP_INSTANCEOF,   // [inst cls] -> [bool]
  OP_JMP,          // ip = a
  OP_JZ,           // [v] -> ; jump to a when false
  OP_JZK,          // [v] -> [v] and jump when false, else pop
  OP_JNZK,         // [v] -> [v] and jump when true, else pop
  OP_NEWTABLE,
  OP_NEWARRAY,
  OP_APPEND,       // [arr v] -> [arr]
  OP_TABLESLOT,    // [t key v] -> [t]
  OP_CLASS,        // [base?] [attrs?] -> [class]; c bit0 base, bit1 attrs
  OP_CLASSMEMBER,  // [cls key v attrs?] -> [cls]; c bit0 static, bit1 attrs
  OP_DELEGATE,     // [parent t] -> [t]
  OP_CLOSURE,      // [defaults...] -> [closure of function a]
  OP_YIELD,        // c: has value
  OP_VARGC,
  OP_VARGV,        // [idx] -> [vargv[idx]]
  OP_FOREACH,      // a: first hidden slot, b: exit target
  OP_POSTFOREACH,  // a: slot, b: exit target (generator died)
  OP_PUSHTRAP,     // a: catch target
  OP_POPTRAP,      // a: count
  OP_THROW,        // [v] ->
  OP_INCLOCAL,     // local a += c-1 (c is 0 or 2)
  OP_INCOUTER,
  OP_INCENV,       // [] -> [old|new]; b bit0: postfix
  OP_INCFIELD,     // [obj key] -> [old|new]
  OP_GETPARENT,    // [obj] -> [delegate or base class]
  OP_LINE,         // unused marker
};

enum ArithOp : uint8_t { AO_ADD, AO_SUB, AO_MUL, AO_DIV, AO_MOD, AO_BAND, AO_BOR, AO_BXOR, AO_SHL, AO_SHR, AO_USHR };
enum CmpOp : uint8_t { CO_EQ, CO_NE, CO_LT, CO_LE, CO_GT, CO_GE };

#endif
