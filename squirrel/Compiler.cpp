// Single-pass compiler from source text to the stack machine's code.
#include "squirrel/Lexer.h"
#include "squirrel/OpCodes.h"
#include "squirrel/Vm.h"

#include <cstdio>
#include <algorithm>
#include <memory>

namespace {

struct CompileError {
  std::string msg;
};

struct LocalVar {
  std::string name;  // empty for hidden slots
  SQInteger startpc;
};

struct LoopScope {
  std::vector<SQInteger> breaks;
  std::vector<SQInteger> continues;
  size_t nlocals;
  int traps;
  bool isLoop;  // switch scopes take break only
};

struct FuncState {
  FuncState* parent = nullptr;
  SQFunctionProto* proto;
  Value protoRef;
  std::vector<LocalVar> locals;
  std::vector<std::string> outerNames;
  std::vector<LoopScope> loops;
  int traps = 0;
  explicit FuncState(FuncState* p) : parent(p), proto(new SQFunctionProto()), protoRef(OT_FUNCPROTO, proto) {}
  SQInteger FindLocal(const std::string& n) const {
    for (size_t i = locals.size(); i-- > 0;)
      if (locals[i].name == n) return SQInteger(i);
    return -1;
  }
  SQInteger FindOuter(const std::string& n) const {
    for (size_t i = 0; i < outerNames.size(); ++i)
      if (outerNames[i] == n) return SQInteger(i);
    return -1;
  }
};

enum ExpKind { EK_VALUE, EK_LOCAL, EK_OUTER, EK_FIELD, EK_ENV, EK_VARGV, EK_THIS };
struct Exp {
  ExpKind kind = EK_VALUE;
  SQInteger idx = 0;  // slot, outer index or literal index
};

class Compiler {
 public:
  Compiler(SQVM* vm, const char* src, size_t len, const char* source)
      : _vm(vm), _lex(src, len), _source(source ? source : "unnamedbuffer") {}

  bool Compile(Value& out, std::string& err, int& line, int& col) {
    try {
      FuncState fs(nullptr);
      _fs = &fs;
      fs.proto->_name = SQString::Make("main");
      fs.proto->_source = SQString::Make(_source);
      fs.proto->_nparams = 1;
      fs.proto->_varparams = true;
      fs.locals.push_back({"this", 0});
      Lex();
      while (_lex.token != TK_EOF) {
        Statement();
        EndOfStatement();
      }
      Emit(OP_RETURN, 0, 0, 0);
      Finish(fs);
      out = fs.protoRef;
      return true;
    } catch (const CompileError& e) {
      err = e.msg;
    } catch (const LexError& e) {
      err = e.msg;
    }
    line = _lex.tokenLine;
    col = _lex.tokenColumn;
    return false;
  }

 private:
  SQVM* _vm;
  Lexer _lex;
  std::string _source;
  FuncState* _fs = nullptr;
  int _prevtoken = 0;
  int _prevline = 1;  // line of the last consumed token: the line of what is emitted
  int _depth = 0;

