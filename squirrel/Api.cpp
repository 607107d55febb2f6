// The embedding interface over the machine. Stack indexes outside the
// running function's stack read as null instead of past the stack.
#include <cstdio>

#include "squirrel/Vm.h"

namespace {

// Turns an API index into a slot. Positive indexes count up from the frame's base starting at 1,
// negative ones count down from the top. With _stackbase 5 and _top 8, index 1 is slot 5, 3 and -1
// are both slot 7, while 4 and -4 fall outside. The result is a reference into the stack, so a
// caller that pops or pushes before it has finished with the value must copy it first.
Value& Stk(HSQUIRRELVM v, SQInteger idx) {
  // All misses on one thread share this slot. It is nulled again on each miss, so a value written
  // through an earlier miss can't leak into a later read.
  static thread_local Value dummy;
  SQInteger abs = idx >= 0 ? v->_stackbase + idx - 1 : v->_top + idx;
  if (idx == 0 || abs < v->_stackbase || abs >= v->_top) {
    dummy.Null();
    return dummy;
  }
  return v->_stack[size_t(abs)];
}

// Same arithmetic as Stk, kept apart because a null from Stk doesn't tell an empty slot from an
// index outside the frame. The two must be changed together.
bool Valid(HSQUIRRELVM v, SQInteger idx) {
  SQInteger abs = idx >= 0 ? v->_stackbase + idx - 1 : v->_top + idx;
  return idx != 0 && abs >= v->_stackbase && abs < v->_top;
}

// Counts the slots of the current frame only. The container or closure being worked on is one of
// them, so an operation on a container with a key and a value asks for 3.
bool HasParams(HSQUIRRELVM v, SQInteger n) { return v->_top - v->_stackbase >= n; }

SQRESULT NotEnoughParams(HSQUIRRELVM v) { return sq_throwerror(v, "not enough params in the stack"); }

// The name of the type received is cut at 50 characters, and snprintf ends the text within buf
// however long the names are. Returns SQ_ERROR through sq_throwerror, so callers can return the
// result directly.
SQRESULT WrongType(HSQUIRRELVM v, SQObjectType expected, const SQObject& got) {
  char buf[128];
  snprintf(buf, sizeof buf, "wrong argument type, expected '%s' got '%.50s'", TypeName(expected), TypeName(sqtype(got)));
  return sq_throwerror(v, buf);
}

}  // namespace

// ----------------------------------------------------------- virtual machine

HSQUIRRELVM sq_open(SQInteger initialstacksize) {
  auto* ss = new SharedState();
  auto* v = new SQVM(ss);
  // The reference held by the host. The count is raised by hand because no Value owns the root;
  // sq_close gives it back with ReleaseObject.
  v->_uiRef++;
  ss->_rootvm = v;
  ss->_steplimit = DefaultStepLimit();
  // The root has no friend to start from, hence the null; sq_newthread passes its parent here. The
  // delegates and the base library are set up only once the machine has been initialised.
  v->Init(nullptr, initialstacksize);
  InitDefaultDelegates(v);
  RegisterBaseLibrary(v);
  return v;
}

// The new thread uses the friend's shared state, so registry, constants and the settings kept
// there are common to both. The pointer returned is borrowed: the reference is the one on the
// friend's stack, and a host that pops it must hold the thread some other way.
HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize) {
  auto* v = new SQVM(friendvm->_ss);
  // Pushed before Init so that the thread already has an owner while it is being initialised.
  friendvm->Push(Value(OT_THREAD, v));
  v->Init(friendvm, initialstacksize);
  return v;
}

// Closes the whole machine whichever of its threads is given, because the root is taken from the
// shared state. All other thread handles of that machine are dead afterwards. Null is ignored.
void sq_close(HSQUIRRELVM v) {
  if (!v) return;
  SharedState* ss = v->_ss;
  // Read before the teardown starts, since v itself may be destroyed by it.
  SQVM* root = ss->_rootvm;
  {
    // The inner block matters: the batch ends at its closing brace, ahead of the delete of ss.
    ReleaseBatch batch;  // everything of the machine is gone before its state
    ss->DestroyAll();
    ss->_registry.Null();
    ss->_consts.Null();
    ss->_metamethodsmap.Null();
    for (auto& d : ss->_ddels) d.Null();
    // Gives back the reference taken in sq_open. The metamethod names and the constructor key are
    // dropped after the root, the shared tables before it.
    ReleaseObject(OT_THREAD, root);
    for (auto& m : ss->_metamethodnames) m.Null();
    ss->_constructoridx.Null();
  }
  delete ss;
}

// Takes a closure, a native closure or null from the top of the stack; null removes the handler.
// Any other type leaves both the handler and the stack as they were.
void sq_seterrorhandler(HSQUIRRELVM v) {
  const Value& o = Stk(v, -1);
  if (sqtype(o) == OT_CLOSURE || sqtype(o) == OT_NATIVECLOSURE || sqtype(o) == OT_NULL) {
    // o refers to the stack slot itself, so it has to be copied out before the Pop.
    v->_errorhandler = o;
    v->Pop();
  }
}

// Follows the same protocol as sq_seterrorhandler: the value is popped only if it is accepted.
void sq_setdebughook(HSQUIRRELVM v) {
  const Value& o = Stk(v, -1);
  if (sqtype(o) == OT_CLOSURE || sqtype(o) == OT_NATIVECLOSURE || sqtype(o) == OT_NULL) {
    v->_debughook = o;
    v->Pop();
  }
}

void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_foreignptr = p; }
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->_foreignptr; }
// Stored in the shared state, so it applies to all threads of the machine, while the foreign
// pointer above belongs to one thread.
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION f) { v->_ss->_printfunc = f; }
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return v->_ss->_printfunc; }

SQRESULT sq_suspendvm(HSQUIRRELVM v) { return v->Suspend(); }

