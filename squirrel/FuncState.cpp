// The compiler's function state and its peephole optimizer.
#include "squirrel/FuncState.h"

#include <algorithm>

// Collects one function's code, registers, literals and captured variables while it is compiled,
// and copies them into a function prototype in BuildProto. Registers are indexes into _vlocals:
// entries with a name are locals, those with a null name are temporaries, and the target stack
// tells which register an expression writes to. AddInstruction may fold a new instruction into the
// one before it, and asks IsLocal whether a register can be skipped on the way. Nested functions
// are child states that resolve captured names through _parent, so the parent's variables must be
// declared before the child asks for them.
FuncState::FuncState(SharedState* ss, FuncState* parent, const Lexer& lex)
    : _ss(ss), _parent(parent), _lex(lex), _literals(OT_TABLE, new SQTable(ss, 0)) {}

// The parent owns the child. The returned pointer holds until PopChildState destroys the newest
// child, so the child's BuildProto result must be taken before that, and the calls must nest.
FuncState* FuncState::PushChildState() {
  _childstates.push_back(std::make_unique<FuncState>(_ss, this, _lex));
  return _childstates.back().get();
}

void FuncState::PopChildState() { _childstates.pop_back(); }

// ---------------------------------------------------------------------- code

void FuncState::AddInstruction(OpCode op, SQInteger arg0, SQInteger arg1, SQInteger arg2, SQInteger arg3) {
  AddInstruction(Instr{int32_t(arg1), op, uint8_t(arg0), uint8_t(arg2), uint8_t(arg3)});
}

// Most folds rewrite the previous instruction in place and return; OP_RETURN and OP_LINE still
// append. With _optimization off, one instruction is appended as it is and the flag goes back on.
void FuncState::AddInstruction(const Instr& i) {
  size_t size = _instructions.size();
  if (size > 0 && _optimization) {
    Instr& pi = _instructions[size - 1];
    switch (i.op) {
      case OP_RETURN:
        // The call sits at index size - 1 and becomes a tail call only if that lies past
        // _returnexp. The OP_RETURN is appended all the same.
        if (_parent && i.arg0 != kMaxFuncStackSize && pi.op == OP_CALL && _returnexp < SQInteger(size) - 1)
          pi.op = OP_TAILCALL;
        break;
      case OP_GET:
        // The key was loaded into a temporary just for this read, so the load itself can become
        // the read. A local must really receive its value, hence the IsLocal test. LOAD 5, literal
        // 3 followed by GET 2, object 1, key 5 becomes GETK 2, literal 3, object 1.
        if (pi.op == OP_LOAD && pi.arg0 == i.arg2 && !IsLocal(pi.arg0)) {
          pi.arg2 = uint8_t(i.arg1);
          pi.op = OP_GETK;
          pi.arg0 = i.arg0;
          return;
        }
        break;
      case OP_PREPCALL:
        if (pi.op == OP_LOAD && SQInteger(pi.arg0) == i.arg1 && !IsLocal(pi.arg0)) {
          pi.op = OP_PREPCALLK;
          pi.arg0 = i.arg0;
          pi.arg2 = i.arg2;
          pi.arg3 = i.arg3;
          return;
        }
        break;
      case OP_APPENDARRAY:
        // The opcode stays the same, but arg1 now holds the literal index left by the load instead
        // of a register; arg2 and arg3 are set to kMaxFuncStackSize.
        if (pi.op == OP_LOAD && SQInteger(pi.arg0) == i.arg1 && !IsLocal(pi.arg0)) {
          pi.op = OP_APPENDARRAY;
          pi.arg0 = i.arg0;
          pi.arg2 = kMaxFuncStackSize;
          pi.arg3 = kMaxFuncStackSize;
          return;
        }
        break;
      case OP_MOVE:
        // The result goes straight to the destination of the move. Clearing the flag keeps the
        // next instruction from being folded into this one.
        if ((pi.op == OP_GET || pi.op == OP_ARITH || pi.op == OP_BITW) && SQInteger(pi.arg0) == i.arg1) {
          pi.arg0 = i.arg0;
          _optimization = false;
          return;
        }
        if (pi.op == OP_MOVE) {
          pi.op = OP_DMOVE;
          pi.arg2 = i.arg0;
          pi.arg3 = uint8_t(i.arg1);
          return;
        }
        break;
      case OP_LOAD:
        // The second literal index has to fit the 8 bits of arg3: 255 can be paired, 256 gets its
        // own OP_LOAD. The first index keeps the full arg1.
        if (pi.op == OP_LOAD && i.arg1 < 256) {
          pi.op = OP_DLOAD;
          pi.arg2 = i.arg0;
          pi.arg3 = uint8_t(i.arg1);
          return;
        }
        break;
      case OP_EQ:
      case OP_NE:
        // Only the operand in arg1 can be replaced by its literal; one loaded for arg2 stays in
        // its register.
        if (pi.op == OP_LOAD && SQInteger(pi.arg0) == i.arg1 && !IsLocal(pi.arg0)) {
          pi.op = i.op;
          pi.arg0 = i.arg0;
          pi.arg2 = i.arg2;
          pi.arg3 = kMaxFuncStackSize;
          return;
        }
        break;
      case OP_LOADNULLS:
        // The run grows only if the new register follows it directly: start 3 with count 2, then
        // register 5, gives count 3.
        if (pi.op == OP_LOADNULLS && pi.arg0 + pi.arg1 == i.arg0) {
          pi.arg1 = pi.arg1 + 1;
          return;
        }
        break;
      case OP_LINE:
        // A line mark with no code after it is replaced by the new one. Its record can be dropped
        // here because AddLineInfo pushes the new record only after this call.
        if (pi.op == OP_LINE) {
          _instructions.pop_back();
          _lineinfos.pop_back();
        }
        break;
      default: break;
    }
  }
  _optimization = true;
  _instructions.push_back(i);
}

