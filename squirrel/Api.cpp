// The embedding interface over the machine.
#include <cstdio>

#include "squirrel/Vm.h"

namespace {
Value& Stk(HSQUIRRELVM v, SQInteger idx) { return v->ApiAt(idx); }
SQRESULT Fail(HSQUIRRELVM v, const char* msg) { return sq_throwerror(v, msg); }
}  // namespace

// ----------------------------------------------------------- virtual machine

HSQUIRRELVM sq_open(SQInteger initialstacksize) {
  auto* ss = new SharedState();
  for (int i = 0; i < MT_LAST; ++i) ss->_metamethodnames[i] = SQString::Make(MetaMethodName(i));
  ss->_constructoridx = SQString::Make("constructor");
  ss->_registry = Value(OT_TABLE, new SQTable(ss));
  ss->_consttable = Value(OT_TABLE, new SQTable(ss));
  SQVM* v = NewVM(ss);
  v->AddRef();
  ss->_rootvm = v;
  if (initialstacksize > 0 && size_t(initialstacksize) < kMaxStackSize) v->_stack.resize(size_t(initialstacksize));
  v->_roottable = Value(OT_TABLE, new SQTable(ss));
  InitDefaultDelegates(v);
  RegisterBaseLibrary(v);
  return v;
}

HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize) {
  SQVM* t = NewVM(friendvm->_ss);
  if (initialstacksize > 0 && size_t(initialstacksize) < kMaxStackSize) t->_stack.resize(size_t(initialstacksize));
  t->_roottable = friendvm->_roottable;
  t->_errorhandler = friendvm->_errorhandler;
  friendvm->Push(Value(OT_THREAD, t));
  return t;
}

void sq_close(HSQUIRRELVM v) {
  if (!v) return;
  SharedState* ss = v->_ss;
  SQVM* root = ss->_rootvm;
  ss->DestroyAll();
  ss->_registry.Null();
  ss->_consttable.Null();
  for (auto& d : ss->_ddels) d.Null();
  root->Release();
  for (auto& m : ss->_metamethodnames) m.Null();
  ss->_constructoridx.Null();
  delete ss;
}

void sq_seterrorhandler(HSQUIRRELVM v) {
  Value& o = Stk(v, -1);
  if (sqtype(o) == OT_CLOSURE || sqtype(o) == OT_NATIVECLOSURE || sqtype(o) == OT_NULL) v->_errorhandler = o;
  v->Pop(1);
}

void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_foreignptr = p; }
SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->_foreignptr; }
void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION f) { v->_ss->_printfunc = f; }
SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return v->_ss->_printfunc; }

SQRESULT sq_suspendvm(HSQUIRRELVM v) {
  if (v->_suspended) return Fail(v, "cannot suspend an already suspended vm");
  if (v->_frames.empty() || !v->_frames.back().nativeFromLoop || v->_nativenesting != 1)
    return Fail(v, "cannot suspend through native calls/metamethods");
  v->_suspendrequest = true;
  return SQ_SUSPEND_FLAG;
}

SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror, SQBool throwerror) {
  if (!v->_suspended) return Fail(v, "cannot resume a vm that is not running any code");
  Value value;
  if (resumedret && v->_top > v->_suspendtarget + 1) value = v->Top();
  v->SetTop(v->_suspendtarget + 1);
  v->At(v->_suspendtarget) = value;
  SQVM::Status st = v->Resume(raiseerror != 0, throwerror != 0);
  if (st == SQVM::kError) {
    v->SetTop(0);
    return SQ_ERROR;
  }
  Value ret = std::move(v->_retval);
  v->_retval.Null();
  if (st == SQVM::kOk) v->SetTop(0);
  if (retval) v->Push(ret);
  return SQ_OK;
}

SQInteger sq_getvmstate(HSQUIRRELVM v) {
  if (v->_suspended) return SQ_VMSTATE_SUSPENDED;
  return v->_frames.empty() ? SQ_VMSTATE_IDLE : SQ_VMSTATE_RUNNING;
}

// ------------------------------------------------------------------ compiler

SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size, const SQChar* sourcename,
                          SQBool raiseerror) {
  Value proto;
  if (size < 0) size = 0;
  if (!CompileSource(v, s ? s : "", s ? size_t(size) : 0, sourcename, raiseerror != 0, proto)) return SQ_ERROR;
  v->Push(Value(OT_CLOSURE, new SQClosure(v->_ss, _funcproto(proto))));
  return SQ_OK;
}

SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar* sourcename,
                    SQBool raiseerror) {
  std::string text;
  for (SQInteger c; (c = read(p)) != 0;) {
    if (text.size() >= kMaxStringLength) return Fail(v, "source too long");
    text.push_back(char(c));
  }
  return sq_compilebuffer(v, text.data(), SQInteger(text.size()), sourcename, raiseerror);
}

void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) { v->_ss->_debuginfo = enable != 0; }
void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) { v->_ss->_notifyallexceptions = enable != 0; }
void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { v->_ss->_compilererrorhandler = f; }

// -------------------------------------------------------------------- stack

void sq_push(HSQUIRRELVM v, SQInteger idx) { v->Push(Value(Stk(v, idx))); }
void sq_pop(HSQUIRRELVM v, SQInteger n) {
  SQInteger avail = v->_top - v->_stackbase;
  v->Pop(n < avail ? n : avail);
}
void sq_poptop(HSQUIRRELVM v) { sq_pop(v, 1); }
void sq_remove(HSQUIRRELVM v, SQInteger idx) {
  if (!v->ValidApiIndex(idx)) return;
  for (SQInteger i = v->ApiIndex(idx); i < v->_top - 1; ++i) v->At(i) = std::move(v->At(i + 1));
  v->Pop(1);
}
SQInteger sq_gettop(HSQUIRRELVM v) { return v->_top - v->_stackbase; }
void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
  if (newtop < 0) newtop = 0;
  if (size_t(newtop) > kMaxStackSize) newtop = SQInteger(kMaxStackSize);
  v->SetTop(v->_stackbase + newtop);
}
void sq_reservestack(HSQUIRRELVM v, SQInteger nsize) { v->GrowStack(nsize); }
SQInteger sq_cmp(HSQUIRRELVM v) {
  SQInteger r = 0;
  v->ObjCmp(Stk(v, -2), Stk(v, -1), r);
  return r;
}
void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx) { dest->Push(Value(Stk(src, idx))); }

// ---------------------------------------------------------- object creation

SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) {
  auto* ud = new SQUserData(v->_ss, size);
  v->Push(Value(OT_USERDATA, ud));
  return ud->_data.data();
}
void sq_newtable(HSQUIRRELVM v) { v->Push(Value(OT_TABLE, new SQTable(v->_ss))); }
void sq_newarray(HSQUIRRELVM v, SQInteger size) {
  if (size < 0 || size > kMaxContainerSize) size = 0;
  v->Push(Value(OT_ARRAY, new SQArray(v->_ss, size)));
}
void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {
  auto* nc = new SQNativeClosure(v->_ss, func);
  SQUnsignedInteger avail = SQUnsignedInteger(v->_top - v->_stackbase);
  if (nfreevars > avail) nfreevars = avail;
  for (SQUnsignedInteger i = 0; i < nfreevars; ++i) nc->_outers.push_back(v->At(v->_top - SQInteger(nfreevars) + SQInteger(i)));
  v->Pop(SQInteger(nfreevars));
  v->Push(Value(OT_NATIVECLOSURE, nc));
}

static SQInteger TypeMaskBit(char c) {
  switch (c) {
    case 'o': return _RT_NULL;
    case 'i': return _RT_INTEGER;
    case 'f': return _RT_FLOAT;
    case 'n': return _RT_INTEGER | _RT_FLOAT;
    case 's': return _RT_STRING;
    case 't': return _RT_TABLE;
    case 'a': return _RT_ARRAY;
    case 'u': return _RT_USERDATA;
    case 'c': return _RT_CLOSURE | _RT_NATIVECLOSURE;
    case 'b': return _RT_BOOL;
    case 'g': return _RT_GENERATOR;
    case 'p': return _RT_USERPOINTER;
    case 'v': return _RT_THREAD;
    case 'x': return _RT_INSTANCE;
    case 'y': return _RT_CLASS;
    case 'r': return _RT_WEAKREF;
    case '.': return -1;
    default: return 0;
  }
}

SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask) {
  Value& o = Stk(v, -1);
  if (sqtype(o) != OT_NATIVECLOSURE) return Fail(v, "native closure expected");
  SQNativeClosure* nc = _nativeclosure(o);
  nc->_nparamscheck = nparamscheck;
  nc->_typecheck.clear();
  if (!typemask) return SQ_OK;
  SQInteger mask = 0;
  for (const char* p = typemask;; ++p) {
    if (*p == '|') continue;
    if (*p == 0 || *p == ' ') {
      if (mask) nc->_typecheck.push_back(mask);
      mask = 0;
      if (*p == 0) break;
      continue;
    }
    SQInteger bit = TypeMaskBit(*p);
    if (bit == 0) return Fail(v, "invalid typemask");
    mask = bit == -1 ? -1 : (mask == -1 ? -1 : mask | bit);
    if (p[1] != '|' && p[1] != 0 && p[1] != ' ') {
      nc->_typecheck.push_back(mask);
      mask = 0;
    }
  }
  if (nparamscheck == SQ_MATCHTYPEMASKSTRING) nc->_nparamscheck = SQInteger(nc->_typecheck.size());
  return SQ_OK;
}

SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) {
  Value& o = Stk(v, idx);
  Value env = Stk(v, -1);
  if (sqtype(env) != OT_TABLE && sqtype(env) != OT_CLASS && sqtype(env) != OT_INSTANCE)
    return Fail(v, "invalid environment");
  Value w = MakeWeakRef(env);
  if (sqtype(o) == OT_CLOSURE) {
    auto* c = new SQClosure(v->_ss, _closure(o)->Proto());
    c->_outers = _closure(o)->_outers;
    c->_defaults = _closure(o)->_defaults;
    c->_env = w;
    v->Pop(1);
    v->Push(Value(OT_CLOSURE, c));
    return SQ_OK;
  }
  if (sqtype(o) == OT_NATIVECLOSURE) {
    SQNativeClosure* src = _nativeclosure(o);
    auto* c = new SQNativeClosure(v->_ss, src->_function);
    c->_outers = src->_outers;
    c->_typecheck = src->_typecheck;
    c->_nparamscheck = src->_nparamscheck;
    c->_name = src->_name;
    c->_env = w;
    v->Pop(1);
    v->Push(Value(OT_NATIVECLOSURE, c));
    return SQ_OK;
  }
  return Fail(v, "the target is not a closure");
}

void sq_pushstring(HSQUIRRELVM v, const SQChar* s, SQInteger len) {
  if (!s) {
    v->Push(Value());
    return;
  }
  v->Push(SQString::Make(s, len < 0 ? strlen(s) : size_t(len)));
}
void sq_pushfloat(HSQUIRRELVM v, SQFloat f) { v->Push(Value(f)); }
void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { v->Push(Value(n)); }
void sq_pushbool(HSQUIRRELVM v, SQBool b) { v->Push(Value(b != 0)); }
void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { v->Push(Value::UserPointer(p)); }
void sq_pushnull(HSQUIRRELVM v) { v->Push(Value()); }

SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return sqtype(Stk(v, idx)); }

SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) {
  Value& o = Stk(v, idx);
  switch (sqtype(o)) {
    case OT_STRING: return SQInteger(str(o).size());
    case OT_TABLE: return _table(o)->CountUsed();
    case OT_ARRAY: return SQInteger(_array(o)->_values.size());
    case OT_USERDATA: return SQInteger(_userdata(o)->_data.size());
    default: return Fail(v, "type not supported");
  }
}

SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx) {
  Value& o = Stk(v, idx);
  if (sqtype(o) != OT_CLASS) return Fail(v, "invalid type");
  if (_class(o)->_base) v->Push(Value(OT_CLASS, _class(o)->_base));
  else v->Push(Value());
  return SQ_OK;
}

SQBool sq_instanceof(HSQUIRRELVM v) {
  bool r = false;
  v->InstanceOf(Stk(v, -2), Stk(v, -1), r);
  return r ? SQTrue : SQFalse;
}

SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx) {
  Value o = Stk(v, idx), res;
  if (!v->ToString(o, res)) return SQ_ERROR;
  v->Push(res);
  return SQ_OK;
}

void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b) { *b = IsFalse(Stk(v, idx)) ? SQFalse : SQTrue; }

SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c) {
  Value& o = Stk(v, idx);
  if (sqtype(o) != OT_STRING) return SQ_ERROR;
  *c = str(o).c_str();
  return SQ_OK;
}
SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i) {
  Value& o = Stk(v, idx);
  if (!sq_isnumeric(o)) return SQ_ERROR;
  *i = tointeger(o);
  return SQ_OK;
}
SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f) {
  Value& o = Stk(v, idx);
  if (!sq_isnumeric(o)) return SQ_ERROR;
  *f = tofloat(o);
  return SQ_OK;
}
SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b) {
  Value& o = Stk(v, idx);
  if (sqtype(o) != OT_BOOL) return SQ_ERROR;
  *b = _integer(o) ? SQTrue : SQFalse;
  return SQ_OK;
}
SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM* thread) {
  Value& o = Stk(v, idx);
  if (sqtype(o) != OT_THREAD) return SQ_ERROR;
  *thread = _thread(o);
  return SQ_OK;
}
SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p) {
  Value& o = Stk(v, idx);
  if (sqtype(o) != OT_USERPOINTER) return SQ_ERROR;
  *p = _userpointer(o);
  return SQ_OK;
}
SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer* typetag) {
  Value& o = Stk(v, idx);
  if (sqtype(o) != OT_USERDATA) return SQ_ERROR;
  *p = _userdata(o)->_data.data();
  if (typetag) *typetag = _userdata(o)->_typetag;
  return SQ_OK;
}
SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
  Value& o = Stk(v, idx);
  if (sqtype(o) == OT_USERDATA) _userdata(o)->_typetag = typetag;
  else if (sqtype(o) == OT_CLASS) _class(o)->_typetag = typetag;
  else return Fail(v, "invalid object type");
  return SQ_OK;
}
SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer* typetag) {
  Value& o = Stk(v, idx);
  if (sqtype(o) == OT_USERDATA) *typetag = _userdata(o)->_typetag;
  else if (sqtype(o) == OT_CLASS) *typetag = _class(o)->_typetag;
  else if (sqtype(o) == OT_INSTANCE && _instance(o)->_class) *typetag = _instance(o)->_class->_typetag;
  else return SQ_ERROR;
  return SQ_OK;
}
void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {
  Value& o = Stk(v, idx);
  if (sqtype(o) == OT_USERDATA) _userdata(o)->_hook = hook;
  else if (sqtype(o) == OT_INSTANCE) _instance(o)->_hook = hook;
  else if (sqtype(o) == OT_CLASS) _class(o)->_hook = hook;
}
SQChar* sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) {
  std::string& s = v->_ss->_scratch;
  if (minsize < 0) minsize = 0;
  if (s.size() < size_t(minsize) + 1) s.resize(size_t(minsize) + 1);
  return s.data();
}
SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name) {
  Value& o = Stk(v, idx);
  if (sqtype(o) != OT_NATIVECLOSURE) return Fail(v, "the object is not a nativeclosure");
  _nativeclosure(o)->_name = SQString::Make(name ? name : "");
  return SQ_OK;
}
SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) {
  Value& o = Stk(v, idx);
  if (sqtype(o) != OT_INSTANCE) return Fail(v, "the object is not a class instance");
  _instance(o)->_userpointer = p;
  return SQ_OK;
}
SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer typetag) {
  Value& o = Stk(v, idx);
  if (sqtype(o) != OT_INSTANCE) return Fail(v, "the object is not a class instance");
  *p = _instance(o)->_userpointer;
  if (typetag) {
    for (SQClass* c = _instance(o)->_class; c; c = c->_base)
      if (c->_typetag == typetag) return SQ_OK;
    return Fail(v, "invalid type tag");
  }
  return SQ_OK;
}
SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase) {
  SQClass* base = nullptr;
  if (hasbase) {
    Value& b = Stk(v, -1);
    if (sqtype(b) != OT_CLASS) return Fail(v, "invalid base type");
    base = _class(b);
  }
  Value cls(OT_CLASS, new SQClass(v->_ss, base));
  if (hasbase) v->Pop(1);
  v->Push(cls);
  return SQ_OK;
}
SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx) {
  Value& o = Stk(v, idx);
  if (sqtype(o) != OT_CLASS) return Fail(v, "the object is not a class");
  v->Push(Value(OT_INSTANCE, new SQInstance(v->_ss, _class(o))));
  return SQ_OK;
}
SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) {
  Value& o = Stk(v, idx);
  if (sqtype(o) != OT_INSTANCE || !_instance(o)->_class) return Fail(v, "the object is not a class instance");
  v->Push(Value(OT_CLASS, _instance(o)->_class));
  return SQ_OK;
}
void sq_weakref(HSQUIRRELVM v, SQInteger idx) { v->Push(MakeWeakRef(Stk(v, idx))); }

// ------------------------------------------------------- object manipulation

void sq_pushroottable(HSQUIRRELVM v) { v->Push(v->_roottable); }
void sq_pushregistrytable(HSQUIRRELVM v) { v->Push(v->_ss->_registry); }
void sq_pushconsttable(HSQUIRRELVM v) { v->Push(v->_ss->_consttable); }
SQRESULT sq_setroottable(HSQUIRRELVM v) {
  Value& o = Stk(v, -1);
  if (sqtype(o) != OT_TABLE && sqtype(o) != OT_NULL) return Fail(v, "ivalid type");
  v->_roottable = o;
  v->Pop(1);
  return SQ_OK;
}
SQRESULT sq_setconsttable(HSQUIRRELVM v) {
  Value& o = Stk(v, -1);
  if (sqtype(o) != OT_TABLE) return Fail(v, "ivalid type, expected table");
  v->_ss->_consttable = o;
  v->Pop(1);
  return SQ_OK;
}

