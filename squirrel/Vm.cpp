// The machine's object protocol, calls and interpreter loop.
#include "squirrel/Vm.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <new>

#include <pthread.h>

#include "squirrel/OpCodes.h"

namespace {

// Counts a run of the loop or a native call on the C++ stack of one machine.
class NestingScope {
 public:
  // Construction and destruction are paired, so the count is restored on each way out of Execute
  // and CallNative, including an early return and a C++ exception passing through.
  explicit NestingScope(SQVM* v) : _v(v) { ++v->_nnativecalls; }
  ~NestingScope() { --_v->_nnativecalls; }

 private:
  SQVM* _v;
};

// What the deepest run of the loop leaves on the C++ stack for the natives,
// metamethods, error handlers and host functions it calls (at most a quarter
// of the stack). Instrumented builds have frames several times larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uintptr_t kCallReserve = 1024 * 1024;
#else
// A stack small enough that a quarter of it is less than this gets the quarter instead;
// FindStackFloors takes the smaller of the two.
constexpr uintptr_t kCallReserve = 256 * 1024;
#endif
// What code that calls out to nothing (the compiler's descent) leaves below
// its deepest level: its own leaf steps (the lexer, the allocator, an error's
// message) and the unwinding of an error, a few KiB; kept several times over.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uintptr_t kLeafReserve = 256 * 1024;
#else
constexpr uintptr_t kLeafReserve = 64 * 1024;
#endif
// Kept when the thread's stack bounds cannot be read.
constexpr uintptr_t kAssumedStackSize = 1024 * 1024;

// The lowest addresses this thread's stack may be used down to: by a run of
// the loop, by code that calls nothing else.
struct StackFloors {
  // Zero stands for "not worked out yet"; Floors tests this field to decide whether the thread
  // still has to be asked for its stack bounds.
  uintptr_t call = 0;
  uintptr_t leaf = 0;
};

// Asks the thread library for the stack's lowest address and size, then checks that 'here', an
// address in a live frame, lies inside that range. If the query fails or 'here' lies outside, as
// when the code runs on a stack other than the thread's own, it falls back to assuming
// kAssumedStackSize bytes below 'here'.
StackFloors FindStackFloors(uintptr_t here) {
  void* base = nullptr;
  size_t size = 0;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    if (pthread_attr_getstack(&attr, &base, &size) != 0) base = nullptr;
    pthread_attr_destroy(&attr);
  }
  uintptr_t bottom = uintptr_t(base);
  // The test for here < bottom comes first, because the subtraction after it is unsigned and would
  // wrap to a huge distance.
  if (!base || here < bottom || here - bottom > size) {
    size = kAssumedStackSize;
    // Guards the subtraction against wrapping below address 0.
    bottom = here > size ? here - size : 0;
  }
  // With the uninstrumented reserves, an 8 MiB stack has floors 256 KiB and 64 KiB above its
  // bottom. A 512 KiB stack has a quarter of 128 KiB, so the call floor drops to 128 KiB while the
  // leaf floor stays at 64 KiB.
  return {bottom + std::min<uintptr_t>(kCallReserve, size / 4), bottom + std::min<uintptr_t>(kLeafReserve, size / 4)};
}

// Stack bounds belong to a thread, so each thread keeps its own pair, filled at its first check
// and reused by later ones. The check can then stay on the path of each run and native call.
thread_local StackFloors t_floors;

SQ_INLINE const StackFloors& Floors(uintptr_t here) {
  if (!t_floors.call) t_floors = FindStackFloors(here);
  return t_floors;
}

// The stack is taken to grow downwards: a frame address below the floor means the reserve is
// already being used.
SQ_INLINE bool StackBelowFloor() {
  const uintptr_t here = uintptr_t(__builtin_frame_address(0));
  return here < Floors(here).call;
}

// Native calls nest up to a count on one machine; across machines (threads
// calling threads) as deep as the C++ stack allows.
SQ_INLINE bool NestingExceeded(SQVM* v) { return v->_nnativecalls + 1 > kMaxNativeCalls || StackBelowFloor(); }

}  // namespace

// Uses the leaf floor, which lies at or below the call floor, so code that calls out to nothing
// may go deeper than a new run of the loop may start.
bool NativeStackLow() {
  const uintptr_t here = uintptr_t(__builtin_frame_address(0));
  return here < Floors(here).leaf;
}

namespace {

// Spare stack slots kept beyond what a frame asks for. Init, the stack limit, script calls, native
// calls and generator resumes are all sized with it, so raising it makes each of them claim more.
constexpr SQInteger kMinStackOverhead = 10;

constexpr const char* kNoMemory = "not enough memory";

}  // namespace

// ------------------------------------------------------------------- machine

SQVM::SQVM(SharedState* ss) : Collectable(ss) {}

SQVM::~SQVM() { Clear(); }

// The size is forced into the range from 20 slots to kMaxStackSize, so the stack is not empty
// afterwards, which GrowStack's doubling relies on. A machine with a friend works on the same root
// table as the friend and starts with its error handler and debug hook; one without gets a new
// empty root table and neither of the two.
void SQVM::Init(SQVM* friendvm, SQInteger stacksize) {
  if (stacksize < kMinStackOverhead * 2) stacksize = kMinStackOverhead * 2;
  if (stacksize > kMaxStackSize) stacksize = kMaxStackSize;
  _stack.resize(size_t(stacksize));
  _callsstack.reserve(16);
  if (friendvm) {
    _roottable = friendvm->_roottable;
    _errorhandler = friendvm->_errorhandler;
    _debughook = friendvm->_debughook;
  } else {
    _roottable = Value(OT_TABLE, new SQTable(_ss, 0));
  }
}

// Swapping with empty containers gives the memory back, where clear() would keep the capacity. The
// entry count and ci are reset first, so nothing refers to a call entry once its storage is gone.
// The machine has no stack afterwards and needs Init before it can run again.
void SQVM::Clear() {
  _callsstacksize = 0;
  ci = nullptr;
  RelocatableVector<CallInfo>().swap(_callsstack);
  RelocatableVector<Value>().swap(_stack);
  std::vector<Value>().swap(_vargsstack);
  _etraps.clear();
  _top = 0;
  _stackbase = 0;
  _roottable.Null();
  _lasterror.Null();
  _errorhandler.Null();
  _debughook.Null();
}

// The whole value stack is visited, slots above _top included, so a value left behind there is
// still reported as in use; that is one reason why returning frames null their slots. Call entries
// are visited up to _callsstacksize, the part in use.
void SQVM::Visit(Visitor fn, void* ctx) {
  for (auto& v : _stack) fn(v, ctx);
  for (auto& v : _vargsstack) fn(v, ctx);
  for (SQInteger i = 0; i < _callsstacksize; ++i) fn(_callsstack[size_t(i)]._closure, ctx);
  fn(_roottable, ctx);
  fn(_lasterror, ctx);
  fn(_errorhandler, ctx);
  fn(_debughook, ctx);
}

// The limit sits in the shared state and so holds for the machines that share it. The lower bound
// is 40 slots, twice the smallest stack Init makes.
void SetStackLimit(HSQUIRRELVM v, SQInteger values) {
  v->_ss->_stacklimit = std::clamp<SQInteger>(values, kMinStackOverhead * 4, kMaxStackSize);
}

// NewSlot refuses a new key once a table holds this many; with 0, no key can be added to a table
// that way.
void SetContainerLimit(HSQUIRRELVM v, SQInteger elements) {
  v->_ss->_containerlimit = std::clamp<SQInteger>(elements, 0, kMaxContainerSize);
}

// Setting a limit also restarts the count. A limit of 0 turns the check off, as STEP tests it
// first; with a limit of 3, three checked steps pass and the fourth raises the error. The count is
// in the shared state, so machines sharing it spend one budget.
void SetStepLimit(HSQUIRRELVM v, int64_t steps) {
  v->_ss->_steplimit = steps;
  v->_ss->_steps = 0;
}

namespace {
// One value for the whole process, unlike the limit in a shared state; atomic, so threads may set
// and read it without a lock.
std::atomic<int64_t> g_defaultStepLimit{0};
}  // namespace

void SetDefaultStepLimit(int64_t steps) { g_defaultStepLimit = steps; }
int64_t DefaultStepLimit() { return g_defaultStepLimit; }

// --------------------------------------------------------------------- stack

void SQVM::GrowStack(SQInteger needed) {
  // Doubles the current size until _top + needed fits: with 20 slots, _top 18 and 40 needed, the
  // target is 58 and the size goes to 40, then 80. It must start from a stack that is not empty,
  // since doubling 0 gets nowhere. The resize can move the block, so references into _stack must
  // not be kept across it.
  size_t want = size_t(_top + needed);
  size_t n = _stack.size() * 2;
  while (n < want) n *= 2;
  _stack.resize(n);
}

// A frame's worth at a time: the block doubles, so that a deep recursion
// grows it a few times in all.
void SQVM::ExtendStack(size_t size) {
  if (size <= _stack.size()) return;
  // The capacity doubles while the size grows just to what was asked: with room for 100 and a
  // request for 130, 200 slots are reserved and 130 are in use. Later frames then resize without
  // moving the block.
  if (size > _stack.capacity()) _stack.reserve(std::max(size, _stack.capacity() * 2));
  _stack.resize(size);
}

// The limit is tested when the stack would have to grow; a request that already fits passes
// without it. On false the error is set and the stack is as it was.
bool SQVM::EnsureStack(SQInteger needed) {
  if (_top + needed <= SQInteger(_stack.size())) return true;
  if (_top + needed > _ss->_stacklimit) {
    Raise_Error("stack overflow");
    return false;
  }
  GrowStack(needed);
  return true;
}

void SQVM::Remove(SQInteger n) {
  // Positions from 1 up count from the frame's base, negative ones back from the top. With base 10
  // and top 15, position 2 is slot 11 and -1 is slot 14.
  n = n >= 0 ? n + _stackbase - 1 : _top + n;
  for (SQInteger i = n; i < _top - 1; ++i) _stack[size_t(i)] = std::move(_stack[size_t(i + 1)]);
  // The last slot is nulled after the shift, so the space above the new top keeps no object alive.
  _stack[size_t(--_top)].Null();
}

// Takes the values off the end of the shared stack, so the frame's arguments must be the last ones
// on it. That holds because frames leave in the reverse of the order they entered.
static void PopVarArgs(SQVM* v, const VarArgs& vargs) {
  for (SQInteger n = 0; n < vargs.size; ++n) v->_vargsstack.pop_back();
}

// -------------------------------------------------------------------- errors

void SQVM::Raise_Error(const char* fmt, ...) {
  // vsnprintf cuts a longer message at 511 characters and still ends it with a zero.
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // The error is recorded here and nothing is unwound. The method that raised it returns false,
  // and that result travels up to Execute, which looks for a trap.
  _lasterror = MakeString(_ss, buf);
}

// Text for error messages: strings as they are, numbers in digits, anything else by its type name.
// It calls no metamethod, so building a message cannot itself run script code or fail in it.
Value SQVM::PrintObjVal(const SQObject& o) {
  char buf[64];
  switch (sqtype(o)) {
    case OT_STRING: return Value(o);
    case OT_INTEGER: snprintf(buf, sizeof buf, "%d", int(_integer(o))); break;
    case OT_FLOAT: snprintf(buf, sizeof buf, "%.14g", double(_float(o))); break;
    default: return MakeString(_ss, TypeName(sqtype(o)));
  }
  return MakeString(_ss, buf);
}

void SQVM::Raise_IdxError(const SQObject& key) {
  // Kept in a local so that the characters handed to the formatter outlive the call.
  Value oval = PrintObjVal(key);
  Raise_Error("the index '%.50s' does not exist", _stringval(oval));
}

void SQVM::Raise_CompareError(const SQObject& o1, const SQObject& o2) {
  Value oval1 = PrintObjVal(o1), oval2 = PrintObjVal(o2);
  Raise_Error("comparsion between '%.50s' and '%.50s'", _stringval(oval1), _stringval(oval2));
}

// Turns the set bits of the mask into names joined by '|'; a mask of 5 gives the names for bits 0
// and 2. CallNative passes the argument's index from 0, where 0 is the 'this' value, so parameter
// 1 is the first argument after it.
void SQVM::Raise_ParamTypeError(SQInteger nparam, SQInteger typemask, SQInteger type) {
  std::string exptypes;
  int found = 0;
  for (int i = 0; i < 16; ++i) {
    SQInteger mask = SQInteger(1) << i;
    if (!(typemask & mask)) continue;
    if (found++ > 0) exptypes += "|";
    exptypes += RawTypeName(mask);
  }
  Raise_Error("parameter %d has an invalid type '%s' ; expected: '%s'", int(nparam), RawTypeName(type),
              exptypes.c_str());
}

