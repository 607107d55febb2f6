// The machine's object protocol and interpreter loop.
#include "squirrel/Vm.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "squirrel/OpCodes.h"

SQVM::SQVM(SharedState* ss) : Collectable(ss) { _stack.resize(256); }

SQVM::~SQVM() { Clear(); }

void SQVM::Clear() {
  std::vector<Value>().swap(_stack);
  _top = 0;
  _stackbase = 0;
  std::vector<Frame>().swap(_frames);
  _traps.clear();
  _roottable.Null();
  _lasterror.Null();
  _errorhandler.Null();
  _debughook.Null();
  _retval.Null();
}

void SQVM::Visit(Visitor fn, void* ctx) {
  for (SQInteger i = 0; i < _top && size_t(i) < _stack.size(); ++i) fn(_stack[size_t(i)], ctx);
  for (auto& f : _frames) {
    fn(f.closure, ctx);
    fn(f.genref, ctx);
    for (auto& v : f.vargs) fn(v, ctx);
  }
  fn(_roottable, ctx);
  fn(_lasterror, ctx);
  fn(_errorhandler, ctx);
  fn(_debughook, ctx);
  fn(_retval, ctx);
}

SQVM* NewVM(SharedState* ss) { return new SQVM(ss); }

void SetStepLimit(HSQUIRRELVM v, int64_t steps) {
  v->_ss->_steplimit = steps;
  v->_ss->_steps = 0;
}

// ------------------------------------------------------------------- stack

bool SQVM::GrowStack(SQInteger needed) {
  size_t want = size_t(_top + needed);
  if (want <= _stack.size()) return true;
  if (want > kMaxStackSize) {
    RaiseError("stack overflow");
    return false;
  }
  size_t n = _stack.size() * 2;
  while (n < want) n *= 2;
  _stack.resize(n);
  return true;
}

void SQVM::PushSlow(const SQObject& o) {
  Value keep(o);  // o may live in the stack that is about to move
  _stack.resize(_stack.size() * 2 + 16);
  _stack[size_t(_top++)] = std::move(keep);
}

void SQVM::SetTop(SQInteger t) {
  if (t < 0) t = 0;
  if (t > _top) {
    if (size_t(t) > _stack.size()) _stack.resize(size_t(t) * 2);
    while (_top < t) _stack[size_t(_top++)].Null();
    return;
  }
  while (_top > t) _stack[size_t(--_top)].Null();
}

bool SQVM::ValidApiIndex(SQInteger idx) const {
  SQInteger a = ApiIndex(idx);
  return idx != 0 && a >= 0 && a < _top;
}

Value& SQVM::ApiAt(SQInteger idx) {
  static thread_local Value dummy;
  if (!ValidApiIndex(idx)) {
    dummy.Null();
    return dummy;
  }
  return _stack[size_t(ApiIndex(idx))];
}

// ------------------------------------------------------------------ errors

void SQVM::RaiseError(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  _lasterror = SQString::Make(buf);
}

static std::string PrintKey(const SQObject& o) {
  switch (sqtype(o)) {
    case OT_STRING: return str(o).substr(0, 50);
    case OT_INTEGER:
    case OT_FLOAT: return NumberToString(o);
    default: return TypeName(sqtype(o));
  }
}

static void RaiseIdxError(SQVM* v, const SQObject& key) {
  v->RaiseError("the index '%s' does not exist", PrintKey(key).c_str());
}

void SQVM::CallErrorHandler(const SQObject& err) {
  if (sqtype(_errorhandler) != OT_CLOSURE && sqtype(_errorhandler) != OT_NATIVECLOSURE) return;
  if (_inerrorhandler) return;
  _inerrorhandler = true;
  Value saved(err);
  SQInteger func = _top;
  Push(_errorhandler);
  Push(_roottable);
  Push(saved);
  Value res;
  Call(func, 2, res, false);
  _lasterror = saved;
  _inerrorhandler = false;
}

// The script's debug hook: hook(event, source, line, function name) with
// event 'c' (call), 'r' (return) or 'l' (new line; needs debug info on).
void SQVM::CallDebugHook(int event, const Frame& f, SQInteger line) {
  if (_inhook || sqtype(f.closure) != OT_CLOSURE) return;
  SQFunctionProto* p = _closure(f.closure)->Proto();
  Value hook = _debughook, err = _lasterror;
  _inhook = true;
  SQInteger func = _top;
  Push(hook);
  Push(_roottable);
  Push(Value(SQInteger(event)));
  Push(p->_source);
  Push(Value(line));
  Push(p->_name);
  Value res;
  Call(func, 5, res, false);
  _lasterror = err;
  _inhook = false;
}

#define STK(i) _stack[size_t(i)]

// ---------------------------------------------------------- object protocol

SQTable* SQVM::DefaultDelegate(const SQObject& o) {
  int i;
  switch (sqtype(o)) {
    case OT_TABLE: i = DD_TABLE; break;
    case OT_ARRAY: i = DD_ARRAY; break;
    case OT_STRING: i = DD_STRING; break;
    case OT_INTEGER: case OT_FLOAT: case OT_BOOL: case OT_WEAKREF: i = DD_NUMBER; break;
    case OT_CLOSURE: case OT_NATIVECLOSURE: i = DD_CLOSURE; break;
    case OT_GENERATOR: i = DD_GENERATOR; break;
    case OT_THREAD: i = DD_THREAD; break;
    case OT_CLASS: i = DD_CLASS; break;
    case OT_INSTANCE: i = DD_INSTANCE; break;
    default: return nullptr;
  }
  const Value& d = _ss->_ddels[i];
  return sqtype(d) == OT_TABLE ? _table(d) : nullptr;
}

bool SQVM::GetMetaMethod(const SQObject& o, int mm, Value& closure) {
  switch (sqtype(o)) {
    case OT_TABLE:
    case OT_USERDATA: {
      SQTable* d = sqtype(o) == OT_TABLE ? _table(o)->_delegate : _userdata(o)->_delegate;
      for (; d; d = d->_delegate)
        if (d->Get(_ss->_metamethodnames[mm], closure)) return true;
      return false;
    }
    case OT_INSTANCE: {
      const Value* m = _instance(o)->MetaMethod(mm);
      if (!m) return false;
      closure = *m;
      return true;
    }
    default: return false;
  }
}

bool SQVM::CallMetaMethod(const Value& closure, const SQObject& self, int nargs, const SQObject* args,
                          Value& res) {
  // the operands may live in the stack, which growing moves: copy them first
  Value fn(closure), obj(self);
  std::vector<Value> argv(args, args + nargs);
  SQInteger func = _top;
  if (!GrowStack(nargs + 2)) return false;
  Push(std::move(fn));
  Push(std::move(obj));
  for (auto& a : argv) Push(std::move(a));
  return Call(func, nargs + 1, res, false);
}

// A _get or _set that throws null reports a missing slot, not an error.
int SQVM::MetaResult(bool ok) {
  if (ok) return 1;
  return sqtype(_lasterror) == OT_NULL ? 0 : -1;
}

static void DerefWeak(Value& v) {
  if (sqtype(v) == OT_WEAKREF) v = Value(_weakref(v)->_obj);
}

