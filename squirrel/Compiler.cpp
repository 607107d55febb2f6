// Single-pass compiler from source text to register machine code. The
// order in which it reads and writes registers, the lines it records and
// the scopes of locals are the language's observable behaviour (compound
// assignments, error reports, debug hooks), so the code generation follows
// the original compiler closely.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "squirrel/FuncState.h"
#include "squirrel/Vm.h"

namespace {

// Values of ExpState::deref that are not registers. kDerefNo marks a plain value that nothing can
// assign to; kDerefField marks an expression that ended in a slot, whose object and key are still
// the two topmost targets if NeedGet said to leave them unread. A value of 0 or more is a
// register.
constexpr SQInteger kDerefNo = -1;
constexpr SQInteger kDerefField = -2;

// What is known of the expression just read, which decides whether and how it can be assigned,
// called or stepped. freevar is set for a value loaded from a free variable or a constant;
// class_or_delete makes NeedGet leave the final slot unread. Expression saves this state and puts
// it back, so an inner expression doesn't disturb what is known of the outer one.
struct ExpState {
  SQInteger deref = kDerefNo;
  bool freevar = false;
  bool class_or_delete = false;
  bool funcarg = false;
};

// Recursive descent parser that emits code while it reads, with no tree in between. _token is the
// one token of lookahead. An expression leaves its register on top of the target stack in _fs, and
// whoever uses the value pops it. Forward jumps are emitted empty and patched once their
// destination is known. GetCurrentPos gives the index of the last instruction emitted, and an
// offset counts from the instruction after the jump: a jump at 10 with offset 4 goes to 15.
class Compiler {
 public:
  Compiler(SQVM* v, const char* src, size_t len, const char* sourcename, bool raiseerror)
      : _vm(v), _lex(src, len), _raiseerror(raiseerror), _lineinfo(v->_ss->_debuginfo) {
    _sourcename = MakeString(v->_ss, sourcename);
  }

  // Compiles the whole source as the body of a function named "main" and puts its prototype in o.
  // A CompileError thrown at any depth unwinds to here; o is then left as it was and the message
  // goes into _lasterror, whether or not the error handler was called.
  bool Compile(Value& o) {
    FuncState funcstate(_vm->_ss, nullptr, _lex);
    _fs = &funcstate;
    try {
      funcstate._name = MakeString(_vm->_ss, "main");
      // 'this' is added before any other local so that it gets register 0, which the rest of the
      // compiler uses as a literal 0 when it means 'this'.
      funcstate.AddParameter(funcstate.CreateString("this"));
      funcstate._sourcename = _sourcename;
      SQInteger stacksize = _fs->GetStackSize();
      Lex();
      while (_token > 0) {
        Statement();
        // A statement that ended in '}' needs no terminator, so `while (a) {} b()` can stand on
        // one line. Elsewhere a ';', a newline, a '}' or the end of the source must follow.
        if (_lex._prevtoken != '}') OptionalSemicolon();
      }
      CleanStack(stacksize);
      _fs->AddLineInfo(_lex._currentline, _lineinfo, true);
      _fs->AddInstruction(OP_RETURN, 0xFF);
      // CleanStack above went back to the size that still counts 'this'; this drops the parameter
      // too before the prototype is built.
      _fs->SetStackSize(0);
      o = _fs->BuildProto();
      return true;
    } catch (const CompileError& e) {
      const char* src = sqtype(_sourcename) == OT_STRING ? _stringval(_sourcename) : "unknown";
      // The handler needs both the caller's raiseerror and a handler set in the shared state. The
      // position passed is where the lexer stands now, which can be a token past the construct at
      // fault.
      if (_raiseerror && _vm->_ss->_compilererrorhandler)
        _vm->_ss->_compilererrorhandler(_vm, e.msg.c_str(), src, _lex._currentline, _lex._currentcolumn);
      _vm->_lasterror = MakeString(_vm->_ss, e.msg);
      return false;
    }
  }

 private:
  SQVM* _vm;
  Lexer _lex;
  bool _raiseerror;
  bool _lineinfo;
  Value _sourcename;
  // The function being compiled. It points at a local of Compile, or at a child state while
  // CreateFunction reads a body, so it is valid only while Compile runs.
  FuncState* _fs = nullptr;
  int _token = 0;
  ExpState _exst;

  // Each statement and operand descends a level of the C++ stack; nesting
  // goes as deep as the running thread's stack allows, short of the reserve.
  void CheckNesting() {
    // Statement, Ternary and PrefixedExpr call this on entry, as the recursion of nested code
    // passes through them. It turns deep nesting into an ordinary compile error instead of a
    // native stack overflow.
    if (NativeStackLow()) Error("expression or statement nested too deeply");
  }