// Continues a suspended machine. With wakeupret the value on top of the stack becomes the result
// of the call that suspended; with throwerror the machine is resumed in the mode that throws
// instead. With retval the result of the run is pushed.
SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool wakeupret, SQBool retval, SQBool raiseerror, SQBool throwerror) {
  if (!v->_suspended) return sq_throwerror(v, "cannot resume a vm that is not running any code");
  Value ret;
  // The target is a register relative to the frame base, -1 meaning that nobody wants the result.
  // With _stackbase 10 and target 3 the value goes to slot 13. Without a wake-up value the
  // register is nulled, so it doesn't keep what it held before.
  if (v->_suspended_target != -1) {
    Value& target = v->_stack[size_t(v->_stackbase + v->_suspended_target)];
    if (wakeupret && v->_top > v->_stackbase) target = v->Top();
    else target.Null();
  }
  // The value is popped after it was copied to the target, and also when there was no target, so
  // the frame has its former height when execution goes on.
  if (wakeupret && v->_top > v->_stackbase) v->Pop();
  if (!v->Execute(Value(), v->_top, -1, -1, ret, raiseerror != 0,
                  throwerror ? SQVM::ET_RESUME_THROW_VM : SQVM::ET_RESUME_VM))
    return SQ_ERROR;
  // Once the run has finished, everything above slot 0 is cleared, and nulling each slot drops its
  // reference. If the machine has suspended again it isn't idle and its stack must stay. ret is a
  // local, so it survives the clearing and can be pushed afterwards.
  if (sq_getvmstate(v) == SQ_VMSTATE_IDLE)
    while (v->_top > 1) v->_stack[size_t(--v->_top)].Null();
  if (retval) v->Push(ret);
  return SQ_OK;
}

// Suspension is tested first, because call frames may still be there while the machine is
// suspended and would otherwise make it look running.
SQInteger sq_getvmstate(HSQUIRRELVM v) {
  if (v->_suspended) return SQ_VMSTATE_SUSPENDED;
  return v->_callsstacksize != 0 ? SQ_VMSTATE_RUNNING : SQ_VMSTATE_IDLE;
}

// ------------------------------------------------------------------ compiler

SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                          SQBool raiseerror) {
  // A negative size counts as empty source, and so does a null s further down, whatever size is
  // given with it.
  if (size < 0) size = 0;
  if (size > kMaxSourceLength) return sq_throwerror(v, "source too long");
  Value closure;
  if (!CompileSource(v, s, s ? size_t(size) : 0, sourcename, raiseerror != 0, closure)) return SQ_ERROR;
  // Something is pushed only on success; both error returns leave the stack height alone.
  v->Push(closure);
  return SQ_OK;
}

// Gathers the whole source from the reader, one character per call, and hands it to
// sq_compilebuffer. A 0 from the reader ends the text, so source read this way can't contain a
// zero character.
SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar* sourcename,
                    SQBool raiseerror) {
  std::string text;
  for (SQInteger c; (c = read(p)) != 0;) {
    // Checked before the append, so the buffer stays within the limit even if the reader never
    // returns 0.
    if (SQInteger(text.size()) >= kMaxSourceLength) return sq_throwerror(v, "source too long");
    text.push_back(char(c));
  }
  return sq_compilebuffer(v, text.data(), SQInteger(text.size()), sourcename, raiseerror);
}

// This flag and the two settings below live in the shared state, so setting them through one
// thread changes them for all.
void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) { v->_ss->_debuginfo = enable != 0; }
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) { v->_ss->_notifyallexceptions = enable != 0; }
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { v->_ss->_compilererrorhandler = f; }

// --------------------------------------------------------------------- stack

void sq_push(HSQUIRRELVM v, SQInteger idx) { v->Push(Value(Stk(v, idx))); }
// Stops at the frame's base so that the slots of the calling function are never taken: with 2
// slots in the frame, a request for 5 pops 2.
void sq_pop(HSQUIRRELVM v, SQInteger n) {
  SQInteger avail = v->_top - v->_stackbase;
  v->Pop(n < avail ? n : avail);
}
void sq_poptop(HSQUIRRELVM v) { sq_pop(v, 1); }
// An index outside the frame is ignored without an error.
void sq_remove(HSQUIRRELVM v, SQInteger idx) {
  if (Valid(v, idx)) v->Remove(idx);
}
SQInteger sq_gettop(HSQUIRRELVM v) { return v->_top - v->_stackbase; }
// Clamps newtop to between 0 and half of kMaxStackSize, then pops or pads with nulls. From a
// height of 2, a newtop of 5 pushes three nulls and a newtop of 1 pops one slot.
void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
  if (newtop < 0) newtop = 0;
  if (newtop > kMaxStackSize / 2) newtop = kMaxStackSize / 2;
  SQInteger top = sq_gettop(v);
  if (top > newtop) {
    sq_pop(v, top - newtop);
    return;
  }
  // Room for all the nulls is asked for at once. If that fails the stack keeps its old height, so
  // a caller that depends on the new one should check sq_gettop.
  if (!v->EnsureStack(newtop - top)) return;
  while (top++ < newtop) sq_pushnull(v);
}
void sq_reservestack(HSQUIRRELVM v, SQInteger nsize) {
  if (nsize > 0) v->EnsureStack(nsize);
}
// Compares the second value from the top with the top one and leaves both in place. They are
// copied so that they stay alive and in reach whatever happens to the stack during the comparison.
SQInteger sq_cmp(HSQUIRRELVM v) {
  SQInteger res = 0;
  v->ObjCmp(Value(Stk(v, -2)), Value(Stk(v, -1)), res);
  return res;
}
// Copies the value in spite of the name: src keeps its own.
void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx) { dest->Push(Value(Stk(src, idx))); }

// ----------------------------------------------------------- object creation

SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) {
  // The chance to collect comes before the allocation here and in the functions below, so that a
  // new object never has to go through a collection before the stack refers to it.
  v->_ss->MaybeCollect();
  auto* ud = new SQUserData(v->_ss, size);
  v->Push(Value(OT_USERDATA, ud));
  // The buffer belongs to the userdata, which so far is held only by the stack slot. The pointer
  // must not be used once the userdata is released.
  return ud->_data.data();
}
void sq_newtable(HSQUIRRELVM v) {
  v->_ss->MaybeCollect();
  v->Push(Value(OT_TABLE, new SQTable(v->_ss, 0)));
}
// A negative size or one above the container limit gives an empty array, not an error, so the
// caller can't rely on having got the size it asked for.
void sq_newarray(HSQUIRRELVM v, SQInteger size) {
  if (size < 0 || size > v->_ss->_containerlimit) size = 0;
  v->_ss->MaybeCollect();
  v->Push(Value(OT_ARRAY, new SQArray(v->_ss, size)));
}
// Pops the free variables from the top, so they are stored in reverse order of pushing: after
// pushing a and then b, _outervalues is b, a. The closure takes their place on the stack.
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {
  auto* nc = new SQNativeClosure(v->_ss, func);
  // Owns the closure while the stack is being popped; it has no other holder until the final Push.
  Value closure(OT_NATIVECLOSURE, nc);
  SQUnsignedInteger avail = SQUnsignedInteger(v->_top - v->_stackbase);
  // Asking for more free variables than the frame holds takes just those that are there.
  if (nfreevars > avail) nfreevars = avail;
  for (SQUnsignedInteger i = 0; i < nfreevars; ++i) {
    nc->_outervalues.push_back(v->Top());
    v->Pop();
  }
  v->Push(closure);
}

