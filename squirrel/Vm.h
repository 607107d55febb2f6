// The machine: one value stack, one call stack, exception traps. Script to
// script calls never recurse on the C++ stack; a native function may suspend
// the whole machine and sq_wakeupvm resumes it at that point.
#ifndef GLOAM_SQUIRREL_VM_H
#define GLOAM_SQUIRREL_VM_H

#include "squirrel/Object.h"

struct Frame {
  Value closure;  // closure, native closure or null
  SQInteger base = 0;   // stack index of 'this'
  SQInteger ip = 0;
  SQInteger target = -1;  // stack slot of the result; -1: hand it to the caller of Run
  std::vector<Value> vargs;
  SQGenerator* generator = nullptr;  // set while a generator runs in this frame
  Value genref;                // keeps that generator alive meanwhile
  bool root = false;  // Run returns when this frame returns
  bool ctor = false;  // a constructor: the result is 'this'
  bool nativeFromLoop = false;
  SQInteger lastline = -1;  // for the debug hook's line events
  bool hookentered = false;
};

struct SQVM : Collectable {
  enum Status { kOk, kError, kSuspended };

  explicit SQVM(SharedState* ss);
  ~SQVM() override;
  void Clear() override;
  void Visit(Visitor fn, void* ctx) override;

  // stack
  std::vector<Value> _stack;
  SQInteger _top = 0;
  SQInteger _stackbase = 0;  // base of the running native call (API index 1)
  std::vector<Frame> _frames;
  std::vector<ExceptionTrap> _traps;
  Value _roottable;
  Value _lasterror;
  Value _errorhandler;
  Value _debughook;
  bool _inhook = false;
  Value _retval;
  SQUserPointer _foreignptr = nullptr;
  int _nativenesting = 0;
  int _nativedepth = 0;  // native functions running (they may call back)  // nested Run calls (natives calling back, metamethods)
  bool _suspended = false;
  bool _suspendrequest = false;
  SQInteger _suspendtarget = -1;
  size_t _suspendframes = 0;
  bool _suspendraise = false;
  bool _running = false;
  bool _inerrorhandler = false;

  void Push(const SQObject& o) {
    if (size_t(_top) >= _stack.size()) return PushSlow(o);
    _stack[size_t(_top++)] = o;
  }
  void Push(Value&& o) {
    if (size_t(_top) >= _stack.size()) _stack.resize(_stack.size() * 2 + 16);
    _stack[size_t(_top++)] = std::move(o);
  }
  void PushSlow(const SQObject& o);
  void Pop(SQInteger n = 1) {
    if (n > _top) n = _top;
    while (n-- > 0) _stack[size_t(--_top)].Null();
  }
  void SetTop(SQInteger t);
  Value& Top() { return _stack[size_t(_top - 1)]; }
  Value& At(SQInteger idx) { return _stack[size_t(idx)]; }
  Value& ApiAt(SQInteger idx);  // API index relative to the current native base
  SQInteger ApiIndex(SQInteger idx) const { return idx < 0 ? _top + idx : _stackbase + idx - 1; }
  bool ValidApiIndex(SQInteger idx) const;

  // errors
  void RaiseError(const char* fmt, ...);
  void RaiseValue(const SQObject& o) { _lasterror = o; }
  void CallErrorHandler(const SQObject& err);
  void CallDebugHook(int event, const Frame& f, SQInteger line);

  // object protocol; false = not found or an error (see _lasterror on error)
  int Get(const SQObject& self, const SQObject& key, Value& dest, bool raw);
  int Set(const SQObject& self, const SQObject& key, const SQObject& val, bool raw);
  bool NewSlot(const SQObject& self, const SQObject& key, const SQObject& val, bool bstatic);
  bool DeleteSlot(const SQObject& self, const SQObject& key, Value& out);
  bool Arith(int op, const SQObject& a, const SQObject& b, Value& dest);
  bool ObjCmp(const SQObject& a, const SQObject& b, SQInteger& res);
  static bool IsEqual(const SQObject& a, const SQObject& b);
  bool ToString(const SQObject& o, Value& res);
  bool TypeOf(const SQObject& o, Value& res);
  bool Clone(const SQObject& self, Value& target);
  bool GetMetaMethod(const SQObject& o, int mm, Value& closure);
  bool CallMetaMethod(const Value& closure, const SQObject& self, int nargs, const SQObject* args,
                      Value& res);
  bool InstanceOf(const SQObject& inst, const SQObject& cls, bool& res);
  int MetaResult(bool ok);
  SQTable* DefaultDelegate(const SQObject& o);

  // calls
  // Calls the function at stack index func with nargs values ('this' and
  // the arguments) above it; the result replaces nothing and goes to res.
  bool Call(SQInteger func, SQInteger nargs, Value& res, bool raiseerror);
  Status CallApi(SQInteger func, SQInteger nargs, bool raiseerror);
  Status Resume(bool raiseerror, bool throwerror);
  Status Run(size_t stopframes, bool raiseerror);
  enum Start { kStartError, kStartDone, kStartFrame, kStartSuspend };
  Start StartCall(SQInteger func, SQInteger nargs, SQInteger target, bool root, bool fromloop);
  Start StartNative(SQNativeClosure* nc, SQInteger func, SQInteger nargs, SQInteger target, bool fromloop);
  Start StartResume(SQGenerator* gen, SQInteger target, bool root);
  void ReturnValue(Frame& ci, Value&& v, SQInteger& retframes);
  bool CreateClosure(SQFunctionProto* proto, Frame& ci, Value& out);
  bool Foreach(SQInteger slot, bool& done);
  bool GrowStack(SQInteger needed);
  bool MakeClass(int flags);
  bool AddClassMember(int flags, bool extraAttrs);
  bool Yield(bool hasValue);
  bool IncrementEnv(const Value& key, const Value& self, int delta, bool postfix);
};

SQVM* NewVM(SharedState* ss);

// Bounds how many instructions the machine family may still run (0: no
// bound); the fuzz tests use it to run arbitrary programs.
void SetStepLimit(HSQUIRRELVM v, int64_t steps);

#endif