int SQVM::Get(const SQObject& self, const SQObject& key, Value& dest, bool raw) {
  switch (sqtype(self)) {
    case OT_TABLE: {
      for (SQTable* t = _table(self); t; t = t->_delegate)
        if (t->Get(key, dest)) {
          DerefWeak(dest);
          return 1;
        }
      break;
    }
    case OT_ARRAY:
      if (sq_isnumeric(key)) {
        SQInteger i = tointeger(key);
        auto& a = _array(self)->_values;
        if (i < 0 || size_t(i) >= a.size()) return 0;
        dest = a[size_t(i)];
        DerefWeak(dest);
        return 1;
      }
      break;
    case OT_STRING:
      if (sq_isnumeric(key)) {
        SQInteger i = tointeger(key);
        const std::string& s = str(self);
        if (i < 0 || size_t(i) >= s.size()) return 0;
        dest = Value(SQInteger(static_cast<unsigned char>(s[size_t(i)])));
        return 1;
      }
      break;
    case OT_INSTANCE:
      if (_instance(self)->Get(key, dest)) {
        DerefWeak(dest);
        return 1;
      }
      break;
    case OT_CLASS:
      if (_class(self)->Get(key, dest)) {
        DerefWeak(dest);
        return 1;
      }
      break;
    case OT_USERDATA:
      for (SQTable* t = _userdata(self)->_delegate; t; t = t->_delegate)
        if (t->Get(key, dest)) return 1;
      break;
    default: break;
  }
  if (SQTable* dd = DefaultDelegate(self))
    if (dd->Get(key, dest)) return 1;
  if (raw) return 0;
  Value mm;
  if (!GetMetaMethod(self, MT_GET, mm)) return 0;
  return MetaResult(CallMetaMethod(mm, self, 1, &key, dest));
}

int SQVM::Set(const SQObject& self, const SQObject& key, const SQObject& val, bool raw) {
  switch (sqtype(self)) {
    case OT_TABLE:
      if (_table(self)->Set(key, val)) return 1;
      break;
    case OT_ARRAY: {
      if (!sq_isnumeric(key)) break;
      SQInteger i = tointeger(key);
      auto& a = _array(self)->_values;
      if (i < 0 || size_t(i) >= a.size()) return 0;
      a[size_t(i)] = val;
      return 1;
    }
    case OT_INSTANCE:
      if (_instance(self)->Set(key, val)) return 1;
      break;
    case OT_CLASS: {
      Value tmp;
      if (!_class(self)->Get(key, tmp)) return 0;
      if (_class(self)->_locked) {
        RaiseError("trying to modify a class that has already been instantiated");
        return -1;
      }
      _class(self)->NewSlot(key, val, false);
      return 1;
    }
    case OT_USERDATA: break;
    default:
      RaiseError("trying to set '%s'", TypeName(sqtype(self)));
      return -1;
  }
  if (raw) return 0;
  Value mm;
  if (!GetMetaMethod(self, MT_SET, mm)) return 0;
  SQObject args[2] = {key, val};
  Value res;
  return MetaResult(CallMetaMethod(mm, self, 2, args, res));
}

bool SQVM::NewSlot(const SQObject& self, const SQObject& key, const SQObject& val, bool bstatic) {
  if (sqtype(key) == OT_NULL) {
    RaiseError("null cannot be used as index");
    return false;
  }
  switch (sqtype(self)) {
    case OT_TABLE: {
      Value tmp, mm;
      if (!_table(self)->Get(key, tmp) && GetMetaMethod(self, MT_NEWSLOT, mm)) {
        SQObject args[2] = {key, val};
        Value res;
        return CallMetaMethod(mm, self, 2, args, res);
      }
      if (!_table(self)->NewSlot(key, val)) {
        RaiseError("not enough memory: table too big");
        return false;
      }
      return true;
    }
    case OT_CLASS:
      if (!_class(self)->NewSlot(key, val, bstatic)) {
        RaiseError("trying to modify a class that has already been instantiated");
        return false;
      }
      return true;
    case OT_INSTANCE:
      RaiseError("class instances do not support the new slot operator");
      return false;
    default:
      RaiseError("indexing %s with %s", TypeName(sqtype(self)), TypeName(sqtype(key)));
      return false;
  }
}

bool SQVM::DeleteSlot(const SQObject& self, const SQObject& key, Value& out) {
  if (sqtype(self) != OT_TABLE && sqtype(self) != OT_USERDATA) {
    RaiseError("attempt to delete a slot from a %s", TypeName(sqtype(self)));
    return false;
  }
  Value mm;
  if (GetMetaMethod(self, MT_DELSLOT, mm)) return CallMetaMethod(mm, self, 1, &key, out);
  if (sqtype(self) != OT_TABLE || !_table(self)->Get(key, out)) {
    RaiseIdxError(this, key);
    return false;
  }
  _table(self)->Remove(key);
  return true;
}

static const char kArithChars[] = {'+', '-', '*', '/', '%', '&', '|', '^', '<', '>', '>'};
static const int kArithMeta[] = {MT_ADD, MT_SUB, MT_MUL, MT_DIV, MT_MODULO};

static bool IntArith(SQVM* v, int op, int32_t a, int32_t b, Value& dest) {
  uint32_t ua = uint32_t(a), ub = uint32_t(b);
  int32_t r;
  switch (op) {
    case AO_ADD: r = int32_t(ua + ub); break;
    case AO_SUB: r = int32_t(ua - ub); break;
    case AO_MUL: r = int32_t(ua * ub); break;
    case AO_DIV:
      if (b == 0) {
        v->RaiseError("division by zero");
        return false;
      }
      r = (a == INT32_MIN && b == -1) ? INT32_MIN : a / b;
      break;
    case AO_MOD:
      if (b == 0) {
        v->RaiseError("modulo by zero");
        return false;
      }
      r = (b == -1) ? 0 : a % b;
      break;
    case AO_BAND: r = a & b; break;
    case AO_BOR: r = a | b; break;
    case AO_BXOR: r = a ^ b; break;
    case AO_SHL: r = int32_t(ua << (ub & 31)); break;
    case AO_SHR: r = a >> (ub & 31); break;
    default: r = int32_t(ua >> (ub & 31)); break;
  }
  dest = Value(SQInteger(r));
  return true;
}

bool SQVM::Arith(int op, const SQObject& a, const SQObject& b, Value& dest) {
  if (sqtype(a) == OT_INTEGER && sqtype(b) == OT_INTEGER) return IntArith(this, op, _integer(a), _integer(b), dest);
  if (op >= AO_BAND) {
    RaiseError("bitwise op between '%s' and '%s'", TypeName(sqtype(a)), TypeName(sqtype(b)));
    return false;
  }
  if (sq_isnumeric(a) && sq_isnumeric(b)) {
    SQFloat x = tofloat(a), y = tofloat(b), r;
    switch (op) {
      case AO_ADD: r = x + y; break;
      case AO_SUB: r = x - y; break;
      case AO_MUL: r = x * y; break;
      case AO_DIV: r = x / y; break;
      default: r = std::fmod(x, y); break;
    }
    dest = Value(r);
    return true;
  }
  if (op == AO_ADD && (sqtype(a) == OT_STRING || sqtype(b) == OT_STRING)) {
    Value sa, sb;
    if (!ToString(a, sa) || !ToString(b, sb)) return false;
    if (str(sa).size() + str(sb).size() > kMaxStringLength) {
      RaiseError("not enough memory: string too long");
      return false;
    }
    // One block of the final size: a + b would copy the left part twice.
    std::string joined;
    joined.reserve(str(sa).size() + str(sb).size());
    dest = SQString::Make(std::move(joined.append(str(sa)).append(str(sb))));
    return true;
  }
  Value mm;
  if (GetMetaMethod(a, kArithMeta[op], mm)) return CallMetaMethod(mm, a, 1, &b, dest);
  RaiseError("arith op %c on between '%s' and '%s'", kArithChars[op], TypeName(sqtype(a)), TypeName(sqtype(b)));
  return false;
}

