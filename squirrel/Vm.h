// The machine: a register stack with one window per call, a call stack and
// exception traps. Script to script calls never recurse on the C++ stack; a
// native function, a metamethod or a host call runs the loop again.
#ifndef GLOAM_SQUIRREL_VM_H
#define GLOAM_SQUIRREL_VM_H

#include "squirrel/Object.h"

struct SQVM : Collectable {
  enum ExecutionType { ET_CALL, ET_RESUME_GENERATOR, ET_RESUME_VM, ET_RESUME_THROW_VM };

  explicit SQVM(SharedState* ss);
  ~SQVM() override;
  void Init(SQVM* friendvm, SQInteger stacksize);
  void Clear() override;
  void Visit(Visitor fn, void* ctx) override;

  // ------------------------------------------------------------------ calls
  bool Execute(const Value& func, SQInteger target, SQInteger nargs, SQInteger stackbase, Value& outres,
               bool raiseerror, ExecutionType et = ET_CALL);
  bool Call(const Value& closure, SQInteger nparams, SQInteger stackbase, Value& outres, bool raiseerror);
  bool StartCall(SQClosure* closure, SQInteger target, SQInteger nargs, SQInteger stackbase, bool tailcall);
  bool CallNative(SQNativeClosure* nclosure, SQInteger nargs, SQInteger stackbase, Value& retval, bool& suspend);
  bool Return(SQInteger arg0, SQInteger arg1, Value& retval);
  bool EnterCall(SQClosure* closure, SQInteger target, SQInteger nargs, SQInteger stackbase);
  void PushCallEntry(SQInteger target, SQInteger stackbase);
  void StartFrame(SQClosure* closure, SQInteger stackbase, SQInteger nvargs);
  void CallReturnHooks();
  bool CreateClassInstance(SQClass* theclass, Value& inst, Value& constructor);
  bool CallMetaMethod(const SQObject& self, MetaMethod mm, SQInteger nparams, Value& outres);
  bool GetMetaMethod(const SQObject& self, MetaMethod mm, Value& closure) const;
  void CallErrorHandler(const Value& error);
  void CallDebugHook(SQInteger type, SQInteger forcedline = 0);
  SQRESULT Suspend();

  // -------------------------------------------------------- object protocol
  bool Get(const SQObject& self, const SQObject& key, Value& dest, bool raw, bool fetchroot);
  bool FallBackGet(const SQObject& self, const SQObject& key, Value& dest, bool raw);
  bool Set(const SQObject& self, const SQObject& key, const SQObject& val, bool fetchroot);
  bool NewSlot(const SQObject& self, const SQObject& key, const SQObject& val, bool bstatic);
  bool DeleteSlot(const SQObject& self, const SQObject& key, Value& res);
  bool Clone(const SQObject& self, Value& target);
  bool ObjCmp(const SQObject& o1, const SQObject& o2, SQInteger& result);
  bool ToString(const SQObject& o, Value& res);
  bool TypeOf(const SQObject& o, Value& dest);
  bool StringCat(const SQObject& str, const SQObject& obj, Value& dest);
  bool ArithOp(SQInteger op, Value& trg, const SQObject& o1, const SQObject& o2);
  bool BitwiseOp(SQInteger op, Value& trg, const SQObject& o1, const SQObject& o2);
  bool CompareOp(SQInteger op, const SQObject& o1, const SQObject& o2, Value& res);
  bool NegOp(Value& trg, const SQObject& o);
  bool DerefInc(SQInteger op, Value& target, const SQObject& self, const SQObject& key, const SQObject& incr,
                bool postfix);
  SQTable* DefaultDelegate(const SQObject& o) const;
  bool DelegateMethod(const SQObject& o, const SQObject& key, Value& out) const;
  Value PrintObjVal(const SQObject& o);

  // ----------------------------------------------------------------- errors
  void Raise_Error(const char* fmt, ...);
  void Raise_Error(const SQObject& desc) { _lasterror = desc; }
  void Raise_IdxError(const SQObject& key);
  void Raise_CompareError(const SQObject& o1, const SQObject& o2);
  void Raise_ParamTypeError(SQInteger nparam, SQInteger typemask, SQInteger type);

  // ------------------------------------------------------------------ stack
  void Push(const SQObject& o) {
    if (size_t(_top) >= _stack.size()) return PushGrowing(o);
    _stack[size_t(_top++)] = o;
  }
  void PushGrowing(const SQObject& o) {
    Value keep(o);  // o may live in the stack that is about to move
    GrowStack(1);
    _stack[size_t(_top++)] = std::move(keep);
  }
  void Push(Value&& o) {
    if (size_t(_top) >= _stack.size()) GrowStack(1);
    _stack[size_t(_top++)] = std::move(o);
  }
  void Pop() { _stack[size_t(--_top)].Null(); }
  void Pop(SQInteger n) {
    for (SQInteger i = 0; i < n; ++i) _stack[size_t(--_top)].Null();
  }
  void Remove(SQInteger n);
  Value& Top() { return _stack[size_t(_top - 1)]; }
  Value& GetUp(SQInteger n) { return _stack[size_t(_top + n)]; }
  Value& GetAt(SQInteger n) { return _stack[size_t(n)]; }
  bool EnsureStack(SQInteger needed);  // room for 'needed' more values above the top
  void GrowStack(SQInteger needed);
  void ExtendStack(size_t size);  // at least 'size' values, the new ones null