static bool EnoughArgs(HSQUIRRELVM v, SQInteger n) { return v->_top - v->_stackbase >= n; }

SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  if (!EnoughArgs(v, 3) || !v->ValidApiIndex(idx)) return Fail(v, "not enough params in the stack");
  Value self = Stk(v, idx);
  if (sqtype(self) != OT_TABLE && sqtype(self) != OT_CLASS) return Fail(v, "invalid type");
  Value key = Stk(v, -2), val = Stk(v, -1);
  if (sqtype(key) == OT_NULL) return Fail(v, "null is not a valid key");
  bool ok = v->NewSlot(self, key, val, bstatic != 0);
  v->Pop(2);
  return ok ? SQ_OK : SQ_ERROR;
}
SQRESULT sq_createslot(HSQUIRRELVM v, SQInteger idx) { return sq_newslot(v, idx, SQFalse); }

SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  if (!EnoughArgs(v, 2) || !v->ValidApiIndex(idx)) return Fail(v, "not enough params in the stack");
  Value self = Stk(v, idx), key = Stk(v, -1), res;
  if (sqtype(key) == OT_NULL) return Fail(v, "null is not a valid key");
  v->Pop(1);
  if (!v->DeleteSlot(self, key, res)) return SQ_ERROR;
  if (pushval) v->Push(res);
  return SQ_OK;
}

SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  Value self = Stk(v, idx), key = Stk(v, -1), res;
  if (sqtype(self) != OT_TABLE) return Fail(v, "table expected");
  v->Pop(1);
  _table(self)->Get(key, res);
  _table(self)->Remove(key);
  if (pushval) v->Push(res);
  return SQ_OK;
}

SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) {
  if (!EnoughArgs(v, 3) || !v->ValidApiIndex(idx)) return Fail(v, "not enough params in the stack");
  Value self = Stk(v, idx), key = Stk(v, -2), val = Stk(v, -1);
  int r = v->Set(self, key, val, false);
  v->Pop(2);
  if (r == 0) return Fail(v, "the index doesn't exist");
  return r > 0 ? SQ_OK : SQ_ERROR;
}

SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) {
  if (!EnoughArgs(v, 3) || !v->ValidApiIndex(idx)) return Fail(v, "not enough params in the stack");
  Value self = Stk(v, idx), key = Stk(v, -2), val = Stk(v, -1);
  v->Pop(2);
  if (sqtype(key) == OT_NULL) return Fail(v, "null key");
  switch (sqtype(self)) {
    case OT_TABLE:
      if (!_table(self)->NewSlot(key, val)) return Fail(v, "table too big");
      return SQ_OK;
    case OT_CLASS:
      return v->NewSlot(self, key, val, false) ? SQ_OK : SQ_ERROR;
    default: {
      int r = v->Set(self, key, val, true);
      if (r == 0) return Fail(v, "the index doesn't exist");
      return r > 0 ? SQ_OK : SQ_ERROR;
    }
  }
}

SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
  if (!EnoughArgs(v, 2) || !v->ValidApiIndex(idx)) return Fail(v, "not enough params in the stack");
  Value self = Stk(v, idx), key = Stk(v, -1), res;
  v->Pop(1);
  int r = v->Get(self, key, res, false);
  if (r <= 0) {
    if (r == 0) Fail(v, "the index doesn't exist");
    return SQ_ERROR;
  }
  v->Push(res);
  return SQ_OK;
}

SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) {
  if (!EnoughArgs(v, 2) || !v->ValidApiIndex(idx)) return Fail(v, "not enough params in the stack");
  Value self = Stk(v, idx), key = Stk(v, -1), res;
  v->Pop(1);
  bool found;
  switch (sqtype(self)) {
    case OT_TABLE: found = _table(self)->Get(key, res); break;
    case OT_CLASS: found = _class(self)->Get(key, res); break;
    case OT_INSTANCE: found = _instance(self)->Get(key, res); break;
    default: found = v->Get(self, key, res, true) == 1; break;
  }
  if (!found) return Fail(v, "the index doesn't exist");
  v->Push(res);
  return SQ_OK;
}

SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
  Value arr = Stk(v, idx);
  if (sqtype(arr) != OT_ARRAY || !EnoughArgs(v, 2)) return Fail(v, "array expected");
  if (_array(arr)->_values.size() >= size_t(kMaxContainerSize)) return Fail(v, "not enough memory: array too big");
  _array(arr)->_values.push_back(Stk(v, -1));
  v->Pop(1);
  return SQ_OK;
}
SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  Value arr = Stk(v, idx);
  if (sqtype(arr) != OT_ARRAY) return Fail(v, "array expected");
  auto& a = _array(arr)->_values;
  if (a.empty()) return Fail(v, "empty array");
  Value back = std::move(a.back());
  a.pop_back();
  if (pushval) v->Push(back);
  return SQ_OK;
}
SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize) {
  Value arr = Stk(v, idx);
  if (sqtype(arr) != OT_ARRAY) return Fail(v, "array expected");
  if (newsize < 0) return Fail(v, "negative size");
  if (newsize > kMaxContainerSize) return Fail(v, "not enough memory: array too big");
  _array(arr)->_values.resize(size_t(newsize));
  return SQ_OK;
}
SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx) {
  Value arr = Stk(v, idx);
  if (sqtype(arr) != OT_ARRAY) return Fail(v, "array expected");
  auto& a = _array(arr)->_values;
  for (size_t i = 0, j = a.size(); i + 1 < j; ++i, --j) std::swap(a[i], a[j - 1]);
  return SQ_OK;
}

SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) {
  Value self = Stk(v, idx), d = Stk(v, -1);
  if (sqtype(d) != OT_TABLE && sqtype(d) != OT_NULL) return Fail(v, "invalid type");
  SQTable* dt = sqtype(d) == OT_TABLE ? _table(d) : nullptr;
  if (sqtype(self) == OT_TABLE) {
    for (SQTable* x = dt; x; x = x->_delegate)
      if (x == _table(self)) return Fail(v, "delegation would make a cycle");
    _table(self)->SetDelegate(dt);
  } else if (sqtype(self) == OT_USERDATA) {
    if (dt) dt->AddRef();
    if (_userdata(self)->_delegate) _userdata(self)->_delegate->Release();
    _userdata(self)->_delegate = dt;
  } else {
    return Fail(v, "only tables and userdata can have a delegate");
  }
  v->Pop(1);
  return SQ_OK;
}
SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) {
  Value self = Stk(v, idx);
  SQTable* d = nullptr;
  if (sqtype(self) == OT_TABLE) d = _table(self)->_delegate;
  else if (sqtype(self) == OT_USERDATA) d = _userdata(self)->_delegate;
  else return Fail(v, "wrong type");
  if (d) v->Push(Value(OT_TABLE, d));
  else v->Push(Value());
  return SQ_OK;
}
SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx) {
  Value self = Stk(v, idx), res;
  if (!v->Clone(self, res)) return SQ_ERROR;
  v->Push(res);
  return SQ_OK;
}
SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) {
  Value self = Stk(v, idx), iter = Stk(v, -1), key, val;
  SQInteger it = sqtype(iter) == OT_INTEGER ? _integer(iter) : 0;
  SQInteger r;
  switch (sqtype(self)) {
    case OT_TABLE: r = _table(self)->Next(it, key, val); break;
    case OT_CLASS: r = _class(self)->Next(it, key, val); break;
    case OT_ARRAY:
      if (it < 0 || size_t(it) >= _array(self)->_values.size()) return SQ_ERROR;
      key = Value(it);
      val = _array(self)->_values[size_t(it)];
      r = it + 1;
      break;
    default: return Fail(v, "cannot iterate a non-container");
  }
  if (r < 0) return SQ_ERROR;
  Stk(v, -1) = Value(r);
  v->Push(key);
  v->Push(val);
  return SQ_OK;
}
SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx) {
  Value& o = Stk(v, idx);
  if (sqtype(o) != OT_WEAKREF) return Fail(v, "the object must be a weakref");
  v->Push(Value(_weakref(o)->_obj));
  return SQ_OK;
}
SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx) {
  Value o = Stk(v, idx);
  if (sqtype(o) == OT_TABLE) _table(o)->ClearSlots();
  else if (sqtype(o) == OT_ARRAY) _array(o)->_values.clear();
  else return Fail(v, "clear only works on table and array");
  return SQ_OK;
}

// --------------------------------------------------------------------- calls

SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
  if (params < 1 || v->_top - v->_stackbase < params + 1) return Fail(v, "not enough params in the stack");
  SQInteger func = v->_top - params - 1;
  SQVM::Status st = v->CallApi(func, params, raiseerror != 0);
  if (st == SQVM::kError) return SQ_ERROR;
  Value ret = std::move(v->_retval);
  v->_retval.Null();
  if (retval) v->Push(ret);
  return SQ_OK;
}

SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror) {
  Value g = Stk(v, -1);
  if (sqtype(g) != OT_GENERATOR) return Fail(v, "only generators can be resumed");
  size_t stop = v->_frames.size();
  SQVM::Start s = v->StartResume(_generator(g), -1, true);
  if (s == SQVM::kStartError) return SQ_ERROR;
  SQVM::Status st = v->Run(stop, raiseerror != 0);
  if (st != SQVM::kOk) return SQ_ERROR;
  Value ret = std::move(v->_retval);
  v->_retval.Null();
  if (retval) v->Push(ret);
  return SQ_OK;
}

static SQFunctionProto* FrameProto(const Frame& ci) {
  return sqtype(ci.closure) == OT_CLOSURE ? _closure(ci.closure)->Proto() : nullptr;
}

const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx) {
  if (level >= v->_frames.size()) return nullptr;
  const Frame& ci = v->_frames[v->_frames.size() - 1 - level];
  SQFunctionProto* p = FrameProto(ci);
  if (!p) return nullptr;
  SQClosure* cl = _closure(ci.closure);
  if (idx < cl->_outers.size()) {
    v->Push(cl->_outers[idx]);
    return str(p->_outers[idx].name).c_str();
  }
  idx -= SQUnsignedInteger(cl->_outers.size());
  SQInteger pc = ci.ip - 1;
  for (const LocalVarInfo& lv : p->_localinfos) {
    if (pc < lv.startpc || pc >= lv.endpc) continue;
    if (idx-- != 0) continue;
    SQInteger at = ci.base + lv.slot;
    v->Push(at < v->_top ? Value(v->At(at)) : Value());
    return str(lv.name).c_str();
  }
  return nullptr;
}

SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err) {
  v->_lasterror = SQString::Make(err ? err : "");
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
void sq_addref(HSQUIRRELVM, HSQOBJECT* po) {
  if (ISREFCOUNTED(po->_type)) po->_unVal.pRefCounted->AddRef();
}
SQBool sq_release(HSQUIRRELVM, HSQOBJECT* po) {
  if (!ISREFCOUNTED(po->_type)) return SQTrue;
  bool last = po->_unVal.pRefCounted->_uiRef <= 1;
  po->_unVal.pRefCounted->Release();
  return last ? SQTrue : SQFalse;
}
void sq_resetobject(HSQOBJECT* po) {
  po->_type = OT_NULL;
  po->_unVal.pUserPointer = nullptr;
}
const SQChar* sq_objtostring(HSQOBJECT* o) { return o->_type == OT_STRING ? str(*o).c_str() : nullptr; }
SQBool sq_objtobool(HSQOBJECT* o) { return IsFalse(*o) ? SQFalse : SQTrue; }
SQInteger sq_objtointeger(HSQOBJECT* o) { return sq_isnumeric(*o) ? tointeger(*o) : 0; }
SQFloat sq_objtofloat(HSQOBJECT* o) { return sq_isnumeric(*o) ? tofloat(*o) : 0; }

// ------------------------------------------------------------ gc and debug

SQInteger sq_collectgarbage(HSQUIRRELVM v) { return v->_ss->CollectCycles(); }

SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si) {
  if (level < 0 || size_t(level) >= v->_frames.size()) return SQ_ERROR;
  const Frame& ci = v->_frames[v->_frames.size() - 1 - size_t(level)];
  si->funcname = "unknown";
  si->source = "NATIVE";
  si->line = -1;
  if (SQFunctionProto* p = FrameProto(ci)) {
    if (sqtype(p->_name) == OT_STRING && !str(p->_name).empty()) si->funcname = str(p->_name).c_str();
    if (sqtype(p->_source) == OT_STRING) si->source = str(p->_source).c_str();
    si->line = p->LineAt(ci.ip - 1);
  } else if (sqtype(ci.closure) == OT_NATIVECLOSURE) {
    const Value& n = _nativeclosure(ci.closure)->_name;
    if (sqtype(n) == OT_STRING) si->funcname = str(n).c_str();
  }
  return SQ_OK;
}

// ----------------------------------------------------------- more objects

SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos) {
  Value arr = Stk(v, idx);
  if (sqtype(arr) != OT_ARRAY || !EnoughArgs(v, 2)) return Fail(v, "array expected");
  auto& a = _array(arr)->_values;
  if (destpos < 0 || size_t(destpos) > a.size()) return Fail(v, "index out of range");
  if (a.size() >= size_t(kMaxContainerSize)) return Fail(v, "not enough memory: array too big");
  a.insert(a.begin() + destpos, Stk(v, -1));
  v->Pop(1);
  return SQ_OK;
}
SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx) {
  Value arr = Stk(v, idx);
  if (sqtype(arr) != OT_ARRAY) return Fail(v, "array expected");
  auto& a = _array(arr)->_values;
  if (itemidx < 0 || size_t(itemidx) >= a.size()) return Fail(v, "index out of range");
  a.erase(a.begin() + itemidx);
  return SQ_OK;
}
SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx) {
  Value cls = Stk(v, idx), key = Stk(v, -1), attrs;
  if (sqtype(cls) != OT_CLASS) return Fail(v, "class expected");
  if (sqtype(key) == OT_NULL) attrs = _class(cls)->_attributes;
  else if (!_class(cls)->GetAttributes(key, attrs)) return Fail(v, "wrong index");
  v->Pop(1);
  v->Push(attrs);
  return SQ_OK;
}
SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx) {
  Value cls = Stk(v, idx), key = Stk(v, -2), val = Stk(v, -1), old;
  if (sqtype(cls) != OT_CLASS) return Fail(v, "class expected");
  if (sqtype(key) == OT_NULL) {
    old = _class(cls)->_attributes;
    _class(cls)->_attributes = val;
  } else if (_class(cls)->GetAttributes(key, old)) {
    _class(cls)->SetAttributes(key, val);
  } else {
    return Fail(v, "wrong index");
  }
  v->Pop(2);
  v->Push(old);
  return SQ_OK;
}
SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger* nparams, SQUnsignedInteger* nfreevars) {
  Value& o = Stk(v, idx);
  if (sqtype(o) == OT_CLOSURE) {
    *nparams = SQUnsignedInteger(_closure(o)->Proto()->_nparams);
    *nfreevars = SQUnsignedInteger(_closure(o)->_outers.size());
    return SQ_OK;
  }
  if (sqtype(o) == OT_NATIVECLOSURE) {
    *nparams = SQUnsignedInteger(_nativeclosure(o)->_nparamscheck);
    *nfreevars = SQUnsignedInteger(_nativeclosure(o)->_outers.size());
    return SQ_OK;
  }
  return Fail(v, "the object is not a closure");
}
static std::vector<Value>* FreeVars(Value& o) {
  if (sqtype(o) == OT_CLOSURE) return &_closure(o)->_outers;
  if (sqtype(o) == OT_NATIVECLOSURE) return &_nativeclosure(o)->_outers;
  return nullptr;
}
SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
  Value o = Stk(v, idx);
  std::vector<Value>* fv = FreeVars(o);
  if (!fv || nval >= fv->size()) return Fail(v, "invalid free variable index");
  (*fv)[nval] = Stk(v, -1);
  v->Pop(1);
  return SQ_OK;
}
const SQChar* sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
  Value o = Stk(v, idx);
  std::vector<Value>* fv = FreeVars(o);
  if (!fv || nval >= fv->size()) return nullptr;
  v->Push((*fv)[nval]);
  if (sqtype(o) == OT_CLOSURE) return str(_closure(o)->Proto()->_outers[nval].name).c_str();
  return "";
}
SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) {
  Value& o = Stk(v, idx);
  if (sqtype(o) != OT_CLASS) return Fail(v, "the object is not a class");
  if (_class(o)->_locked) return Fail(v, "the class is locked");
  if (udsize < 0 || size_t(udsize) > kMaxStringLength) return Fail(v, "invalid size");
  _class(o)->_udsize = udsize;
  return SQ_OK;
}
SQRESULT sq_getobjtypetag(HSQOBJECT* o, SQUserPointer* typetag) {
  switch (o->_type) {
    case OT_USERDATA: *typetag = _userdata(*o)->_typetag; return SQ_OK;
    case OT_CLASS: *typetag = _class(*o)->_typetag; return SQ_OK;
    case OT_INSTANCE:
      if (!_instance(*o)->_class) return SQ_ERROR;
      *typetag = _instance(*o)->_class->_typetag;
      return SQ_OK;
    default: return SQ_ERROR;
  }
}
SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC, SQUserPointer) {
  return Fail(v, "bytecode serialization is not supported");
}
SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC, SQUserPointer) {
  return Fail(v, "bytecode serialization is not supported");
}
void sq_setdebughook(HSQUIRRELVM v) {
  Value& o = Stk(v, -1);
  if (sqtype(o) == OT_CLOSURE || sqtype(o) == OT_NATIVECLOSURE || sqtype(o) == OT_NULL) v->_debughook = o;
  v->Pop(1);
}