bool SQVM::IsEqual(const SQObject& a, const SQObject& b) {
  if (sqtype(a) == sqtype(b)) {
    switch (sqtype(a)) {
      case OT_NULL: return true;
      case OT_INTEGER: case OT_BOOL: return _integer(a) == _integer(b);
      case OT_FLOAT: return _float(a) == _float(b);
      case OT_STRING: return str(a) == str(b);
      default: return _rawptr(a) == _rawptr(b);
    }
  }
  if (sq_isnumeric(a) && sq_isnumeric(b)) return tofloat(a) == tofloat(b);
  return false;
}

template <typename T>
static SQInteger Cmp3(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool SQVM::ObjCmp(const SQObject& a, const SQObject& b, SQInteger& res) {
  if (sqtype(a) == sqtype(b)) {
    switch (sqtype(a)) {
      case OT_INTEGER: case OT_BOOL: res = Cmp3(_integer(a), _integer(b)); return true;
      case OT_FLOAT: res = Cmp3(_float(a), _float(b)); return true;
      case OT_STRING: {
        int c = str(a).compare(str(b));
        res = c < 0 ? -1 : (c > 0 ? 1 : 0);
        return true;
      }
      case OT_NULL: res = 0; return true;
      case OT_TABLE: case OT_USERDATA: case OT_INSTANCE: {
        Value mm, r;
        if (GetMetaMethod(a, MT_CMP, mm)) {
          if (!CallMetaMethod(mm, a, 1, &b, r)) return false;
          if (sqtype(r) != OT_INTEGER && sqtype(r) != OT_FLOAT) {
            RaiseError("_cmp must return an integer");
            return false;
          }
          res = tointeger(r);
          return true;
        }
        [[fallthrough]];
      }
      default:
        res = _rawptr(a) == _rawptr(b) ? 0 : Cmp3(uintptr_t(_rawptr(a)), uintptr_t(_rawptr(b)));
        return true;
    }
  }
  if (sq_isnumeric(a) && sq_isnumeric(b)) {
    res = Cmp3(tofloat(a), tofloat(b));
    return true;
  }
  if (sqtype(a) == OT_NULL) {
    res = -1;
    return true;
  }
  if (sqtype(b) == OT_NULL) {
    res = 1;
    return true;
  }
  RaiseError("comparsion between '%s' and '%s'", TypeName(sqtype(a)), TypeName(sqtype(b)));
  return false;
}

bool SQVM::ToString(const SQObject& o, Value& res) {
  char buf[64];
  switch (sqtype(o)) {
    case OT_STRING: res = o; return true;
    case OT_INTEGER: case OT_FLOAT: res = SQString::Make(NumberToString(o)); return true;
    case OT_BOOL: res = SQString::Make(_integer(o) ? "true" : "false"); return true;
    case OT_NULL: res = SQString::Make("null"); return true;
    case OT_TABLE: case OT_USERDATA: case OT_INSTANCE: {
      Value mm;
      if (GetMetaMethod(o, MT_TOSTRING, mm)) {
        if (!CallMetaMethod(mm, o, 0, nullptr, res)) return false;
        if (sqtype(res) == OT_STRING) return true;
        return ToString(Value(res), res);
      }
      break;
    }
    default: break;
  }
  snprintf(buf, sizeof buf, "(%s : 0x%08" PRIxPTR ")", TypeName(sqtype(o)), uintptr_t(_rawptr(o)));
  res = SQString::Make(buf);
  return true;
}

bool SQVM::TypeOf(const SQObject& o, Value& res) {
  Value mm;
  if (GetMetaMethod(o, MT_TYPEOF, mm)) return CallMetaMethod(mm, o, 0, nullptr, res);
  res = SQString::Make(TypeName(sqtype(o)));
  return true;
}

bool SQVM::Clone(const SQObject& self, Value& target) {
  switch (sqtype(self)) {
    case OT_TABLE: target = Value(OT_TABLE, _table(self)->CloneTable()); break;
    case OT_INSTANCE: target = Value(OT_INSTANCE, _instance(self)->CloneInstance()); break;
    case OT_ARRAY: {
      auto* a = new SQArray(_ss);
      a->_values = _array(self)->_values;
      target = Value(OT_ARRAY, a);
      return true;
    }
    case OT_NULL: case OT_INTEGER: case OT_FLOAT: case OT_BOOL: case OT_STRING:
      target = self;
      return true;
    default:
      RaiseError("cloning a %s", TypeName(sqtype(self)));
      return false;
  }
  Value mm, res;
  if (GetMetaMethod(target, MT_CLONED, mm)) return CallMetaMethod(mm, target, 1, &self, res);
  return true;
}

bool SQVM::InstanceOf(const SQObject& inst, const SQObject& cls, bool& res) {
  if (sqtype(cls) != OT_CLASS) {
    RaiseError("cannot apply instanceof between a %s and a %s", TypeName(sqtype(inst)), TypeName(sqtype(cls)));
    return false;
  }
  res = sqtype(inst) == OT_INSTANCE && _instance(inst)->InstanceOf(_class(cls));
  return true;
}

static bool Exists(SQVM* v, const SQObject& obj, const SQObject& key, bool& res) {
  Value tmp;
  switch (sqtype(obj)) {
    case OT_TABLE:
      res = false;
      for (SQTable* t = _table(obj); t && !res; t = t->_delegate) res = t->Get(key, tmp);
      return true;
    case OT_ARRAY: case OT_STRING: case OT_INSTANCE: case OT_CLASS: case OT_USERDATA:
      res = v->Get(obj, key, tmp, true) == 1;
      if (res && sqtype(obj) != OT_USERDATA && sqtype(obj) != OT_ARRAY && sqtype(obj) != OT_STRING) {
        // members only, not the default delegate's functions
        res = sqtype(obj) == OT_INSTANCE ? _instance(obj)->Get(key, tmp) : _class(obj)->Get(key, tmp);
      }
      return true;
    default:
      v->RaiseError("cannot apply 'in' to a %s", TypeName(sqtype(obj)));
      return false;
  }
}

// ------------------------------------------------------------------- calls

bool SQVM::Call(SQInteger func, SQInteger nargs, Value& res, bool raiseerror) {
  Status s = CallApi(func, nargs, raiseerror);
  res = std::move(_retval);
  _retval.Null();
  SetTop(func);
  if (s == kSuspended) {
    RaiseError("cannot suspend through native calls/metamethods");
    return false;
  }
  return s == kOk;
}

SQVM::Status SQVM::CallApi(SQInteger func, SQInteger nargs, bool raiseerror) {
  _retval.Null();
  size_t stop = _frames.size();
  Start s = StartCall(func, nargs, -1, true, false);
  if (s == kStartDone) return kOk;
  if (s == kStartError) {
    if (raiseerror) CallErrorHandler(_lasterror);
    while (_frames.size() > stop) _frames.pop_back();
    SetTop(func + 1);
    return kError;
  }
  if (s != kStartFrame) return kSuspended;
  Status st = Run(stop, raiseerror);
  if (st == kError) SetTop(func + 1);
  return st;
}

void SQVM::ReturnValue(Frame& ci, Value&& v, SQInteger& wasroot) {
  SQInteger target = ci.target, base = ci.base;
  wasroot = ci.root ? 1 : 0;
  SQInteger frameidx = SQInteger(_frames.size()) - 1;
  while (!_traps.empty() && _traps.back().frame >= frameidx) _traps.pop_back();
  Value result(std::move(v));
  _frames.pop_back();
  if (target >= 0) {
    SetTop(target + 1);
    _stack[size_t(target)] = std::move(result);
  } else {
    SetTop(base);
    _retval = std::move(result);
  }
}

bool SQVM::CreateClosure(SQFunctionProto* proto, Frame& frame, Value& out) {
  auto* c = new SQClosure(_ss, proto);
  out = Value(OT_CLOSURE, c);
  // a _get metamethod below may move the frames: keep copies
  Value parentref = frame.closure;
  SQClosure* parent = _closure(parentref);
  const SQInteger base = frame.base;
  for (const OuterVar& ov : proto->_outers) {
    switch (ov.type) {
      case otLOCAL: c->_outers.push_back(_stack[size_t(base + ov.index)]); break;
      case otOUTER: c->_outers.push_back(parent->_outers[size_t(ov.index)]); break;
      case otSYMBOL: {
        Value v;
        Value self = _stack[size_t(base)];
        int r = Get(self, ov.name, v, false);
        if (r < 0) return false;
        if (r == 0 && Get(_roottable, ov.name, v, false) < 0) return false;
        c->_outers.push_back(v);
        break;
      }
    }
  }
  return true;
}

SQVM::Start SQVM::StartNative(SQNativeClosure* nc, SQInteger func, SQInteger nargs, SQInteger target,
                             bool fromloop) {
  if (_frames.size() >= kMaxCallDepth) {
    RaiseError("stack overflow");
    return kStartError;
  }
  SQInteger base = func + 1;
  if (_nativedepth >= kMaxNativeNesting) {
    RaiseError("native stack overflow");
    return kStartError;
  }
  if (sqtype(nc->_env) == OT_WEAKREF) _stack[size_t(base)] = _weakref(nc->_env)->_obj;
  if ((nc->_nparamscheck > 0 && nargs != nc->_nparamscheck) ||
      (nc->_nparamscheck < 0 && nargs < -nc->_nparamscheck)) {
    RaiseError("wrong number of parameters");
    return kStartError;
  }
  for (size_t i = 0; i < nc->_typecheck.size() && SQInteger(i) < nargs; ++i) {
    SQInteger mask = nc->_typecheck[i];
    SQObjectType t = sqtype(_stack[size_t(base + SQInteger(i))]);
    if (mask != -1 && !(mask & t & _RT_MASK)) {
      RaiseError("parameter %d has an invalid type '%s' ; expected: '%s'", int(i), TypeName(t), "valid type");
      return kStartError;
    }
  }
  if (!GrowStack(SQInteger(nc->_outers.size()) + 32)) return kStartError;
  for (auto& o : nc->_outers) Push(o);
  Frame ci;
  ci.closure = Value(OT_NATIVECLOSURE, nc);
  ci.base = base;
  ci.target = target;
  ci.nativeFromLoop = fromloop;
  _frames.push_back(std::move(ci));
  SQInteger savedbase = _stackbase;
  _stackbase = base;
  ++_nativedepth;
  SQInteger ret = nc->_function(this);
  --_nativedepth;
  _stackbase = savedbase;
  if (ret == SQ_SUSPEND_FLAG && _suspendrequest) {
    _suspendrequest = false;
    Value value;
    if (_top - base > 1) value = _stack[size_t(_top - 1)];
    _frames.pop_back();
    SetTop(target + 1);
    _stack[size_t(target)].Null();
    _suspendtarget = target;
    _retval = std::move(value);
    _suspended = true;
    return kStartSuspend;
  }
  if (ret < 0) {
    if (ret == SQ_SUSPEND_FLAG) RaiseError("cannot suspend through native calls/metamethods");
    else if (sqtype(_lasterror) == OT_NULL) RaiseError("unknown error");
    _frames.pop_back();
    return kStartError;
  }
  Value result;
  if (ret > 0 && _top > 0) result = _stack[size_t(_top - 1)];
  SQInteger wasroot;
  ReturnValue(_frames.back(), std::move(result), wasroot);
  return kStartDone;
}

SQVM::Start SQVM::StartCall(SQInteger func, SQInteger nargs, SQInteger target, bool root, bool fromloop) {
  Value f = _stack[size_t(func)];
  switch (sqtype(f)) {
    case OT_CLOSURE: {
      SQClosure* cl = _closure(f);
      SQFunctionProto* p = cl->Proto();
      SQInteger base = func + 1;
      std::vector<Value> vargs;
      if (nargs < p->_nparams) {
        SQInteger missing = p->_nparams - nargs;
        SQInteger ndef = SQInteger(cl->_defaults.size());
        if (missing > ndef) {
          RaiseError("wrong number of parameters");
          return kStartError;
        }
        if (!GrowStack(missing)) return kStartError;
        for (SQInteger i = ndef - missing; i < ndef; ++i) Push(cl->_defaults[size_t(i)]);
      } else if (nargs > p->_nparams) {
        if (!p->_varparams) {
          RaiseError("wrong number of parameters");
          return kStartError;
        }
        for (SQInteger i = base + p->_nparams; i < base + nargs; ++i) vargs.push_back(std::move(_stack[size_t(i)]));
        SetTop(base + p->_nparams);
      }
      if (sqtype(cl->_env) == OT_WEAKREF) _stack[size_t(base)] = _weakref(cl->_env)->_obj;
      if (p->_generator) {
        auto* g = new SQGenerator(_ss, f);
        Value gen(OT_GENERATOR, g);
        for (SQInteger i = base; i < _top; ++i) g->_stack.push_back(_stack[size_t(i)]);
        g->_vargs = std::move(vargs);
        if (target >= 0) {
          SetTop(target + 1);
          _stack[size_t(target)] = gen;
        } else {
          SetTop(base);
          _retval = gen;
        }
        return kStartDone;
      }
      if (_frames.size() >= kMaxCallDepth) {
        RaiseError("stack overflow");
        return kStartError;
      }
      if (!GrowStack(64)) return kStartError;
      Frame ci;
      ci.closure = f;
      ci.base = base;
      ci.target = target;
      ci.root = root;
      ci.vargs = std::move(vargs);
      _frames.push_back(std::move(ci));
      return kStartFrame;
    }
    case OT_NATIVECLOSURE: return StartNative(_nativeclosure(f), func, nargs, target, fromloop);
    case OT_CLASS: {
      SQClass* c = _class(f);
      Value inst(OT_INSTANCE, new SQInstance(_ss, c));
      Value ctor;
      _stack[size_t(func + 1)] = inst;
      if (!c->Get(_ss->_constructoridx, ctor) ||
          (sqtype(ctor) != OT_CLOSURE && sqtype(ctor) != OT_NATIVECLOSURE)) {
        if (target >= 0) {
          SetTop(target + 1);
          _stack[size_t(target)] = inst;
        } else {
          SetTop(func + 1);
          _retval = inst;
        }
        return kStartDone;
      }
      _stack[size_t(func)] = ctor;
      if (sqtype(ctor) == OT_NATIVECLOSURE) {
        // the instance becomes the result whatever the constructor returns
        SQInteger t = target >= 0 ? target : func;
        Start s = StartNative(_nativeclosure(ctor), func, nargs, t, false);
        if (s != kStartDone) return s;
        if (target >= 0) {
          _stack[size_t(target)] = inst;
        } else {
          SetTop(func + 1);
          _retval = inst;
        }
        return kStartDone;
      }
      Start s = StartCall(func, nargs, target, root, fromloop);
      if (s == kStartFrame) _frames.back().ctor = true;
      return s;
    }
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
      Value mm;
      if (!GetMetaMethod(f, MT_CALL, mm)) break;
      if (!GrowStack(1)) return kStartError;
      Push(Value());
      for (SQInteger i = _top - 1; i > func; --i) _stack[size_t(i)] = std::move(_stack[size_t(i - 1)]);
      _stack[size_t(func)] = mm;
      _stack[size_t(func + 1)] = f;
      return StartCall(func, nargs + 1, target, root, fromloop);
    }
    default: break;
  }
  RaiseError("attempt to call '%s'", TypeName(sqtype(f)));
  return kStartError;
}