// Turns a mask string into one entry per parameter. Letters joined by '|' are merged into a single
// entry, and spaces between entries are skipped. For "x i|f ." the result has three entries:
// instance, integer or float, and -1. Returns false for an unknown letter, possibly with some
// entries already in res.
static bool CompileTypemask(std::vector<SQInteger>& res, const char* typemask) {
  SQInteger mask = 0;
  for (size_t i = 0; typemask[i] != 0;) {
    switch (typemask[i]) {
      case 'o': mask |= _RT_NULL; break;
      case 'i': mask |= _RT_INTEGER; break;
      case 'f': mask |= _RT_FLOAT; break;
      case 'n': mask |= _RT_FLOAT | _RT_INTEGER; break;
      case 's': mask |= _RT_STRING; break;
      case 't': mask |= _RT_TABLE; break;
      case 'a': mask |= _RT_ARRAY; break;
      case 'u': mask |= _RT_USERDATA; break;
      case 'c': mask |= _RT_CLOSURE | _RT_NATIVECLOSURE; break;
      case 'b': mask |= _RT_BOOL; break;
      case 'g': mask |= _RT_GENERATOR; break;
      case 'p': mask |= _RT_USERPOINTER; break;
      case 'v': mask |= _RT_THREAD; break;
      case 'x': mask |= _RT_INSTANCE; break;
      case 'y': mask |= _RT_CLASS; break;
      case 'r': mask |= _RT_WEAKREF; break;
      // -1 has all bits set and so covers every type flag. The entry is stored at once and the
      // mask cleared, so letters joined in front of the dot are absorbed by it.
      case '.':
        res.push_back(-1);
        ++i;
        mask = 0;
        continue;
      case ' ':
        ++i;
        continue;
      // A '|' also ends up here when it doesn't directly follow a letter, so "i |f" is rejected
      // while "i| f" is accepted.
      default: return false;
    }
    ++i;
    if (typemask[i] == '|') {
      // The mask is kept across the '|' so that the next letter adds to the same entry. A string
      // that ends right after the '|' is an error.
      ++i;
      if (typemask[i] == 0) return false;
      continue;
    }
    res.push_back(mask);
    mask = 0;
  }
  return true;
}

// Works on the native closure at the top of the stack and leaves it there. A null typemask removes
// the type checks and leaves only the parameter count.
SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask) {
  const Value& o = Stk(v, -1);
  if (sqtype(o) != OT_NATIVECLOSURE) return sq_throwerror(v, "native closure expected");
  SQNativeClosure* nc = _nativeclosure(o);
  nc->_nparamscheck = nparamscheck;
  if (typemask) {
    // Parsed into a separate vector, so a bad string doesn't disturb the closure's present type
    // checks.
    std::vector<SQInteger> res;
    if (!CompileTypemask(res, typemask)) return sq_throwerror(v, "invalid typemask");
    nc->_typecheck = res;
  } else {
    nc->_typecheck.clear();
  }
  // Takes the count from the mask itself, so ".n" requires 2 parameters. It has to come after
  // _typecheck has been replaced, or it would count the old entries.
  if (nparamscheck == SQ_MATCHTYPEMASKSTRING) nc->_nparamscheck = SQInteger(nc->_typecheck.size());
  return SQ_OK;
}

// Builds a second closure over the same function and binds the environment at the top of the stack
// to it; the closure at idx isn't changed. The environment is popped and the new closure pushed,
// so the height stays the same.
SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) {
  Value o = Stk(v, idx);
  if (sqtype(o) != OT_NATIVECLOSURE && sqtype(o) != OT_CLOSURE) return sq_throwerror(v, "the target is not a closure");
  Value env = Stk(v, -1);
  if (sqtype(env) != OT_TABLE && sqtype(env) != OT_CLASS && sqtype(env) != OT_INSTANCE)
    return sq_throwerror(v, "invalid environment");
  // The closure holds its environment weakly. Binding doesn't keep the object alive, and an object
  // that stores its own bound closure doesn't form a reference cycle through _env.
  Value w = MakeWeakRef(env), ret;
  if (sqtype(o) == OT_CLOSURE) {
    auto* c = new SQClosure(v->_ss, _closure(o)->_function);
    ret = Value(OT_CLOSURE, c);
    c->_outervalues = _closure(o)->_outervalues;
    c->_defaultparams = _closure(o)->_defaultparams;
    c->_env = w;
  } else {
    SQNativeClosure* src = _nativeclosure(o);
    auto* c = new SQNativeClosure(v->_ss, src->_function);
    ret = Value(OT_NATIVECLOSURE, c);
    // Besides the captured values, the parameter checks and the name must be carried over, or the
    // bound copy would accept arguments that the original refuses. A new field of SQNativeClosure
    // may need a line here too.
    c->_outervalues = src->_outervalues;
    c->_typecheck = src->_typecheck;
    c->_nparamscheck = src->_nparamscheck;
    c->_name = src->_name;
    c->_env = w;
  }
  v->Pop();
  v->Push(ret);
  return SQ_OK;
}

void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len) {
  // Text that is too long is cut to the limit, not refused.
  if (len > kMaxStringLength) len = kMaxStringLength;
  v->Push(MakeString(v->_ss, s, len));
}
void sq_pushfloat(HSQUIRRELVM v, SQFloat f) { v->Push(Value(f)); }
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { v->Push(Value(n)); }
// The comparison yields a C++ bool, which selects the bool form of Value; passing b itself could
// push an integer instead.
void sq_pushbool(HSQUIRRELVM v, SQBool b) { v->Push(Value(b != 0)); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { v->Push(Value::UserPointer(p)); }
void sq_pushnull(HSQUIRRELVM v) { v->Push(Value()); }

// An index outside the frame gives OT_NULL, the same as a slot that holds null.
SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return sqtype(Stk(v, idx)); }

// For types without a size the SQ_ERROR from WrongType comes back as the size, so callers must
// test for it before they count with the result.
SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) {
  const Value& o = Stk(v, idx);
  switch (sqtype(o)) {
    case OT_STRING: return _string(o)->_len;
    case OT_TABLE: return _table(o)->CountUsed();
    case OT_ARRAY: return SQInteger(_array(o)->_values.size());
    case OT_USERDATA: return SQInteger(_userdata(o)->_data.size());
    default: return WrongType(v, OT_TABLE, o);
  }
}

// Pushes null for a class without a base, which counts as success.
SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx) {
  const Value& o = Stk(v, idx);
  if (sqtype(o) != OT_CLASS) return WrongType(v, OT_CLASS, o);
  SQClass* base = _class(o)->_base;
  v->Push(base ? Value(OT_CLASS, base) : Value());
  return SQ_OK;
}