  // ------------------------------------------------------------- helpers
  [[noreturn]] void Error(const std::string& msg) { throw CompileError{msg}; }
  void Lex() {
    _prevtoken = _lex.token;
    _prevline = _lex.tokenLine;
    _lex.Lex();
  }
  int Tok() const { return _lex.token; }
  void Expect(int tok) {
    if (Tok() != tok) {
      if (tok == TK_IDENTIFIER && Tok() == TK_CONSTRUCTOR) {
        // 'constructor' is spelled as a member name
      } else {
        Error(std::string("expected '") + Lexer::TokenText(tok) + "'");
      }
    }
    Lex();
  }
  std::string ExpectIdentifier() {
    if (Tok() != TK_IDENTIFIER) Error("expected 'IDENTIFIER'");
    std::string s = _lex.sval;
    Lex();
    return s;
  }
  bool EndOfStatementHere() const {
    return _lex.newlineBefore || Tok() == TK_EOF || Tok() == '}' || Tok() == ';' || Tok() == TK_CASE ||
           Tok() == TK_DEFAULT;
  }
  void EndOfStatement() {
    if (Tok() == ';') {
      Lex();
      return;
    }
    if (_prevtoken == '}') return;
    if (!EndOfStatementHere()) Error("end of statement expected (; or lf)");
  }
  SQInteger Pc() const { return SQInteger(_fs->proto->_code.size()); }
  SQInteger Emit(int op, int32_t a = 0, int32_t b = 0, int c = 0) {
    _fs->proto->_code.push_back(Instr{uint8_t(op), uint8_t(c), a, b});
    _fs->proto->_lines.push_back(_prevline);
    return Pc() - 1;
  }
  void Patch(SQInteger at, SQInteger target) { _fs->proto->_code[size_t(at)].a = int32_t(target); }
  SQInteger Literal(const SQObject& v) {
    auto& lits = _fs->proto->_literals;
    for (size_t i = 0; i < lits.size(); ++i)
      if (sqtype(lits[i]) == sqtype(v) && SQVM::IsEqual(lits[i], v)) return SQInteger(i);
    lits.push_back(Value(v));
    return SQInteger(lits.size() - 1);
  }
  SQInteger StringLiteral(const std::string& s) { return Literal(SQString::Make(s)); }
  void PushConst(const SQObject& v) {
    switch (sqtype(v)) {
      case OT_NULL: Emit(OP_LOADNULL); break;
      case OT_INTEGER: Emit(OP_LOADINT, _integer(v)); break;
      case OT_BOOL: Emit(OP_LOADBOOL, _integer(v)); break;
      case OT_FLOAT: {
        int32_t bits;
        std::memcpy(&bits, &_float(v), 4);
        Emit(OP_LOADFLOAT, bits);
        break;
      }
      default: Emit(OP_LOADK, int32_t(Literal(v)));
    }
  }
  void Finish(FuncState& fs) {
    for (size_t i = 0; i < fs.locals.size(); ++i) CloseLocal(fs, i);
    auto& infos = fs.proto->_localinfos;
    std::stable_sort(infos.begin(), infos.end(),
                     [](const LocalVarInfo& a, const LocalVarInfo& b) { return a.slot < b.slot; });
  }
  void CloseLocal(FuncState& fs, size_t i) {
    if (fs.locals[i].name.empty()) return;
    fs.proto->_localinfos.push_back(LocalVarInfo{SQString::Make(fs.locals[i].name), SQInteger(i),
                                                 fs.locals[i].startpc, SQInteger(fs.proto->_code.size())});
  }
  SQInteger AddLocal(const std::string& name) {
    if (_fs->locals.size() >= 200000) Error("too many locals");
    _fs->locals.push_back({name, Pc()});
    return SQInteger(_fs->locals.size() - 1);
  }
  void PopLocalsTo(size_t n) {
    if (_fs->locals.size() <= n) return;
    for (size_t i = n; i < _fs->locals.size(); ++i) CloseLocal(*_fs, i);
    _fs->locals.resize(n);
    Emit(OP_SETTOP, int32_t(n));
  }
  struct DepthGuard {
    Compiler* c;
    explicit DepthGuard(Compiler* cc) : c(cc) {
      if (++c->_depth > 200) c->Error("expression or statement nested too deeply");
    }
    ~DepthGuard() { --c->_depth; }
  };