void SQVM::CallErrorHandler(const Value& error) {
  if (sqtype(_errorhandler) == OT_NULL) return;
  // The handler is copied first, as it may replace _errorhandler while it runs.
  Value out, handler = _errorhandler;
  Push(_roottable);
  Push(error);
  // With raiseerror false, an untrapped error inside the handler does not bring about another
  // report through that flag.
  Call(handler, 2, _top - 2, out, false);
  Pop(2);
}

// The hook gets five values: the root table as its 'this', the event's character code, the source
// name, the line and the function name. A forcedline of 0 means the line is looked up from the
// instruction pointer. The running entry must be a script frame, since its closure is read as one.
void SQVM::CallDebugHook(SQInteger type, SQInteger forcedline) {
  SQFunctionProto* func = _closure(ci->_closure)->_function;
  Value hook = _debughook, temp;
  Push(_roottable);
  Push(Value(type));
  Push(func->_sourcename);
  Push(Value(forcedline ? forcedline : func->GetLine(ci->_ip)));
  Push(func->_name);
  Call(hook, 5, _top - 5, temp, false);
  Pop(5);
}

// A hook is called for script frames other than its own.
#define HOOKED() (sqtype(_debughook) != OT_NULL && _rawptr(_debughook) != _rawptr(ci->_closure))

SQRESULT SQVM::Suspend() {
  if (_suspended) return sq_throwerror(this, "cannot suspend an already suspended vm");
  // The count must be exactly 2: one for the run of the loop and one for the native asking to
  // suspend. A higher count means further C++ frames lie in between, and those cannot be rebuilt
  // when the machine is resumed later.
  if (_nnativecalls != 2) return sq_throwerror(this, "cannot suspend through native calls/metamethods");
  // The native has to return this value; CallNative recognises it and the loop then saves its
  // state.
  return SQ_SUSPEND_FLAG;
}

// ----------------------------------------------------------- object protocol

SQTable* SQVM::DefaultDelegate(const SQObject& o) const {
  int i;
  switch (sqtype(o)) {
    case OT_TABLE: i = DD_TABLE; break;
    case OT_ARRAY: i = DD_ARRAY; break;
    case OT_STRING: i = DD_STRING; break;
    case OT_INTEGER: case OT_FLOAT: case OT_BOOL: i = DD_NUMBER; break;
    case OT_GENERATOR: i = DD_GENERATOR; break;
    case OT_CLOSURE: case OT_NATIVECLOSURE: i = DD_CLOSURE; break;
    case OT_THREAD: i = DD_THREAD; break;
    case OT_CLASS: i = DD_CLASS; break;
    case OT_INSTANCE: i = DD_INSTANCE; break;
    case OT_WEAKREF: i = DD_WEAKREF; break;
    default: return nullptr;
  }
  // Null is returned when the entry is not a table. FallBackGet and DelegateMethod use the result
  // without testing it, so the entries for the types listed above must hold tables before any
  // script looks up a member.
  const Value& d = _ss->_ddels[i];
  return sqtype(d) == OT_TABLE ? _table(d) : nullptr;
}

// Tables and userdata find metamethods in their direct delegate only;
// instances in their class.
bool SQVM::GetMetaMethod(const SQObject& self, MetaMethod mm, Value& closure) const {
  switch (sqtype(self)) {
    case OT_TABLE:
    case OT_USERDATA: {
      SQTable* d = sqtype(self) == OT_TABLE ? _table(self)->_delegate : _userdata(self)->_delegate;
      // A table delegate is searched by the metamethod's name, while a class keeps its metamethods
      // in an array indexed by mm, so an instance needs no search by name.
      return d && d->Get(_ss->_metamethodnames[mm], closure);
    }
    case OT_INSTANCE: {
      SQClass* c = _instance(self)->_class;
      if (!c || sqtype(c->_metamethods[mm]) == OT_NULL) return false;
      closure = c->_metamethods[mm];
      return true;
    }
    default: return false;
  }
}

// The self and nparams - 1 arguments are on the stack; they are popped.
bool SQVM::CallMetaMethod(const SQObject& self, MetaMethod mm, SQInteger nparams, Value& outres) {
  Value closure;
  // The local 'closure' holds the function for the length of the call. The arguments are popped
  // whether or not a metamethod was found, so callers can go straight on to their next fallback
  // with the stack balanced.
  bool ok = GetMetaMethod(self, mm, closure) && Call(closure, nparams, _top - nparams, outres, false);
  Pop(nparams);
  return ok;
}

// Looks in the object itself, then in FallBackGet's delegates and metamethods, and last, if
// fetchroot is set, in the root table. On false no error has been raised by the lookup itself; the
// caller words the message.
bool SQVM::Get(const SQObject& self, const SQObject& key, Value& dest, bool raw, bool fetchroot) {
  switch (sqtype(self)) {
    case OT_TABLE:
      if (_table(self)->Get(key, dest)) return true;
      break;
    case OT_ARRAY:
      // A numeric key on an array is settled here: an index out of range fails at once and is not
      // looked up in the delegate or the root table.
      if (sq_isnumeric(key)) return _array(self)->Get(tointeger(key), dest);
      break;
    case OT_INSTANCE:
      if (_instance(self)->Get(key, dest)) return true;
      break;
    default: break;
  }
  if (FallBackGet(self, key, dest, raw)) return true;
  // The slot at _stackbase holds the running function's 'this'. The root table is consulted just
  // when self is that very object, which is how a bare name in a function reaches globals while a
  // member of some other object does not.
  if (fetchroot && sqtype(_stack[size_t(_stackbase)]) == sqtype(self) &&
      _rawptr(_stack[size_t(_stackbase)]) == _rawptr(self))
    return _table(_roottable)->Get(key, dest);
  return false;
}

// With raw set, delegates and class members are still searched, but metamethods and the default
// delegates are passed over. OP_EXISTS depends on that.
bool SQVM::FallBackGet(const SQObject& self, const SQObject& key, Value& dest, bool raw) {
  switch (sqtype(self)) {
    case OT_CLASS: return _class(self)->Get(key, dest);
    case OT_TABLE:
    case OT_USERDATA: {
      SQTable* d = sqtype(self) == OT_TABLE ? _table(self)->_delegate : _userdata(self)->_delegate;
      if (d) {
        Value dv(OT_TABLE, d);
        // The delegate is searched through the full protocol, so a whole chain is walked. For a
        // lookup that is not raw this includes the default table delegate, and a name found there
        // wins over this object's MT_GET.
        if (Get(dv, key, dest, raw, false)) return true;
        if (raw) return false;
        Push(self);
        Push(key);
        if (CallMetaMethod(self, MT_GET, 2, dest)) return true;
      }
      // Tables end at the default delegate; a userdata value has no such last resort.
      if (sqtype(self) == OT_TABLE && !raw) return DefaultDelegate(self)->Get(key, dest);
      return false;
    }
    case OT_ARRAY:
      if (raw) return false;
      return DefaultDelegate(self)->Get(key, dest);
    case OT_STRING:
      if (sq_isnumeric(key)) {
        SQInteger n = tointeger(key);
        if (n >= 0 && n < _string(self)->_len) {
          // Characters come out as signed bytes: the byte 0xE9 gives -23, not 233. A number
          // outside the string fails without a look at the delegate.
          dest = Value(SQInteger(static_cast<signed char>(_stringval(self)[n])));
          return true;
        }
        return false;
      }
      if (raw) return false;
      return DefaultDelegate(self)->Get(key, dest);
    case OT_INSTANCE:
      if (raw) return false;
      Push(self);
      Push(key);
      if (CallMetaMethod(self, MT_GET, 2, dest)) return true;
      return DefaultDelegate(self)->Get(key, dest);
    case OT_INTEGER: case OT_FLOAT: case OT_BOOL: case OT_GENERATOR: case OT_CLOSURE: case OT_NATIVECLOSURE:
    case OT_THREAD: case OT_WEAKREF:
      if (raw) return false;
      return DefaultDelegate(self)->Get(key, dest);
    default: return false;
  }
}

// Goes from the object's own slot to the delegates, then MT_SET, then the root table on the same
// condition as Get. An array answers from its own elements and takes none of the later steps.
bool SQVM::Set(const SQObject& self, const SQObject& key, const SQObject& val, bool fetchroot) {
  switch (sqtype(self)) {
    case OT_TABLE:
      if (_table(self)->Set(key, val)) return true;
      // The delegate may take the write when the table has no such slot; fetchroot is off there,
      // so the root table is left to the outermost call.
      if (SQTable* d = _table(self)->_delegate)
        if (Set(Value(OT_TABLE, d), key, val, false)) return true;
      [[fallthrough]];
    case OT_USERDATA: {
      SQTable* d = sqtype(self) == OT_TABLE ? _table(self)->_delegate : _userdata(self)->_delegate;
      if (d) {
        Value t;
        Push(self);
        Push(key);
        Push(val);
        if (CallMetaMethod(self, MT_SET, 3, t)) return true;
      }
      break;
    }
    case OT_INSTANCE: {
      if (_instance(self)->Set(key, val)) return true;
      Value t;
      Push(self);
      Push(key);
      Push(val);
      if (CallMetaMethod(self, MT_SET, 3, t)) return true;
      break;
    }
    case OT_ARRAY:
      if (!sq_isnumeric(key)) return false;
      return _array(self)->Set(tointeger(key), val);
    default: return false;
  }
  if (fetchroot && sqtype(_stack[size_t(_stackbase)]) == sqtype(self) &&
      _rawptr(_stack[size_t(_stackbase)]) == _rawptr(self))
    return _table(_roottable)->Set(key, val);
  return false;
}

bool SQVM::NewSlot(const SQObject& self, const SQObject& key, const SQObject& val, bool bstatic) {
  // Refused before anything else, so neither tables, classes nor metamethods are asked to store
  // under a null key.
  if (sqtype(key) == OT_NULL) {
    Raise_Error("null cannot be used as index");
    return false;
  }
  switch (sqtype(self)) {
    case OT_TABLE: {
      bool rawcall = true;
      if (_table(self)->_delegate) {
        Value res;
        // MT_NEWSLOT is asked when the table has a delegate and the key is not there yet. A key
        // that exists is overwritten directly, as is any key when there is no metamethod or its
        // call failed.
        if (!_table(self)->Get(key, res)) {
          Push(self);
          Push(key);
          Push(val);
          rawcall = !CallMetaMethod(self, MT_NEWSLOT, 3, res);
        }
      }
      if (rawcall) {
        SQTable* t = _table(self);
        // At the limit a key already present can still be given a new value, since that does not
        // make the table bigger.
        if (t->CountUsed() >= _ss->_containerlimit && !t->Find(key)) {
          Raise_Error("not enough memory: table too big");
          return false;
        }
        t->NewSlot(key, val);
      }
      return true;
    }
    case OT_INSTANCE: {
      Value res;
      Push(self);
      Push(key);
      Push(val);
      // An instance's set of fields is fixed by its class, so a new slot on one exists only as far
      // as the metamethod provides it.
      if (!CallMetaMethod(self, MT_NEWSLOT, 3, res)) {
        Raise_Error("class instances do not support the new slot operator");
        return false;
      }
      return true;
    }
    case OT_CLASS:
      if (!_class(self)->NewSlot(key, val, bstatic)) {
        // The class reports a plain failure; its locked state tells the two reasons apart for the
        // message.
        if (_class(self)->_locked) {
          Raise_Error("trying to modify a class that has already been instantiated");
        } else {
          Value oval = PrintObjVal(key);
          Raise_Error("the property '%s' already exists", _stringval(oval));
        }
        return false;
      }
      return true;
    default:
      Raise_Error("indexing %s with %s", TypeName(sqtype(self)), TypeName(sqtype(key)));
      return false;
  }
}

