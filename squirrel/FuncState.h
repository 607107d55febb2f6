// The compiler's view of one function under construction: its registers
// (locals and temporaries on one stack of targets), literals, code, line
// table and the scopes of its loops.
#ifndef GLOAM_SQUIRREL_FUNCSTATE_H
#define GLOAM_SQUIRREL_FUNCSTATE_H

#include <memory>
#include <unordered_map>

#include "squirrel/Lexer.h"
#include "squirrel/OpCodes.h"
#include "squirrel/Object.h"

// Keeps two stacks while code is emitted: _vlocals for the live registers and _targetstack for the
// registers expressions write to. Code is appended to _instructions, and an instruction's index
// there is what the SetInstructionParam methods take to patch it later. The state owns its
// children but only borrows the shared state, the parent and the lexer. BuildProto copies the
// result out and leaves the state as it was.
class FuncState {
 public:
  FuncState(SharedState* ss, FuncState* parent, const Lexer& lex);
  FuncState* PushChildState();
  void PopChildState();

  // code
  void AddInstruction(OpCode op, SQInteger arg0 = 0, SQInteger arg1 = 0, SQInteger arg2 = 0, SQInteger arg3 = 0);
  void AddInstruction(const Instr& i);
  void SetInstructionParam(SQInteger pos, int arg, SQInteger val);
  void SetInstructionParams(SQInteger pos, SQInteger arg0, SQInteger arg1, SQInteger arg2 = 0, SQInteger arg3 = 0);
  // The reference holds only until the next instruction is added, since the vector may move.
  Instr& GetInstruction(SQInteger pos) { return _instructions[size_t(pos)]; }
  // n must not exceed the number of instructions. Line records are not removed with them.
  void PopInstructions(SQInteger n) { _instructions.resize(_instructions.size() - size_t(n)); }
  // Index of the last instruction, -1 while there is no code.
  SQInteger GetCurrentPos() const { return SQInteger(_instructions.size()) - 1; }
  // Keeps the next instruction from being folded into the last one, so it gets an index of its
  // own; later ones may fold again.
  void SnoozeOpt() { _optimization = false; }
  void AddLineInfo(SQInteger line, bool lineop, bool force = false);

  // literals
  SQInteger GetConstant(const SQObject& cons);
  Value CreateString(const std::string& s) { return MakeString(_ss, s); }
  Value CreateString(const char* s) { return MakeString(_ss, s); }

  // registers
  SQInteger PushTarget(SQInteger n = -1);
  SQInteger PopTarget();
  SQInteger TopTarget() const { return _targetstack.back(); }
  // An n of 0 gives the same target as TopTarget, 1 the one below it; n must be less than the
  // depth.
  SQInteger GetUpTarget(SQInteger n) const { return _targetstack[_targetstack.size() - 1 - size_t(n)]; }
  // Counts the live registers, not the peak kept in _stacksize.
  SQInteger GetStackSize() const { return SQInteger(_vlocals.size()); }
  void SetStackSize(SQInteger n);
  bool IsLocal(SQUnsignedInteger stkpos) const;
  SQInteger PushLocalVariable(const Value& name);
  void AddParameter(const Value& name);
  void AddDefaultParam(SQInteger trg) { _defaultparams.push_back(trg); }
  SQInteger GetLocalVariable(const SQObject& name) const;
  SQInteger GetOuterVariable(const SQObject& name) const;
  void AddOuterValue(const Value& name);
  bool IsConstant(const SQObject& name, Value& e) const;

  Value BuildProto();

  SharedState* _ss;
  FuncState* _parent;
  Value _name;
  Value _sourcename;
  SQInteger _traps = 0;
  // A call at or before this index is not turned into a tail call.
  SQInteger _returnexp = 0;
  bool _varparams = false;
  bool _bgenerator = false;
  std::vector<SQInteger> _unresolvedbreaks;
  std::vector<SQInteger> _unresolvedcontinues;
  std::vector<SQInteger> _breaktargets;
  std::vector<SQInteger> _continuetargets;
  std::vector<Value> _functions;

 private:
  SQInteger AllocStackPos();

  const Lexer& _lex;
  std::vector<std::unique_ptr<FuncState>> _childstates;
  std::vector<SQInteger> _targetstack;
  SQInteger _stacksize = 0;
  // The index is the register number, and a null name marks a temporary.
  std::vector<LocalVarInfo> _vlocals;
  // Locals whose scope has ended, in the order they were closed.
  std::vector<LocalVarInfo> _localvarinfos;
  std::vector<OuterVar> _outervalues;
  std::unordered_map<const SQString*, SQInteger> _outerindex;  // name -> first place in _outervalues
  Value _literals;  // literal -> index
  SQInteger _nliterals = 0;
  std::vector<Value> _parameters;
  std::vector<Instr> _instructions;
  std::vector<LineInfo> _lineinfos;
  SQInteger _lastline = 0;
  bool _optimization = true;
  std::vector<SQInteger> _defaultparams;
};

#endif