SQVM::Start SQVM::StartResume(SQGenerator* g, SQInteger target, bool root) {
  if (g->_state == SQGenerator::eDead) {
    RaiseError("resuming dead generator");
    return kStartError;
  }
  if (g->_state == SQGenerator::eRunning) {
    RaiseError("resuming active generator");
    return kStartError;
  }
  if (_frames.size() >= kMaxCallDepth) {
    RaiseError("stack overflow");
    return kStartError;
  }
  SQInteger base = _top;
  if (!GrowStack(SQInteger(g->_stack.size()) + 64)) return kStartError;
  for (auto& v : g->_stack) Push(std::move(v));
  g->_stack.clear();
  Frame ci;
  ci.closure = g->_closure;
  ci.base = base;
  ci.ip = g->_ip;
  ci.target = target;
  ci.root = root;
  ci.generator = g;
  ci.genref = Value(OT_GENERATOR, g);
  ci.vargs = std::move(g->_vargs);
  g->_vargs.clear();
  _frames.push_back(std::move(ci));
  for (auto& t : g->_traps)
    _traps.push_back(ExceptionTrap{SQInteger(_frames.size()) - 1, base + t.stacktop, t.catchip});
  g->_traps.clear();
  g->_state = SQGenerator::eRunning;
  return kStartFrame;
}