// Expects the instance below the class and leaves both on the stack. Wrong types return SQ_ERROR,
// which is not zero either, so a caller should compare with SQTrue and not just test for nonzero.
SQBool sq_instanceof(HSQUIRRELVM v) {
  const Value& inst = Stk(v, -2);
  const Value& cl = Stk(v, -1);
  if (sqtype(inst) != OT_INSTANCE || sqtype(cl) != OT_CLASS) return sq_throwerror(v, "invalid param type");
  return _instance(inst)->InstanceOf(_class(cl)) ? SQTrue : SQFalse;
}

SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx) {
  Value o = Stk(v, idx), res;
  v->ToString(o, res);
  v->Push(res);
  return SQ_OK;
}

// Applies the language's notion of truth to any type, whereas sq_getbool accepts nothing but a
// real bool.
void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b) { *b = IsFalse(Stk(v, idx)) ? SQFalse : SQTrue; }

// The pointer leads into the string object and is good only while something keeps that string
// alive. On a wrong type this getter and the integer, float and bool ones return SQ_ERROR without
// setting the last error, so they can be used to probe a value.
SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c) {
  const Value& o = Stk(v, idx);
  if (sqtype(o) != OT_STRING) return SQ_ERROR;
  *c = _stringval(o);
  return SQ_OK;
}
// Accepts a float as well and converts it, so success doesn't prove that the slot held an integer.
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i) {
  const Value& o = Stk(v, idx);
  if (!sq_isnumeric(o)) return SQ_ERROR;
  *i = tointeger(o);
  return SQ_OK;
}
SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f) {
  const Value& o = Stk(v, idx);
  if (!sq_isnumeric(o)) return SQ_ERROR;
  *f = tofloat(o);
  return SQ_OK;
}
SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b) {
  const Value& o = Stk(v, idx);
  if (sqtype(o) != OT_BOOL) return SQ_ERROR;
  *b = _integer(o) ? SQTrue : SQFalse;
  return SQ_OK;
}
// Hands out a borrowed pointer; no reference is added for the caller.
SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM* thread) {
  const Value& o = Stk(v, idx);
  if (sqtype(o) != OT_THREAD) return WrongType(v, OT_THREAD, o);
  *thread = _thread(o);
  return SQ_OK;
}
SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p) {
  const Value& o = Stk(v, idx);
  if (sqtype(o) != OT_USERPOINTER) return WrongType(v, OT_USERPOINTER, o);
  *p = _userpointer(o);
  return SQ_OK;
}
SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer* typetag) {
  const Value& o = Stk(v, idx);
  if (sqtype(o) != OT_USERDATA) return WrongType(v, OT_USERDATA, o);
  *p = _userdata(o)->_data.data();
  if (typetag) *typetag = _userdata(o)->_typetag;
  return SQ_OK;
}
// Instances can't be tagged directly, as they answer with the tag of their class in
// sq_getobjtypetag.
SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
  const Value& o = Stk(v, idx);
  if (sqtype(o) == OT_USERDATA) _userdata(o)->_typetag = typetag;
  else if (sqtype(o) == OT_CLASS) _class(o)->_typetag = typetag;
  else return sq_throwerror(v, "invalid object type");
  return SQ_OK;
}
// Takes no machine, so a failure is only the return code and typetag is left alone; sq_gettypetag
// adds the message. An instance reports its class's tag, or null if it has no class.
SQRESULT sq_getobjtypetag(HSQOBJECT* o, SQUserPointer* typetag) {
  switch (o->_type) {
    case OT_INSTANCE: *typetag = _instance(*o)->_class ? _instance(*o)->_class->_typetag : nullptr; break;
    case OT_USERDATA: *typetag = _userdata(*o)->_typetag; break;
    case OT_CLASS: *typetag = _class(*o)->_typetag; break;
    default: return SQ_ERROR;
  }
  return SQ_OK;
}
SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer* typetag) {
  Value o = Stk(v, idx);
  if (SQ_FAILED(sq_getobjtypetag(&o, typetag))) return sq_throwerror(v, "invalid object type");
  return SQ_OK;
}
// Types that have no hook are ignored silently.
void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {
  const Value& o = Stk(v, idx);
  switch (sqtype(o)) {
    case OT_USERDATA: _userdata(o)->_hook = hook; break;
    case OT_INSTANCE: _instance(o)->_hook = hook; break;
    case OT_CLASS: _class(o)->_hook = hook; break;
    default: break;
  }
}
SQChar* sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) {
  // Asks for one more than requested, leaving room for a terminating zero: 10 becomes 11, and 0 or
  // a negative size becomes 1. The buffer is held by the shared state, so the caller doesn't free
  // it and shouldn't expect its contents to last past the next request.
  return v->_ss->Scratch(size_t(minsize > 0 ? minsize : 0) + 1);
}
SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name) {
  const Value& o = Stk(v, idx);
  if (sqtype(o) != OT_NATIVECLOSURE) return sq_throwerror(v, "the object is not a nativeclosure");
  _nativeclosure(o)->_name = MakeString(v->_ss, name ? name : "");
  return SQ_OK;
}
SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) {
  const Value& o = Stk(v, idx);
  if (sqtype(o) != OT_INSTANCE) return sq_throwerror(v, "the object is not a class instance");
  _instance(o)->_userpointer = p;
  return SQ_OK;
}
SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) {
  const Value& o = Stk(v, idx);
  if (sqtype(o) != OT_CLASS) return sq_throwerror(v, "the object is not a class");
  // A locked class refuses a new size, so this has to be called before the class is locked.
  if (_class(o)->_locked) return sq_throwerror(v, "the class is locked");
  if (udsize < 0 || udsize > kMaxStringLength) return sq_throwerror(v, "invalid size");
  _class(o)->_udsize = udsize;
  return SQ_OK;
}
// The pointer is stored before the tag is compared, so *p is set even when the tag doesn't match
// and the call fails. A null typetag skips the comparison.
SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer typetag) {
  const Value& o = Stk(v, idx);
  if (sqtype(o) != OT_INSTANCE) return sq_throwerror(v, "the object is not a class instance");
  *p = _instance(o)->_userpointer;
  if (typetag) {
    // Walks up the base classes, so an instance of a derived class is accepted for the tag of any
    // ancestor.
    for (SQClass* cl = _instance(o)->_class; cl; cl = cl->_base)
      if (cl->_typetag == typetag) return SQ_OK;
    return sq_throwerror(v, "invalid type tag");
  }
  return SQ_OK;
}
SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase) {
  SQClass* base = nullptr;
  if (hasbase) {
    const Value& b = Stk(v, -1);
    if (sqtype(b) != OT_CLASS) return sq_throwerror(v, "invalid base type");
    base = _class(b);
  }
  v->_ss->MaybeCollect();
  Value cls(OT_CLASS, new SQClass(v->_ss, base));
  // The base stays on the stack until the new class has been built, because base is a bare pointer
  // without a reference of its own. The pop then lets the class take over its slot.
  if (hasbase) v->Pop();
  v->Push(cls);
  return SQ_OK;
}
SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx) {
  const Value& o = Stk(v, idx);
  if (sqtype(o) != OT_CLASS) return WrongType(v, OT_CLASS, o);
  v->Push(Value(OT_INSTANCE, _class(o)->CreateInstance()));
  return SQ_OK;
}
SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) {
  const Value& o = Stk(v, idx);
  // An instance that no longer has a class is reported as a type error, even though its type is
  // right.
  if (sqtype(o) != OT_INSTANCE || !_instance(o)->_class) return WrongType(v, OT_INSTANCE, o);
  v->Push(Value(OT_CLASS, _instance(o)->_class));
  return SQ_OK;
}
void sq_weakref(HSQUIRRELVM v, SQInteger idx) { v->Push(MakeWeakRef(Stk(v, idx))); }