  // --------------------------------------------------------------- helpers
  [[noreturn]] void Error(const char* fmt, ...) {
    // vsnprintf cuts a longer message, such as one quoting very long names, to 511 characters and
    // a terminator.
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    _lex.Error(buf);
  }
  void Lex() { _token = _lex.Lex(); }
  // Starts a fresh state and returns the one in force, which the caller must hand back to
  // PopExpState. The pair is for callers that need to look at the inner expression's state after
  // the outer one is restored.
  ExpState PushExpState() {
    ExpState old = _exst;
    _exst = ExpState();
    return old;
  }
  ExpState PopExpState(const ExpState& old) {
    ExpState ret = _exst;
    _exst = old;
    return ret;
  }
  // Checks that the current token is tok, raises an error if not, then moves past it. For names
  // and literals it returns the token's value, otherwise a null Value.
  Value Expect(int tok) {
    if (_token != tok) {
      if (_token == TK_CONSTRUCTOR && tok == TK_IDENTIFIER) {
        // 'constructor' is spelled as a member name
      } else if (tok > 255) {
        const char* name;
        switch (tok) {
          case TK_IDENTIFIER: name = "IDENTIFIER"; break;
          case TK_STRING_LITERAL: name = "STRING_LITERAL"; break;
          case TK_INTEGER: name = "INTEGER"; break;
          case TK_FLOAT: name = "FLOAT"; break;
          default: name = Lexer::Tok2Str(tok);
        }
        Error("expected '%s'", name);
      } else {
        Error("expected '%c'", tok);
      }
    }
    // The value has to be taken before Lex() below, since reading the next token replaces what the
    // lexer holds.
    Value ret;
    switch (tok) {
      case TK_IDENTIFIER: ret = _fs->CreateString(_lex._svalue); break;
      case TK_STRING_LITERAL: ret = _fs->CreateString(_lex._svalue); break;
      case TK_INTEGER: ret = Value(SQInteger(_lex._nvalue)); break;
      case TK_FLOAT: ret = Value(_lex._fvalue); break;
      default: break;
    }
    Lex();
    return ret;
  }
  bool IsEndOfStatement() const {
    // The lexer reports a newline as the previous token, not as one of its own, so a line break
    // ends a statement just by standing before the current token. '}' and ';' are tested but left
    // unread.
    return _lex._prevtoken == '\n' || _token == TK_EOB || _token == '}' || _token == ';';
  }
  void OptionalSemicolon() {
    if (_token == ';') {
      Lex();
      return;
    }
    if (!IsEndOfStatement()) Error("end of statement expected (; or lf)");
  }
  void CleanStack(SQInteger stacksize) {
    if (_fs->GetStackSize() != stacksize) _fs->SetStackSize(stacksize);
  }
  // An expression that is just a local's name yields the local's own register. A call needs its
  // arguments in consecutive registers, so such a value is copied to a new temporary on top; a
  // value already in a temporary is left alone.
  void MoveIfCurrentTargetIsLocal() {
    SQInteger trg = _fs->TopTarget();
    if (_fs->IsLocal(SQUnsignedInteger(trg))) {
      trg = _fs->PopTarget();
      _fs->AddInstruction(OP_MOVE, _fs->PushTarget(), trg);
    }
  }
  // Replaces the two topmost targets by one result. They come off in reverse, so p1 is the operand
  // that was read first. The result's target is pushed after both pops and can therefore reuse an
  // operand's register.
  void Emit2ArgsOP(OpCode op, SQInteger p3 = 0) {
    SQInteger p2 = _fs->PopTarget();
    SQInteger p1 = _fs->PopTarget();
    _fs->AddInstruction(op, _fs->PushTarget(), p1, p2, p3);
  }
  // Expects object, key and value on the target stack, pushed in that order, and replaces them by
  // the one result of the operation.
  void EmitDerefOp(OpCode op) {
    SQInteger val = _fs->PopTarget();
    SQInteger key = _fs->PopTarget();
    SQInteger src = _fs->PopTarget();
    _fs->AddInstruction(op, _fs->PushTarget(), src, key, val);
  }
  // Emits +=, -= and the like. A slot has four inputs (object, key, value, operator) besides the
  // target, one more than the instruction has operands, hence the packing below: object in
  // register 3 and value in 5 give (3 << 16) | 5 = 196613. Both registers must fit in 16 bits. A
  // local needs just its register and the value.
  void EmitCompoundArith(int tok, bool deref) {
    int oper = 0;
    switch (tok) {
      case TK_MINUSEQ: oper = '-'; break;
      case TK_PLUSEQ: oper = '+'; break;
      case TK_MULEQ: oper = '*'; break;
      case TK_DIVEQ: oper = '/'; break;
      case TK_MODEQ: oper = '%'; break;
    }
    if (deref) {
      SQInteger val = _fs->PopTarget();
      SQInteger key = _fs->PopTarget();
      SQInteger src = _fs->PopTarget();
      // the object and the value share arg1
      _fs->AddInstruction(OP_COMPARITH, _fs->PushTarget(), (src << 16) | val, key, oper);
    } else {
      Emit2ArgsOP(OP_COMPARITHL, oper);
    }
  }
  // Points the last ntoresolve breaks at whatever instruction is emitted next. With a break at 8
  // and the last instruction at 20 the offset is 12, and 8 + 1 + 12 = 21. Callers must therefore
  // have emitted the loop's closing jump already.
  void ResolveBreaks(SQInteger ntoresolve) {
    while (ntoresolve-- > 0) {
      SQInteger pos = _fs->_unresolvedbreaks.back();
      _fs->_unresolvedbreaks.pop_back();
      _fs->SetInstructionParams(pos, 0, _fs->GetCurrentPos() - pos, 0);
    }
  }
  // Like ResolveBreaks, but the destination is given as the position just before the instruction
  // to resume at, so that the same subtraction works. The offset is negative when the target lies
  // behind.
  void ResolveContinues(SQInteger ntoresolve, SQInteger targetpos) {
    while (ntoresolve-- > 0) {
      SQInteger pos = _fs->_unresolvedcontinues.back();
      _fs->_unresolvedcontinues.pop_back();
      _fs->SetInstructionParams(pos, 0, targetpos - pos, 0);
    }
  }
  struct BreakableBlock {
    SQInteger nbreaks, ncontinues;
  };
  // Notes how many breaks and continues were pending before the loop, so that EndBreakableBlock
  // resolves this loop's and leaves those of enclosing loops. The zeros pushed count the try
  // blocks open inside this loop; must be paired with EndBreakableBlock.
  BreakableBlock BeginBreakableBlock() {
    BreakableBlock b{SQInteger(_fs->_unresolvedbreaks.size()), SQInteger(_fs->_unresolvedcontinues.size())};
    _fs->_breaktargets.push_back(0);
    _fs->_continuetargets.push_back(0);
    return b;
  }
  void EndBreakableBlock(const BreakableBlock& b, SQInteger continuetarget) {
    SQInteger nbreaks = SQInteger(_fs->_unresolvedbreaks.size()) - b.nbreaks;
    SQInteger ncontinues = SQInteger(_fs->_unresolvedcontinues.size()) - b.ncontinues;
    if (ncontinues > 0) ResolveContinues(ncontinues, continuetarget);
    if (nbreaks > 0) ResolveBreaks(nbreaks);
    _fs->_breaktargets.pop_back();
    _fs->_continuetargets.pop_back();
  }

  // ------------------------------------------------------------ statements
  void Statements() {
    // 'case' and 'default' end the list as well as '}', because the statements under a switch
    // label have no braces of their own. The ending token is left for the caller.
    while (_token != '}' && _token != TK_DEFAULT && _token != TK_CASE) {
      Statement();
      if (_lex._prevtoken != '}' && _lex._prevtoken != ';') OptionalSemicolon();
    }
  }

  // Each kind of statement but the block has a function of its own, called
  // from here: nested blocks then cost only this function's small frame, and
  // other nesting only its own kind's (never inlined into them).
  [[gnu::noinline]] void Statement() {
    CheckNesting();
    _fs->AddLineInfo(_lex._currentline, _lineinfo);
    switch (_token) {
      case ';': Lex(); break;
      case TK_IF: IfStatement(); break;
      case TK_WHILE: WhileStatement(); break;
      case TK_DO: DoWhileStatement(); break;
      case TK_FOR: ForStatement(); break;
      case TK_FOREACH: ForEachStatement(); break;
      case TK_SWITCH: SwitchStatement(); break;
      case TK_LOCAL: LocalDeclStatement(); break;
      case TK_RETURN:
      case TK_YIELD: ReturnStatement(); break;
      case TK_BREAK: JumpOut(_fs->_breaktargets, _fs->_unresolvedbreaks, "'break' has to be in a loop block"); break;
      case TK_CONTINUE:
        JumpOut(_fs->_continuetargets, _fs->_unresolvedcontinues, "'continue' has to be in a loop block");
        break;
      case TK_FUNCTION: FunctionStatement(); break;
      case TK_CLASS: ClassStatement(); break;
      case TK_ENUM: EnumStatement(); break;
      case '{': {
        // Locals declared inside the braces go out of scope when the stack returns to this size,
        // and their registers become free for what follows.
        SQInteger stacksize = _fs->GetStackSize();
        Lex();
        Statements();
        Expect('}');
        _fs->SetStackSize(stacksize);
        break;
      }
      case TK_TRY: TryCatchStatement(); break;
      case TK_THROW:
        Lex();
        CommaExpr();
        _fs->AddInstruction(OP_THROW, _fs->PopTarget());
        break;
      case TK_CONST: ConstStatement(); break;
      default:
        CommaExpr();
        // An expression used as a statement leaves a value nobody wants; without this pop its
        // register would stay taken for the rest of the function.
        _fs->PopTarget();
        break;
    }
    _fs->SnoozeOpt();
  }

  // break or continue: leaves the traps opened inside the loop, then jumps
  // to where the loop resolves it.
  [[gnu::noinline]] void JumpOut(const std::vector<SQInteger>& targets, std::vector<SQInteger>& unresolved, const char* outside) {
    if (targets.empty()) Error("%s", outside);
    // The count covers try blocks opened since the innermost target began. In `while (a) { try {
    // break; } catch (e) {} }` it is 1, so one trap is popped before the jump; a try around the
    // whole loop isn't counted and stays in force.
    if (targets.back() > 0) _fs->AddInstruction(OP_POPTRAP, targets.back(), 0);
    // The offset is a placeholder. ResolveBreaks or ResolveContinues overwrites it, using the
    // position recorded on the next line.
    _fs->AddInstruction(OP_JMP, 0, -1234);
    unresolved.push_back(_fs->GetCurrentPos());
    Lex();
  }
  // Handles return and yield, with or without a value. Using yield anywhere in a body is what
  // marks the function as a generator.
  [[gnu::noinline]] void ReturnStatement() {
    OpCode op = OP_RETURN;
    if (_token == TK_YIELD) {
      op = OP_YIELD;
      _fs->_bgenerator = true;
    }
    Lex();
    if (!IsEndOfStatement()) {
      SQInteger retexp = _fs->GetCurrentPos() + 1;
      CommaExpr();
      // A return leaves every try block open in this function, so their traps are popped together.
      // That comes after the expression, so an exception thrown while it is evaluated is still
      // caught. A yield keeps its traps, as the generator goes on from there when resumed.
      if (op == OP_RETURN && _fs->_traps > 0) _fs->AddInstruction(OP_POPTRAP, _fs->_traps, 0);
      _fs->_returnexp = retexp;
      _fs->AddInstruction(op, 1, _fs->PopTarget());
    } else {
      if (op == OP_RETURN && _fs->_traps > 0) _fs->AddInstruction(OP_POPTRAP, _fs->_traps, 0);
      _fs->_returnexp = -1;
      // A first operand of 0xFF stands for no value, where the branch above passes 1 and the
      // value's register.
      _fs->AddInstruction(op, 0xFF);
    }
  }