// The instance's _nexti, the generator's resume or the container walk.
bool SQVM::Foreach(SQInteger slot, bool& done) {
  Value c = _stack[size_t(slot)];
  Value& iter = _stack[size_t(slot + 1)];
  Value& key = _stack[size_t(slot + 2)];
  Value& val = _stack[size_t(slot + 3)];
  done = false;
  switch (sqtype(c)) {
    case OT_TABLE: {
      SQInteger r = _table(c)->Next(sqtype(iter) == OT_INTEGER ? _integer(iter) : 0, key, val);
      if (r < 0) {
        done = true;
        return true;
      }
      DerefWeak(val);
      iter = Value(r);
      return true;
    }
    case OT_CLASS: {
      SQInteger r = _class(c)->Next(sqtype(iter) == OT_INTEGER ? _integer(iter) : 0, key, val);
      done = r < 0;
      if (!done) iter = Value(r);
      return true;
    }
    case OT_ARRAY:
    case OT_STRING: {
      SQInteger i = sqtype(iter) == OT_INTEGER ? _integer(iter) : 0;
      size_t n = sqtype(c) == OT_ARRAY ? _array(c)->_values.size() : str(c).size();
      if (i < 0 || size_t(i) >= n) {
        done = true;
        return true;
      }
      key = Value(i);
      if (sqtype(c) == OT_ARRAY) {
        val = _array(c)->_values[size_t(i)];
        DerefWeak(val);
      } else {
        val = Value(SQInteger(static_cast<unsigned char>(str(c)[size_t(i)])));
      }
      iter = Value(i + 1);
      return true;
    }
    case OT_INSTANCE:
    case OT_USERDATA: {
      Value mm, next;
      if (!GetMetaMethod(c, MT_NEXTI, mm)) break;
      Value prev = _stack[size_t(slot + 1)];
      if (!CallMetaMethod(mm, c, 1, &prev, next)) return false;
      if (sqtype(next) == OT_NULL) {
        done = true;
        return true;
      }
      Value v;
      int r = Get(c, next, v, false);
      if (r < 0) return false;
      if (r == 0) {
        RaiseIdxError(this, next);
        return false;
      }
      _stack[size_t(slot + 1)] = next;
      _stack[size_t(slot + 2)] = next;
      _stack[size_t(slot + 3)] = v;
      return true;
    }
    default: break;
  }
  RaiseError("cannot iterate %s", TypeName(sqtype(c)));
  return false;
}


// [base?] [attrs?] -> [class]; a base's _inherited hears of the new class.
bool SQVM::MakeClass(int flags) {
  Value attrs, basecls;
  if (flags & 2) {
    attrs = Top();
    Pop(1);
  }
  if (flags & 1) {
    basecls = Top();
    Pop(1);
    if (sqtype(basecls) != OT_CLASS) {
      RaiseError("trying to inherit from a %s", TypeName(sqtype(basecls)));
      return false;
    }
  }
  auto* c = new SQClass(_ss, (flags & 1) ? _class(basecls) : nullptr);
  Value cls(OT_CLASS, c);
  c->_attributes = attrs;
  Push(cls);
  if (!(flags & 1)) return true;
  const Value& mm = _class(basecls)->_metamethods[MT_INHERITED];
  Value res;
  return sqtype(mm) == OT_NULL || CallMetaMethod(Value(mm), cls, 1, &attrs, res);
}