// -------------------------------------------------------- object handling

void sq_pushroottable(HSQUIRRELVM v) { v->Push(v->_roottable); }
// Registry and constants are kept once per machine, while the root table above is a field of the
// single thread.
void sq_pushregistrytable(HSQUIRRELVM v) { v->Push(v->_ss->_registry); }
void sq_pushconsttable(HSQUIRRELVM v) { v->Push(v->_ss->_consts); }

// Null is accepted too and leaves the thread without a root table. On an error the value stays on
// the stack.
SQRESULT sq_setroottable(HSQUIRRELVM v) {
  const Value& o = Stk(v, -1);
  if (sqtype(o) != OT_TABLE && sqtype(o) != OT_NULL) return sq_throwerror(v, "ivalid type");
  // Has to precede the Pop, as o refers to the slot being popped.
  v->_roottable = o;
  v->Pop();
  return SQ_OK;
}

SQRESULT sq_setconsttable(HSQUIRRELVM v) {
  const Value& o = Stk(v, -1);
  if (sqtype(o) != OT_TABLE) return sq_throwerror(v, "ivalid type, expected table");
  v->_ss->_consts = o;
  v->Pop();
  return SQ_OK;
}

// Expects the key at -2 and the value at -1, with idx naming the table or class. The three
// required slots are those two and the container.
SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  if (!HasParams(v, 3) || !Valid(v, idx)) return NotEnoughParams(v);
  // Copied, because the operation and the pops below may disturb the slot idx stands for.
  Value self = Stk(v, idx);
  if (sqtype(self) == OT_TABLE || sqtype(self) == OT_CLASS) {
    Value key = v->GetUp(-2), val = v->GetUp(-1);
    if (sqtype(key) == OT_NULL) return sq_throwerror(v, "null is not a valid key");
    // The outcome is kept until the key and value are popped, so NewSlot's success and failure
    // leave the same stack height.
    bool ok = v->NewSlot(self, key, val, bstatic != 0);
    v->Pop(2);
    if (!ok) return SQ_ERROR;
  }
  return SQ_OK;
}

// The older name of sq_newslot, for embedders written against it.
SQRESULT sq_createslot(HSQUIRRELVM v, SQInteger idx) { return sq_newslot(v, idx, SQFalse); }

SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  if (!HasParams(v, 2) || !Valid(v, idx)) return NotEnoughParams(v);
  Value self = Stk(v, idx);
  if (sqtype(self) != OT_TABLE) return WrongType(v, OT_TABLE, self);
  Value key = v->GetUp(-1), res;
  if (sqtype(key) == OT_NULL) return sq_throwerror(v, "null is not a valid key");
  if (!v->DeleteSlot(self, key, res)) return SQ_ERROR;
  // The removed value overwrites the key in place, so the height is unchanged with pushval and one
  // lower without it.
  if (pushval) v->GetUp(-1) = res;
  else v->Pop();
  return SQ_OK;
}

// Key at -2, value at -1, as in sq_newslot. They are popped only on success; after a failure they
// are still on the stack and the caller has to remove them.
SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) {
  if (!HasParams(v, 3) || !Valid(v, idx)) return NotEnoughParams(v);
  Value self = Stk(v, idx), key = v->GetUp(-2), val = v->GetUp(-1);
  if (v->Set(self, key, val, false)) {
    v->Pop(2);
    return SQ_OK;
  }
  v->Raise_IdxError(key);
  return SQ_ERROR;
}

// Writes to the container's own storage for tables, classes and instances; only arrays go through
// the machine's Set. A null key and an unsupported container pop the key and value, while a failed
// write to an instance or array leaves them there and raises an index error.
SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) {
  if (!HasParams(v, 3) || !Valid(v, idx)) return NotEnoughParams(v);
  Value self = Stk(v, idx), key = v->GetUp(-2), val = v->GetUp(-1);
  if (sqtype(key) == OT_NULL) {
    v->Pop(2);
    return sq_throwerror(v, "null key");
  }
  switch (sqtype(self)) {
    case OT_TABLE:
      _table(self)->NewSlot(key, val);
      v->Pop(2);
      return SQ_OK;
    case OT_CLASS:
      _class(self)->NewSlot(key, val, false);
      v->Pop(2);
      return SQ_OK;
    case OT_INSTANCE:
      if (_instance(self)->Set(key, val)) {
        v->Pop(2);
        return SQ_OK;
      }
      break;
    case OT_ARRAY:
      if (v->Set(self, key, val, false)) {
        v->Pop(2);
        return SQ_OK;
      }
      break;
    default:
      v->Pop(2);
      return sq_throwerror(v, "rawset works only on array/table/class and instance");
  }
  v->Raise_IdxError(key);
  return SQ_ERROR;
}

// On success the value replaces the key, so the height stays the same; on failure the key is
// popped and the height is one lower. idx is resolved before either happens.
SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
  if (!HasParams(v, 2) || !Valid(v, idx)) return NotEnoughParams(v);
  Value self = Stk(v, idx), key = v->GetUp(-1), res;
  if (v->Get(self, key, res, false, false)) {
    v->GetUp(-1) = res;
    return SQ_OK;
  }
  v->Pop();
  return sq_throwerror(v, "the index doesn't exist");
}