  [[gnu::noinline]] void ConstStatement() {
    Lex();
    Value id = Expect(TK_IDENTIFIER);
    Expect('=');
    Value val = ExpectScalar();
    OptionalSemicolon();
    // This takes effect while compiling, not when the code runs: a const inside a branch that is
    // never executed is defined all the same. The table belongs to the shared state, so the
    // constant outlives this compilation, even one that fails further on.
    _table(_vm->_ss->_consts)->NewSlot(id, val);
  }

  [[gnu::noinline]] void IfStatement() {
    SQInteger jmppos = 0;
    bool haselse = false;
    Lex();
    Expect('(');
    CommaExpr();
    Expect(')');
    _fs->AddInstruction(OP_JZ, _fs->PopTarget());
    SQInteger jnepos = _fs->GetCurrentPos();
    SQInteger stacksize = _fs->GetStackSize();
    Statement();
    // Reads the ';' or newline between the first branch and a following else, as in `if (a) b();
    // else c()`. '}' is left to the enclosing block.
    if (_token != '}' && _token != TK_ELSE) OptionalSemicolon();
    CleanStack(stacksize);
    // Taken before the jump over the else branch is emitted, which is why one is added below when
    // there is an else. With the JZ at 5 and the branch ending at 9 the offset is 4, landing on
    // 10; with the jump at 10 it is 5, landing on 11.
    SQInteger endifblock = _fs->GetCurrentPos();
    if (_token == TK_ELSE) {
      haselse = true;
      stacksize = _fs->GetStackSize();
      _fs->AddInstruction(OP_JMP);
      jmppos = _fs->GetCurrentPos();
      Lex();
      Statement();
      OptionalSemicolon();
      CleanStack(stacksize);
      _fs->SetInstructionParam(jmppos, 1, _fs->GetCurrentPos() - jmppos);
    }
    _fs->SetInstructionParam(jnepos, 1, endifblock - jnepos + (haselse ? 1 : 0));
  }

  [[gnu::noinline]] void WhileStatement() {
    // The position before the condition's first instruction. The closing jump and any continue
    // both go back there and test the condition again.
    SQInteger jmppos = _fs->GetCurrentPos();
    Lex();
    Expect('(');
    CommaExpr();
    Expect(')');
    BreakableBlock block = BeginBreakableBlock();
    _fs->AddInstruction(OP_JZ, _fs->PopTarget());
    SQInteger jzpos = _fs->GetCurrentPos();
    SQInteger stacksize = _fs->GetStackSize();
    Statement();
    CleanStack(stacksize);
    _fs->AddInstruction(OP_JMP, 0, jmppos - _fs->GetCurrentPos() - 1);
    // Set after the closing jump has been emitted, so that a false condition lands past it; breaks
    // are resolved there too.
    _fs->SetInstructionParam(jzpos, 1, _fs->GetCurrentPos() - jzpos);
    EndBreakableBlock(block, jmppos);
  }

  [[gnu::noinline]] void DoWhileStatement() {
    Lex();
    SQInteger jzpos = _fs->GetCurrentPos();
    SQInteger stacksize = _fs->GetStackSize();
    BreakableBlock block = BeginBreakableBlock();
    Statement();
    CleanStack(stacksize);
    Expect(TK_WHILE);
    // A continue in a do loop goes to the condition, not back to the start of the body, so its
    // target is taken after the body.
    SQInteger continuetrg = _fs->GetCurrentPos();
    Expect('(');
    CommaExpr();
    Expect(')');
    _fs->AddInstruction(OP_JNZ, _fs->PopTarget(), jzpos - _fs->GetCurrentPos() - 1);
    EndBreakableBlock(block, continuetrg);
  }

  // The step expression stands before the body in the source but must run after it. Its
  // instructions are compiled in place, copied out, removed, and added again behind the body.
  [[gnu::noinline]] void ForStatement() {
    Lex();
    SQInteger stacksize = _fs->GetStackSize();
    Expect('(');
    if (_token == TK_LOCAL) {
      LocalDeclStatement();
    } else if (_token != ';') {
      CommaExpr();
      _fs->PopTarget();
    }
    Expect(';');
    _fs->SnoozeOpt();
    SQInteger jmppos = _fs->GetCurrentPos();
    SQInteger jzpos = -1;
    if (_token != ';') {
      CommaExpr();
      _fs->AddInstruction(OP_JZ, _fs->PopTarget());
      jzpos = _fs->GetCurrentPos();
    }
    Expect(';');
    _fs->SnoozeOpt();
    // If the last instruction so far is at 10 and the step fills 11 to 13, expstart is 11 and
    // expsize is 3. With no step, expend stays at 10 and expsize is 0, so nothing is moved.
    SQInteger expstart = _fs->GetCurrentPos() + 1;
    if (_token != ')') {
      CommaExpr();
      _fs->PopTarget();
    }
    Expect(')');
    _fs->SnoozeOpt();
    SQInteger expend = _fs->GetCurrentPos();
    SQInteger expsize = (expend - expstart) + 1;
    std::vector<Instr> exp;
    for (SQInteger i = 0; i < expsize; ++i) exp.push_back(_fs->GetInstruction(expstart + i));
    if (expsize > 0) _fs->PopInstructions(expsize);
    BreakableBlock block = BeginBreakableBlock();
    Statement();
    // A continue has to run the step, so its target is the position just before the replayed
    // instructions.
    SQInteger continuetrg = _fs->GetCurrentPos();
    // Jumps inside the step, from a ?: for instance, still work at the new place because their
    // offsets are relative.
    for (const Instr& i : exp) _fs->AddInstruction(i);
    _fs->AddInstruction(OP_JMP, 0, jmppos - _fs->GetCurrentPos() - 1, 0);
    // jzpos stays -1 when the condition was left out; such a loop has no exit test and ends only
    // through its body.
    if (jzpos > 0) _fs->SetInstructionParam(jzpos, 1, _fs->GetCurrentPos() - jzpos);
    CleanStack(stacksize);
    EndBreakableBlock(block, continuetrg);
  }

  [[gnu::noinline]] void ForEachStatement() {
    Value idxname, valname;
    Lex();
    Expect('(');
    valname = Expect(TK_IDENTIFIER);
    if (_token == ',') {
      idxname = valname;
      Lex();
      valname = Expect(TK_IDENTIFIER);
    } else {
      // With a single name the loop still needs a register for the index. The '@' keeps the name
      // from clashing with a variable, since it can't be part of an identifier.
      idxname = _fs->CreateString("@INDEX@");
    }
    Expect(TK_IN);
    SQInteger stacksize = _fs->GetStackSize();
    Expression();
    Expect(')');
    SQInteger container = _fs->TopTarget();
    // Index, value and iterator are declared one after another because the loop instructions
    // receive just the index's register; the other two are expected in the registers behind it.
    SQInteger indexpos = _fs->PushLocalVariable(idxname);
    _fs->AddInstruction(OP_LOADNULLS, indexpos, 1);
    SQInteger valuepos = _fs->PushLocalVariable(valname);
    _fs->AddInstruction(OP_LOADNULLS, valuepos, 1);
    SQInteger itrpos = _fs->PushLocalVariable(_fs->CreateString("@ITERATOR@"));
    _fs->AddInstruction(OP_LOADNULLS, itrpos, 1);
    SQInteger jmppos = _fs->GetCurrentPos();
    _fs->AddInstruction(OP_FOREACH, container, 0, indexpos);
    SQInteger foreachpos = _fs->GetCurrentPos();
    _fs->AddInstruction(OP_POSTFOREACH, container, 0, indexpos);
    BreakableBlock block = BeginBreakableBlock();
    Statement();
    _fs->AddInstruction(OP_JMP, 0, jmppos - _fs->GetCurrentPos() - 1);
    _fs->SetInstructionParam(foreachpos, 1, _fs->GetCurrentPos() - foreachpos);
    _fs->SetInstructionParam(foreachpos + 1, 1, _fs->GetCurrentPos() - foreachpos);
    CleanStack(stacksize);
    // foreachpos is the loop instruction itself, so the position before it makes a continue land
    // on it and fetch the next element.
    EndBreakableBlock(block, foreachpos - 1);
  }