// Arguments 0, 2 and 3 are cut to 8 bits, while 1 keeps 32. Any other arg changes nothing.
void FuncState::SetInstructionParam(SQInteger pos, int arg, SQInteger val) {
  Instr& i = _instructions[size_t(pos)];
  switch (arg) {
    case 0: i.arg0 = uint8_t(val); break;
    case 1: i.arg1 = int32_t(val); break;
    case 2: i.arg2 = uint8_t(val); break;
    case 3: i.arg3 = uint8_t(val); break;
  }
}

void FuncState::SetInstructionParams(SQInteger pos, SQInteger arg0, SQInteger arg1, SQInteger arg2, SQInteger arg3) {
  Instr& i = _instructions[size_t(pos)];
  i.arg0 = uint8_t(arg0);
  i.arg1 = int32_t(arg1);
  i.arg2 = uint8_t(arg2);
  i.arg3 = uint8_t(arg3);
}

void FuncState::AddLineInfo(SQInteger line, bool lineop, bool force) {
  if (_lastline == line && !force) return;
  LineInfo li{line, GetCurrentPos() + 1};
  if (lineop) AddInstruction(OP_LINE, 0, line);
  _lineinfos.push_back(li);
  _lastline = line;
}

// ------------------------------------------------------------------ literals

SQInteger FuncState::GetConstant(const SQObject& cons) {
  Value val;
  // A known literal gives back its first index and a new one takes the next number, so the indexes
  // run from 0 without gaps. BuildProto sizes its array by that.
  if (!_table(_literals)->Get(cons, val)) {
    val = Value(_nliterals);
    _table(_literals)->NewSlot(cons, val);
    ++_nliterals;
  }
  return _integer(val);
}

// ----------------------------------------------------------------- registers

SQInteger FuncState::AllocStackPos() {
  SQInteger npos = SQInteger(_vlocals.size());
  _vlocals.emplace_back();
  // _stacksize is a peak that never shrinks, so the limit is looked at only when a temporary would
  // raise it.
  if (SQInteger(_vlocals.size()) > _stacksize) {
    if (_stacksize > kMaxFuncStackSize) _lex.Error("internal compiler error: too many locals");
    _stacksize = SQInteger(_vlocals.size());
  }
  return npos;
}

SQInteger FuncState::PushTarget(SQInteger n) {
  if (n != -1) {
    _targetstack.push_back(n);
    return n;
  }
  n = AllocStackPos();
  _targetstack.push_back(n);
  return n;
}

SQInteger FuncState::PopTarget() {
  SQInteger npos = _targetstack.back();
  // Only a temporary gives its register back, and what goes is the top of _vlocals, so temporaries
  // must be popped in reverse order. A target that is a local stays.
  if (sqtype(_vlocals[size_t(npos)].name) == OT_NULL) _vlocals.pop_back();
  _targetstack.pop_back();
  return npos;
}