// Same stack protocol as sq_get, but tables, classes and instances are asked directly and not
// through the machine.
SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) {
  if (!HasParams(v, 2) || !Valid(v, idx)) return NotEnoughParams(v);
  Value self = Stk(v, idx), key = v->GetUp(-1), res;
  bool found;
  switch (sqtype(self)) {
    case OT_TABLE: found = _table(self)->Get(key, res); break;
    case OT_CLASS: found = _class(self)->Get(key, res); break;
    case OT_INSTANCE: found = _instance(self)->Get(key, res); break;
    case OT_ARRAY: found = v->Get(self, key, res, false, false); break;
    default:
      v->Pop();
      return sq_throwerror(v, "rawget works only on array/table/instance and class");
  }
  if (found) {
    v->GetUp(-1) = res;
    return SQ_OK;
  }
  v->Pop();
  return sq_throwerror(v, "the index doesn't exist");
}

// Unlike sq_deleteslot it works on the table directly. A key that isn't there is no error.
SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  if (!HasParams(v, 2) || !Valid(v, idx)) return NotEnoughParams(v);
  Value self = Stk(v, idx);
  if (sqtype(self) != OT_TABLE) return WrongType(v, OT_TABLE, self);
  Value key = v->GetUp(-1), t;
  // The value is fetched before the removal, since t is what pushval returns.
  if (_table(self)->Get(key, t)) _table(self)->Remove(key);
  if (pushval) v->GetUp(-1) = t;
  else v->Pop();
  return SQ_OK;
}

SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
  if (!HasParams(v, 2) || !Valid(v, idx)) return NotEnoughParams(v);
  const Value& arr = Stk(v, idx);
  if (sqtype(arr) != OT_ARRAY) return WrongType(v, OT_ARRAY, arr);
  if (SQInteger(_array(arr)->_values.size()) >= v->_ss->_containerlimit)
    return sq_throwerror(v, "not enough memory: array too big");
  // The value is moved out of its stack slot, which saves a copy; the Pop then only discards the
  // emptied slot.
  _array(arr)->_values.push_back(std::move(v->GetUp(-1)));
  v->Pop();
  return SQ_OK;
}

SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  Value arr = Stk(v, idx);
  if (sqtype(arr) != OT_ARRAY) return WrongType(v, OT_ARRAY, arr);
  auto& a = _array(arr)->_values;
  if (a.empty()) return sq_throwerror(v, "empty array");
  // The element is taken out before the array shrinks, so if this was its last reference it is
  // released when the function returns, with the array already in its new state.
  Value back = std::move(a.back());
  a.pop_back();
  if (pushval) v->Push(RealValue(back));
  return SQ_OK;
}

SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize) {
  Value arr = Stk(v, idx);
  if (sqtype(arr) != OT_ARRAY) return WrongType(v, OT_ARRAY, arr);
  if (newsize < 0) return sq_throwerror(v, "negative size");
  if (newsize > v->_ss->_containerlimit) return sq_throwerror(v, "not enough memory: size too big");
  // New elements are default Values, that is null; shrinking drops the references of those cut
  // off.
  _array(arr)->_values.resize(size_t(newsize));
  return SQ_OK;
}

SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx) {
  Value arr = Stk(v, idx);
  if (sqtype(arr) != OT_ARRAY) return WrongType(v, OT_ARRAY, arr);
  auto& a = _array(arr)->_values;
  // j is one past the element to swap, so the unsigned index can't go below zero on an empty
  // array. With 5 elements the swaps are 0 with 4 and 1 with 3; then i is 2 and j is 3, and the
  // middle one stays.
  for (size_t i = 0, j = a.size(); i + 1 < j; ++i, --j) SwapValues(a[i], a[j - 1]);
  return SQ_OK;
}

SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos) {
  if (!HasParams(v, 2) || !Valid(v, idx)) return NotEnoughParams(v);
  Value arr = Stk(v, idx);
  if (sqtype(arr) != OT_ARRAY) return WrongType(v, OT_ARRAY, arr);
  auto& a = _array(arr)->_values;
  // A position equal to the size is allowed and appends; sq_arrayremove, which needs an existing
  // element, refuses it.
  if (destpos < 0 || size_t(destpos) > a.size()) return sq_throwerror(v, "index out of range");
  if (SQInteger(a.size()) >= v->_ss->_containerlimit) return sq_throwerror(v, "not enough memory: array too big");
  a.insert(a.begin() + destpos, v->GetUp(-1));
  v->Pop();
  return SQ_OK;
}

SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx) {
  Value arr = Stk(v, idx);
  if (sqtype(arr) != OT_ARRAY) return WrongType(v, OT_ARRAY, arr);
  auto& a = _array(arr)->_values;
  if (itemidx < 0 || size_t(itemidx) >= a.size()) return sq_throwerror(v, "index out of range");
  a.erase(a.begin() + itemidx);
  return SQ_OK;
}

// Takes the delegate from the top of the stack, null meaning none, and pops it only on success.
// For a table, SetDelegate refuses a delegate that would close a loop in the chain.
SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) {
  Value self = Stk(v, idx), mt = Stk(v, -1);
  if (sqtype(mt) != OT_TABLE && sqtype(mt) != OT_NULL) return sq_throwerror(v, "invalid type");
  SQTable* d = sqtype(mt) == OT_TABLE ? _table(mt) : nullptr;
  switch (sqtype(self)) {
    case OT_TABLE:
      if (!_table(self)->SetDelegate(d)) return sq_throwerror(v, "delagate cycle");
      break;
    case OT_USERDATA: {
      // _delegate is a bare pointer, so its references are counted by hand. The new one is counted
      // first and the old one released last, when the field no longer points to it; setting the
      // same table again leaves its count unchanged.
      if (d) d->_uiRef++;
      SQTable* old = _userdata(self)->_delegate;
      _userdata(self)->_delegate = d;
      if (old) ReleaseObject(OT_TABLE, old);
      break;
    }
    default: return sq_throwerror(v, "wrong type");
  }
  v->Pop();
  return SQ_OK;
}

SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) {
  const Value& self = Stk(v, idx);
  SQTable* d;
  switch (sqtype(self)) {
    case OT_TABLE: d = _table(self)->_delegate; break;
    case OT_USERDATA: d = _userdata(self)->_delegate; break;
    default: return sq_throwerror(v, "wrong type");
  }
  v->Push(d ? Value(OT_TABLE, d) : Value());
  return SQ_OK;
}

SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx) {
  Value self = Stk(v, idx), res;
  if (!v->Clone(self, res)) return SQ_ERROR;
  v->Push(res);
  return SQ_OK;
}