  // switch (e) { case a: ... default: ... }: the functions it calls read the
  // head, the labels and the end and make their jumps; what spans the cases'
  // statements is all its own frame keeps, as each nested switch costs this
  // frame and a statement's.
  struct SwitchState {
    // The switch value's register. It stays on the target stack until SwitchEnd, so nothing in the
    // cases can reuse it while later labels still compare against it.
    SQInteger expr = 0;
    SQInteger tonextcondjmp = -1;  // the last case's jump past its statements
    SQInteger skipcondjmp = -1;
    SQInteger nbreaks = 0;
  };
  [[gnu::noinline]] void SwitchStatement() {
    SwitchState sw = SwitchHead();
    while (_token == TK_CASE) {
      CaseLabel(sw);
      CaseStatements();
    }
    if (DefaultLabel(sw)) CaseStatements();
    SwitchEnd(sw);
  }
  // Gives each label's statements a scope: a local declared under one case is gone at the next
  // label.
  void CaseStatements() {
    SQInteger stacksize = _fs->GetStackSize();
    Statements();
    _fs->SetStackSize(stacksize);
  }
  [[gnu::noinline]] SwitchState SwitchHead() {
    Lex();
    Expect('(');
    CommaExpr();
    Expect(')');
    Expect('{');
    SwitchState sw;
    sw.expr = _fs->TopTarget();
    sw.nbreaks = SQInteger(_fs->_unresolvedbreaks.size());
    // Only a break target is pushed. A continue inside a switch therefore belongs to the loop
    // around it, and is an error if there is none.
    _fs->_breaktargets.push_back(0);
    return sw;
  }
  // Emits one label's comparison and links it to the case before. Say the previous case has its JZ
  // at 10 and its statements end at 14. A jump goes in at 15, and the JZ gets 15 - 10 = 5, landing
  // on 16 where this comparison starts. If that comparison ends with its own JZ at 18, the jump
  // gets 18 - 15 = 3 and lands on 19, so falling through skips the test.
  [[gnu::noinline]] void CaseLabel(SwitchState& sw) {
    if (sw.tonextcondjmp != -1) {
      _fs->AddInstruction(OP_JMP, 0, 0);
      sw.skipcondjmp = _fs->GetCurrentPos();
      _fs->SetInstructionParam(sw.tonextcondjmp, 1, _fs->GetCurrentPos() - sw.tonextcondjmp);
    }
    Lex();
    Expression();
    Expect(':');
    SQInteger trg = _fs->PopTarget();
    _fs->AddInstruction(OP_EQ, trg, trg, sw.expr);
    _fs->AddInstruction(OP_JZ, trg, 0);
    if (sw.skipcondjmp != -1) _fs->SetInstructionParam(sw.skipcondjmp, 1, _fs->GetCurrentPos() - sw.skipcondjmp);
    sw.tonextcondjmp = _fs->GetCurrentPos();
  }
  // The last case's jump lands here; true when a default follows.
  [[gnu::noinline]] bool DefaultLabel(const SwitchState& sw) {
    if (sw.tonextcondjmp != -1) _fs->SetInstructionParam(sw.tonextcondjmp, 1, _fs->GetCurrentPos() - sw.tonextcondjmp);
    if (_token != TK_DEFAULT) return false;
    Lex();
    Expect(':');
    return true;
  }
  [[gnu::noinline]] void SwitchEnd(const SwitchState& sw) {
    Expect('}');
    _fs->PopTarget();
    SQInteger nbreaks = SQInteger(_fs->_unresolvedbreaks.size()) - sw.nbreaks;
    if (nbreaks > 0) ResolveBreaks(nbreaks);
    _fs->_breaktargets.pop_back();
  }