  // ------------------------------------------------------------- call stack
  // The next entry of the call stack, made the running one; its fields are
  // whatever the last frame there left (the caller sets them). Entries are
  // made when a call first goes that deep and kept for the next ones.
  CallInfo* NewCallInfo() {
    if (size_t(_callsstacksize) == _callsstack.size()) _callsstack.push_back(CallInfo());
    return ci = &_callsstack[size_t(_callsstacksize++)];
  }
  void PopCallInfo() {
    ci->_closure.Null();
    ci->_generator = nullptr;
    --_callsstacksize;
    ci = _callsstacksize ? &_callsstack[size_t(_callsstacksize - 1)] : nullptr;
  }

  // Both stacks grow with realloc: a deep recursion's large blocks are moved
  // by the system, not copied into fresh pages.
  RelocatableVector<Value> _stack;
  SQInteger _top = 0;
  SQInteger _stackbase = 0;
  std::vector<Value> _vargsstack;
  RelocatableVector<CallInfo> _callsstack;
  SQInteger _callsstacksize = 0;
  CallInfo* ci = nullptr;
  std::vector<ExceptionTrap> _etraps;

  Value _roottable;
  Value _lasterror;
  Value _errorhandler;
  Value _debughook;
  bool _inhook = false;

  SQUserPointer _foreignptr = nullptr;
  SQInteger _nnativecalls = 0;
  bool _suspended = false;
  bool _suspended_root = false;
  SQInteger _suspended_target = -1;
  SQInteger _suspended_traps = 0;
  VarArgs _suspend_varargs;
};

// The order of two values whose comparison calls nothing and cannot fail:
// two numbers, two strings. False leaves the rest to SQVM::ObjCmp.
SQ_INLINE bool PlainCompare(const SQObject& a, const SQObject& b, SQInteger& result) {
  const SQObjectType ta = sqtype(a), tb = sqtype(b);
  if (ta == OT_INTEGER && tb == OT_INTEGER) {
    result = SQInteger(uint32_t(_integer(a)) - uint32_t(_integer(b)));  // wraps, as 2.2 does
    return true;
  }
  if (ta == OT_STRING && tb == OT_STRING) {
    result = _string(a) == _string(b) ? 0 : strcmp(_stringval(a), _stringval(b));
    return true;
  }
  if (ta == OT_FLOAT && tb == OT_FLOAT) {
    if (FloatBits(_float(a)) == FloatBits(_float(b))) result = 0;
    else result = _float(a) < _float(b) ? -1 : 1;
    return true;
  }
  if (!sq_isnumeric(a) || !sq_isnumeric(b)) return false;
  const SQFloat fa = tofloat(a), fb = tofloat(b);
  result = fa == fb ? 0 : (fa < fb ? -1 : 1);
  return true;
}

// Bounds the values each machine of the family may hold on its stack (at most
// kMaxStackSize; DefaultStackLimit() to begin with): how deep scripts recurse.
void SetStackLimit(HSQUIRRELVM v, SQInteger values);
// Bounds the elements of one array and the slots of one table (at most
// kMaxContainerSize, the default): for hosts short of memory, and fuzzing.
void SetContainerLimit(HSQUIRRELVM v, SQInteger elements);
// Bounds the back jumps and calls the machine family may still make before a
// script error (0: no bound); every kStringBytesPerStep bytes of a string it
// makes count as one more, so that a loop growing a string stays short too.
// The fuzz tests use it to run arbitrary programs.
void SetStepLimit(HSQUIRRELVM v, int64_t steps);
// The bound every machine sq_open makes from now on starts with (0: none, the
// default): for fuzzing programs that open their machines themselves.
void SetDefaultStepLimit(int64_t steps);
int64_t DefaultStepLimit();

// Whether the running thread's C++ stack is down to the reserve kept below
// code that calls out to nothing (the compiler's descent): its bounds are
// read once per thread, and deeper nesting is refused there. Runs of the
// machine and native calls stop higher, leaving room for what they call.
bool NativeStackLow();

// Compiles source text into a closure's function; false sets the machine's
// last error (and reports to the compiler error handler when asked).
bool CompileSource(SQVM* v, const char* src, size_t len, const char* sourcename, bool raiseerror, Value& out);

void RegisterBaseLibrary(SQVM* v);
void InitDefaultDelegates(SQVM* v);

#endif