// [cls key v attrs?] -> [cls]; a class with _newmember takes the member itself.
bool SQVM::AddClassMember(int flags, bool extraAttrs) {
  Value attrs;
  if (flags & 2) {
    attrs = Top();
    Pop(1);
  }
  Value key = STK(_top - 2), v = STK(_top - 1);
  Pop(extraAttrs ? 3 : 2);
  Value cls = Top();
  const Value& mm = _class(cls)->_metamethods[MT_NEWMEMBER];
  if (sqtype(mm) != OT_NULL) {
    SQObject args[4] = {key, v, attrs, Value(bool(flags & 1))};
    Value res;
    return CallMetaMethod(Value(mm), cls, 4, args, res);
  }
  if (!NewSlot(cls, key, v, flags & 1)) return false;
  if (flags & 2) _class(cls)->SetAttributes(key, attrs);
  return true;
}

// Saves the running generator's frame into it and hands the value to the
// resumer; true when that was the outermost frame of the run.
bool SQVM::Yield(bool hasValue) {
  Frame& ci = _frames.back();
  SQGenerator* g = ci.generator;
  SQInteger base = ci.base;
  Value v;
  if (hasValue) {
    v = std::move(Top());
    Pop(1);
  }
  g->_stack.clear();
  for (SQInteger i = base; i < _top; ++i) g->_stack.push_back(std::move(STK(i)));
  g->_ip = ci.ip;
  g->_vargs = std::move(ci.vargs);
  SQInteger frameidx = SQInteger(_frames.size()) - 1;
  size_t first = _traps.size();
  while (first > 0 && _traps[first - 1].frame >= frameidx) --first;
  for (size_t i = first; i < _traps.size(); ++i)
    g->_traps.push_back(ExceptionTrap{0, _traps[i].stacktop - base, _traps[i].catchip});
  _traps.resize(first);
  g->_state = SQGenerator::eSuspended;
  SQInteger wasroot;
  ReturnValue(ci, std::move(v), wasroot);
  return wasroot != 0;
}

// name += delta on the environment (falling back to the root table); pushes
// the old value for a postfix operator, else the new one.
bool SQVM::IncrementEnv(const Value& keyref, const Value& selfref, int delta, bool postfix) {
  Value key = keyref, self = selfref, target = selfref, old, r;
  int g = Get(self, key, old, false);
  if (g == 0) {
    target = _roottable;
    g = Get(_roottable, key, old, false);
  }
  if (g <= 0) {
    if (g == 0) RaiseIdxError(this, key);
    return false;
  }
  if (!Arith(AO_ADD, old, Value(SQInteger(delta)), r)) return false;
  int s = Set(target, key, r, false);
  if (s <= 0) {
    if (s == 0) RaiseIdxError(this, key);
    return false;
  }
  Push(postfix ? std::move(old) : std::move(r));
  return true;
}

// ------------------------------------------------------------ interpreter