  // ---------------------------------------------------------- statements
  void Statement() {
    DepthGuard g(this);
    switch (Tok()) {
      case ';': Lex(); break;
      case TK_IF: IfStatement(); break;
      case TK_WHILE: WhileStatement(); break;
      case TK_DO: DoWhileStatement(); break;
      case TK_FOR: ForStatement(); break;
      case TK_FOREACH: ForeachStatement(); break;
      case TK_SWITCH: SwitchStatement(); break;
      case TK_LOCAL: LocalStatement(); break;
      case TK_RETURN:
      case TK_YIELD: ReturnStatement(); break;
      case TK_BREAK: BreakContinue(true); break;
      case TK_CONTINUE: BreakContinue(false); break;
      case TK_FUNCTION: FunctionStatement(); break;
      case TK_CLASS: ClassStatement(); break;
      case TK_ENUM: EnumStatement(); break;
      case TK_CONST: ConstStatement(); break;
      case '{': {
        Lex();
        size_t n = _fs->locals.size();
        StatementsUntil('}');
        Expect('}');
        PopLocalsTo(n);
        break;
      }
      case TK_TRY: TryStatement(); break;
      case TK_THROW:
        Lex();
        CommaExpr();
        Emit(OP_THROW);
        break;
      default:
        CommaExpr();
        Emit(OP_POP);
        break;
    }
  }
  void StatementsUntil(int end) {
    while (Tok() != end && Tok() != TK_EOF && !(end == TK_CASE && (Tok() == TK_DEFAULT || Tok() == '}'))) {
      Statement();
      EndOfStatement();
    }
  }
  // A statement used as the body of if/while/for: its own local scope.
  void ScopedStatement() {
    size_t n = _fs->locals.size();
    Statement();
    PopLocalsTo(n);
  }
  void Condition() {
    Expect('(');
    CommaExpr();
    Expect(')');
  }
  void IfStatement() {
    Lex();
    Condition();
    SQInteger jz = Emit(OP_JZ);
    ScopedStatement();
    if (Tok() == ';' && PeekElse()) Lex();
    if (Tok() == TK_ELSE) {
      SQInteger jmp = Emit(OP_JMP);
      Patch(jz, Pc());
      Lex();
      ScopedStatement();
      Patch(jmp, Pc());
    } else {
      Patch(jz, Pc());
    }
  }
  bool PeekElse() {
    // "if(x) a; else b": the semicolon belongs to the statement before else
    Lexer save = _lex;
    int prev = _prevtoken, prevline = _prevline;
    Lex();
    bool iselse = Tok() == TK_ELSE;
    _lex = save;
    _prevtoken = prev;
    _prevline = prevline;
    return iselse;
  }
  void BeginLoop(bool isLoop) { _fs->loops.push_back(LoopScope{{}, {}, _fs->locals.size(), _fs->traps, isLoop}); }
  void EndLoop(SQInteger continueTarget, SQInteger breakTarget) {
    LoopScope l = std::move(_fs->loops.back());
    _fs->loops.pop_back();
    for (SQInteger j : l.breaks) Patch(j, breakTarget);
    for (SQInteger j : l.continues) Patch(j, continueTarget);
  }
  void WhileStatement() {
    Lex();
    SQInteger start = Pc();
    Condition();
    SQInteger jz = Emit(OP_JZ);
    BeginLoop(true);
    ScopedStatement();
    Emit(OP_JMP, int32_t(start));
    Patch(jz, Pc());
    EndLoop(start, Pc());
  }
  void DoWhileStatement() {
    Lex();
    SQInteger start = Pc();
    BeginLoop(true);
    ScopedStatement();
    if (Tok() == ';') Lex();
    SQInteger cont = Pc();
    Expect(TK_WHILE);
    Condition();
    SQInteger jz = Emit(OP_JZ);
    Emit(OP_JMP, int32_t(start));
    Patch(jz, Pc());
    EndLoop(cont, Pc());
  }
  void ForStatement() {
    Lex();
    size_t n = _fs->locals.size();
    Expect('(');
    if (Tok() == TK_LOCAL) LocalStatement();
    else if (Tok() != ';') {
      CommaExpr();
      Emit(OP_POP);
    }
    Expect(';');
    SQInteger start = Pc();
    SQInteger jz = -1;
    if (Tok() != ';') {
      CommaExpr();
      jz = Emit(OP_JZ);
    }
    Expect(';');
    // the increment is compiled now but placed after the body
    SQInteger incStart = Pc();
    if (Tok() != ')') {
      CommaExpr();
      Emit(OP_POP);
    }
    Expect(')');
    std::vector<Instr> inc(_fs->proto->_code.begin() + incStart, _fs->proto->_code.end());
    std::vector<SQInteger> incLines(_fs->proto->_lines.begin() + incStart, _fs->proto->_lines.end());
    SQInteger incEnd = Pc();
    _fs->proto->_code.resize(size_t(incStart));
    _fs->proto->_lines.resize(size_t(incStart));
    BeginLoop(true);
    ScopedStatement();
    SQInteger cont = Pc();
    for (size_t i = 0; i < inc.size(); ++i) {
      Instr ins = inc[i];
      bool isJump = ins.op == OP_JMP || ins.op == OP_JZ || ins.op == OP_JZK || ins.op == OP_JNZK;
      if (isJump && ins.a >= incStart && ins.a <= incEnd) ins.a += int32_t(cont - incStart);
      _fs->proto->_code.push_back(ins);
      _fs->proto->_lines.push_back(incLines[i]);
    }
    Emit(OP_JMP, int32_t(start));
    if (jz >= 0) Patch(jz, Pc());
    EndLoop(cont, Pc());
    PopLocalsTo(n);
  }
  void ForeachStatement() {
    Lex();
    Expect('(');
    std::string a = ExpectIdentifier(), keyname, valname;
    if (Tok() == ',') {
      Lex();
      keyname = a;
      valname = ExpectIdentifier();
    } else {
      valname = a;
    }
    Expect(TK_IN);
    size_t n = _fs->locals.size();
    CommaExpr();
    Expect(')');
    SQInteger slot = AddLocal("");
    Emit(OP_LOADNULL);
    AddLocal("");
    Emit(OP_LOADNULL);
    AddLocal(keyname);
    Emit(OP_LOADNULL);
    AddLocal(valname);
    SQInteger loop = Emit(OP_FOREACH, int32_t(slot), 0);
    SQInteger post = Emit(OP_POSTFOREACH, int32_t(slot), 0);
    BeginLoop(true);
    ScopedStatement();
    Emit(OP_JMP, int32_t(loop));
    _fs->proto->_code[size_t(loop)].b = int32_t(Pc());
    _fs->proto->_code[size_t(post)].b = int32_t(Pc());
    EndLoop(loop, Pc());
    PopLocalsTo(n);
  }
  void SwitchStatement() {
    Lex();
    size_t n = _fs->locals.size();
    Condition();
    SQInteger slot = AddLocal("");
    Expect('{');
    BeginLoop(false);
    SQInteger pendingFall = -1, nextTest = -1;
    while (Tok() == TK_CASE) {
      Lex();
      if (nextTest >= 0) Patch(nextTest, Pc());
      Emit(OP_GETLOCAL, int32_t(slot));
      Expression();
      Expect(':');
      Emit(OP_CMP, 0, 0, CO_EQ);
      nextTest = Emit(OP_JZ);
      if (pendingFall >= 0) Patch(pendingFall, Pc());
      size_t m = _fs->locals.size();
      StatementsUntil(TK_CASE);
      PopLocalsTo(m);
      pendingFall = Emit(OP_JMP);
    }
    if (nextTest >= 0) Patch(nextTest, Pc());
    if (pendingFall >= 0) Patch(pendingFall, Pc());
    if (Tok() == TK_DEFAULT) {
      Lex();
      Expect(':');
      size_t m = _fs->locals.size();
      StatementsUntil('}');
      PopLocalsTo(m);
    }
    Expect('}');
    EndLoop(0, Pc());
    PopLocalsTo(n);
  }
  void BreakContinue(bool isBreak) {
    Lex();
    LoopScope* target = nullptr;
    for (size_t i = _fs->loops.size(); i-- > 0;)
      if (isBreak || _fs->loops[i].isLoop) {
        target = &_fs->loops[i];
        break;
      }
    if (!target) Error(isBreak ? "'break' has to be in a loop block" : "'continue' has to be in a loop block");
    if (_fs->traps > target->traps) Emit(OP_POPTRAP, _fs->traps - target->traps);
    if (_fs->locals.size() > target->nlocals) Emit(OP_SETTOP, int32_t(target->nlocals));
    SQInteger j = Emit(OP_JMP);
    (isBreak ? target->breaks : target->continues).push_back(j);
  }
  void ReturnStatement() {
    bool isYield = Tok() == TK_YIELD;
    Lex();
    if (isYield) _fs->proto->_generator = true;
    bool hasValue = !EndOfStatementHere();
    if (hasValue) {
      SQInteger before = Pc();
      CommaExpr();
      auto& code = _fs->proto->_code;
      if (!isYield && _fs->traps == 0 && Pc() > before && code.back().op == OP_CALL) code.back().op = OP_TAILCALL;
    }
    Emit(isYield ? OP_YIELD : OP_RETURN, 0, 0, hasValue ? 1 : 0);
  }
  void LocalStatement() {
    Lex();
    if (Tok() == TK_FUNCTION) {
      Lex();
      std::string name = ExpectIdentifier();
      SQInteger slot = AddLocal(name);  // visible inside its own body
      Emit(OP_LOADNULL);
      FunctionBody(name);
      Emit(OP_SETLOCAL, int32_t(slot));
      Emit(OP_POP);
      return;
    }
    for (;;) {
      std::string name = ExpectIdentifier();
      if (Tok() == '=') {
        Lex();
        Expression();
      } else {
        Emit(OP_LOADNULL);
      }
      AddLocal(name);
      if (Tok() != ',') break;
      Lex();
    }
  }
  void FunctionStatement() {
    Lex();
    std::string name = ExpectIdentifier();
    Exp e;
    e.kind = EK_ENV;
    e.idx = StringLiteral(name);
    if (Tok() != TK_DOUBLE_COLON) {
      Emit(OP_GETLOCAL, 0);
      PushConst(SQString::Make(name));
    } else {
      e = ResolveIdentifier(name);
      while (Tok() == TK_DOUBLE_COLON) {
        Lex();
        Discharge(e);
        name = Tok() == TK_CONSTRUCTOR ? "constructor" : _lex.sval;
        Expect(TK_IDENTIFIER);
        PushConst(SQString::Make(name));
        e.kind = EK_FIELD;
      }
    }
    FunctionBody(name);
    Emit(OP_NEWSLOT);
    Emit(OP_POP);
  }
  void ClassStatement() {
    Lex();
    Exp e = PrefixedTarget();
    if (e.kind == EK_ENV) {
      Emit(OP_GETLOCAL, 0);
      Emit(OP_LOADK, int32_t(e.idx));
    } else if (e.kind != EK_FIELD) {
      Error("invalid class name");
    }
    ClassExp();
    Emit(OP_NEWSLOT);
    Emit(OP_POP);
  }
  // The target of "class a.b.c": the last part stays unresolved.
  Exp PrefixedTarget() {
    Exp e;
    if (Tok() == TK_DOUBLE_COLON) {
      Lex();
      Emit(OP_LOADROOT);
      PushConst(SQString::Make(ExpectIdentifier()));
      e.kind = EK_FIELD;
    } else {
      std::string name = ExpectIdentifier();
      if (Tok() != '.') {
        e.kind = EK_ENV;
        e.idx = StringLiteral(name);
        return e;
      }
      e = ResolveIdentifier(name);
    }
    while (Tok() == '.') {
      Lex();
      Discharge(e);
      PushConst(SQString::Make(ExpectIdentifier()));
      e.kind = EK_FIELD;
    }
    return e;
  }
  Value ConstValue() {
    bool neg = false;
    if (Tok() == '-') {
      neg = true;
      Lex();
    }
    Value v;
    switch (Tok()) {
      case TK_INTEGER: v = Value(SQInteger(neg ? int32_t(0u - uint32_t(_lex.ival)) : _lex.ival)); break;
      case TK_FLOAT: v = Value(neg ? -_lex.fval : _lex.fval); break;
      case TK_STRING_LITERAL:
        if (neg) Error("scalar expected : integer,float");
        v = SQString::Make(_lex.sval);
        break;
      default: Error("scalar expected : integer,float or string");
    }
    Lex();
    return v;
  }
  void EnumStatement() {
    Lex();
    std::string name = ExpectIdentifier();
    auto* t = new SQTable(_vm->_ss);
    Value table(OT_TABLE, t);
    Expect('{');
    SQInteger next = 0;
    while (Tok() != '}') {
      std::string key = ExpectIdentifier();
      Value v;
      if (Tok() == '=') {
        Lex();
        v = ConstValue();
      } else {
        v = Value(next++);
      }
      t->NewSlot(SQString::Make(key), v);
      if (Tok() == ',') Lex();
    }
    Lex();
    _table(_vm->_ss->_consttable)->NewSlot(SQString::Make(name), table);
  }
  void ConstStatement() {
    Lex();
    std::string name = ExpectIdentifier();
    Expect('=');
    Value v = ConstValue();
    _table(_vm->_ss->_consttable)->NewSlot(SQString::Make(name), v);
  }
  void TryStatement() {
    Lex();
    SQInteger trap = Emit(OP_PUSHTRAP);
    _fs->traps++;
    ScopedStatement();
    _fs->traps--;
    Emit(OP_POPTRAP, 1);
    SQInteger jmp = Emit(OP_JMP);
    Patch(trap, Pc());
    Expect(TK_CATCH);
    Expect('(');
    size_t n = _fs->locals.size();
    AddLocal(ExpectIdentifier());  // the machine pushes the exception here
    Expect(')');
    ScopedStatement();
    PopLocalsTo(n);
    Patch(jmp, Pc());
  }