// One step of an iteration. The position is on top of the stack, null at the start; the call
// updates it in place and pushes key and value, which the caller must pop before the next step.
// The end is a plain SQ_ERROR that pushes nothing and sets no message.
SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) {
  Value o = Stk(v, idx), refpos = Stk(v, -1), key, val;
  if (sqtype(o) == OT_GENERATOR) return sq_throwerror(v, "cannot iterate a generator");
  SQInteger r;
  switch (sqtype(o)) {
    case OT_TABLE: r = _table(o)->Next(false, refpos, key, val); break;
    case OT_ARRAY: r = _array(o)->Next(refpos, key, val); break;
    case OT_CLASS: r = _class(o)->Next(refpos, key, val); break;
    case OT_STRING: {
      // For the string "ab", a null position gives key 0, value 97 and position 1; the next step
      // gives key 1, value 98 and position 2, which is past the end.
      SQInteger i = sqtype(refpos) == OT_INTEGER ? _integer(refpos) : 0;
      if (i < 0 || i >= _string(o)->_len) return SQ_ERROR;
      key = Value(i);
      // Bytes are read as signed, so 200 comes out as -56.
      val = Value(SQInteger(static_cast<signed char>(_stringval(o)[i])));
      r = i + 1;
      break;
    }
    default: return sq_throwerror(v, "cannot iterate a non-container");
  }
  if (r == -1) return SQ_ERROR;
  // Must come before the pushes, while -1 still means the position.
  Stk(v, -1) = Value(r);
  v->Push(key);
  v->Push(val);
  return SQ_OK;
}

SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx) {
  const Value& o = Stk(v, idx);
  if (sqtype(o) != OT_WEAKREF) return sq_throwerror(v, "the object must be a weakref");
  v->Push(Value(_weakref(o)->_obj));
  return SQ_OK;
}

SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx) {
  const Value& o = Stk(v, idx);
  switch (sqtype(o)) {
    case OT_TABLE: _table(o)->ClearSlots(); break;
    case OT_ARRAY: _array(o)->_values.clear(); break;
    default: return sq_throwerror(v, "clear only works on table and array");
  }
  return SQ_OK;
}

// A null key asks for the attributes of the class itself, any other key for those of that member.
// The key is replaced by the result.
SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx) {
  Value o = Stk(v, idx);
  if (sqtype(o) != OT_CLASS) return WrongType(v, OT_CLASS, o);
  Value key = Stk(v, -1), attrs;
  if (sqtype(key) == OT_NULL) attrs = _class(o)->_attributes;
  else if (!_class(o)->GetAttributes(key, attrs)) return sq_throwerror(v, "wrong index");
  v->Pop();
  v->Push(attrs);
  return SQ_OK;
}

// Expects the key at -2 and the new attributes at -1, and replaces both with the former
// attributes. These are therefore read before the new ones are written.
SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx) {
  Value o = Stk(v, idx);
  if (sqtype(o) != OT_CLASS) return WrongType(v, OT_CLASS, o);
  Value key = Stk(v, -2), val = Stk(v, -1), attrs;
  if (sqtype(key) == OT_NULL) {
    attrs = _class(o)->_attributes;
    _class(o)->_attributes = val;
  } else if (_class(o)->GetAttributes(key, attrs)) {
    _class(o)->SetAttributes(key, val);
  } else {
    return sq_throwerror(v, "wrong index");
  }
  v->Pop(2);
  v->Push(attrs);
  return SQ_OK;
}

// Only script closures are described. Native ones are refused, even though they may have free
// variables.
SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger* nparams,
                           SQUnsignedInteger* nfreevars) {
  const Value& o = Stk(v, idx);
  if (sqtype(o) == OT_CLOSURE) {
    *nparams = SQUnsignedInteger(_closure(o)->_function->_parameters.size());
    *nfreevars = SQUnsignedInteger(_closure(o)->_outervalues.size());
    return SQ_OK;
  }
  return sq_throwerror(v, "the object is not a closure");
}

// The vector belongs to the closure, so callers keep a Value of the closure for as long as they
// use the pointer. Null means that o is no closure.
static std::vector<Value>* FreeVars(const Value& o) {
  if (sqtype(o) == OT_CLOSURE) return &_closure(o)->_outervalues;
  if (sqtype(o) == OT_NATIVECLOSURE) return &_nativeclosure(o)->_outervalues;
  return nullptr;
}

SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
  Value o = Stk(v, idx);
  std::vector<Value>* fv = FreeVars(o);
  if (!fv || nval >= fv->size()) return sq_throwerror(v, "invalid free var index");
  (*fv)[nval] = Stk(v, -1);
  v->Pop();
  return SQ_OK;
}

// Pushes the variable and returns its name. Null means a bad index or no closure, with nothing
// pushed; an empty name means a native closure, whose variables are stored without names.
const SQChar* sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
  Value o = Stk(v, idx);
  std::vector<Value>* fv = FreeVars(o);
  if (!fv || nval >= fv->size()) return nullptr;
  v->Push((*fv)[nval]);
  if (sqtype(o) == OT_CLOSURE) return _stringval(_closure(o)->_function->_outervalues[nval].name);
  return "";
}

// Fails in every case, like sq_readclosure below: the callback isn't called and the stack isn't
// touched.
SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC, SQUserPointer) {
  return sq_throwerror(v, "bytecode serialization is not supported");
}
SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC, SQUserPointer) {
  return sq_throwerror(v, "bytecode serialization is not supported");
}

// --------------------------------------------------------------------- calls

SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
  // The closure lies beneath its arguments, hence the extra slot.
  if (params < 0 || !HasParams(v, params + 1)) return NotEnoughParams(v);
  Value res, closure = v->GetUp(-(params + 1));
  // With 2 arguments and _top at 8 the closure is in slot 5 and the arguments start at slot 6.
  if (v->Call(closure, params, v->_top - params, res, raiseerror != 0)) {
    // If the callee suspended the machine, its stack is still needed by sq_wakeupvm and must not
    // be popped. Otherwise just the arguments go; the closure stays for the caller to reuse or
    // pop.
    if (!v->_suspended) v->Pop(params);
    if (retval) v->Push(res);
    return SQ_OK;
  }
  v->Pop(params);
  return SQ_ERROR;
}

// The generator stays on the stack, with the value it yields above it if retval is set.
SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror) {
  Value o = Stk(v, -1), res;
  if (sqtype(o) != OT_GENERATOR) return sq_throwerror(v, "only generators can be resumed");
  if (!v->Execute(o, v->_top, 0, v->_top, res, raiseerror != 0, SQVM::ET_RESUME_GENERATOR)) return SQ_ERROR;
  if (retval) v->Push(res);
  return SQ_OK;
}