bool SQVM::DeleteSlot(const SQObject& self, const SQObject& key, Value& res) {
  switch (sqtype(self)) {
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
      Value t;
      // MT_DELSLOT gets the first chance, and its answer then becomes the result. If it is absent
      // or its call fails, a table deletes the slot itself and answers with the value that was in
      // it; instances and userdata have no such second way.
      bool handled = false;
      bool delegable = sqtype(self) == OT_INSTANCE || (sqtype(self) == OT_TABLE ? _table(self)->_delegate != nullptr
                                                                                  : _userdata(self)->_delegate != nullptr);
      if (delegable) {
        Push(self);
        Push(key);
        handled = CallMetaMethod(self, MT_DELSLOT, 2, t);
      }
      if (!handled) {
        if (sqtype(self) != OT_TABLE) {
          Raise_Error("cannot delete a slot from %s", TypeName(sqtype(self)));
          return false;
        }
        if (!_table(self)->Get(key, t)) {
          Raise_IdxError(key);
          return false;
        }
        _table(self)->Remove(key);
      }
      res = t;
      return true;
    }
    default:
      Raise_Error("attempt to delete a slot from a %s", TypeName(sqtype(self)));
      return false;
  }
}

bool SQVM::Clone(const SQObject& self, Value& target) {
  Value newobj;
  switch (sqtype(self)) {
    case OT_TABLE: newobj = Value(OT_TABLE, _table(self)->Clone()); break;
    case OT_INSTANCE: newobj = Value(OT_INSTANCE, _instance(self)->Clone()); break;
    case OT_ARRAY: {
      auto* a = new SQArray(_ss, 0);
      // A shallow copy: the elements are copied, while objects they refer to are shared by both
      // arrays. Arrays have no metamethods, so this case returns without the MT_CLONED step below.
      a->_values = _array(self)->_values;
      target = Value(OT_ARRAY, a);
      return true;
    }
    default:
      Raise_Error("cloning a %s", TypeName(sqtype(self)));
      return false;
  }
  Value temp;
  // The instance test comes first because _table may be applied to tables alone. The copy is the
  // metamethod's 'this' and the original its argument; the outcome is ignored, so a missing
  // MT_CLONED still gives a usable copy.
  if (sqtype(newobj) == OT_INSTANCE || _table(newobj)->_delegate) {
    Push(newobj);
    Push(self);
    CallMetaMethod(newobj, MT_CLONED, 2, temp);
  }
  target = newobj;
  return true;
}

bool SQVM::ObjCmp(const SQObject& o1, const SQObject& o2, SQInteger& result) {
  if (PlainCompare(o1, o2, result)) return true;
  if (sqtype(o1) == sqtype(o2)) {
    // The same object compares equal to itself here, before its MT_CMP could be asked.
    if (_rawptr(o1) == _rawptr(o2) && (ISREFCOUNTED(sqtype(o1)) || sqtype(o1) == OT_USERPOINTER ||
                                       uint32_t(_integer(o1)) == uint32_t(_integer(o2)))) {
      result = 0;
      return true;
    }
    Value res;
    switch (sqtype(o1)) {
      case OT_NULL: result = 0; return true;
      case OT_BOOL: result = _integer(o1) == _integer(o2) ? 0 : (_integer(o1) < _integer(o2) ? -1 : 1); return true;
      case OT_TABLE:
      case OT_USERDATA:
      case OT_INSTANCE: {
        Value mm;
        if (GetMetaMethod(o1, MT_CMP, mm)) {
          Push(o1);
          Push(o2);
          if (CallMetaMethod(o1, MT_CMP, 2, res)) {
            // The metamethod must answer with an integer, whose sign gives the order; any other
            // type is turned into a comparison error. If the call itself fails, the order falls
            // back to the addresses below.
            if (sqtype(res) != OT_INTEGER) {
              Raise_CompareError(o1, o2);
              return false;
            }
            result = _integer(res);
            return true;
          }
        }
        [[fallthrough]];
      }
      // Objects of one type with no order of their own are ordered by address: consistent while
      // they live, but not the same from one run of the program to the next.
      default: result = uintptr_t(_rawptr(o1)) < uintptr_t(_rawptr(o2)) ? -1 : 1; return true;
    }
  }
  // Null sorts before values of other types. Two other differing types that PlainCompare did not
  // settle raise an error.
  if (sqtype(o1) == OT_NULL) {
    result = -1;
    return true;
  }
  if (sqtype(o2) == OT_NULL) {
    result = 1;
    return true;
  }
  Raise_CompareError(o1, o2);
  return false;
}

// What a comparison operator answers for an order (negative, 0, positive).
SQ_INLINE bool CompareResult(SQInteger op, SQInteger order) {
  switch (op) {
    case CMP_G: return order > 0;
    case CMP_GE: return order >= 0;
    case CMP_L: return order < 0;
    default: return order <= 0;
  }
}

bool SQVM::CompareOp(SQInteger op, const SQObject& o1, const SQObject& o2, Value& res) {
  SQInteger r;
  if (!ObjCmp(o1, o2, r)) return false;
  res.SetBool(CompareResult(op, r));
  return true;
}

bool SQVM::ToString(const SQObject& o, Value& res) {
  char buf[64];
  switch (sqtype(o)) {
    case OT_STRING: res = o; return true;
    case OT_FLOAT:
    case OT_INTEGER: FormatNumber(buf, sizeof buf, o); break;
    case OT_BOOL: snprintf(buf, sizeof buf, "%s", _integer(o) ? "true" : "false"); break;
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
      Value mm;
      if (GetMetaMethod(o, MT_TOSTRING, mm)) {
        Push(o);
        // An answer that is not a string is ignored, and the value is shown by type and address as
        // if it had no metamethod.
        if (CallMetaMethod(o, MT_TOSTRING, 1, res) && sqtype(res) == OT_STRING) return true;
      }
      [[fallthrough]];
    }
    default: snprintf(buf, sizeof buf, "(%s : 0x%p)", TypeName(sqtype(o)), _rawptr(o)); break;
  }
  res = MakeString(_ss, buf);
  return true;
}

bool SQVM::TypeOf(const SQObject& o, Value& dest) {
  Value mm;
  if (GetMetaMethod(o, MT_TYPEOF, mm)) {
    Push(o);
    if (CallMetaMethod(o, MT_TYPEOF, 1, dest)) return true;
  }
  unsigned raw = unsigned(_RAW_TYPE(sqtype(o)));
  // Each type's raw code is used through its lowest set bit, so 8 becomes index 3. The test for 0
  // is needed because __builtin_ctz has no defined result for it.
  unsigned bit = raw ? unsigned(__builtin_ctz(raw)) : 0;
  if (bit >= std::size(_ss->_typenames)) {
    dest = MakeString(_ss, TypeName(sqtype(o)));
    return true;
  }
  // The name is made the first time a type is asked for and kept in the shared state, so later
  // typeof steps create no string.
  Value& name = _ss->_typenames[bit];
  if (sqtype(name) == OT_NULL) name = MakeString(_ss, TypeName(sqtype(o)));
  dest = name;
  return true;
}

namespace {

// One side of a concatenation: a string's own characters, a number written
// here (no string is made of it), or the string ToString made.
struct TextPiece {
  // Points into the operand's own string, into 'digits' or into 'made'. The piece must therefore
  // stay where it is, and the operand alive, until the characters have been read; StringCat keeps
  // both pieces as locals for this.
  const char* chars = nullptr;
  SQInteger len = 0;
  Value made;
  char digits[32];
};

bool TextOf(SQVM* v, const SQObject& o, TextPiece& p) {
  switch (sqtype(o)) {
    case OT_STRING: p.chars = _stringval(o); p.len = _string(o)->_len; return true;
    case OT_INTEGER:
    case OT_FLOAT: p.len = FormatNumber(p.digits, sizeof p.digits, o); p.chars = p.digits; return true;
    default:
      if (!v->ToString(o, p.made)) return false;
      p.chars = _stringval(p.made);
      p.len = _string(p.made)->_len;
      return true;
  }
}

}  // namespace

bool SQVM::StringCat(const SQObject& str, const SQObject& obj, Value& dest) {
  TextPiece a, b;
  if (!TextOf(this, str, a) || !TextOf(this, obj, b)) return false;
  // The lengths are added in 64 bits, so two long strings cannot wrap round to a small sum and
  // pass. The check comes before any memory is asked for.
  if (int64_t(a.len) + b.len > kMaxStringLength) {
    Raise_Error("not enough memory: string too long");
    return false;
  }
  dest = Value(OT_STRING, _ss->_strings.Concat(_ss, a.chars, a.len, b.chars, b.len));
  return true;
}

// The bitwise operations of two integers; false for an unknown operation.
SQ_INLINE bool IntegerBitwise(SQInteger op, Value& trg, SQInteger i1, SQInteger i2) {
  const uint32_t count = uint32_t(i2) & 31;  // as the x86 shift instructions count
  switch (op) {
    case BW_AND: trg.SetInteger(i1 & i2); return true;
    case BW_OR: trg.SetInteger(i1 | i2); return true;
    case BW_XOR: trg.SetInteger(i1 ^ i2); return true;
    case BW_SHIFTL: trg.SetInteger(SQInteger(uint32_t(i1) << count)); return true;
    case BW_SHIFTR: trg.SetInteger(i1 >> count); return true;
    // The unsigned shift brings in zeros, where the one above keeps the sign: -8 shifted right by
    // 1 gives -4 there and 2147483644 here. A count of 33 acts as 1 in both.
    case BW_USHIFTR: trg.SetInteger(SQInteger(uint32_t(i1) >> count)); return true;
    default: return false;
  }
}

// The operation is coded as its own character; one not listed is taken as addition.
static MetaMethod ArithMetaMethod(SQInteger op) {
  switch (op) {
    case '-': return MT_SUB;
    case '/': return MT_DIV;
    case '*': return MT_MUL;
    case '%': return MT_MODULO;
    default: return MT_ADD;
  }
}

bool SQVM::ArithOp(SQInteger op, Value& trg, const SQObject& o1, const SQObject& o2) {
  if (sq_isnumeric(o1) && sq_isnumeric(o2)) {
    if (sqtype(o1) == OT_INTEGER && sqtype(o2) == OT_INTEGER) {
      // Sums, differences and products are formed unsigned, because signed overflow is undefined
      // in C++. 2147483647 + 1 thus wraps to -2147483648.
      uint32_t u1 = uint32_t(_integer(o1)), u2 = uint32_t(_integer(o2));
      SQInteger i1 = _integer(o1), i2 = _integer(o2), res;
      switch (op) {
        case '+': res = SQInteger(u1 + u2); break;
        case '-': res = SQInteger(u1 - u2); break;
        case '*': res = SQInteger(u1 * u2); break;
        case '/':
          if (i2 == 0) {
            Raise_Error("division by zero");
            return false;
          }
          // -2147483648 / -1 does not fit in 32 bits and can stop the process on some processors.
          // Negating through unsigned gives -2147483648 again; the remainder below is 0 for the
          // same divisor.
          res = (i2 == -1) ? SQInteger(0u - u1) : i1 / i2;
          break;
        default:
          if (i2 == 0) {
            Raise_Error("modulo by zero");
            return false;
          }
          res = (i2 == -1) ? 0 : i1 % i2;
          break;
      }
      trg.SetInteger(res);
      return true;
    }
    // One float operand is enough to make the operation a float one. Division by zero then gives
    // an infinity or a NaN under IEEE arithmetic rather than the error integers raise.
    SQFloat f1 = tofloat(o1), f2 = tofloat(o2), res;
    switch (op) {
      case '+': res = f1 + f2; break;
      case '-': res = f1 - f2; break;
      case '/': res = f1 / f2; break;
      case '*': res = f1 * f2; break;
      default: res = SQFloat(fmod(double(f1), double(f2))); break;
    }
    trg.SetFloat(res);
    return true;
  }
  // Tested before the metamethods: with a string on either side '+' joins text, even if the left
  // operand has an MT_ADD.
  if (op == '+' && (sqtype(o1) == OT_STRING || sqtype(o2) == OT_STRING)) return StringCat(o1, o2, trg);
  Value mm;
  // The left operand alone is asked for a metamethod; one on the right operand has no say.
  if (GetMetaMethod(o1, ArithMetaMethod(op), mm)) {
    Push(o1);
    Push(o2);
    if (CallMetaMethod(o1, ArithMetaMethod(op), 2, trg)) return true;
  }
  Raise_Error("arith op %c on between '%s' and '%s'", int(op), TypeName(sqtype(o1)), TypeName(sqtype(o2)));
  return false;
}

bool SQVM::BitwiseOp(SQInteger op, Value& trg, const SQObject& o1, const SQObject& o2) {
  if (sqtype(o1) != OT_INTEGER || sqtype(o2) != OT_INTEGER) {
    Raise_Error("bitwise op between '%s' and '%s'", TypeName(sqtype(o1)), TypeName(sqtype(o2)));
    return false;
  }
  if (!IntegerBitwise(op, trg, _integer(o1), _integer(o2))) {
    Raise_Error("internal vm error bitwise op failed");
    return false;
  }
  return true;
}