SQVM::Status SQVM::Run(size_t stopframes, bool raiseerror) {
  if (_nativenesting >= kMaxNativeNesting) {
    RaiseError("native stack overflow");
    while (_frames.size() > stopframes) _frames.pop_back();
    if (raiseerror) CallErrorHandler(_lasterror);
    return kError;
  }
  ++_nativenesting;
  if (_nativenesting == 1 && !_suspended) _suspendframes = stopframes;
  bool pendingError = false;
  if (_suspendraise) {
    _suspendraise = false;
    pendingError = true;
  }
  for (;;) {
    if (pendingError) {
      pendingError = false;
      goto error;
    }
    {
      Frame* ci = &_frames.back();
      SQClosure* cl = _closure(ci->closure);
      SQFunctionProto* p = cl->Proto();
      if (size_t(ci->ip) >= p->_code.size()) {
        RaiseError("invalid program counter");
        goto error;
      }
      const Instr in = p->_code[size_t(ci->ip++)];
      if (_ss->_gccount > _ss->_gcthreshold) {
        // every live value is counted here: a safe point for the cycle collector
        _ss->CollectCycles();
        ci = &_frames.back();
      }
      if (_ss->_steplimit && ++_ss->_steps > _ss->_steplimit) {
        RaiseError("step limit reached");
        goto error;
      }
      if (sqtype(_debughook) != OT_NULL && !_inhook) {
        SQInteger line = p->LineAt(ci->ip - 1);
        if (!ci->hookentered) {
          ci->hookentered = true;
          CallDebugHook('c', *ci, line);
        }
        if (_ss->_debuginfo && line != _frames.back().lastline) {
          _frames.back().lastline = line;
          CallDebugHook('l', _frames.back(), line);
        }
        if (in.op == OP_RETURN) CallDebugHook('r', _frames.back(), line);
        ci = &_frames.back();
      }
      SQInteger base = ci->base;
      switch (in.op) {
        case OP_LOADNULL: Push(Value()); break;
        case OP_LOADK: Push(p->_literals[size_t(in.a)]); break;
        case OP_LOADINT: Push(Value(SQInteger(in.a))); break;
        case OP_LOADFLOAT: {
          SQFloat f;
          std::memcpy(&f, &in.a, 4);
          Push(Value(f));
          break;
        }
        case OP_LOADBOOL: Push(Value(in.a != 0)); break;
        case OP_LOADROOT: Push(_roottable); break;
        case OP_GETLOCAL: Push(Value(STK(base + in.a))); break;
        case OP_SETLOCAL: STK(base + in.a) = Top(); break;
        case OP_GETOUTER: Push(Value(cl->_outers[size_t(in.a)])); break;
        case OP_SETOUTER: cl->_outers[size_t(in.a)] = Top(); break;
        case OP_GET: {
          Value obj = STK(_top - 2), key = STK(_top - 1), v;
          int r = Get(obj, key, v, false);
          if (r <= 0) {
            if (r == 0) RaiseIdxError(this, key);
            goto error;
          }
          Pop(1);
          Top() = std::move(v);
          break;
        }
        case OP_SET: {
          Value obj = STK(_top - 3), key = STK(_top - 2), v = STK(_top - 1);
          int r = Set(obj, key, v, false);
          if (r <= 0) {
            if (r == 0) RaiseIdxError(this, key);
            goto error;
          }
          Pop(2);
          Top() = std::move(v);
          break;
        }
        case OP_NEWSLOT: {
          Value obj = STK(_top - 3), key = STK(_top - 2), v = STK(_top - 1);
          if (!NewSlot(obj, key, v, false)) goto error;
          Pop(2);
          Top() = std::move(v);
          break;
        }
        case OP_DELETE: {
          Value obj = STK(_top - 2), key = STK(_top - 1), v;
          if (!DeleteSlot(obj, key, v)) goto error;
          Pop(1);
          Top() = std::move(v);
          break;
        }
        case OP_GETENV: {
          const Value& key = p->_literals[size_t(in.a)];
          Value self = STK(base), v;
          int r = Get(self, key, v, false);
          if (r == 0) r = Get(_roottable, key, v, false);
          if (r <= 0) {
            if (r == 0) RaiseIdxError(this, key);
            goto error;
          }
          Push(std::move(v));
          break;
        }
        case OP_SETENV: {
          const Value& key = p->_literals[size_t(in.a)];
          Value self = STK(base), v = Top();
          int r = Set(self, key, v, false);
          if (r == 0) r = Set(_roottable, key, v, false);
          if (r <= 0) {
            if (r == 0) RaiseIdxError(this, key);
            goto error;
          }
          break;
        }
        case OP_PREPCALL: {
          Value obj = STK(_top - 2), key = STK(_top - 1), v;
          // a method taken from a class runs on the caller's 'this'
          if (sqtype(obj) == OT_CLASS && _class(obj)->Get(key, v)) {
            DerefWeak(v);
            STK(_top - 2) = std::move(v);
            STK(_top - 1) = STK(base);
            break;
          }
          int r = Get(obj, key, v, false);
          if (r <= 0) {
            if (r == 0) RaiseIdxError(this, key);
            goto error;
          }
          STK(_top - 2) = std::move(v);
          STK(_top - 1) = std::move(obj);
          break;
        }
        case OP_CALL:
        case OP_TAILCALL: {
          SQInteger func = _top - in.a - 1;
          if (in.op == OP_TAILCALL && sqtype(STK(func)) == OT_CLOSURE && !ci->generator && !ci->ctor &&
              !_closure(STK(func))->Proto()->_generator) {
            SQInteger target = ci->target, dst = base - 1;
            bool root = ci->root;
            for (SQInteger i = 0; i <= in.a; ++i) STK(dst + i) = std::move(STK(func + i));
            SQInteger frameidx = SQInteger(_frames.size()) - 1;
            while (!_traps.empty() && _traps.back().frame >= frameidx) _traps.pop_back();
            _frames.pop_back();
            SetTop(dst + in.a + 1);
            Start s = StartCall(dst, in.a, target, root, true);
            if (s == kStartError) goto error;
            if (s == kStartSuspend) {
              --_nativenesting;
              return kSuspended;
            }
            if (s == kStartDone && root) {
              --_nativenesting;
              return kOk;
            }
            break;
          }
          Start s = StartCall(func, in.a, func, false, true);
          if (s == kStartError) goto error;
          if (s == kStartSuspend) {
            --_nativenesting;
            return kSuspended;
          }
          if (in.op == OP_TAILCALL) {
            // the call ran or was set up; the RETURN after it hands on the value
          }
          break;
        }
        case OP_RETURN: {
          Value v;
          if (in.c) v = Top();
          if (ci->ctor) v = STK(base);
          if (ci->generator) ci->generator->Kill();
          SQInteger wasroot;
          ReturnValue(*ci, std::move(v), wasroot);
          if (wasroot) {
            --_nativenesting;
            return kOk;
          }
          break;
        }
        case OP_POP: Pop(1); break;
        case OP_SETTOP: SetTop(base + in.a); break;
        case OP_DUP: Push(Value(STK(_top - 1 - in.a))); break;
        case OP_DUP2: {
          Value a = STK(_top - 2), b = STK(_top - 1);
          Push(std::move(a));
          Push(std::move(b));
          break;
        }
        case OP_ARITH: {
          Value& x = STK(_top - 2);
          const Value& y = STK(_top - 1);
          if (sqtype(x) == OT_INTEGER && sqtype(y) == OT_INTEGER && in.c <= AO_MUL) {
            uint32_t ux = uint32_t(_integer(x)), uy = uint32_t(_integer(y));
            _integer(x) = int32_t(in.c == AO_ADD ? ux + uy : in.c == AO_SUB ? ux - uy : ux * uy);
            STK(--_top)._type = OT_NULL;  // an integer needs no release
            break;
          }
          Value a = STK(_top - 2), b = STK(_top - 1), r;
          if (!Arith(in.c, a, b, r)) goto error;
          Pop(1);
          Top() = std::move(r);
          break;
        }
        case OP_CMP: {
          const Value& x = STK(_top - 2);
          const Value& y = STK(_top - 1);
          if (sqtype(x) == OT_INTEGER && sqtype(y) == OT_INTEGER) {
            SQInteger i = _integer(x), j = _integer(y);
            bool r;
            switch (in.c) {
              case CO_EQ: r = i == j; break;
              case CO_NE: r = i != j; break;
              case CO_LT: r = i < j; break;
              case CO_LE: r = i <= j; break;
              case CO_GT: r = i > j; break;
              default: r = i >= j; break;
            }
            STK(--_top)._type = OT_NULL;
            STK(_top - 1) = Value(r);
            break;
          }
          Value a = STK(_top - 2), b = STK(_top - 1);
          bool r;
          if (in.c == CO_EQ || in.c == CO_NE) {
            r = IsEqual(a, b) == (in.c == CO_EQ);
          } else {
            SQInteger c;
            if (!ObjCmp(a, b, c)) goto error;
            switch (in.c) {
              case CO_LT: r = c < 0; break;
              case CO_LE: r = c <= 0; break;
              case CO_GT: r = c > 0; break;
              default: r = c >= 0; break;
            }
          }
          Pop(1);
          Top() = Value(r);
          break;
        }
        case OP_NEG: {
          Value a = Top(), mm, r;
          if (sqtype(a) == OT_INTEGER) r = Value(SQInteger(0u - uint32_t(_integer(a))));
          else if (sqtype(a) == OT_FLOAT) r = Value(-_float(a));
          else if (GetMetaMethod(a, MT_UNM, mm)) {
            if (!CallMetaMethod(mm, a, 0, nullptr, r)) goto error;
          } else {
            RaiseError("attempt to negate a %s", TypeName(sqtype(a)));
            goto error;
          }
          Top() = std::move(r);
          break;
        }
        case OP_NOT: Top() = Value(IsFalse(Top())); break;
        case OP_BNOT:
          if (sqtype(Top()) != OT_INTEGER) {
            RaiseError("attempt to perform a bitwise op on a %s", TypeName(sqtype(Top())));
            goto error;
          }
          Top() = Value(SQInteger(~_integer(Top())));
          break;
        case OP_TYPEOF: {
          Value a = Top(), r;
          if (!TypeOf(a, r)) goto error;
          Top() = std::move(r);
          break;
        }
        case OP_CLONE: {
          Value a = Top(), r;
          if (!Clone(a, r)) goto error;
          Top() = std::move(r);
          break;
        }
        case OP_RESUME: {
          if (sqtype(Top()) != OT_GENERATOR) {
            RaiseError("trying to resume a '%s',only genenerator can be resumed", TypeName(sqtype(Top())));
            goto error;
          }
          Value g = Top();
          if (StartResume(_generator(g), _top - 1, false) == kStartError) goto error;
          break;
        }
        case OP_IN: {
          Value key = STK(_top - 2), obj = STK(_top - 1);
          bool r;
          if (!Exists(this, obj, key, r)) goto error;
          Pop(1);
          Top() = Value(r);
          break;
        }
        case OP_INSTANCEOF: {
          Value inst = STK(_top - 2), cls = STK(_top - 1);
          bool r;
          if (!InstanceOf(inst, cls, r)) goto error;
          Pop(1);
          Top() = Value(r);
          break;
        }
        case OP_JMP: ci->ip = in.a; break;
        case OP_JZ: {
          bool f = IsFalse(Top());
          Pop(1);
          if (f) ci->ip = in.a;
          break;
        }
        case OP_JZK:
          if (IsFalse(Top())) ci->ip = in.a;
          else Pop(1);
          break;
        case OP_JNZK:
          if (!IsFalse(Top())) ci->ip = in.a;
          else Pop(1);
          break;
        case OP_NEWTABLE: Push(Value(OT_TABLE, new SQTable(_ss))); break;
        case OP_NEWARRAY: Push(Value(OT_ARRAY, new SQArray(_ss))); break;
        case OP_APPEND: {
          Value v = std::move(Top());
          Pop(1);
          _array(Top())->_values.push_back(std::move(v));
          break;
        }
        case OP_TABLESLOT: {
          Value key = STK(_top - 2), v = STK(_top - 1);
          Pop(2);
          if (sqtype(key) == OT_NULL) {
            RaiseError("null cannot be used as index");
            goto error;
          }
          _table(Top())->NewSlot(key, v);
          break;
        }
        case OP_CLASS:
          if (!MakeClass(in.c)) goto error;
          break;
        case OP_CLASSMEMBER:
          if (!AddClassMember(in.c, in.b != 0)) goto error;
          break;
        case OP_DELEGATE: {
          Value parent = STK(_top - 2), t = STK(_top - 1);
          if (sqtype(t) != OT_TABLE || (sqtype(parent) != OT_TABLE && sqtype(parent) != OT_NULL)) {
            RaiseError("can't delegate a %s to a %s", TypeName(sqtype(t)), TypeName(sqtype(parent)));
            goto error;
          }
          SQTable* d = sqtype(parent) == OT_TABLE ? _table(parent) : nullptr;
          for (SQTable* x = d; x; x = x->_delegate)
            if (x == _table(t)) {
              RaiseError("delegation would make a cycle");
              goto error;
            }
          _table(t)->SetDelegate(d);
          Pop(1);
          Top() = std::move(t);
          break;
        }
        case OP_CLOSURE: {
          Value c;
          SQFunctionProto* fp = _funcproto(p->_functions[size_t(in.a)]);
          if (!CreateClosure(fp, *ci, c)) goto error;
          SQClosure* nc = _closure(c);
          for (SQInteger i = _top - in.b; i < _top; ++i) nc->_defaults.push_back(STK(i));
          Pop(in.b);
          Push(std::move(c));
          break;
        }
        case OP_YIELD: {
          if (!ci->generator) {
            RaiseError("yield outside a generator");
            goto error;
          }
          if (Yield(in.c != 0)) {
            --_nativenesting;
            return kOk;
          }
          break;
        }
        case OP_VARGC: Push(Value(SQInteger(ci->vargs.size()))); break;
        case OP_VARGV: {
          Value idx = Top();
          if (!sq_isnumeric(idx)) {
            RaiseError("indexing 'vargv' with %s", TypeName(sqtype(idx)));
            goto error;
          }
          SQInteger i = tointeger(idx);
          if (i < 0 || size_t(i) >= ci->vargs.size()) {
            RaiseError("vargv index out of range");
            goto error;
          }
          Top() = ci->vargs[size_t(i)];
          break;
        }
        case OP_FOREACH: {
          SQInteger slot = base + in.a;
          if (sqtype(STK(slot)) == OT_GENERATOR) {
            SQGenerator* g = _generator(STK(slot));
            if (g->_state == SQGenerator::eDead) {
              ci->ip = in.b;
              break;
            }
            SQInteger n = sqtype(STK(slot + 1)) == OT_INTEGER ? _integer(STK(slot + 1)) : 0;
            STK(slot + 2) = Value(n);
            STK(slot + 1) = Value(n + 1);
            SetTop(slot + 4);
            if (StartResume(g, slot + 3, false) == kStartError) goto error;
            // the resume's result lands in the value slot; restore the frame's top then
            break;
          }
          bool done;
          if (!Foreach(slot, done)) goto error;
          if (done) _frames.back().ip = in.b;  // _nexti may have moved the frames
          break;
        }
        case OP_POSTFOREACH: {
          SQInteger slot = base + in.a;
          if (sqtype(STK(slot)) != OT_GENERATOR) break;
          // the resumed generator left its value at slot+3 and top at slot+4
          if (_generator(STK(slot))->_state == SQGenerator::eDead) ci->ip = in.b;
          break;
        }
        case OP_PUSHTRAP:
          _traps.push_back(ExceptionTrap{SQInteger(_frames.size()) - 1, _top, in.a});
          break;
        case OP_POPTRAP:
          for (int i = 0; i < in.a && !_traps.empty(); ++i) _traps.pop_back();
          break;
        case OP_THROW:
          _lasterror = Top();
          Pop(1);
          goto error;
        case OP_INCLOCAL:
        case OP_INCOUTER: {
          Value& slot = in.op == OP_INCLOCAL ? STK(base + in.a) : cl->_outers[size_t(in.a)];
          Value old = slot, r;
          if (!Arith(AO_ADD, old, Value(SQInteger(in.c - 1)), r)) goto error;
          (in.op == OP_INCLOCAL ? STK(base + in.a) : cl->_outers[size_t(in.a)]) = r;
          Push(in.b ? std::move(old) : std::move(r));
          break;
        }
        case OP_INCENV:
          if (!IncrementEnv(p->_literals[size_t(in.a)], STK(base), in.c - 1, in.b != 0)) goto error;
          break;
        case OP_INCFIELD: {
          Value obj = STK(_top - 2), key = STK(_top - 1), old, r;
          int g = Get(obj, key, old, false);
          if (g <= 0) {
            if (g == 0) RaiseIdxError(this, key);
            goto error;
          }
          if (!Arith(AO_ADD, old, Value(SQInteger(in.c - 1)), r)) goto error;
          int s = Set(obj, key, r, false);
          if (s <= 0) {
            if (s == 0) RaiseIdxError(this, key);
            goto error;
          }
          Pop(1);
          Top() = in.b ? std::move(old) : std::move(r);
          break;
        }
        case OP_GETPARENT: {
          Value o = Top(), r;
          if (sqtype(o) == OT_TABLE && _table(o)->_delegate) r = Value(OT_TABLE, _table(o)->_delegate);
          else if (sqtype(o) == OT_CLASS && _class(o)->_base) r = Value(OT_CLASS, _class(o)->_base);
          Top() = std::move(r);
          break;
        }
        default:
          RaiseError("invalid instruction");
          goto error;
      }
      continue;
    }
  error:
    // find the innermost trap of this run, or give up the run
    if (!_traps.empty() && size_t(_traps.back().frame) >= stopframes) {
      ExceptionTrap t = _traps.back();
      _traps.pop_back();
      while (SQInteger(_frames.size()) - 1 > t.frame) {
        if (_frames.back().generator) _frames.back().generator->Kill();
        _frames.pop_back();
      }
      SetTop(t.stacktop);
      Push(_lasterror);
      _frames.back().ip = t.catchip;
      continue;
    }
    if (raiseerror) CallErrorHandler(_lasterror);
    while (_frames.size() > stopframes) {
      if (_frames.back().generator) _frames.back().generator->Kill();
      SQInteger frameidx = SQInteger(_frames.size()) - 1;
      while (!_traps.empty() && _traps.back().frame >= frameidx) _traps.pop_back();
      _frames.pop_back();
    }
    --_nativenesting;
    return kError;
  }
}

SQVM::Status SQVM::Resume(bool raiseerror, bool throwerror) {
  _suspended = false;
  _suspendraise = throwerror;
  return Run(_suspendframes, raiseerror);
}