  // --------------------------------------------------------- expressions
  void CommaExpr() {
    Expression();
    while (Tok() == ',') {
      Lex();
      Emit(OP_POP);
      Expression();
    }
  }
  void Expression() {
    DepthGuard g(this);
    Exp e = LogicalOr();
    switch (Tok()) {
      case '=':
      case TK_NEWSLOT:
      case TK_PLUSEQ:
      case TK_MINUSEQ:
      case TK_MULEQ:
      case TK_DIVEQ:
      case TK_MODEQ: Assignment(e); return;
      case '?': {
        Discharge(e);
        Lex();
        SQInteger jz = Emit(OP_JZ);
        Expression();
        Expect(':');
        SQInteger jmp = Emit(OP_JMP);
        Patch(jz, Pc());
        Expression();
        Patch(jmp, Pc());
        return;
      }
      default: Discharge(e);
    }
  }
  void Assignment(Exp e) {
    int op = Tok();
    Lex();
    if (op == TK_NEWSLOT) {
      if (e.kind == EK_ENV) {
        Emit(OP_GETLOCAL, 0);
        Emit(OP_LOADK, int32_t(e.idx));
        e.kind = EK_FIELD;
      }
      if (e.kind != EK_FIELD) Error("can't 'create' a local slot");
      Expression();
      Emit(OP_NEWSLOT);
      return;
    }
    if (op == '=') {
      Expression();
      Store(e);
      return;
    }
    static const struct { int tok; int ao; } kOps[] = {
        {TK_PLUSEQ, AO_ADD}, {TK_MINUSEQ, AO_SUB}, {TK_MULEQ, AO_MUL}, {TK_DIVEQ, AO_DIV}, {TK_MODEQ, AO_MOD}};
    int ao = 0;
    for (auto& k : kOps)
      if (k.tok == op) ao = k.ao;
    if (e.kind == EK_FIELD) Emit(OP_DUP2);
    Exp copy = e;
    LoadFrom(copy);
    Expression();
    Emit(OP_ARITH, 0, 0, ao);
    Store(e);
  }
  void LoadFrom(Exp e) { Discharge(e); }
  void Store(const Exp& e) {
    switch (e.kind) {
      case EK_LOCAL: Emit(OP_SETLOCAL, int32_t(e.idx)); break;
      case EK_OUTER: Emit(OP_SETOUTER, int32_t(e.idx)); break;
      case EK_FIELD: Emit(OP_SET); break;
      case EK_ENV: Emit(OP_SETENV, int32_t(e.idx)); break;
      default: Error("can't assign expression");
    }
  }
  void Discharge(Exp& e) {
    switch (e.kind) {
      case EK_VALUE: return;
      case EK_LOCAL: Emit(OP_GETLOCAL, int32_t(e.idx)); break;
      case EK_THIS: Emit(OP_GETLOCAL, 0); break;
      case EK_OUTER: Emit(OP_GETOUTER, int32_t(e.idx)); break;
      case EK_FIELD: Emit(OP_GET); break;
      case EK_ENV: Emit(OP_GETENV, int32_t(e.idx)); break;
      case EK_VARGV: Emit(OP_VARGV); break;
    }
    e.kind = EK_VALUE;
  }
  Exp Loaded(Exp e) {
    Discharge(e);
    return e;
  }
  Exp LogicalOr() {
    Exp e = LogicalAnd();
    if (Tok() != TK_OR) return e;
    Discharge(e);
    Lex();
    SQInteger j = Emit(OP_JNZK);
    Exp r = Loaded(LogicalOr());
    Patch(j, Pc());
    return r;
  }
  Exp LogicalAnd() {
    Exp e = BitOr();
    for (;;) {
      switch (Tok()) {
        case TK_AND: {
          Discharge(e);
          Lex();
          SQInteger j = Emit(OP_JZK);
          e = Loaded(LogicalAnd());
          Patch(j, Pc());
          return e;
        }
        case TK_IN:
          Discharge(e);
          Lex();
          Loaded(BitOr());
          Emit(OP_IN);
          break;
        case TK_INSTANCEOF:
          Discharge(e);
          Lex();
          Loaded(BitOr());
          Emit(OP_INSTANCEOF);
          break;
        default: return e;
      }
    }
  }
  template <typename Next>
  Exp Binary(Next next, const std::initializer_list<std::pair<int, int>>& ops, int opcode) {
    Exp e = (this->*next)();
    for (;;) {
      int found = -1;
      for (auto& p : ops)
        if (p.first == Tok()) found = p.second;
      if (found < 0) return e;
      Discharge(e);
      Lex();
      Loaded((this->*next)());
      Emit(opcode, 0, 0, found);
    }
  }
  Exp BitOr() { return Binary(&Compiler::BitXor, {{'|', AO_BOR}}, OP_ARITH); }
  Exp BitXor() { return Binary(&Compiler::BitAnd, {{'^', AO_BXOR}}, OP_ARITH); }
  Exp BitAnd() { return Binary(&Compiler::Comparison, {{'&', AO_BAND}}, OP_ARITH); }
  // == and != share their level with the ordering operators.
  Exp Comparison() {
    return Binary(&Compiler::Shift,
                  {{TK_EQ, CO_EQ}, {TK_NE, CO_NE}, {'<', CO_LT}, {TK_LE, CO_LE}, {'>', CO_GT}, {TK_GE, CO_GE}},
                  OP_CMP);
  }
  Exp Shift() {
    return Binary(&Compiler::Plus, {{TK_SHIFTL, AO_SHL}, {TK_SHIFTR, AO_SHR}, {TK_USHIFTR, AO_USHR}}, OP_ARITH);
  }
  Exp Plus() { return Binary(&Compiler::Mult, {{'+', AO_ADD}, {'-', AO_SUB}}, OP_ARITH); }
  Exp Mult() { return Binary(&Compiler::Unary, {{'*', AO_MUL}, {'/', AO_DIV}, {'%', AO_MOD}}, OP_ARITH); }