bool SQVM::NegOp(Value& trg, const SQObject& o) {
  switch (sqtype(o)) {
    // The smallest integer, -2147483648, has no positive counterpart and comes back unchanged.
    case OT_INTEGER: trg.SetInteger(SQInteger(0u - uint32_t(_integer(o)))); return true;
    case OT_FLOAT: trg.SetFloat(-_float(o)); return true;
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
      Value mm, r;
      if (GetMetaMethod(o, MT_UNM, mm)) {
        Push(o);
        if (CallMetaMethod(o, MT_UNM, 1, r)) {
          trg = r;
          return true;
        }
      }
      break;
    }
    default: break;
  }
  Raise_Error("attempt to negate a %s", TypeName(sqtype(o)));
  return false;
}

bool SQVM::DerefInc(SQInteger op, Value& target, const SQObject& self, const SQObject& key, const SQObject& incr,
                    bool postfix) {
  // The arguments may be references to stack slots, and the metamethods that Get, ArithOp and Set
  // can run may grow and move the stack. Everything needed later is therefore copied first.
  Value tmp, tself(self), tkey(key), tincr(incr), res;
  if (!Get(tself, tkey, tmp, false, true)) {
    Raise_IdxError(tkey);
    return false;
  }
  if (!ArithOp(op, res, tmp, tincr)) return false;
  Set(tself, tkey, res, true);
  // For a slot holding 5 and an increment of 1, the slot becomes 6; postfix answers 5 and the
  // other form 6.
  target = postfix ? tmp : res;
  return true;
}

// --------------------------------------------------------------------- calls

bool SQVM::CreateClassInstance(SQClass* theclass, Value& inst, Value& constructor) {
  inst = Value(OT_INSTANCE, theclass->CreateInstance());
  // A class without a constructor is not an error: the constructor comes back null and callers
  // test for that before calling it.
  if (!theclass->Get(_ss->_constructoridx, constructor)) constructor.Null();
  return true;
}

// A new entry on the call stack for a frame at 'stackbase' whose value goes
// to register 'target' of the running one; filled in place, without copying
// a whole entry.
SQ_INLINE void SQVM::PushCallEntry(SQInteger target, SQInteger stackbase) {
  CallInfo* c = NewCallInfo();
  c->_etraps = 0;
  // Base and top are stored as distances from the caller's frame. With the caller at base 10 and
  // top 18 and a callee at 14, the entry holds 4 and 8, and Return gets 14 - 4 = 10 and 10 + 8 =
  // 18 back. The variable arguments, closure and instruction pointer are left for StartFrame,
  // which must follow.
  c->_prevstkbase = int32_t(stackbase - _stackbase);
  c->_prevtop = int32_t(_top - _stackbase);
  c->_target = int32_t(target);
  c->_ncalls = 1;
  c->_root = false;
  c->_generator = nullptr;
}

// Makes the running entry run 'closure' in its frame at 'stackbase', the
// last 'nvargs' values of the variable-argument stack its own.
SQ_INLINE void SQVM::StartFrame(SQClosure* closure, SQInteger stackbase, SQInteger nvargs) {
  const SQFunctionProto* func = closure->_function;
  ci->_vargs.size = int32_t(nvargs);
  // With 7 values on the variable-argument stack and 3 of them this frame's, the base is 4. They
  // must have been pushed before this point.
  ci->_vargs.base = int32_t(_vargsstack.size()) - ci->_vargs.size;
  ci->_closure = Value(OT_CLOSURE, closure);
  ci->_literals = func->_literals.data();
  ci->_ip = func->_instructions.data();
  _top = stackbase + func->_stacksize;
  _stackbase = stackbase;
}

bool SQVM::StartCall(SQClosure* closure, SQInteger target, SQInteger args, SQInteger stackbase, bool tailcall) {
  SQFunctionProto* func = closure->_function;
  const SQInteger paramssize = SQInteger(func->_parameters.size());
  const SQInteger newtop = stackbase + func->_stacksize;
  SQInteger nargs = args;
  if (paramssize != nargs) {
    // Missing arguments are filled from the tail of the default list. With 4 parameters, 2
    // defaults and 3 arguments, diff is 1, so the second default goes into slot 3. Afterwards
    // nargs equals the parameter count, and the frame gets no variable arguments.
    SQInteger ndef = SQInteger(closure->_defaultparams.size());
    if (ndef && nargs < paramssize && paramssize - nargs <= ndef) {
      SQInteger diff = paramssize - nargs;
      for (SQInteger n = ndef - diff; n < ndef; ++n) _stack[size_t(stackbase + nargs++)] = closure->_defaultparams[size_t(n)];
    } else if (func->_varparams && nargs >= paramssize) {
      for (SQInteger n = 0; n < nargs - paramssize; ++n) {
        // Extra arguments move to the separate stack in their order, and their old slots are
        // nulled because the new frame uses them as registers.
        _vargsstack.push_back(_stack[size_t(stackbase + paramssize + n)]);
        _stack[size_t(stackbase + paramssize + n)].Null();
      }
    } else {
      Raise_Error("wrong number of parameters");
      return false;
    }
  }
  // Asks for the frame itself, twice its size again and the usual spare slots: a frame of 20 at
  // base 100 needs 170.
  if (newtop + func->_stacksize * 2 + kMinStackOverhead > _ss->_stacklimit) {
    Raise_Error("stack overflow");
    return false;
  }
  // grown before the call is entered: running out of memory leaves the caller's frame as it was
  ExtendStack(size_t(newtop + func->_stacksize * 2 + kMinStackOverhead));
  if (sqtype(closure->_env) == OT_WEAKREF) _stack[size_t(stackbase)] = _weakref(closure->_env)->_obj;
  // A tail call keeps the entry of the function it replaces, with its target and return distances,
  // and just counts one more call on it. A chain of tail calls therefore does not lengthen the
  // call stack.
  if (!tailcall) PushCallEntry(target, stackbase);
  else ci->_ncalls++;
  StartFrame(closure, stackbase, nargs - paramssize);
  // Called last, since the hook reads the function and line from the new running entry.
  if (HOOKED()) CallDebugHook('c');
  return true;
}

// StartCall's common case, inlined in the loop: as many arguments as
// parameters, room on the stack for the frame and no debug hook. False when
// it is not that case; nothing is done then.
SQ_INLINE bool SQVM::EnterCall(SQClosure* closure, SQInteger target, SQInteger nargs, SQInteger stackbase) {
  const SQFunctionProto* func = closure->_function;
  // The same reach StartCall asks for, written in one sum: base 100 and a frame of 20 give 170. If
  // either formula changes, the other has to follow.
  const SQInteger reach = stackbase + func->_stacksize * 3 + kMinStackOverhead;
  if (SQInteger(func->_parameters.size()) != nargs || size_t(reach) > _stack.size() || reach > _ss->_stacklimit ||
      sqtype(_debughook) != OT_NULL)
    return false;
  if (sqtype(closure->_env) == OT_WEAKREF) _stack[size_t(stackbase)] = _weakref(closure->_env)->_obj;
  PushCallEntry(target, stackbase);
  StartFrame(closure, stackbase, 0);
  return true;
}

void SQVM::CallReturnHooks() {
  // StartCall reports a 'c' for each tail call as well, so one 'r' for each call folded into this
  // entry keeps the hook's calls and returns balanced.
  for (SQInteger i = 0; i < ci->_ncalls; ++i) CallDebugHook('r');
}

// Leaves the running frame with its value (arg1, none when arg0 is 0xFF):
// into the caller's target register, or into 'retval' when the frame was
// the first of its run (true then: the run ends).
SQ_INLINE bool SQVM::Return(SQInteger arg0, SQInteger arg1, Value& retval) {
  // The hook must run while the frame is still in place, because it reads the running entry.
  if (HOOKED()) CallReturnHooks();
  CallInfo* c = ci;
  // What is needed from the entry is read now, as it is gone after PopCallInfo.
  const bool root = c->_root;
  const SQInteger target = c->_target;
  const SQInteger oldstackbase = _stackbase;
  SQInteger last = _top;
  const SQInteger base = oldstackbase - c->_prevstkbase;
  const SQInteger top = base + c->_prevtop;
  _stackbase = base;
  _top = top;
  if (c->_vargs.size) PopVarArgs(this, c->_vargs);
  PopCallInfo();
  // releasing values runs no script code: the stack stays where it is
  Value* stk = _stack.data();
  if (root) {
    if (arg0 != kMaxFuncStackSize) retval = stk[oldstackbase + arg1];
    else retval.Null();
  } else if (target != -1) {
    if (arg0 != kMaxFuncStackSize) stk[base + target] = stk[oldstackbase + arg1];
    else stk[base + target].Null();
  }
  // what the callee left above the caller's registers is no one's any more
  const SQInteger size = SQInteger(_stack.size());
  if (last >= size) last = size - 1;
  // Clears from the callee's old top down to the caller's top, after the result has been copied.
  // With the caller's top at 18 and the callee's at 30, slots 30 to 18 are nulled; the slots below
  // 18 are registers of the caller and stay.
  for (; last >= top; --last) stk[last].Null();
  return root;
}

bool SQVM::CallNative(SQNativeClosure* nclosure, SQInteger nargs, SQInteger stackbase, Value& retval, bool& suspend) {
  suspend = false;
  if (NestingExceeded(this)) {
    Raise_Error("Native stack overflow");
    return false;
  }
  // A positive count must match exactly, a negative one is a minimum and 0 checks nothing: -2
  // accepts two arguments or more. The count includes the 'this' value.
  SQInteger nparamscheck = nclosure->_nparamscheck;
  if ((nparamscheck > 0 && nparamscheck != nargs) || (nparamscheck < 0 && nargs < -nparamscheck)) {
    Raise_Error("wrong number of parameters");
    return false;
  }
  // Each entry is a mask of type bits, and -1 accepts anything. Arguments beyond the end of the
  // list are not checked.
  SQInteger tcs = SQInteger(nclosure->_typecheck.size());
  for (SQInteger i = 0; i < nargs && i < tcs; ++i) {
    SQInteger mask = nclosure->_typecheck[size_t(i)];
    SQObjectType t = sqtype(_stack[size_t(stackbase + i)]);
    if (mask != -1 && !(t & mask)) {
      Raise_ParamTypeError(i, mask, t);
      return false;
    }
  }
  NestingScope nesting(this);
  // Gives the native at least 20 slots above the old top, plus room for its outer values, so the
  // pushes below find space.
  ExtendStack(size_t(_top + kMinStackOverhead * 2) + nclosure->_outervalues.size());
  SQInteger oldtop = _top;
  SQInteger oldstackbase = _stackbase;
  _top = stackbase + nargs;
  // a fresh entry, filled in place
  CallInfo* c = NewCallInfo();
  c->_ip = nullptr;
  c->_literals = nullptr;
  c->_closure = Value(OT_NATIVECLOSURE, nclosure);
  c->_generator = nullptr;
  c->_etraps = 0;
  c->_prevstkbase = int32_t(stackbase - oldstackbase);
  c->_prevtop = int32_t(oldtop - oldstackbase);
  c->_target = -1;
  c->_ncalls = 1;
  c->_root = false;
  c->_vargs = VarArgs();
  _stackbase = stackbase;
  // The outer values come right after the arguments: in a call with 2 values, 'this' included, the
  // first outer value is at position 3.
  for (const Value& o : nclosure->_outervalues) Push(o);
  if (sqtype(nclosure->_env) == OT_WEAKREF) _stack[size_t(stackbase)] = _weakref(nclosure->_env)->_obj;
  SQInteger ret;
  // Memory running out inside the native becomes a script error, so the entry is still popped and
  // the frame restored below before the failure is reported.
  try {
    ret = nclosure->_function(this);
  } catch (const std::bad_alloc&) {
    ret = sq_throwerror(this, kNoMemory);
  }
  // The flag is tested ahead of the sign, so that asking to suspend is not mistaken for a failure.
  // The entry is then popped like that of a finished call.
  if (ret == SQ_SUSPEND_FLAG) {
    suspend = true;
  } else if (ret < 0) {
    _stackbase = oldstackbase;
    _top = oldtop;
    PopCallInfo();
    return false;
  }
  // Any other nonzero answer means "my result is on top of the stack"; 0, or an empty frame, gives
  // null.
  if (ret != 0 && _top > _stackbase) {
    retval = Top();
    Top().Null();
  } else {
    retval.Null();
  }
  // the native's values above the caller's top are no one's any more
  for (SQInteger i = _top - 1; i >= oldtop && i >= stackbase + nargs; --i) _stack[size_t(i)].Null();
  _stackbase = oldstackbase;
  _top = oldtop;
  PopCallInfo();
  return true;
}