// The stack base of call level 'level' (0: the running function).
static SQInteger FrameBase(HSQUIRRELVM v, SQInteger level) {
  // Each call record stores how far its base lies above its caller's, so the distances are
  // subtracted one by one. With a base of 20 and distances 8 and 5 from the newest record down,
  // level 1 starts at 12 and level 2 at 7.
  SQInteger stackbase = v->_stackbase;
  for (SQInteger i = 0; i < level; ++i) stackbase -= v->_callsstack[size_t(v->_callsstacksize - 1 - i)]._prevstkbase;
  return stackbase;
}

// Finds the nseq-th local variable that is live at instruction nop, pushes its value and returns
// its name. Given a live over 0 to 9, b over 2 to 4 and c over 5 to 9, nop 6 with nseq 1 passes a,
// ignores b and returns c. Null means there are no more, with nothing pushed.
const SQChar* SQFunctionProto::GetLocal(SQVM* v, SQInteger stackbase, SQUnsignedInteger nseq, SQInteger nop) const {
  if (_localvarinfos.size() < nseq) return nullptr;
  for (const LocalVarInfo& lvi : _localvarinfos) {
    // Both ends of the range are inclusive. Variables outside it don't use up nseq, so the
    // numbering has no gaps.
    if (lvi.start_op > nop || lvi.end_op < nop) continue;
    if (nseq == 0) {
      SQInteger at = stackbase + lvi.pos;
      // A slot beyond the allocated stack is reported as null and not read.
      v->Push(size_t(at) < v->_stack.size() ? Value(v->_stack[size_t(at)]) : Value());
      return _stringval(lvi.name);
    }
    --nseq;
  }
  return nullptr;
}

// Numbers the free variables of the function first and its live locals after them, so a debugger
// can count idx up from 0 until it gets null. Level 0 is the running function; native functions
// have nothing to show.
const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx) {
  if (level >= SQUnsignedInteger(v->_callsstacksize)) return nullptr;
  const CallInfo& ci = v->_callsstack[size_t(v->_callsstacksize - 1 - SQInteger(level))];
  if (sqtype(ci._closure) != OT_CLOSURE) return nullptr;
  SQClosure* c = _closure(ci._closure);
  SQFunctionProto* func = c->_function;
  if (func->_outervalues.size() > idx) {
    v->Push(c->_outervalues[idx]);
    return _stringval(func->_outervalues[idx].name);
  }
  // With 2 free variables, idx 3 becomes local 1. The subtraction can't wrap, because smaller
  // indexes have returned above.
  idx -= SQUnsignedInteger(func->_outervalues.size());
  // The saved instruction pointer is already one past the instruction being executed, hence the
  // -1.
  return func->GetLocal(v, FrameBase(v, SQInteger(level)), idx, SQInteger(ci._ip - func->_instructions.data()) - 1);
}

// Only records the error and returns SQ_ERROR; nothing is unwound here. A native function must
// pass that code on by returning it. A null message becomes an empty string.
SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err) {
  v->_lasterror = MakeString(v->_ss, err ? err : "");
  return SQ_ERROR;
}
void sq_reseterror(HSQUIRRELVM v) { v->_lasterror.Null(); }
void sq_getlasterror(HSQUIRRELVM v) { v->Push(v->_lasterror); }

// -------------------------------------------------------- raw object handling

SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT* po) {
  *po = Stk(v, idx);
  return SQ_OK;
}
void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) { v->Push(obj); }
// A raw HSQOBJECT doesn't count as a reference. A host that keeps one after its stack slot is gone
// must call this and match it with sq_release.
void sq_addref(HSQUIRRELVM, HSQOBJECT* po) { AddRefObject(*po); }
// Tells whether the reference given up was the last one; values that aren't reference counted also
// answer SQTrue. The object struct isn't cleared, so it may be left pointing to a destroyed
// object.
SQBool sq_release(HSQUIRRELVM, HSQOBJECT* po) {
  if (!ISREFCOUNTED(po->_type)) return SQTrue;
  // Read before the release, after which the count may no longer exist.
  bool last = po->_unVal.pRefCounted->_uiRef <= 1;
  ReleaseObject(po->_type, po->_unVal.pRefCounted);
  return last ? SQTrue : SQFalse;
}
// Gives nothing back: a reference held through po has to be released first.
void sq_resetobject(HSQOBJECT* po) {
  po->_type = OT_NULL;
  po->_unVal.pUserPointer = nullptr;
}
// Doesn't convert, unlike sq_tostring: anything but a string gives null. The text belongs to the
// string object.
const SQChar* sq_objtostring(HSQOBJECT* o) { return o->_type == OT_STRING ? _stringval(*o) : nullptr; }
SQBool sq_objtobool(HSQOBJECT* o) { return IsFalse(*o) ? SQFalse : SQTrue; }
// Other types give 0, which can't be told from a real zero without looking at the type.
SQInteger sq_objtointeger(HSQOBJECT* o) { return sq_isnumeric(*o) ? tointeger(*o) : 0; }
SQFloat sq_objtofloat(HSQOBJECT* o) { return sq_isnumeric(*o) ? tofloat(*o) : 0; }

// ------------------------------------------------------------- gc and debug

SQInteger sq_collectgarbage(HSQUIRRELVM v) { return v->_ss->CollectCycles(); }

// Level 0 is the running function and higher levels are its callers. The names are borrowed from
// the function's own strings, so they last only as long as the function does.
SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si) {
  if (level < 0 || level >= v->_callsstacksize) return SQ_ERROR;
  const CallInfo& ci = v->_callsstack[size_t(v->_callsstacksize - level - 1)];
  // Set first, so that each field is defined even if a script function has no name or source.
  si->funcname = nullptr;
  si->source = nullptr;
  si->line = 0;
  switch (sqtype(ci._closure)) {
    case OT_CLOSURE: {
      SQFunctionProto* func = _closure(ci._closure)->_function;
      if (sqtype(func->_name) == OT_STRING) si->funcname = _stringval(func->_name);
      if (sqtype(func->_sourcename) == OT_STRING) si->source = _stringval(func->_sourcename);
      si->line = func->GetLine(ci._ip);
      break;
    }
    case OT_NATIVECLOSURE:
      si->source = "NATIVE";
      // Stands in until a name set by sq_setnativeclosurename is found.
      si->funcname = "unknown";
      if (sqtype(_nativeclosure(ci._closure)->_name) == OT_STRING)
        si->funcname = _stringval(_nativeclosure(ci._closure)->_name);
      // Marks a function that has no source lines, as opposed to the 0 set above.
      si->line = -1;
      break;
    default: break;
  }
  return SQ_OK;
}