  // `function a::b::c() {}` adds a slot to an object found at run time. 'this' and "a" are pushed
  // and read to get a, "b" is pushed and read from that, while "c" stays unread, leaving object
  // and key for the new slot. The loop does a get only when another '::' follows.
  [[gnu::noinline]] void FunctionStatement() {
    Lex();
    Value id = Expect(TK_IDENTIFIER);
    _fs->PushTarget(0);
    _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(id));
    if (_token == TK_DOUBLE_COLON) Emit2ArgsOP(OP_GET);
    while (_token == TK_DOUBLE_COLON) {
      Lex();
      id = Expect(TK_IDENTIFIER);
      _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(id));
      if (_token == TK_DOUBLE_COLON) Emit2ArgsOP(OP_GET);
    }
    Expect('(');
    CreateFunction(id);
    // CreateFunction has just appended the prototype to _functions, so the last index is the one
    // to use. Nothing may add another function between the two lines.
    _fs->AddInstruction(OP_CLOSURE, _fs->PushTarget(), SQInteger(_fs->_functions.size()) - 1, 0);
    EmitDerefOp(OP_NEWSLOT);
    _fs->PopTarget();
  }

  [[gnu::noinline]] void ClassStatement() {
    Lex();
    ExpState old = PushExpState();
    // Keeps the last member of the class name unread: in `class a.b {` a is read, but a and "b"
    // remain as object and key for the new slot emitted below.
    _exst.class_or_delete = true;
    _exst.funcarg = false;
    PrefixedExpr();
    ExpState es = PopExpState(old);
    if (es.deref == kDerefNo) Error("invalid class name");
    if (es.deref != kDerefField) Error("cannot create a class in a local with the syntax(class <local>)");
    ClassExp();
    EmitDerefOp(OP_NEWSLOT);
    _fs->PopTarget();
  }

  // Reads a literal that const and enum can store at compile time. Expressions aren't evaluated
  // here; a minus sign before a number is the one operator accepted.
  Value ExpectScalar() {
    Value val;
    switch (_token) {
      case TK_INTEGER: val = Value(SQInteger(_lex._nvalue)); break;
      case TK_FLOAT: val = Value(_lex._fvalue); break;
      case TK_STRING_LITERAL: val = _fs->CreateString(_lex._svalue); break;
      case '-':
        Lex();
        switch (_token) {
          // Negated as unsigned, where wrapping is defined. The signed form would overflow for
          // 0x80000000, which comes out here as 0x80000000 again.
          case TK_INTEGER: val = Value(SQInteger(0u - uint32_t(_lex._nvalue))); break;
          case TK_FLOAT: val = Value(-_lex._fvalue); break;
          default: Error("scalar expected : integer,float");
        }
        break;
      default: Error("scalar expected : integer,float or string");
    }
    Lex();
    return val;
  }

  [[gnu::noinline]] void EnumStatement() {
    Lex();
    Value id = Expect(TK_IDENTIFIER);
    Expect('{');
    Value table(OT_TABLE, new SQTable(_vm->_ss, 0));
    // Counts just the members without a value of their own: `enum e { a, b = 10, c }` gives a = 0,
    // b = 10 and c = 1, not 11.
    SQInteger nval = 0;
    while (_token != '}') {
      Value key = Expect(TK_IDENTIFIER);
      Value val;
      if (_token == '=') {
        Lex();
        val = ExpectScalar();
      } else {
        val = Value(nval++);
      }
      _table(table)->NewSlot(key, val);
      if (_token == ',') Lex();
    }
    // Published once the closing brace is reached, so an error among the members leaves no
    // half-filled enum behind.
    _table(_vm->_ss->_consts)->NewSlot(id, table);
    Lex();
  }

  [[gnu::noinline]] void TryCatchStatement() {
    Lex();
    _fs->AddInstruction(OP_PUSHTRAP, 0, 0);
    // Three counts of open traps are kept: for the function, used by return, and for the innermost
    // break and continue targets, used by JumpOut. They are raised just for the protected
    // statement and lowered before the catch block, which runs with this trap already gone.
    _fs->_traps++;
    if (!_fs->_breaktargets.empty()) _fs->_breaktargets.back()++;
    if (!_fs->_continuetargets.empty()) _fs->_continuetargets.back()++;
    SQInteger trappos = _fs->GetCurrentPos();
    Statement();
    _fs->_traps--;
    _fs->AddInstruction(OP_POPTRAP, 1, 0);
    if (!_fs->_breaktargets.empty()) _fs->_breaktargets.back()--;
    if (!_fs->_continuetargets.empty()) _fs->_continuetargets.back()--;
    _fs->AddInstruction(OP_JMP, 0, 0);
    SQInteger jmppos = _fs->GetCurrentPos();
    // The trap leads to the instruction after the jump that skips the catch block. With the trap
    // at 10 and that jump at 16 the offset is 6, landing on 17.
    _fs->SetInstructionParam(trappos, 1, _fs->GetCurrentPos() - trappos);
    Expect(TK_CATCH);
    Expect('(');
    Value exid = Expect(TK_IDENTIFIER);
    Expect(')');
    SQInteger stacksize = _fs->GetStackSize();
    SQInteger ex_target = _fs->PushLocalVariable(exid);
    // The register for the exception is known only now that the catch variable exists, so the trap
    // instruction is completed here.
    _fs->SetInstructionParam(trappos, 0, ex_target);
    Statement();
    _fs->SetInstructionParams(jmppos, 0, _fs->GetCurrentPos() - jmppos, 0);
    CleanStack(stacksize);
  }

  [[gnu::noinline]] void LocalDeclStatement() {
    do {
      Lex();
      Value varname = Expect(TK_IDENTIFIER);
      if (_token == '=') {
        Lex();
        Expression();
        SQInteger src = _fs->PopTarget();
        // If the value was in a temporary, popping and pushing gives back the same register and no
        // move is needed. If it was another local, as in `local a = b`, the registers differ and
        // the value is copied, so that the two variables don't share one.
        SQInteger dest = _fs->PushTarget();
        if (dest != src) _fs->AddInstruction(OP_MOVE, dest, src);
      } else {
        _fs->AddInstruction(OP_LOADNULLS, _fs->PushTarget(), 1);
      }
      _fs->PopTarget();
      // The name is declared after its initialiser was read, so in `local x = x` the right side
      // still means the outer x. The pop just before frees the register for the variable to take
      // over.
      _fs->PushLocalVariable(varname);
    } while (_token == ',');
  }

  // ----------------------------------------------------------- expressions
  void CommaExpr() {
    for (Expression(); _token == ','; Expression()) {
      _fs->PopTarget();
      Lex();
    }
  }

  void Expression(bool funcarg = false) {
    ExpState old = PushExpState();
    _exst.funcarg = funcarg;
    LogicalOrExp();
    if (IsAssignment(_token)) AssignmentChain();
    else if (_token == '?') Ternary();
    // Without this an expression in parentheses would pass its state outwards, and `(a.b) = 1`
    // would be taken for an assignment to a slot.
    _exst = old;
  }

  static bool IsAssignment(int token) {
    switch (token) {
      case '=': case TK_NEWSLOT: case TK_MINUSEQ: case TK_PLUSEQ: case TK_MULEQ: case TK_DIVEQ: case TK_MODEQ:
        return true;
      default: return false;
    }
  }

  // An assignment's left side, read before its right one.
  struct PendingAssignment {
    int op;
    SQInteger deref;
    bool freevar;
  };

  // a = b = c ...: the left sides are read in a loop and kept, and the
  // assignments made from the last back to the first once the value on the
  // right is read, as reading each right side as a nested expression would
  // make them; a chain of any length takes no C++ stack per link.
  [[gnu::noinline]] void AssignmentChain() {
    std::vector<PendingAssignment> chain;
    do {
      if (_exst.deref == kDerefNo) Error("can't assign expression");
      // The object and key, or the local's register, stay on the target stack while the rest is
      // read. For `a = b = 1` with both names slots of 'this' the targets are this, "a", this,
      // "b", 1. Assigning b turns the last three into its result, which then serves as the value
      // for a.
      chain.push_back({_token, _exst.deref, _exst.freevar});
      Lex();
      _exst = ExpState();
      LogicalOrExp();
    } while (IsAssignment(_token));
    if (_token == '?') Ternary();
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) Assign(*link);
  }

  void Assign(const PendingAssignment& a) {
    switch (a.op) {
      case TK_NEWSLOT:
        if (a.freevar) Error("free variables cannot be modified");
        if (a.deref == kDerefField) EmitDerefOp(OP_NEWSLOT);
        else Error("can't 'create' a local slot");
        break;
      case '=':
        if (a.freevar) Error("free variables cannot be modified");
        if (a.deref == kDerefField) {
          EmitDerefOp(OP_SET);
        } else {
          SQInteger p2 = _fs->PopTarget();
          // The local's target is left on the stack rather than popped, as it is the value of the
          // assignment expression.
          SQInteger p1 = _fs->TopTarget();
          _fs->AddInstruction(OP_MOVE, p1, p2);
        }
        break;
      default: EmitCompoundArith(a.op, a.deref == kDerefField); break;
    }
  }

  [[gnu::noinline]] void Ternary() {
    CheckNesting();
    Lex();
    _fs->AddInstruction(OP_JZ, _fs->PopTarget());
    SQInteger jzpos = _fs->GetCurrentPos();
    // Reserves one register that both branches move their result into, so code after the
    // expression needn't know which branch ran.
    SQInteger trg = _fs->PushTarget();
    Expression();
    SQInteger first_exp = _fs->PopTarget();
    if (trg != first_exp) _fs->AddInstruction(OP_MOVE, trg, first_exp);
    SQInteger endfirstexp = _fs->GetCurrentPos();
    _fs->AddInstruction(OP_JMP, 0, 0);
    Expect(':');
    SQInteger jmppos = _fs->GetCurrentPos();
    Expression();
    SQInteger second_exp = _fs->PopTarget();
    if (trg != second_exp) _fs->AddInstruction(OP_MOVE, trg, second_exp);
    _fs->SetInstructionParam(jmppos, 1, _fs->GetCurrentPos() - jmppos);
    // The extra 1 skips the jump that ends the first branch. With the JZ at 10 and the branch
    // ending at 13, that jump is at 14 and the offset of 4 leads to 15.
    _fs->SetInstructionParam(jzpos, 1, endfirstexp - jzpos + 1);
    _fs->SnoozeOpt();
  }

  // a && b and a || b: the target keeps the deciding operand
  void ShortCircuit(OpCode op, void (Compiler::*next)()) {
    SQInteger first_exp = _fs->PopTarget();
    // Same register as the first operand if that was a temporary. If it was a local, a new one is
    // taken, so the second operand's value doesn't overwrite the variable.
    SQInteger trg = _fs->PushTarget();
    _fs->AddInstruction(op, trg, 0, first_exp, 0);
    SQInteger jpos = _fs->GetCurrentPos();
    if (trg != first_exp) _fs->AddInstruction(OP_MOVE, trg, first_exp);
    Lex();
    (this->*next)();
    _fs->SnoozeOpt();
    SQInteger second_exp = _fs->PopTarget();
    if (trg != second_exp) _fs->AddInstruction(OP_MOVE, trg, second_exp);
    _fs->SnoozeOpt();
    // Now that the second operand's code is complete, the jump that skips it can be given its
    // length.
    _fs->SetInstructionParam(jpos, 1, _fs->GetCurrentPos() - jpos);
  }

  void LogicalOrExp() {
    LogicalAndExp();
    if (_token == TK_OR) ShortCircuit(OP_OR, &Compiler::LogicalOrExp);
  }

  // Reads the right operand with next, the level that binds tighter, and combines it with the left
  // one already on the stack. Called from loops, this makes operators group to the left: a - b - c
  // is (a - b) - c. The right operand is popped first and goes first into the instruction, the
  // reverse of Emit2ArgsOP.
  void BinExp(OpCode op, void (Compiler::*next)(), SQInteger op3 = 0) {
    Lex();
    (this->*next)();
    SQInteger op1 = _fs->PopTarget();
    SQInteger op2 = _fs->PopTarget();
    _fs->AddInstruction(op, _fs->PushTarget(), op1, op2, op3);
  }

  // 'in' and 'instanceof' share this level with &&, yet take just a BitwiseOrExp on their right,
  // so `a in b && c` is (a in b) && c. && recurses into its own level instead, so `a && b in c` is
  // a && (b in c).
  void LogicalAndExp() {
    BitwiseOrExp();
    for (;;) {
      switch (_token) {
        case TK_AND: ShortCircuit(OP_AND, &Compiler::LogicalAndExp); break;
        case TK_IN: BinExp(OP_EXISTS, &Compiler::BitwiseOrExp); break;
        case TK_INSTANCEOF: BinExp(OP_INSTANCEOF, &Compiler::BitwiseOrExp); break;
        default: return;
      }
    }
  }
  void BitwiseOrExp() {
    BitwiseXorExp();
    while (_token == '|') BinExp(OP_BITW, &Compiler::BitwiseXorExp, BW_OR);
  }
  void BitwiseXorExp() {
    BitwiseAndExp();
    while (_token == '^') BinExp(OP_BITW, &Compiler::BitwiseAndExp, BW_XOR);
  }
  void BitwiseAndExp() {
    CompExp();
    while (_token == '&') BinExp(OP_BITW, &Compiler::CompExp, BW_AND);
  }
  // Equality and ordering operators share one level here, unlike in C: a == b < c is read as (a ==
  // b) < c. As in C they bind tighter than &, so a & b == c is a & (b == c).
  void CompExp() {
    ShiftExp();
    for (;;) {
      switch (_token) {
        case TK_EQ: BinExp(OP_EQ, &Compiler::ShiftExp); break;
        case '>': BinExp(OP_CMP, &Compiler::ShiftExp, CMP_G); break;
        case '<': BinExp(OP_CMP, &Compiler::ShiftExp, CMP_L); break;
        case TK_GE: BinExp(OP_CMP, &Compiler::ShiftExp, CMP_GE); break;
        case TK_LE: BinExp(OP_CMP, &Compiler::ShiftExp, CMP_LE); break;
        case TK_NE: BinExp(OP_NE, &Compiler::ShiftExp); break;
        default: return;
      }
    }
  }
  void ShiftExp() {
    PlusExp();
    for (;;) {
      switch (_token) {
        case TK_USHIFTR: BinExp(OP_BITW, &Compiler::PlusExp, BW_USHIFTR); break;
        case TK_SHIFTL: BinExp(OP_BITW, &Compiler::PlusExp, BW_SHIFTL); break;
        case TK_SHIFTR: BinExp(OP_BITW, &Compiler::PlusExp, BW_SHIFTR); break;
        default: return;
      }
    }
  }
  // The operator's token doubles as the instruction's last operand. It is passed by value, so it
  // is fixed before BinExp calls Lex() and _token changes.
  void PlusExp() {
    MultExp();
    while (_token == '+' || _token == '-') BinExp(OP_ARITH, &Compiler::MultExp, _token);
  }
  void MultExp() {
    PrefixedExpr();
    while (_token == '*' || _token == '/' || _token == '%') BinExp(OP_ARITH, &Compiler::PrefixedExpr, _token);
  }

  // Whether a field is read now or left as object and key for an assignment.
  bool NeedGet() const {
    switch (_token) {
      case '=': case '(': case TK_NEWSLOT: case TK_PLUSPLUS: case TK_MINUSMINUS: case TK_PLUSEQ:
      case TK_MINUSEQ: case TK_MULEQ: case TK_DIVEQ: case TK_MODEQ:
        return false;
      default: break;
    }
    // In class, delete and prefix ++ or -- the last slot must stay unread, but the ones leading to
    // it must not: in `delete a.b.c` a and b are each followed by '.', so they are read, and c is
    // not.
    return !_exst.class_or_delete || _token == '.' || _token == '[';
  }

  void PrefixedExpr() {
    CheckNesting();
    Postfix(Factor());
  }

  // What may follow a factor: members, indexes, calls and a postfix ++ or
  // --; pos is the factor's local, or -1.
  void Postfix(SQInteger pos) {
    for (;;) {
      switch (_token) {
        case '.': {
          pos = -1;
          Lex();
          if (_token == TK_PARENT) {
            Lex();
            if (!NeedGet()) Error("parent cannot be set");
            SQInteger src = _fs->PopTarget();
            _fs->AddInstruction(OP_GETPARENT, _fs->PushTarget(), src);
          } else {
            _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(Expect(TK_IDENTIFIER)));
            if (NeedGet()) Emit2ArgsOP(OP_GET);
          }
          _exst.deref = kDerefField;
          _exst.freevar = false;
          break;
        }
        case '[':
          // In a table or class body a line starting with '[' is usually the next `[key] = value`
          // entry. Reading it as an index into the value on the line above would misparse without
          // notice, so it is refused.
          if (_lex._prevtoken == '\n') Error("cannot brake deref/or comma needed after [exp]=exp slot declaration");
          Lex();
          Expression();
          Expect(']');
          pos = -1;
          if (NeedGet()) Emit2ArgsOP(OP_GET);
          _exst.deref = kDerefField;
          _exst.freevar = false;
          break;
        case TK_MINUSMINUS:
        case TK_PLUSPLUS:
          if (CanStep(pos) && !IsEndOfStatement()) PostfixIncDec(pos);
          return;
        case '(': {
          // An unread slot supplies the object as well, so `t.f()` is called with t as 'this':
          // object and key are replaced by a register for the function and, right after it, one
          // for 'this'. Otherwise the function is already in a register, and the caller's own
          // 'this' is copied in behind it.
          if (_exst.deref != kDerefNo && pos < 0) {
            SQInteger key = _fs->PopTarget();
            SQInteger table = _fs->PopTarget();
            SQInteger closure = _fs->PushTarget();
            SQInteger ttarget = _fs->PushTarget();
            _fs->AddInstruction(OP_PREPCALL, closure, key, table, ttarget);
          } else {
            _fs->AddInstruction(OP_MOVE, _fs->PushTarget(), 0);
          }
          // A call's result is a plain value. This makes `f() = 1` an error and has the second
          // call in `f()()` take its function from the register rather than look up a slot.
          _exst.deref = kDerefNo;
          Lex();
          FunctionCallArgs();
          break;
        }
        default: return;
      }
    }
  }

  // Whether what was just read can take a postfix ++ or --: the local it
  // names, or a slot whose table and key are the last two targets.  After
  // a unary operator (`clone t++ ++`) the state still speaks of its
  // operand, which is not what stands there.
  bool CanStep(SQInteger pos) const {
    // The two differ once something has followed the local: after `f()` deref is kDerefNo while
    // pos is still f's register, and a ++ there must not step f.
    if (pos >= 0) return _exst.deref == pos;
    return _exst.deref == kDerefField;
  }

  // x++ and x--: the old value of the local or slot. A slot leaves only
  // that value behind, so nothing after it may assign to it.
  void PostfixIncDec(SQInteger pos) {
    SQInteger step = _token == TK_MINUSMINUS ? -1 : 1;
    Lex();
    if (pos < 0) {
      Emit2ArgsOP(OP_PINC, step);
      _exst.deref = kDerefNo;
      return;
    }
    SQInteger src = _fs->PopTarget();
    _fs->AddInstruction(OP_PINCL, _fs->PushTarget(), src, 0, step);
  }

  // Reads one operand without what follows it and pushes its target. Returns the register
  // Identifier found for a name, and a negative number for anything that Postfix shouldn't treat
  // as a local.
  SQInteger Factor() {
    _exst.deref = kDerefNo;
    switch (_token) {
      case TK_STRING_LITERAL:
        _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(_fs->CreateString(_lex._svalue)));
        Lex();
        break;
      case TK_VARGC:
        Lex();
        _fs->AddInstruction(OP_VARGC, _fs->PushTarget());
        break;
      case TK_VARGV: {
        Lex();
        Expect('[');
        Expression();
        Expect(']');
        SQInteger src = _fs->PopTarget();
        _fs->AddInstruction(OP_GETVARGV, _fs->PushTarget(), src);
        break;
      }
      case TK_IDENTIFIER:
      case TK_CONSTRUCTOR:
      case TK_THIS: return Identifier();
      case TK_PARENT:
        Lex();
        _fs->AddInstruction(OP_GETPARENT, _fs->PushTarget(), 0);
        break;
      case TK_DOUBLE_COLON:
        _fs->AddInstruction(OP_LOADROOTTABLE, _fs->PushTarget());
        _exst.deref = kDerefField;
        _token = '.';  // reads the name as a member of the root table
        return -1;
      case TK_NULL:
        _fs->AddInstruction(OP_LOADNULLS, _fs->PushTarget(), 1);
        Lex();
        break;
      case TK_INTEGER:
        // Literals up to 0x7FFFFFFF go straight into the instruction; from 0x80000000 up, where
        // the top bit is set, they are loaded from the function's constants.
        if ((uint32_t(_lex._nvalue) & ~0x7FFFFFFFu) == 0)
          _fs->AddInstruction(OP_LOADINT, _fs->PushTarget(), _lex._nvalue);
        else
          _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(Value(SQInteger(_lex._nvalue))));
        Lex();
        break;
      case TK_FLOAT: {
        int32_t bits;
        // Copies the float's bit pattern, not its value, into the integer operand: 1.0 travels as
        // 0x3F800000. A conversion would lose the fraction.
        std::memcpy(&bits, &_lex._fvalue, 4);
        _fs->AddInstruction(OP_LOADFLOAT, _fs->PushTarget(), bits);
        Lex();
        break;
      }
      case TK_TRUE:
      case TK_FALSE:
        _fs->AddInstruction(OP_LOADBOOL, _fs->PushTarget(), _token == TK_TRUE ? 1 : 0);
        Lex();
        break;
      case '[': {
        _fs->AddInstruction(OP_NEWARRAY, _fs->PushTarget());
        SQInteger apos = _fs->GetCurrentPos(), key = 0;
        Lex();
        while (_token != ']') {
          Expression();
          if (_token == ',') Lex();
          // Popping the element brings the array back to the top. Each element thus uses the same
          // temporary registers, however long the literal is.
          SQInteger val = _fs->PopTarget();
          SQInteger array = _fs->TopTarget();
          _fs->AddInstruction(OP_APPENDARRAY, array, val);
          ++key;
        }
        // The number of elements is known only now, so the instruction that creates the array gets
        // its size after the fact.
        _fs->SetInstructionParam(apos, 1, key);
        Lex();
        break;
      }
      case '{':
        _fs->AddInstruction(OP_NEWTABLE, _fs->PushTarget());
        Lex();
        ParseTableOrClass(',');
        break;
      case TK_FUNCTION: FunctionExp(); break;
      case TK_CLASS:
        Lex();
        ClassExp();
        break;
      case '-':
      case '!':
      case '~':
      case TK_TYPEOF:
      case TK_RESUME:
      case TK_CLONE: UnaryChain(); break;
      case TK_MINUSMINUS:
      case TK_PLUSPLUS: PrefixIncDec(_token); break;
      case TK_DELETE: DeleteExpr(); break;
      case TK_DELEGATE: DelegateExpr(); break;
      case '(':
        Lex();
        CommaExpr();
        Expect(')');
        break;
      default: Error("expression expected");
    }
    return -1;
  }

  // A name: a local, a free variable, a constant or a slot of 'this'.
  SQInteger Identifier() {
    _exst.freevar = false;
    Value id;
    switch (_token) {
      case TK_IDENTIFIER: id = _fs->CreateString(_lex._svalue); break;
      case TK_THIS: id = _fs->CreateString("this"); break;
      default: id = _fs->CreateString("constructor"); break;
    }
    Lex();
    SQInteger pos = _fs->GetLocalVariable(id);
    if (pos != -1) {
      // No instruction is emitted: the local's own register serves as the value's target. Code
      // that writes to a target must keep this in mind.
      _fs->PushTarget(pos);
      _exst.deref = pos;
      return pos;
    }
    Value constant;
    if ((pos = _fs->GetOuterVariable(id)) != -1) {
      _exst.deref = _fs->PushTarget();
      _fs->AddInstruction(OP_LOADFREEVAR, _exst.deref, pos);
      _exst.freevar = true;
    } else if (_fs->IsConstant(id, constant)) {
      Value constval = constant;
      // A constant that is a table is an enum. Its member is looked up here, so an unknown one is
      // a compile error and the finished code holds just the value; an enum's name can't stand
      // alone.
      if (sqtype(constant) == OT_TABLE) {
        Expect('.');
        Value constid = Expect(TK_IDENTIFIER);
        if (!_table(constant)->Get(constid, constval))
          Error("invalid constant [%s.%s]", _stringval(id), _stringval(constid));
      }
      _exst.deref = _fs->PushTarget();
      LoadConstant(_exst.deref, constval);
      // Set for constants as well, so that Assign rejects `=` and `<-` on them with the same
      // message as for free variables.
      _exst.freevar = true;
    } else {
      // Pushes 'this' and the name as object and key. If an assignment, call or step follows they
      // stay unread for it to use.
      _fs->PushTarget(0);
      _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(id));
      if (NeedGet()) Emit2ArgsOP(OP_GET);
      _exst.deref = kDerefField;
    }
    return _exst.deref;
  }

  void LoadConstant(SQInteger target, const Value& constval) {
    if (sqtype(constval) == OT_INTEGER && (uint32_t(_integer(constval)) & ~0x7FFFFFFFu) == 0) {
      _fs->AddInstruction(OP_LOADINT, target, _integer(constval));
    } else if (sqtype(constval) == OT_FLOAT) {
      int32_t bits;
      std::memcpy(&bits, &_float(constval), 4);
      _fs->AddInstruction(OP_LOADFLOAT, target, bits);
    } else {
      _fs->AddInstruction(OP_LOAD, target, _fs->GetConstant(constval));
    }
  }

  // The operator a token is, if it is a unary one.
  static bool UnaryOp(int token, OpCode& op) {
    switch (token) {
      case '-': op = OP_NEG; return true;
      case '!': op = OP_NOT; return true;
      case '~': op = OP_BWNOT; return true;
      case TK_TYPEOF: op = OP_TYPEOF; return true;
      case TK_RESUME: op = OP_RESUME; return true;
      case TK_CLONE: op = OP_CLONE; return true;
      default: return false;
    }
  }

  // -x, !x, ~x, typeof x, resume x, clone x: each operator applies to the
  // prefixed expression after it. A chain of them (- ! ~x) is read in a loop
  // and its operators applied from the last back to the first, each followed
  // by what may follow the expression it makes, as reading each operand as
  // a nested prefixed expression would; a chain of any length takes no C++
  // stack per link.
  [[gnu::noinline]] void UnaryChain() {
    OpCode first = OP_NEG, op = OP_NEG;
    UnaryOp(_token, first);
    std::vector<OpCode> more;
    for (Lex(); UnaryOp(_token, op); Lex()) more.push_back(op);
    PrefixedExpr();
    for (auto link = more.rbegin(); link != more.rend(); ++link) {
      Unary(*link);
      Postfix(-1);
    }
    // No Postfix call for the first operator: this runs inside Factor, and PrefixedExpr does it
    // with the -1 returned from there.
    Unary(first);
  }
  void Unary(OpCode op) {
    SQInteger src = _fs->PopTarget();
    _fs->AddInstruction(op, _fs->PushTarget(), src);
  }

  void PrefixIncDec(int token) {
    Lex();
    ExpState old = PushExpState();
    // Makes PrefixedExpr stop with the object and key of the final slot unread, which the
    // increment needs to write the new value back.
    _exst.class_or_delete = true;
    _exst.funcarg = false;
    PrefixedExpr();
    ExpState es = PopExpState(old);
    // anything but a slot is stepped in its own register: a local itself,
    // any other value in the temporary that holds it
    if (es.deref == kDerefField) {
      Emit2ArgsOP(OP_INC, token == TK_MINUSMINUS ? -1 : 1);
    } else {
      SQInteger src = _fs->PopTarget();
      _fs->AddInstruction(OP_INCL, _fs->PushTarget(), src, 0, token == TK_MINUSMINUS ? -1 : 1);
    }
  }

  void DeleteExpr() {
    Lex();
    ExpState old = PushExpState();
    _exst.class_or_delete = true;
    _exst.funcarg = false;
    PrefixedExpr();
    ExpState es = PopExpState(old);
    if (es.deref == kDerefNo) Error("can't delete an expression");
    // The object and key left on the stack are what the instruction needs. A local has neither, as
    // it is a register and not a slot, and so can't be removed.
    if (es.deref == kDerefField) Emit2ArgsOP(OP_DELETE);
    else Error("cannot delete a local");
  }

  void DelegateExpr() {
    Lex();
    CommaExpr();
    Expect(':');
    CommaExpr();
    // Popped in reverse of reading: in `delegate a : b` a is the delegate and b the table it is
    // given to.
    SQInteger table = _fs->PopTarget(), delegate = _fs->PopTarget();
    _fs->AddInstruction(OP_DELEGATE, _fs->PushTarget(), table, delegate);
  }

  void FunctionCallArgs() {
    // Counts 'this', which is already in its register, so f(1, 2) is emitted with 3. The arguments
    // must fill the registers right behind it, as the call instruction gets just the first
    // register and the count. Commas between arguments are optional, but one before ')' is an
    // error.
    SQInteger nargs = 1;  // this
    while (_token != ')') {
      Expression(true);
      MoveIfCurrentTargetIsLocal();
      ++nargs;
      if (_token == ',') {
        Lex();
        if (_token == ')') Error("expression expected, found ')'");
      }
    }
    Lex();
    // Taking off the arguments uncovers the register of 'this', where the call's values begin, and
    // under it the function's.
    for (SQInteger i = 0; i < nargs - 1; ++i) _fs->PopTarget();
    SQInteger stackbase = _fs->PopTarget();
    SQInteger closure = _fs->PopTarget();
    _fs->AddInstruction(OP_CALL, _fs->PushTarget(), closure, stackbase, nargs);
  }

  // Reads the members of a table, an attribute list or a class body. The separator tells them
  // apart: ';' means a class, the only kind that accepts attributes and static. The object being
  // filled must be the top target, and for ',' the instruction that creates it must be the last
  // one emitted, since tpos is used to patch its size.
  void ParseTableOrClass(int separator, int terminator = '}') {
    SQInteger tpos = _fs->GetCurrentPos(), nkeys = 0;
    while (_token != terminator) {
      bool hasattrs = false;
      bool isstatic = false;
      if (separator == ';') {
        if (_token == TK_ATTR_OPEN) {
          _fs->AddInstruction(OP_NEWTABLE, _fs->PushTarget());
          Lex();
          ParseTableOrClass(',', TK_ATTR_CLOSE);
          hasattrs = true;
        }
        if (_token == TK_STATIC) {
          isstatic = true;
          Lex();
        }
      }
      switch (_token) {
        case TK_FUNCTION:
        case TK_CONSTRUCTOR: {
          // Kept because Lex() moves on: 'function' is followed by a name, while 'constructor' is
          // itself the name.
          int tk = _token;
          Lex();
          Value id = tk == TK_FUNCTION ? Expect(TK_IDENTIFIER) : _fs->CreateString("constructor");
          Expect('(');
          _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(id));
          CreateFunction(id);
          _fs->AddInstruction(OP_CLOSURE, _fs->PushTarget(), SQInteger(_fs->_functions.size()) - 1, 0);
          break;
        }
        case '[':
          Lex();
          CommaExpr();
          Expect(']');
          Expect('=');
          Expression();
          break;
        default:
          _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), _fs->GetConstant(Expect(TK_IDENTIFIER)));
          Expect('=');
          Expression();
      }
      if (_token == separator) Lex();  // optional comma or semicolon
      ++nkeys;
      // The targets come off in reverse of reading: value, key, then the attribute table if there
      // was one. The object being filled is then on top again for the next member.
      SQInteger val = _fs->PopTarget();
      SQInteger key = _fs->PopTarget();
      if (hasattrs) _fs->PopTarget();
      SQInteger flags = (hasattrs ? kNewSlotAttributes : 0) | (isstatic ? kNewSlotStatic : 0);
      SQInteger table = _fs->TopTarget();
      _fs->AddInstruction(OP_NEWSLOTA, flags, table, key, val);
    }
    if (separator == ',') _fs->SetInstructionParam(tpos, 1, nkeys);  // a table: its expected size
    Lex();
  }

  void ClassExp() {
    // -1 tells the class instruction that there is no base or no attribute table.
    SQInteger base = -1;
    SQInteger attrs = -1;
    if (_token == TK_EXTENDS) {
      Lex();
      Expression();
      base = _fs->TopTarget();
    }
    if (_token == TK_ATTR_OPEN) {
      Lex();
      _fs->AddInstruction(OP_NEWTABLE, _fs->PushTarget());
      ParseTableOrClass(',', TK_ATTR_CLOSE);
      attrs = _fs->TopTarget();
    }
    Expect('{');
    // Both stay on the stack until the header is complete, so that the attributes can't overwrite
    // the base's register. They come off in reverse order, and the class takes the first free
    // register.
    if (attrs != -1) _fs->PopTarget();
    if (base != -1) _fs->PopTarget();
    _fs->AddInstruction(OP_CLASS, _fs->PushTarget(), base, attrs);
    ParseTableOrClass(';');
  }

  void FunctionExp() {
    Lex();
    Expect('(');
    CreateFunction(Value());
    _fs->AddInstruction(OP_CLOSURE, _fs->PushTarget(), SQInteger(_fs->_functions.size()) - 1, 0);
  }

  // Compiles a parameter list and body into a child state and appends the prototype to the
  // enclosing function's _functions. The '(' must have been read already. Emitting the closure
  // instruction is left to the caller, as is whatever is done with the function.
  void CreateFunction(const Value& name) {
    FuncState* funcstate = _fs->PushChildState();
    funcstate->_name = name;
    funcstate->AddParameter(_fs->CreateString("this"));
    funcstate->_sourcename = _sourcename;
    SQInteger defparams = 0;
    while (_token != ')') {
      if (_token == TK_VARPARAMS) {
        if (defparams > 0) Error("function with default parameters cannot have variable number of parameters");
        funcstate->_varparams = true;
        Lex();
        if (_token != ')') Error("expected ')'");
        break;
      }
      Value paramname = Expect(TK_IDENTIFIER);
      funcstate->AddParameter(paramname);
      if (_token == '=') {
        Lex();
        // _fs is still the enclosing function, so a default value is computed there, once, when
        // the closure is created, and not at each call. The child just notes the register it is
        // in.
        Expression();
        funcstate->AddDefaultParam(_fs->TopTarget());
        ++defparams;
      } else if (defparams > 0) {
        // After one default, each later parameter needs one too: `function f(a, b = 1, c)` stops
        // here.
        Error("expected '='");
      }
      if (_token == ',') Lex();
      else if (_token != ')') Error("expected ')' or ','");
    }
    Expect(')');
    // The default values are released together, after the whole list is read. Popping each at once
    // would let the next one overwrite its register.
    for (SQInteger n = 0; n < defparams; ++n) _fs->PopTarget();
    if (_token == ':') {
      Lex();
      Expect('(');
      while (_token != ')') {
        Value paramname = Expect(TK_IDENTIFIER);
        funcstate->AddOuterValue(paramname);
        if (_token == ',') Lex();
        else if (_token != ')') Error("expected ')' or ','");
      }
      Lex();
    }
    FuncState* currchunk = _fs;
    // From here instructions, locals and pending breaks go to the new function. A break in its
    // body can't reach a loop around the function, because the lists of targets belong to the
    // function state.
    _fs = funcstate;
    Statement();
    // If the body was followed by a newline, the lexer has already moved to a later line to fetch
    // the next token, so the line of the last token is recorded as the function's end instead.
    funcstate->AddLineInfo(_lex._prevtoken == '\n' ? _lex._lasttokenline : _lex._currentline, _lineinfo, true);
    funcstate->AddInstruction(OP_RETURN, -1);
    funcstate->SetStackSize(0);
    // The prototype is built while the child state is still there; it is then stored in the parent
    // before the child is dropped.
    Value func = funcstate->BuildProto();
    _fs = currchunk;
    _fs->_functions.push_back(func);
    _fs->PopChildState();
  }
};

}  // namespace

// Compiles a source and wraps the result in a closure. A null src counts as empty text whatever
// len says, and a null name becomes "unnamedbuffer". On failure it returns false, leaves out
// unchanged, and the message is in the VM's _lasterror.
bool CompileSource(SQVM* v, const char* src, size_t len, const char* sourcename, bool raiseerror, Value& out) {
  Compiler c(v, src ? src : "", src ? len : 0, sourcename ? sourcename : "unnamedbuffer", raiseerror);
  Value proto;
  if (!c.Compile(proto)) return false;
  out = Value(OT_CLOSURE, new SQClosure(v->_ss, _funcproto(proto)));
  return true;
}