// The entry point for calling any value from C++. A script closure starts a further run of the
// loop and a native is called directly. For something that cannot be called it returns false
// without raising an error, so a caller that wants a message has to supply it.
bool SQVM::Call(const Value& closure, SQInteger nparams, SQInteger stackbase, Value& outres, bool raiseerror) {
  switch (sqtype(closure)) {
    case OT_CLOSURE: return Execute(closure, _top - nparams, nparams, stackbase, outres, raiseerror);
    case OT_NATIVECLOSURE: {
      bool suspend;
      return CallNative(_nativeclosure(closure), nparams, stackbase, outres, suspend);
    }
    case OT_CLASS: {
      Value constr, temp;
      CreateClassInstance(_class(closure), outres, constr);
      if (sqtype(constr) != OT_NULL) {
        // The new instance replaces the 'this' argument for the constructor. It is already in
        // outres, and the constructor's own result goes to a temporary that is dropped.
        _stack[size_t(stackbase)] = outres;
        return Call(constr, nparams, stackbase, temp, raiseerror);
      }
      return true;
    }
    default: return false;
  }
}

// ---------------------------------------------------------------- generators

bool SQGenerator::Yield(SQVM* v) {
  // Moves the running frame off the machine into the generator. It leaves the machine's call entry
  // in place, so the caller must follow with Return to take that off.
  if (_state == eSuspended) {
    v->Raise_Error("internal vm error, yielding dead generator");
    return false;
  }
  if (_state == eDead) {
    v->Raise_Error("internal vm error, yielding a dead generator");
    return false;
  }
  SQInteger size = v->_top - v->_stackbase;
  _ci = *v->ci;
  _stack.resize(size_t(size));
  // The registers are moved, not copied, so the frame on the machine no longer holds its values; a
  // value to be handed out has to be saved before the call.
  for (SQInteger n = 0; n < size; ++n) _stack[size_t(n)] = std::move(v->_stack[size_t(v->_stackbase + n)]);
  SQInteger nvargs = v->ci->_vargs.size;
  SQInteger vargsbase = v->ci->_vargs.base;
  // Stored last first, because Resume takes them from the back: a, b, c are kept as c, b, a and
  // pushed again as a, b, c. The machine's own copies stay until Return pops them.
  for (SQInteger j = nvargs - 1; j >= 0; --j) _vargsstack.push_back(v->_vargsstack[size_t(vargsbase + j)]);
  _ci._generator = nullptr;
  for (SQInteger i = 0; i < _ci._etraps; ++i) {
    _etraps.push_back(v->_etraps.back());
    v->_etraps.pop_back();
  }
  _state = eSuspended;
  return true;
}

bool SQGenerator::Resume(SQVM* v, SQInteger target) {
  if (_state == eDead) {
    v->Raise_Error("resuming dead generator");
    return false;
  }
  if (_state == eRunning) {
    v->Raise_Error("resuming active generator");
    return false;
  }
  SQInteger size = SQInteger(_stack.size());
  // Room is secured before anything is changed, so on overflow the generator stays suspended and
  // the machine keeps its frame.
  if (!v->EnsureStack(size + kMinStackOverhead)) return false;
  SQInteger prevtop = v->_top - v->_stackbase;
  *v->NewCallInfo() = _ci;
  SQInteger oldstackbase = v->_stackbase;
  // The saved frame is laid down directly above the resumer's registers, wherever that is now. The
  // stored distances and the variable-argument base are recomputed below, since they may differ
  // from those of the last run.
  v->_stackbase = v->_top;
  v->ci->_target = int32_t(target);
  // Marks the frame as this generator's. OP_YIELD requires the mark, and returning or unwinding
  // uses it to kill the generator.
  v->ci->_generator = this;
  v->ci->_vargs.size = int32_t(_vargsstack.size());
  for (SQInteger i = 0; i < _ci._etraps; ++i) {
    v->_etraps.push_back(_etraps.back());
    _etraps.pop_back();
  }
  for (SQInteger n = 0; n < size; ++n) v->_stack[size_t(v->_stackbase + n)] = std::move(_stack[size_t(n)]);
  while (!_vargsstack.empty()) {
    v->_vargsstack.push_back(_vargsstack.back());
    _vargsstack.pop_back();
  }
  v->ci->_vargs.base = int32_t(v->_vargsstack.size()) - v->ci->_vargs.size;
  v->_top = v->_stackbase + size;
  v->ci->_prevtop = int32_t(prevtop);
  v->ci->_prevstkbase = int32_t(v->_stackbase - oldstackbase);
  _state = eRunning;
  if (sqtype(v->_debughook) != OT_NULL && _rawptr(v->_debughook) != _rawptr(v->ci->_closure)) v->CallDebugHook('c');
  return true;
}

// ---------------------------------------------------------------------- loop

#define STK(a) _stack[size_t(_stackbase + (a))]

namespace {

// The arithmetic of two numbers that can neither fail nor call anything:
// + - * on integers (wrapping at 32 bits) and + - * / on floats. False
// leaves the rest (errors, metamethods, strings) to ArithOp.
// A slot read or write that finds the slot in the object itself, so it calls
// no script code: tables, instances and arrays with integer indexes. False
// leaves the rest (delegates, metamethods, errors) to Get and Set.
SQ_INLINE bool DirectGet(const SQObject& o, const SQObject& key, Value& out) {
  switch (sqtype(o)) {
    case OT_TABLE: return _table(o)->Get(key, out);
    case OT_INSTANCE: return _instance(o)->Get(key, out);
    case OT_ARRAY: return sqtype(key) == OT_INTEGER && _array(o)->Get(_integer(key), out);
    default: return false;
  }
}
// The storage of a slot found as DirectGet finds it, for a step that reads
// and writes it (an instance's fields only); null leaves the step to the
// full protocol.
SQ_INLINE Value* DirectSlot(const SQObject& o, const SQObject& key) {
  switch (sqtype(o)) {
    case OT_TABLE: {
      // The pointer leads into the table's own storage and is good until that table changes; the
      // same holds for an array's elements. Callers use it within one step and run no script code
      // in between.
      SQTable::Node* n = _table(o)->Find(key);
      return n ? &n->val : nullptr;
    }
    case OT_INSTANCE: return _instance(o)->FieldSlot(key);
    case OT_ARRAY: {
      ValueArray& a = _array(o)->_values;
      // As an unsigned number a negative index becomes larger than any size, so one comparison
      // covers both ends.
      if (sqtype(key) != OT_INTEGER || SQUnsignedInteger(_integer(key)) >= a.size()) return nullptr;
      return &a[size_t(_integer(key))];
    }
    default: return nullptr;
  }
}
SQ_INLINE bool DirectSet(const SQObject& o, const SQObject& key, const SQObject& val) {
  switch (sqtype(o)) {
    case OT_TABLE: return _table(o)->Set(key, val);
    case OT_INSTANCE: return _instance(o)->Set(key, val);
    case OT_ARRAY: return sqtype(key) == OT_INTEGER && _array(o)->Set(_integer(key), val);
    default: return false;
  }
}

SQ_INLINE bool NumericArith(SQInteger op, Value& trg, const SQObject& a, const SQObject& b) {
  if (sqtype(a) == OT_INTEGER && sqtype(b) == OT_INTEGER) {
    // The operands are read into locals before trg is written, so trg may be one of them, as the
    // compound assignment steps have it. When the answer is false trg has not been touched, and
    // the full operation can still start from the original values.
    const SQInteger ia = _integer(a), ib = _integer(b);
    const uint32_t ua = uint32_t(ia), ub = uint32_t(ib);
    switch (op) {
      case '+': trg.SetInteger(SQInteger(ua + ub)); return true;
      case '-': trg.SetInteger(SQInteger(ua - ub)); return true;
      case '*': trg.SetInteger(SQInteger(ua * ub)); return true;
      // a divisor of 0 (an error) or -1 (wrapping) is left to ArithOp
      case '/':
        if (ib == 0 || ib == -1) return false;
        trg.SetInteger(ia / ib);
        return true;
      case '%':
        if (ib == 0 || ib == -1) return false;
        trg.SetInteger(ia % ib);
        return true;
      default: return false;
    }
  }
  // Floats leave '%' to ArithOp; a divisor of zero in '/' follows IEEE arithmetic and is no error.
  if (!sq_isnumeric(a) || !sq_isnumeric(b)) return false;
  SQFloat fa = tofloat(a), fb = tofloat(b);
  switch (op) {
    case '+': trg.SetFloat(fa + fb); return true;
    case '-': trg.SetFloat(fa - fb); return true;
    case '*': trg.SetFloat(fa * fb); return true;
    case '/': trg.SetFloat(fa / fb); return true;
    default: return false;
  }
}

// The float a load instruction carries in the bits of arg1.
inline SQFloat FloatOperand(const Instr& i) {
  SQFloat f;
  // Copies the four bytes instead of converting the number: the bits 0x3F800000 give 1.0. memcpy
  // avoids reading an integer through a float pointer, which C++ does not allow.
  std::memcpy(&f, &i.arg1, 4);
  return f;
}

}  // namespace

// A method found by name in the default delegate of a value that has no
// slots of its own to look in first: arrays, strings, numbers, functions,
// generators, threads and weak references. False leaves the rest to Get.
inline bool SQVM::DelegateMethod(const SQObject& o, const SQObject& key, Value& out) const {
  switch (sqtype(o)) {
    case OT_ARRAY: case OT_STRING: case OT_INTEGER: case OT_FLOAT: case OT_BOOL: case OT_CLOSURE:
    case OT_NATIVECLOSURE: case OT_GENERATOR: case OT_THREAD: case OT_WEAKREF:
      // Just string keys are tried; a numeric key on a string or array means a character or an
      // element and has to go through Get.
      return sqtype(key) == OT_STRING && DefaultDelegate(o)->Get(key, out);
    default: return false;
  }
}

// The running instruction's operands, read where a step uses them rather
// than all four held through the step.
#define arg0 SQInteger(_i_->arg0)
#define arg1 SQInteger(_i_->arg1)
#define arg2 SQInteger(_i_->arg2)
#define arg3 SQInteger(_i_->arg3)
#define TARGET STK(arg0)
// A step ends by jumping straight to the next instruction's step: one
// indirect jump per step, each with a history of its own to predict from.
// Such a jump runs no destructors, so a step that has a local with one
// alive (a Value) ends with 'continue' instead, through the loop's head.
#define OPCODE(op) \
  case op:         \
  L_##op
#define DISPATCH()         \
  do {                     \
    _i_ = ci->_ip++;       \
    goto* kSteps[_i_->op]; \
  } while (false)
#define SQ_THROW() goto exception_trap
// The guarded call must already have stored its error, since the jump carries no message of its
// own.
#define GUARD(exp) \
  if (!(exp)) SQ_THROW()

// Checks the step budget at back jumps and calls.
#define STEP()                                                                        \
  if (_ss->_steplimit && ++_ss->_steps > _ss->_steplimit) {                          \
    Raise_Error("step limit reached");                                               \
    SQ_THROW();                                                                      \
  }

static SQInteger StringNext(const SQObject& s, const SQObject& refpos, Value& outkey, Value& outval);
static bool ForeachNext(SQVM* v, SQInteger arg_0, SQInteger arg_2, bool& finished);