  Exp Unary() {
    DepthGuard g(this);
    Exp e;
    switch (Tok()) {
      case '-':
        Lex();
        if (Tok() == TK_INTEGER) {
          Emit(OP_LOADINT, int32_t(0u - uint32_t(_lex.ival)));
          Lex();
          return Postfix(e);
        }
        if (Tok() == TK_FLOAT) {
          PushConst(Value(-_lex.fval));
          Lex();
          return Postfix(e);
        }
        Loaded(Unary());
        Emit(OP_NEG);
        return e;
      case '!': Lex(); Loaded(Unary()); Emit(OP_NOT); return e;
      case '~': Lex(); Loaded(Unary()); Emit(OP_BNOT); return e;
      case TK_TYPEOF: Lex(); Loaded(Unary()); Emit(OP_TYPEOF); return e;
      case TK_CLONE: Lex(); Loaded(Unary()); Emit(OP_CLONE); return e;
      case TK_RESUME: Lex(); Loaded(Unary()); Emit(OP_RESUME); return e;
      case TK_DELETE: {
        Lex();
        Exp t = Unary();
        if (t.kind == EK_ENV) {
          Emit(OP_GETLOCAL, 0);
          Emit(OP_LOADK, int32_t(t.idx));
          t.kind = EK_FIELD;
        }
        if (t.kind != EK_FIELD) Error("can't delete an expression");
        Emit(OP_DELETE);
        return e;
      }
      case TK_PLUSPLUS:
      case TK_MINUSMINUS: {
        int delta = Tok() == TK_PLUSPLUS ? 1 : -1;
        Lex();
        Exp t = Unary();
        Increment(t, delta, false);
        return e;
      }
      default: return Postfix(Primary());
    }
  }
  void Increment(const Exp& t, int delta, bool postfix) {
    int c = delta + 1, b = postfix ? 1 : 0;
    switch (t.kind) {
      case EK_LOCAL: Emit(OP_INCLOCAL, int32_t(t.idx), b, c); break;
      case EK_OUTER: Emit(OP_INCOUTER, int32_t(t.idx), b, c); break;
      case EK_ENV: Emit(OP_INCENV, int32_t(t.idx), b, c); break;
      case EK_FIELD: Emit(OP_INCFIELD, 0, b, c); break;
      default: Error("can't '++' or '--' an expression");
    }
  }
  Exp Postfix(Exp e) {
    for (;;) {
      switch (Tok()) {
        case '.': {
          Lex();
          Discharge(e);
          if (Tok() == TK_PARENT) {
            Lex();
            Emit(OP_GETPARENT);
            break;
          }
          std::string name = Tok() == TK_CONSTRUCTOR ? "constructor" : _lex.sval;
          Expect(TK_IDENTIFIER);
          PushConst(SQString::Make(name));
          e.kind = EK_FIELD;
          break;
        }
        case '[':
          if (_lex.newlineBefore) return e;
          Lex();
          Discharge(e);
          Expression();
          Expect(']');
          e.kind = EK_FIELD;
          break;
        case '(': {
          Lex();
          if (e.kind == EK_FIELD) {
            Emit(OP_PREPCALL);
          } else {
            Discharge(e);
            Emit(OP_GETLOCAL, 0);
          }
          int nargs = 1;
          while (Tok() != ')') {
            Expression();
            ++nargs;
            if (Tok() == ',') {
              Lex();
              if (Tok() == ')') Error("expression expected, found ')'");
            } else if (Tok() != ')') {
              Error("expected ')'");
            }
          }
          Lex();
          Emit(OP_CALL, nargs);
          e.kind = EK_VALUE;
          break;
        }
        case TK_PLUSPLUS:
        case TK_MINUSMINUS: {
          if (_lex.newlineBefore) return e;
          int delta = Tok() == TK_PLUSPLUS ? 1 : -1;
          Lex();
          Increment(e, delta, true);
          e.kind = EK_VALUE;
          return e;
        }
        default: return e;
      }
    }
  }
  Exp ResolveIdentifier(const std::string& name) {
    Exp e;
    SQInteger i = _fs->FindLocal(name);
    if (i >= 0) {
      e.kind = EK_LOCAL;
      e.idx = i;
      return e;
    }
    i = _fs->FindOuter(name);
    if (i >= 0) {
      e.kind = EK_OUTER;
      e.idx = i;
      return e;
    }
    Value cv;
    if (_table(_vm->_ss->_consttable)->Get(SQString::Make(name), cv)) {
      if (sqtype(cv) == OT_TABLE && Tok() == '.') {
        Lex();
        std::string key = ExpectIdentifier();
        Value ev;
        if (!_table(cv)->Get(SQString::Make(key), ev)) Error("invalid enum [no '" + key + "' field in '" + name + "']");
        cv = ev;
      }
      PushConst(cv);
      return e;
    }
    e.kind = EK_ENV;
    e.idx = StringLiteral(name);
    return e;
  }
  Exp Primary() {
    Exp e;
    switch (Tok()) {
      case TK_STRING_LITERAL: PushConst(SQString::Make(_lex.sval)); Lex(); return e;
      case TK_INTEGER: Emit(OP_LOADINT, _lex.ival); Lex(); return e;
      case TK_FLOAT: PushConst(Value(_lex.fval)); Lex(); return e;
      case TK_NULL: Emit(OP_LOADNULL); Lex(); return e;
      case TK_TRUE: Emit(OP_LOADBOOL, 1); Lex(); return e;
      case TK_FALSE: Emit(OP_LOADBOOL, 0); Lex(); return e;
      case TK_THIS: Lex(); e.kind = EK_THIS; return e;
      case TK_VARGC: Lex(); Emit(OP_VARGC); return e;
      case TK_VARGV:
        Lex();
        Expect('[');
        Expression();
        Expect(']');
        e.kind = EK_VARGV;
        return e;
      case TK_IDENTIFIER: {
        std::string name = _lex.sval;
        Lex();
        return ResolveIdentifier(name);
      }
      case TK_DOUBLE_COLON:
        Lex();
        Emit(OP_LOADROOT);
        PushConst(SQString::Make(ExpectIdentifier()));
        e.kind = EK_FIELD;
        return e;
      case TK_PARENT: Error("'parent' can only be used as a member");
      case '(':
        Lex();
        CommaExpr();
        Expect(')');
        return e;
      case '[': {
        Lex();
        Emit(OP_NEWARRAY);
        while (Tok() != ']') {
          Expression();
          Emit(OP_APPEND);
          if (Tok() == ',') Lex();
        }
        Lex();
        return e;
      }
      case '{':
        Lex();
        Emit(OP_NEWTABLE);
        TableBody('}', false);
        return e;
      case TK_FUNCTION:
        Lex();
        FunctionBody("");
        return e;
      case TK_CLASS:
        Lex();
        ClassExp();
        return e;
      case TK_DELEGATE:
        Lex();
        Expression();
        Expect(':');
        Expression();
        Emit(OP_DELEGATE);
        return e;
      default: Error("expression expected");
    }
  }
  // Slots of a table, class or attribute body, up to the closing token.
  void TableBody(int close, bool isClass) {
    while (Tok() != close) {
      if (Tok() == TK_EOF) Error(std::string("expected '") + Lexer::TokenText(close) + "'");
      bool hasAttrs = false, isStatic = false;
      if (isClass && Tok() == TK_ATTR_OPEN) {
        Lex();
        Emit(OP_NEWTABLE);
        TableBody(TK_ATTR_CLOSE, false);
        hasAttrs = true;
      }
      if (isClass && Tok() == TK_STATIC) {
        isStatic = true;
        Lex();
      }
      if (Tok() == TK_FUNCTION || (isClass && Tok() == TK_CONSTRUCTOR)) {
        bool ctor = Tok() == TK_CONSTRUCTOR;
        Lex();
        if (!ctor && Tok() == TK_CONSTRUCTOR) {
          ctor = true;
          Lex();
        }
        std::string name = ctor ? "constructor" : ExpectIdentifier();
        PushConst(SQString::Make(name));
        FunctionBody(name);
      } else if (Tok() == '[') {
        Lex();
        CommaExpr();
        Expect(']');
        Expect('=');
        Expression();
      } else {
        PushConst(SQString::Make(ExpectIdentifier()));
        Expect('=');
        Expression();
      }
      if (isClass) {
        if (hasAttrs) {
          // attributes were pushed before key and value: rotate them on top
          Emit(OP_DUP, 2);
          Emit(OP_CLASSMEMBER, 0, 1, (isStatic ? 1 : 0) | 2);
        } else {
          Emit(OP_CLASSMEMBER, 0, 0, isStatic ? 1 : 0);
        }
        if (Tok() == ';') Lex();
      } else {
        Emit(OP_TABLESLOT);
        if (Tok() == ',') Lex();
      }
    }
    Lex();
  }
  void ClassExp() {
    int c = 0;
    if (Tok() == TK_EXTENDS) {
      Lex();
      Expression();
      c |= 1;
    }
    if (Tok() == TK_ATTR_OPEN) {
      Lex();
      Emit(OP_NEWTABLE);
      TableBody(TK_ATTR_CLOSE, false);
      c |= 2;
    }
    Expect('{');
    Emit(OP_CLASS, 0, 0, c);
    TableBody('}', true);
  }
  // Parameters, free variables and body of a function; pushes the closure.
  void FunctionBody(const std::string& name) {
    Expect('(');
    FuncState* parent = _fs;
    auto child = std::make_unique<FuncState>(parent);
    SQFunctionProto* p = child->proto;
    p->_name = SQString::Make(name);
    p->_source = SQString::Make(_source);
    child->locals.push_back({"this", 0});
    int ndefaults = 0;
    while (Tok() != ')') {
      if (Tok() == TK_VARPARAMS) {
        Lex();
        p->_varparams = true;
        if (Tok() != ')') Error("expected ')'");
        break;
      }
      std::string pname = ExpectIdentifier();
      child->locals.push_back({pname, 0});
      if (Tok() == '=') {
        Lex();
        Expression();  // evaluated in the declaring function, once
        ++ndefaults;
      } else if (ndefaults > 0) {
        Error("expected '='");
      }
      if (Tok() == ',') Lex();
      else if (Tok() != ')') Error("expected ')'");
    }
    Lex();
    p->_nparams = SQInteger(child->locals.size());
    p->_ndefaults = ndefaults;
    if (Tok() == ':') {
      Lex();
      Expect('(');
      while (Tok() != ')') {
        std::string oname = ExpectIdentifier();
        OuterVar ov;
        SQInteger i = parent->FindLocal(oname);
        if (i >= 0) {
          ov.type = otLOCAL;
          ov.index = i;
        } else if ((i = parent->FindOuter(oname)) >= 0) {
          ov.type = otOUTER;
          ov.index = i;
        } else {
          ov.type = otSYMBOL;
          ov.index = 0;
        }
        ov.name = SQString::Make(oname);
        p->_outers.push_back(ov);
        child->outerNames.push_back(oname);
        if (Tok() == ',') Lex();
        else if (Tok() != ')') Error("expected ')'");
      }
      Lex();
    }
    _fs = child.get();
    int savedDepth = _depth;
    Statement();
    Emit(OP_RETURN, 0, 0, 0);
    Finish(*child);
    _depth = savedDepth;
    _fs = parent;
    parent->proto->_functions.push_back(child->protoRef);
    Emit(OP_CLOSURE, int32_t(parent->proto->_functions.size() - 1), ndefaults);
  }
};

}  // namespace

bool CompileSource(SQVM* v, const char* src, size_t len, const char* sourcename, bool raiseerror,
                   Value& out) {
  Compiler c(v, src, len, sourcename);
  std::string err;
  int line = 0, col = 0;
  if (c.Compile(out, err, line, col)) return true;
  v->_lasterror = SQString::Make(err);
  if (raiseerror && v->_ss->_compilererrorhandler)
    v->_ss->_compilererrorhandler(v, err.c_str(), sourcename ? sourcename : "unnamedbuffer", line, col);
  return false;
}