// Closes a scope: named entries get their last instruction and move to _localvarinfos, temporaries
// just vanish. An n at or above the current size does nothing.
void FuncState::SetStackSize(SQInteger n) {
  SQInteger size = SQInteger(_vlocals.size());
  while (size > n) {
    --size;
    LocalVarInfo lvi = _vlocals.back();
    if (sqtype(lvi.name) != OT_NULL) {
      lvi.end_op = GetCurrentPos();
      _localvarinfos.push_back(lvi);
    }
    _vlocals.pop_back();
  }
}

bool FuncState::IsLocal(SQUnsignedInteger stkpos) const {
  // A register past the live ones is not a local. This covers a temporary popped before the
  // instruction that reads it is added.
  return stkpos < _vlocals.size() && sqtype(_vlocals[stkpos].name) != OT_NULL;
}

// A named local (a parameter, a foreach's key, value and iterator, a caught
// error) takes its register without the check temporaries get, as in 2.2.5:
// 85 nested foreach loops compile there. Registers past the last one are
// named by instructions modulo 256, as there; the frame holds them all.
SQInteger FuncState::PushLocalVariable(const Value& name) {
  SQInteger pos = SQInteger(_vlocals.size());
  LocalVarInfo lvi;
  lvi.name = name;
  // The range begins with the next instruction, not the last one emitted.
  lvi.start_op = GetCurrentPos() + 1;
  lvi.pos = pos;
  _vlocals.push_back(lvi);
  _stacksize = std::max(_stacksize, SQInteger(_vlocals.size()));
  return pos;
}

void FuncState::AddParameter(const Value& name) {
  PushLocalVariable(name);
  _parameters.push_back(name);
}

SQInteger FuncState::GetLocalVariable(const SQObject& name) const {
  // Searching backwards lets an inner local hide an outer one of the same name. Names are compared
  // by pointer, so equal names must share one SQString.
  for (size_t i = _vlocals.size(); i-- > 0;)
    if (sqtype(_vlocals[i].name) == OT_STRING && _string(_vlocals[i].name) == _string(name)) return SQInteger(i);
  return -1;
}

SQInteger FuncState::GetOuterVariable(const SQObject& name) const {
  auto found = _outerindex.find(_string(name));
  return found == _outerindex.end() ? -1 : found->second;
}

// Looks only at the direct parent: first its locals, then its own outer values, else the name is
// kept as a symbol. A grandparent's local is therefore reached only if the parent lists it too.
void FuncState::AddOuterValue(const Value& name) {
  // a name listed twice is found at its first place
  _outerindex.emplace(_string(name), SQInteger(_outervalues.size()));
  if (_parent) {
    SQInteger pos = _parent->GetLocalVariable(name);
    if (pos != -1) {
      _outervalues.push_back(OuterVar{otLOCAL, Value(pos), name});
      return;
    }
    pos = _parent->GetOuterVariable(name);
    if (pos != -1) {
      _outervalues.push_back(OuterVar{otOUTER, Value(pos), name});
      return;
    }
  }
  _outervalues.push_back(OuterVar{otSYMBOL, name, name});
}

bool FuncState::IsConstant(const SQObject& name, Value& e) const { return _table(_ss->_consts)->Get(name, e); }

// --------------------------------------------------------------------- build

Value FuncState::BuildProto() {
  auto* f = new SQFunctionProto();
  Value proto(OT_FUNCPROTO, f);
  f->_literals.resize(size_t(_nliterals));
  Value key, val;
  SQInteger refidx = 0;
  // Turns the table from literal to index around into an array: "a" at 0 and 7 at 1 give ["a", 7].
  while ((refidx = _table(_literals)->Next(false, Value(refidx), key, val)) != -1)
    f->_literals[size_t(_integer(val))] = key;
  f->_functions = _functions;
  f->_parameters = _parameters;
  f->_outervalues = _outervalues;
  f->_instructions = _instructions;
  // Holds only locals that SetStackSize has closed, so scopes must be closed before the build.
  f->_localvarinfos = _localvarinfos;
  f->_lineinfos = _lineinfos;
  f->_defaultparams = _defaultparams;
  f->_stacksize = _stacksize;
  f->_bgenerator = _bgenerator;
  f->_varparams = _varparams;
  f->_name = _name;
  f->_sourcename = _sourcename;
  return proto;
}