// Runs script frames until the one marked _root returns or an error leaves it. Calls from script
// to script, and generators resumed by a script, stay in this one C++ frame; natives and
// metamethods that call back into a script start another. Where et says so, it picks up a
// generator or a suspended machine instead of calling a closure.
bool SQVM::Execute(const Value& closure, SQInteger target, SQInteger nargs, SQInteger stackbase, Value& outres,
                   bool raiseerror, ExecutionType et) {
  if (NestingExceeded(this)) {
    Raise_Error("Native stack overflow");
    return false;
  }
  NestingScope nesting(this);
  static constexpr const void* kSteps[] = {
#define SQ_STEP_ADDRESS(op) &&L_##op,
      SQ_OPCODES(SQ_STEP_ADDRESS)
#undef SQ_STEP_ADDRESS
  };
  // The table is built from the same list as the step labels and indexed by opcode; a mismatch in
  // number would make DISPATCH jump through the wrong entry, so it stops the build.
  static_assert(std::size(kSteps) == OP_LAST);
  const Instr* _i_;
  // How many traps on the shared trap stack were set within this run. An error must not use one
  // set by an outer run, whose C++ frame lies below this one.
  SQInteger traps = 0;
  // Holds a callee or result between steps. It is declared outside the loop because the computed
  // jumps leave a step without running destructors.
  Value temp_reg;
  SQInteger ct_target;
  SQInteger ct_stackbase;
  bool ct_tailcall;

  switch (et) {
    case ET_CALL: {
      if (!EnterCall(_closure(closure), _top - nargs, nargs, stackbase) &&
          !StartCall(_closure(closure), _top - nargs, nargs, stackbase, false)) {
        // the handler runs here when no script frame is below to report it
        if (!ci) CallErrorHandler(_lasterror);
        return false;
      }
      if (_closure(closure)->_function->_bgenerator) {
        // Calling a generator function runs none of its body. The frame is entered, moved at once
        // into the new generator and taken off the machine, and the generator object is the call's
        // result.
        Value gen(OT_GENERATOR, new SQGenerator(_ss, _closure(closure)));
        if (!_generator(gen)->Yield(this)) return false;
        ci->_target = -1;
        Return(kMaxFuncStackSize, 0, temp_reg);
        outres = gen;
        return true;
      }
      // Marks where this run ends: Return answers true for this entry, and unwinding stops after
      // it.
      ci->_root = true;
      break;
    }
    case ET_RESUME_GENERATOR:
      if (!_generator(closure)->Resume(this, target)) return false;
      ci->_root = true;
      traps += ci->_etraps;
      break;
    case ET_RESUME_VM:
    case ET_RESUME_THROW_VM:
      // Puts back what OP_CALL saved when the native asked to suspend. The script's call entries
      // stayed on the machine, so the loop goes on at the instruction after that call.
      traps = _suspended_traps;
      ci->_root = _suspended_root;
      ci->_vargs = _suspend_varargs;
      _suspended = false;
      // Wakes the script with the pending error, as if the suspended call had failed, so a trap
      // around that call can take it.
      if (et == ET_RESUME_THROW_VM) SQ_THROW();
      break;
  }

// A caught error comes back here, in front of the try, so the loop it continues is covered by the
// handler again.
exception_restore:
  // Running out of memory in an instruction fails that instruction: what it
  // was making is not stored, and the error goes to the script's traps.
  try {
  for (;;) {
    // The pointer already stands on the next instruction while a step runs, so jumps count from
    // there: an offset of 0 does nothing and -1 repeats the jump itself.
    _i_ = ci->_ip++;
    switch (_i_->op) {
      OPCODE(OP_LINE):
        if (HOOKED()) CallDebugHook('l', arg1);
        DISPATCH();
      OPCODE(OP_LOAD): TARGET = ci->_literals[arg1]; DISPATCH();
      OPCODE(OP_LOADINT): TARGET.SetInteger(arg1); DISPATCH();
      OPCODE(OP_LOADFLOAT): {
        TARGET.SetFloat(FloatOperand(*_i_));
        DISPATCH();
      }
      OPCODE(OP_DLOAD):
        TARGET = ci->_literals[arg1];
        STK(arg2) = ci->_literals[arg3];
        DISPATCH();
      OPCODE(OP_TAILCALL):
        temp_reg = STK(arg1);
        // A script closure alone replaces the running frame; other callees go on as an ordinary
        // call. The callee was copied to temp_reg first, because moving the arguments down may
        // overwrite its register.
        if (sqtype(temp_reg) == OT_CLOSURE) {
          STEP();
          ct_tailcall = true;
          // The finished function's variable arguments are dropped before StartCall pushes the new
          // ones, as both lie at the end of the same stack.
          if (ci->_vargs.size) PopVarArgs(this, ci->_vargs);
          // The arguments move to the start of the frame, where the callee will have its base; the
          // result goes to the register the replaced call was meant for.
          for (SQInteger i = 0; i < arg3; ++i) STK(i) = STK(arg2 + i);
          ct_target = ci->_target;
          ct_stackbase = _stackbase;
          goto common_call;
        }
        [[fallthrough]];
      OPCODE(OP_CALL): {
        STEP();
        ct_tailcall = false;
        ct_target = arg0;
        temp_reg = STK(arg1);
        ct_stackbase = _stackbase + arg2;
      // Reached with the callee in temp_reg and the ct_ variables set. A class call comes here a
      // second time, with its constructor as the callee.
      common_call:
        SQInteger last_top = _top;
        switch (sqtype(temp_reg)) {
          case OT_CLOSURE: {
            if (ct_tailcall || !EnterCall(_closure(temp_reg), ct_target, arg3, ct_stackbase))
              GUARD(StartCall(_closure(temp_reg), ct_target, arg3, ct_stackbase, ct_tailcall));
            if (_closure(temp_reg)->_function->_bgenerator) {
              Value gen(OT_GENERATOR, new SQGenerator(_ss, _closure(temp_reg)));
              GUARD(_generator(gen)->Yield(this));
              // Yield has already emptied the frame, so Return is told there is no value, and the
              // generator is stored in the target afterwards.
              Return(kMaxFuncStackSize, 0, temp_reg);
              STK(ct_target) = gen;
              for (SQInteger i = last_top; i >= _top && size_t(i) < _stack.size(); --i) _stack[size_t(i)].Null();
            }
            DISPATCH();
          }
          case OT_NATIVECLOSURE: {
            bool suspend;
            // temp_reg is both the callee and the place for the result. That works because the
            // native's call entry holds the closure until the result has been written.
            GUARD(CallNative(_nativeclosure(temp_reg), arg3, ct_stackbase, temp_reg, suspend));
            if (suspend) {
              // The state of this run goes into the machine and the loop is left as if it had
              // finished. The call entries remain, and a later Execute with ET_RESUME_VM continues
              // from them.
              _suspended = true;
              _suspended_target = ct_target;
              _suspended_root = ci->_root;
              _suspended_traps = traps;
              _suspend_varargs = ci->_vargs;
              outres = temp_reg;
              return true;
            }
            if (ct_target != -1) STK(ct_target) = temp_reg;
            DISPATCH();
          }
          case OT_CLASS: {
            Value inst;
            GUARD(CreateClassInstance(_class(temp_reg), inst, temp_reg));
            // The instance is the value of the call, so it is stored before the constructor runs.
            STK(ct_target) = inst;
            ct_target = -1;  // the constructor's own result is not kept
            if (sqtype(temp_reg) != OT_NULL) {
              _stack[size_t(ct_stackbase)] = inst;
              goto common_call;
            }
            continue;
          }
          case OT_TABLE:
          case OT_USERDATA:
          case OT_INSTANCE: {
            Value callee = temp_reg;
            // The object called goes first as the metamethod's 'this', followed by the original
            // arguments with their own 'this' among them, hence arg3 + 1 values.
            Push(callee);
            for (SQInteger i = 0; i < arg3; ++i) Push(Value(_stack[size_t(ct_stackbase + i)]));
            if (CallMetaMethod(callee, MT_CALL, arg3 + 1, temp_reg)) {
              STK(ct_target) = temp_reg;
              continue;
            }
            Raise_Error("attempt to call '%s'", TypeName(sqtype(callee)));
            SQ_THROW();
          }
          default:
            Raise_Error("attempt to call '%s'", TypeName(sqtype(temp_reg)));
            SQ_THROW();
        }
      }
      OPCODE(OP_PREPCALL):
      OPCODE(OP_PREPCALLK): {
        const Value& callee_self = STK(arg2);
        const Value& callee_key = _i_->op == OP_PREPCALLK ? ci->_literals[arg1] : STK(arg1);
        // Classes are left out of the short way because a method found in one is called with a
        // different 'this', as set further down.
        if (sqtype(callee_self) != OT_CLASS &&
            (DirectGet(callee_self, callee_key, temp_reg) || DelegateMethod(callee_self, callee_key, temp_reg))) {
          // The object is copied before TARGET is written, so the step still works if TARGET is
          // the register the object is in.
          STK(arg3) = STK(arg2);
          SwapValues(TARGET, temp_reg);
          DISPATCH();
        }
        Value key = _i_->op == OP_PREPCALLK ? ci->_literals[arg1] : STK(arg1);
        Value o = STK(arg2);
        if (!Get(o, key, temp_reg, false, true)) {
          // A method that belongs to classes in general gets the class itself as 'this'.
          if (sqtype(o) == OT_CLASS && DefaultDelegate(o)->Get(key, temp_reg)) {
            STK(arg3) = o;
            SwapValues(TARGET, temp_reg);
            continue;
          }
          Raise_IdxError(key);
          SQ_THROW();
        }
        // For a member found through a class, 'this' stays that of the running function. A method
        // can thus call its base class's version on the same instance.
        STK(arg3) = sqtype(o) == OT_CLASS ? Value(STK(0)) : o;
        SwapValues(TARGET, temp_reg);
        continue;
      }
      OPCODE(OP_GETK): {
        if (DirectGet(STK(arg2), ci->_literals[arg1], temp_reg)) {
          // Swapping puts the result in the register without another change of its reference
          // count; the register's old value waits in temp_reg until something overwrites it.
          SwapValues(TARGET, temp_reg);
          DISPATCH();
        }
        // From here on the operands are copied: Get may run a metamethod, whose call can move the
        // stack and with it the registers.
        Value key = ci->_literals[arg1];
        if (!Get(Value(STK(arg2)), key, temp_reg, false, true)) {
          Raise_IdxError(key);
          SQ_THROW();
        }
        SwapValues(TARGET, temp_reg);
        continue;
      }
      OPCODE(OP_MOVE): TARGET = STK(arg1); DISPATCH();
      OPCODE(OP_NEWSLOT):
        GUARD(NewSlot(Value(STK(arg1)), Value(STK(arg2)), Value(STK(arg3)), false));
        if (arg0 != arg3) TARGET = STK(arg3);
        DISPATCH();
      OPCODE(OP_DELETE): {
        Value res;
        GUARD(DeleteSlot(Value(STK(arg1)), Value(STK(arg2)), res));
        TARGET = res;
        continue;
      }
      OPCODE(OP_SET): {
        if (DirectSet(STK(arg1), STK(arg2), STK(arg3))) {
          if (arg0 != arg3) TARGET = STK(arg3);
          DISPATCH();
        }
        // The assigned value is also the value of the expression, so it is kept apart from the
        // stack while Set may run script code.
        Value val = STK(arg3);
        if (!Set(Value(STK(arg1)), Value(STK(arg2)), val, true)) {
          Raise_IdxError(STK(arg2));
          SQ_THROW();
        }
        if (arg0 != arg3) TARGET = val;
        continue;
      }
      OPCODE(OP_GET): {
        if (DirectGet(STK(arg1), STK(arg2), temp_reg)) {
          SwapValues(TARGET, temp_reg);
          DISPATCH();
        }
        Value key = STK(arg2);
        if (!Get(Value(STK(arg1)), key, temp_reg, false, true)) {
          Raise_IdxError(key);
          SQ_THROW();
        }
        SwapValues(TARGET, temp_reg);
        continue;
      }
      OPCODE(OP_EQ):
      OPCODE(OP_NE): {
        // arg3 tells whether arg1 is a literal's index or a register.
        bool res = IsEqual(STK(arg2), arg3 ? ci->_literals[arg1] : STK(arg1));
        TARGET.SetBool(_i_->op == OP_EQ ? res : !res);
        DISPATCH();
      }
      OPCODE(OP_ARITH): {
        const Value& a = STK(arg2);
        const Value& b = STK(arg1);
        if (NumericArith(arg3, TARGET, a, b)) DISPATCH();
        // The result goes to temp_reg and not directly to the register, because a metamethod may
        // move the stack during the call; TARGET is looked up again afterwards.
        GUARD(ArithOp(arg3, temp_reg, Value(a), Value(b)));
        SwapValues(TARGET, temp_reg);
        DISPATCH();
      }
      OPCODE(OP_BITW): {
        const Value& a = STK(arg2);
        const Value& b = STK(arg1);
        if (sqtype(a) == OT_INTEGER && sqtype(b) == OT_INTEGER && IntegerBitwise(arg3, TARGET, _integer(a), _integer(b)))
          DISPATCH();
        GUARD(BitwiseOp(arg3, TARGET, a, b));
        DISPATCH();
      }
      OPCODE(OP_RETURN):
        if (ci->_generator) ci->_generator->Kill();
        // True means the frame was the first of this run, and the value goes to the C++ caller.
        // Otherwise Return has stored it in the script caller's register, and the next instruction
        // fetched is the caller's.
        if (Return(arg0, arg1, temp_reg)) {
          outres = temp_reg;
          return true;
        }
        DISPATCH();
      OPCODE(OP_LOADNULLS):
        for (SQInteger n = 0; n < arg1; ++n) STK(arg0 + n).Null();
        DISPATCH();
      OPCODE(OP_LOADROOTTABLE): TARGET = _roottable; DISPATCH();
      OPCODE(OP_LOADBOOL): TARGET.SetBool(arg1 != 0); DISPATCH();
      OPCODE(OP_DMOVE):
        TARGET = STK(arg1);
        STK(arg2) = STK(arg3);
        DISPATCH();
      // Backward jumps are charged to the step budget, so a loop that makes no calls still meets
      // the limit; forward jumps cost nothing.
      OPCODE(OP_JMP):
        if (arg1 < 0) STEP();
        ci->_ip += arg1;
        DISPATCH();
      OPCODE(OP_JNZ):
        if (!IsFalse(STK(arg0))) {
          if (arg1 < 0) STEP();
          ci->_ip += arg1;
        }
        DISPATCH();
      OPCODE(OP_JZ):
        if (IsFalse(STK(arg0))) ci->_ip += arg1;
        DISPATCH();
      OPCODE(OP_LOADFREEVAR): TARGET = _closure(ci->_closure)->_outervalues[size_t(arg1)]; DISPATCH();
      OPCODE(OP_VARGC): TARGET.SetInteger(ci->_vargs.size); DISPATCH();
      OPCODE(OP_GETVARGV): {
        const Value& index = STK(arg1);
        if (ci->_vargs.size == 0) {
          Raise_Error("the function doesn't have var args");
          SQ_THROW();
        }
        if (!sq_isnumeric(index)) {
          Raise_Error("indexing 'vargv' with %s", TypeName(sqtype(index)));
          SQ_THROW();
        }
        // With a base of 4 and 3 values, index 2 reads entry 6 of the shared stack; index 3 is
        // refused, as it could belong to no one or to another frame.
        SQInteger idx = tointeger(index);
        if (idx < 0 || idx >= ci->_vargs.size) {
          Raise_Error("vargv index out of range");
          SQ_THROW();
        }
        TARGET = _vargsstack[size_t(ci->_vargs.base + idx)];
        DISPATCH();
      }
      OPCODE(OP_NEWTABLE):
        _ss->MaybeCollect();
        TARGET = Value(OT_TABLE, new SQTable(_ss, arg1));
        DISPATCH();
      OPCODE(OP_NEWARRAY): {
        // The collection is offered before the new array exists, so it does not meet an object
        // that no register refers to yet.
        _ss->MaybeCollect();
        auto* a = new SQArray(_ss, 0);
        // This reserves memory and leaves the array empty; OP_APPENDARRAY adds the elements one by
        // one.
        a->_values.reserve(size_t(arg1));
        TARGET = Value(OT_ARRAY, a);
        DISPATCH();
      }
      // An arg2 of kMaxFuncStackSize marks arg1 as a literal's index; with any other value it is a
      // register.
      OPCODE(OP_APPENDARRAY):
        _array(STK(arg0))->_values.push_back(arg2 != kMaxFuncStackSize ? STK(arg1) : ci->_literals[arg1]);
        DISPATCH();
      OPCODE(OP_GETPARENT): {
        const Value& o = STK(arg1);
        switch (sqtype(o)) {
          case OT_TABLE: {
            SQTable* d = _table(o)->_delegate;
            if (d) TARGET = Value(OT_TABLE, d);
            else TARGET.Null();
            DISPATCH();
          }
          case OT_CLASS: {
            SQClass* b = _class(o)->_base;
            if (b) TARGET = Value(OT_CLASS, b);
            else TARGET.Null();
            DISPATCH();
          }
          default:
            Raise_Error("the %s type doesn't have a parent slot", TypeName(sqtype(o)));
            SQ_THROW();
        }
      }
      OPCODE(OP_COMPARITH): {
        {
          // arg1 packs two registers, the object in the high 16 bits and the right operand in the
          // low 16: 0x00050003 means object in 5, operand in 3. The sum is worked out in temp_reg,
          // so if it cannot be done here the slot still has its old value for DerefInc.
          if (Value* slot = DirectSlot(STK((uint32_t(arg1) & 0xFFFF0000) >> 16), STK(arg2))) {
            temp_reg = RealValue(*slot);
            if (NumericArith(arg3, temp_reg, temp_reg, STK(arg1 & 0x0000FFFF))) {
              *slot = temp_reg;
              SwapValues(TARGET, temp_reg);
              DISPATCH();
            }
          }
        }
        Value res;
        GUARD(DerefInc(arg3, res, Value(STK((uint32_t(arg1) & 0xFFFF0000) >> 16)), Value(STK(arg2)),
                       Value(STK(arg1 & 0x0000FFFF)), false));
        TARGET = res;
        continue;
      }
      OPCODE(OP_COMPARITHL): {
        // The variable is itself a register, so plain numbers are updated in place, and TARGET is
        // written only when it is another register.
        if (NumericArith(arg3, STK(arg1), STK(arg1), STK(arg2))) {
          if (arg0 != arg1) TARGET = STK(arg1);
          DISPATCH();
        }
        Value res;
        GUARD(ArithOp(arg3, res, Value(STK(arg1)), Value(STK(arg2))));
        STK(arg1) = res;
        TARGET = res;
        continue;
      }
      OPCODE(OP_INC):
      OPCODE(OP_PINC): {
        if (Value* slot = DirectSlot(STK(arg1), STK(arg2)); slot && sqtype(*slot) == OT_INTEGER) {
          const SQInteger old = _integer(*slot);
          // arg3 carries the step as a signed byte: 0xFF is -1, so a slot with 5 becomes 4. The
          // unsigned sum lets the largest integer wrap.
          slot->SetInteger(SQInteger(uint32_t(old) + uint32_t(int8_t(arg3))));
          TARGET.SetInteger(_i_->op == OP_PINC ? old : _integer(*slot));
          DISPATCH();
        }
        Value res;
        GUARD(DerefInc('+', res, Value(STK(arg1)), Value(STK(arg2)), Value(SQInteger(int8_t(arg3))), _i_->op == OP_PINC));
        TARGET = res;
        continue;
      }
      OPCODE(OP_INCL): {
        Value& a = STK(arg1);
        if (sqtype(a) == OT_INTEGER) {
          a.SetInteger(SQInteger(uint32_t(_integer(a)) + uint32_t(int8_t(arg3))));
          TARGET = STK(arg1);
          DISPATCH();
        }
        Value res;
        GUARD(ArithOp('+', res, Value(a), Value(SQInteger(int8_t(arg3)))));
        STK(arg1) = res;
        TARGET = res;
        continue;
      }
      OPCODE(OP_PINCL): {
        if (sqtype(STK(arg1)) == OT_INTEGER) {
          SQInteger old = _integer(STK(arg1));
          // TARGET is written first and the variable second, so if both are the same register it
          // ends with the incremented value. The slower way below keeps the same order.
          TARGET.SetInteger(old);
          STK(arg1).SetInteger(SQInteger(uint32_t(old) + uint32_t(int8_t(arg3))));
          DISPATCH();
        }
        Value old = STK(arg1), res;
        GUARD(ArithOp('+', res, old, Value(SQInteger(int8_t(arg3)))));
        TARGET = old;
        STK(arg1) = res;
        continue;
      }
      OPCODE(OP_CMP): {
        const Value& a = STK(arg2);
        const Value& b = STK(arg1);
        SQInteger r;
        if (PlainCompare(a, b, r)) {
          TARGET.SetBool(CompareResult(arg3, r));
          DISPATCH();
        }
        Value res;
        GUARD(CompareOp(arg3, Value(a), Value(b), res));
        TARGET = res;
        continue;
      }
      OPCODE(OP_EXISTS): {
        Value tmp;
        // A raw lookup: own slots and delegates count, but no metamethod, default delegate or root
        // table is asked. The value found is dropped.
        bool r = Get(Value(STK(arg1)), Value(STK(arg2)), tmp, true, false);
        TARGET.SetBool(r);
        continue;
      }
      OPCODE(OP_INSTANCEOF): {
        const Value& c = STK(arg1);
        const Value& i = STK(arg2);
        if (sqtype(c) != OT_CLASS || sqtype(i) != OT_INSTANCE) {
          Raise_Error("cannot apply instanceof between a %s and a %s", TypeName(sqtype(c)), TypeName(sqtype(i)));
          SQ_THROW();
        }
        bool r = _instance(i)->InstanceOf(_class(c));
        TARGET.SetBool(r);
        DISPATCH();
      }
      // A false left operand is the result itself, and the jump skips the right one, which is then
      // not evaluated. OP_OR does the same for a left operand that is not false.
      OPCODE(OP_AND):
        if (IsFalse(STK(arg2))) {
          TARGET = STK(arg2);
          ci->_ip += arg1;
        }
        DISPATCH();
      OPCODE(OP_OR):
        if (!IsFalse(STK(arg2))) {
          TARGET = STK(arg2);
          ci->_ip += arg1;
        }
        DISPATCH();
      OPCODE(OP_NEG): {
        Value res;
        GUARD(NegOp(res, Value(STK(arg1))));
        TARGET = res;
        continue;
      }
      OPCODE(OP_NOT): TARGET.SetBool(IsFalse(STK(arg1))); DISPATCH();
      OPCODE(OP_BWNOT):
        if (sqtype(STK(arg1)) == OT_INTEGER) {
          TARGET.SetInteger(~_integer(STK(arg1)));
          DISPATCH();
        }
        Raise_Error("attempt to perform a bitwise op on a %s", TypeName(sqtype(STK(arg1))));
        SQ_THROW();
      OPCODE(OP_CLOSURE): {
        SQFunctionProto* fp = _funcproto(_closure(ci->_closure)->_function->_functions[size_t(arg1)]);
        _ss->MaybeCollect();
        Value c(OT_CLOSURE, new SQClosure(_ss, fp));
        SQClosure* closure = _closure(c);
        // Outer variables are copied at the moment the closure is made, so a later assignment to
        // the original variable does not reach it. Their order must match the indexes
        // OP_LOADFREEVAR uses.
        for (const OuterVar& v : fp->_outervalues) {
          switch (v.type) {
            case otSYMBOL: {
              Value val;
              // A name is looked up on the running function's 'this' and then among the globals,
              // as a bare name in that function would be.
              if (!Get(Value(STK(0)), v.src, val, false, true)) {
                Raise_IdxError(v.src);
                SQ_THROW();
              }
              closure->_outervalues.push_back(val);
              break;
            }
            case otLOCAL: closure->_outervalues.push_back(STK(_integer(v.src))); break;
            case otOUTER:
              // Taken from the enclosing closure's own copies, which is how a variable passes
              // through several nested functions.
              closure->_outervalues.push_back(_closure(ci->_closure)->_outervalues[size_t(_integer(v.src))]);
              break;
          }
        }
        // Default values are read from registers now, once for each closure made, and not at each
        // call; an array used as a default is therefore shared by the calls.
        for (SQInteger spos : fp->_defaultparams) closure->_defaultparams.push_back(STK(spos));
        TARGET = c;
        continue;
      }
      OPCODE(OP_YIELD):
        if (ci->_generator) {
          // The yielded value is saved before Yield moves the registers away and is put back after
          // it, so that Return finds it where arg1 points.
          if (arg1 != kMaxFuncStackSize) temp_reg = STK(arg1);
          GUARD(ci->_generator->Yield(this));
          traps -= ci->_etraps;
          if (arg1 != kMaxFuncStackSize) STK(arg1) = temp_reg;
        } else {
          Raise_Error("trying to yield a '%s',only genenerator can be yielded", TypeName(OT_NULL));
          SQ_THROW();
        }
        if (Return(arg0, arg1, temp_reg)) {
          outres = temp_reg;
          return true;
        }
        DISPATCH();
      OPCODE(OP_RESUME):
        if (sqtype(STK(arg1)) != OT_GENERATOR) {
          Raise_Error("trying to resume a '%s',only genenerator can be resumed", TypeName(sqtype(STK(arg1))));
          SQ_THROW();
        }
        // Puts the generator's frame on top, and this same loop carries on inside it. What it
        // yields or returns ends up in register arg0.
        GUARD(_generator(STK(arg1))->Resume(this, arg0));
        traps += ci->_etraps;
        DISPATCH();
      OPCODE(OP_FOREACH): {
        // the key, value and iterator are written in place, as the step goes
        const Value& o1 = STK(arg0);
        SQInteger next;
        switch (sqtype(o1)) {
          case OT_ARRAY: next = _array(o1)->Next(STK(arg2 + 2), STK(arg2), STK(arg2 + 1)); break;
          case OT_TABLE: next = _table(o1)->Next(false, STK(arg2 + 2), STK(arg2), STK(arg2 + 1)); break;
          case OT_STRING: next = StringNext(o1, STK(arg2 + 2), STK(arg2), STK(arg2 + 1)); break;
          case OT_CLASS: next = _class(o1)->Next(STK(arg2 + 2), STK(arg2), STK(arg2 + 1)); break;
          default: {
            bool finished;
            SQInteger callsize = _callsstacksize;
            GUARD(ForeachNext(this, arg0, arg2, finished));
            // a resumed generator's frame runs now
            if (finished && _callsstacksize == callsize) ci->_ip += arg1;
            DISPATCH();
          }
        }
        // A negative position ends the loop by jumping arg1 ahead; otherwise it becomes the
        // iterator for the next round. Key, value and iterator are registers arg2, arg2 + 1 and
        // arg2 + 2.
        if (next < 0) ci->_ip += arg1;
        else STK(arg2 + 2).SetInteger(next);
        DISPATCH();
      }
      // After a generator has been resumed it may have returned instead of yielding; it is dead
      // then and there is no value for the body. Placed directly after its OP_FOREACH with the
      // same arg1, the offset less 1 leads to the same exit.
      OPCODE(OP_POSTFOREACH):
        if (sqtype(STK(arg0)) == OT_GENERATOR && _generator(STK(arg0))->_state == SQGenerator::eDead)
          ci->_ip += arg1 - 1;
        DISPATCH();
      OPCODE(OP_DELEGATE): {
        const Value& o1 = STK(arg1);
        const Value& o2 = STK(arg2);
        if (sqtype(o1) != OT_TABLE) {
          Raise_Error("delegating a '%s'", TypeName(sqtype(o1)));
          SQ_THROW();
        }
        switch (sqtype(o2)) {
          case OT_TABLE:
            // Get and Set walk the delegate chain by recursion, so a cycle would have no end and
            // must be refused here.
            if (!_table(o1)->SetDelegate(_table(o2))) {
              Raise_Error("delegate cycle detected");
              SQ_THROW();
            }
            break;
          case OT_NULL: _table(o1)->SetDelegate(nullptr); break;
          default:
            Raise_Error("using '%s' as delegate", TypeName(sqtype(o2)));
            SQ_THROW();
        }
        TARGET = Value(STK(arg1));
        DISPATCH();
      }
      OPCODE(OP_CLONE): {
        Value res;
        GUARD(Clone(Value(STK(arg1)), res));
        TARGET = res;
        continue;
      }
      OPCODE(OP_TYPEOF): {
        Value res;
        TypeOf(Value(STK(arg1)), res);
        TARGET = res;
        continue;
      }
      OPCODE(OP_PUSHTRAP): {
        const Instr* iv = _closure(ci->_closure)->_function->_instructions.data();
        // Records the frame's top and base, the handler's address and the register for the error.
        // With the trap instruction at index 7 and an arg1 of 5, the pointer is at 8 and the
        // handler at 13. The trap stack, 'traps' and the entry's count go up together, and
        // OP_POPTRAP lowers all three.
        _etraps.push_back(ExceptionTrap{_top, _stackbase, &iv[(ci->_ip - iv) + arg1], arg0});
        ++traps;
        ci->_etraps++;
        DISPATCH();
      }
      OPCODE(OP_POPTRAP):
        for (SQInteger i = 0; i < arg0; ++i) {
          _etraps.pop_back();
          --traps;
          ci->_etraps--;
        }
        DISPATCH();
      OPCODE(OP_THROW):
        Raise_Error(TARGET);
        SQ_THROW();
      OPCODE(OP_CLASS): {
        SQClass* base = nullptr;
        Value attrs;
        if (arg1 != -1) {
          const Value& b = STK(arg1);
          if (sqtype(b) != OT_CLASS) {
            Raise_Error("trying to inherit from a %s", TypeName(sqtype(b)));
            SQ_THROW();
          }
          base = _class(b);
        }
        if (arg2 != kMaxFuncStackSize) attrs = STK(arg2);
        _ss->MaybeCollect();
        Value cls(OT_CLASS, new SQClass(_ss, base));
        const Value& inherited = _class(cls)->_metamethods[MT_INHERITED];
        if (sqtype(inherited) != OT_NULL) {
          // The metamethod is called with the new class and its attributes before the class is
          // stored in a register; 'cls' holds it meanwhile. The result is ignored, and so is a
          // failure.
          Value ret, mm = inherited;
          Push(cls);
          Push(attrs);
          Call(mm, 2, _top - 2, ret, false);
          Pop(2);
        }
        _class(cls)->_attributes = attrs;
        TARGET = cls;
        continue;
      }
      OPCODE(OP_NEWSLOTA): {
        bool bstatic = (arg0 & kNewSlotStatic) != 0;
        Value self = STK(arg1), key = STK(arg2), val = STK(arg3);
        // When a class has MT_NEWMEMBER, that call takes the place of storing the member: it
        // receives the key, value, attributes or null, and the static flag. If the call fails, the
        // member is added in the ordinary way.
        if (sqtype(self) == OT_CLASS && sqtype(_class(self)->_metamethods[MT_NEWMEMBER]) != OT_NULL) {
          Value mm = _class(self)->_metamethods[MT_NEWMEMBER], ret;
          Push(self);
          Push(key);
          Push(val);
          Push((arg0 & kNewSlotAttributes) ? Value(STK(arg2 - 1)) : Value());
          Push(Value(bstatic));
          bool ok = Call(mm, 5, _top - 5, ret, false);
          Pop(5);
          if (ok) continue;
        }
        GUARD(NewSlot(self, key, val, bstatic));
        if (arg0 & kNewSlotAttributes) _class(self)->SetAttributes(key, STK(arg2 - 1));
        continue;
      }
      default:
        Raise_Error("invalid instruction");
        SQ_THROW();
    }
  }
  } catch (const std::bad_alloc&) {
    // Control runs on into the trap search below, the same place SQ_THROW jumps to.
    Raise_Error(kNoMemory);
  }

exception_trap : {
  // Copied because the handlers called during unwinding can raise errors of their own; the
  // original is put back in _lasterror at the end.
  Value currerror = _lasterror;
  SQInteger n = 0;
  SQInteger last_top = _top;
  if (ci) {
    if (_ss->_notifyallexceptions) CallErrorHandler(currerror);
    // Searches outwards for an entry with a trap, dropping the entries in between and killing
    // their generators. Those entries need not restore base and top, since the trap recorded both.
    if (traps) {
      do {
        if (ci->_etraps > 0) {
          ExceptionTrap et = _etraps.back();
          ci->_ip = et._ip;
          _top = et._stacksize;
          _stackbase = et._stackbase;
          // The handler finds the error in the register its trap named, and execution goes on at
          // the handler's first instruction.
          _stack[size_t(_stackbase + et._extarget)] = currerror;
          _etraps.pop_back();
          --traps;
          ci->_etraps--;
          if (size_t(last_top) >= _stack.size()) last_top = SQInteger(_stack.size()) - 1;
          while (last_top >= _top) _stack[size_t(last_top--)].Null();
          goto exception_restore;
        }
        if (sqtype(ci->_closure) != OT_CLOSURE && n) break;
        if (ci->_generator) ci->_generator->Kill();
        PopVarArgs(this, ci->_vargs);
        PopCallInfo();
        ++n;
      } while (_callsstacksize);
    } else if (raiseerror && !_ss->_notifyallexceptions) {
      // Reports an error that no trap in this run will take. With _notifyallexceptions set the
      // handler has already been told above, so it is not called twice.
      CallErrorHandler(currerror);
    }
    // unwind to the native caller or the bottom
    if (ci) do {
        // Read before the entry is popped. Entries are removed up to and including this run's
        // first one, each giving back its caller's base and top, so the C++ caller finds the
        // machine as it was before the call.
        bool exitafterthisone = ci->_root;
        if (ci->_generator) ci->_generator->Kill();
        _stackbase -= ci->_prevstkbase;
        _top = _stackbase + ci->_prevtop;
        PopVarArgs(this, ci->_vargs);
        PopCallInfo();
        if ((ci && sqtype(ci->_closure) != OT_CLOSURE) || exitafterthisone) break;
      } while (_callsstacksize);
    if (size_t(last_top) >= _stack.size()) last_top = SQInteger(_stack.size()) - 1;
    while (last_top >= _top) _stack[size_t(last_top--)].Null();
  }
  _lasterror = currerror;
  return false;
}
}
#undef DISPATCH
#undef OPCODE
#undef arg0
#undef arg1
#undef arg2
#undef arg3

// One step of a foreach over a string: the index and the character (a
// signed byte); the next position, or -1 at the end.
static SQInteger StringNext(const SQObject& s, const SQObject& refpos, Value& outkey, Value& outval) {
  // An iterator that is not an integer yet means the loop is starting. For "ab" the positions go
  // 0, 1, 2; the last call finds 2 outside the string and answers -1.
  SQInteger idx = sqtype(refpos) == OT_INTEGER ? _integer(refpos) : 0;
  if (idx < 0 || idx >= _string(s)->_len) return -1;
  outkey.SetInteger(idx);
  outval.SetInteger(SQInteger(static_cast<signed char>(_stringval(s)[idx])));
  return idx + 1;
}

// One step of a foreach over what the machine cannot walk itself: an
// instance or userdata through its _nexti, or a generator, resumed (its
// frame runs on return). The key, value and iterator live on the stack at
// arg_2; what the step learned is stored there before it can fail, as a
// failed step's error report shows them. False when it raised an error;
// 'finished' when the loop is over.
static bool ForeachNext(SQVM* v, SQInteger arg_0, SQInteger arg_2, bool& finished) {
  // Looks the register up afresh at each use, because the metamethod calls below may move the
  // stack and leave an older reference dangling.
  auto slot = [v](SQInteger i) -> Value& { return v->_stack[size_t(v->_stackbase + i)]; };
  finished = false;
  Value o1 = slot(arg_0);
  switch (sqtype(o1)) {
    case OT_USERDATA:
    case OT_INSTANCE: {
      if (sqtype(o1) == OT_USERDATA && !_userdata(o1)->_delegate) break;
      Value itr;
      v->Push(o1);
      v->Push(slot(arg_2 + 2));
      if (!v->CallMetaMethod(o1, MT_NEXTI, 2, itr)) {
        v->Raise_Error("_nexti failed");
        return false;
      }
      // The metamethod's answer is both the next iterator and the key; null ends the loop. The
      // value is then read through Get, so an answer that is no valid key is an error.
      slot(arg_2 + 2) = itr;
      slot(arg_2) = itr;
      if (sqtype(itr) == OT_NULL) {
        finished = true;
        return true;
      }
      Value val;
      if (!v->Get(o1, itr, val, false, false)) {
        v->Raise_Error("_nexti returned an invalid idx");
        return false;
      }
      slot(arg_2 + 1) = val;
      return true;
    }
    case OT_GENERATOR: {
      SQGenerator* g = _generator(o1);
      if (g->_state == SQGenerator::eDead) {
        finished = true;
        return true;
      }
      // A generator that is running, such as one looping over itself, cannot be resumed and ends
      // in the error below.
      if (g->_state != SQGenerator::eSuspended) break;
      const Value& o4 = slot(arg_2 + 2);
      // A generator has no keys, so the key counts the resumes of this loop: 0 first, then one
      // more each time. The yielded value goes straight into the value register, which is given to
      // Resume as its target.
      SQInteger idx = sqtype(o4) == OT_INTEGER ? _integer(o4) + 1 : 0;
      slot(arg_2).SetInteger(idx);
      slot(arg_2 + 2).SetInteger(idx);
      return g->Resume(v, arg_2 + 1);
    }
    default: break;
  }
  v->Raise_Error("cannot iterate %s", TypeName(sqtype(o1)));
  return false;
}
