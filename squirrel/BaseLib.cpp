// Global functions and the default delegates of every type.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "squirrel/Vm.h"

namespace {

using Fn = SQInteger (*)(HSQUIRRELVM);
struct Reg {
  const char* name;
  Fn f;
  SQInteger nparams;
  const char* mask;
};

Value& Arg(HSQUIRRELVM v, SQInteger i) { return v->ApiAt(i); }
SQInteger NArgs(HSQUIRRELVM v) { return v->_top - v->_stackbase; }
SQInteger Ret(HSQUIRRELVM v, Value o) {
  v->Push(std::move(o));
  return 1;
}
SQInteger Err(HSQUIRRELVM v, const char* msg) { return sq_throwerror(v, msg); }

void RegisterInto(HSQUIRRELVM v, SQTable* t, const Reg* regs) {
  for (const Reg* r = regs; r->name; ++r) {
    sq_newclosure(v, r->f, 0);
    sq_setparamscheck(v, r->nparams, r->mask);
    sq_setnativeclosurename(v, -1, r->name);
    t->NewSlot(SQString::Make(r->name), v->Top());
    v->Pop(1);
  }
}

SQInteger CheckedSize(HSQUIRRELVM v, const SQObject& o, SQInteger& n) {
  n = tointeger(o);
  if (n < 0) return Err(v, "negative size");
  if (n > kMaxContainerSize) return Err(v, "not enough memory: size too big");
  return 0;
}

// ------------------------------------------------------------------ globals

SQInteger base_array(HSQUIRRELVM v) {
  SQInteger n;
  if (CheckedSize(v, Arg(v, 2), n) < 0) return SQ_ERROR;
  auto* a = new SQArray(v->_ss, n);
  if (NArgs(v) > 2)
    for (auto& e : a->_values) e = Arg(v, 3);
  return Ret(v, Value(OT_ARRAY, a));
}
SQInteger base_seterrorhandler(HSQUIRRELVM v) {
  v->_errorhandler = Arg(v, 2);
  return 0;
}
SQInteger base_setdebughook(HSQUIRRELVM v) {
  const Value& h = Arg(v, 2);
  if (sqtype(h) == OT_CLOSURE || sqtype(h) == OT_NATIVECLOSURE || sqtype(h) == OT_NULL) v->_debughook = h;
  return 0;
}
SQInteger base_enabledebuginfo(HSQUIRRELVM v) {
  v->_ss->_debuginfo = !IsFalse(Arg(v, 2));
  return 0;
}
SQInteger base_getroottable(HSQUIRRELVM v) { return Ret(v, v->_roottable); }
SQInteger base_setroottable(HSQUIRRELVM v) {
  Value old = v->_roottable;
  v->_roottable = Arg(v, 2);
  return Ret(v, old);
}
SQInteger base_getconsttable(HSQUIRRELVM v) { return Ret(v, v->_ss->_consttable); }
SQInteger base_setconsttable(HSQUIRRELVM v) {
  Value old = v->_ss->_consttable;
  v->_ss->_consttable = Arg(v, 2);
  return Ret(v, old);
}
SQInteger base_assert(HSQUIRRELVM v) {
  if (IsFalse(Arg(v, 2))) return Err(v, "assertion failed");
  return 0;
}
SQInteger base_print(HSQUIRRELVM v) {
  Value s;
  if (!v->ToString(Value(Arg(v, 2)), s)) return SQ_ERROR;
  if (v->_ss->_printfunc) v->_ss->_printfunc(v, "%s", str(s).c_str());
  return 0;
}
SQInteger base_compilestring(HSQUIRRELVM v) {
  const std::string& src = str(Arg(v, 2));
  std::string name = NArgs(v) > 2 && sqtype(Arg(v, 3)) == OT_STRING ? str(Arg(v, 3)) : "unnamedbuffer";
  if (SQ_FAILED(sq_compilebuffer(v, src.data(), SQInteger(src.size()), name.c_str(), SQFalse))) return SQ_ERROR;
  return 1;
}
SQInteger base_collectgarbage(HSQUIRRELVM v) { return Ret(v, Value(v->_ss->CollectCycles())); }
SQInteger base_type(HSQUIRRELVM v) { return Ret(v, SQString::Make(TypeName(sqtype(Arg(v, 2))))); }
SQInteger base_getstackinfos(HSQUIRRELVM v) {
  SQInteger level = tointeger(Arg(v, 2)) + 1;  // skip this native
  SQStackInfos si;
  if (SQ_FAILED(sq_stackinfos(v, level, &si))) return Ret(v, Value());
  auto* t = new SQTable(v->_ss);
  Value res(OT_TABLE, t);
  t->NewSlot(SQString::Make("func"), SQString::Make(si.funcname));
  t->NewSlot(SQString::Make("src"), SQString::Make(si.source));
  t->NewSlot(SQString::Make("line"), Value(si.line));
  auto* locals = new SQTable(v->_ss);
  t->NewSlot(SQString::Make("locals"), Value(OT_TABLE, locals));
  for (SQUnsignedInteger i = 0;; ++i) {
    const char* name = sq_getlocal(v, SQUnsignedInteger(level), i);
    if (!name) break;
    locals->NewSlot(SQString::Make(name), v->Top());
    v->Pop(1);
  }
  return Ret(v, res);
}
SQInteger base_newthread(HSQUIRRELVM v) {
  Value f = Arg(v, 2);
  HSQUIRRELVM t = sq_newthread(v, 64);
  t->Push(f);
  return 1;
}
SQInteger base_suspend(HSQUIRRELVM v) { return sq_suspendvm(v); }

const Reg kGlobals[] = {
    {"array", base_array, -2, ".n"},
    {"seterrorhandler", base_seterrorhandler, 2, nullptr},
    {"setdebughook", base_setdebughook, 2, nullptr},
    {"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
    {"getroottable", base_getroottable, 1, nullptr},
    {"setroottable", base_setroottable, 2, ".t"},
    {"getconsttable", base_getconsttable, 1, nullptr},
    {"setconsttable", base_setconsttable, 2, ".t"},
    {"assert", base_assert, 2, nullptr},
    {"print", base_print, 2, nullptr},
    {"compilestring", base_compilestring, -2, ".ss"},
    {"collectgarbage", base_collectgarbage, 1, nullptr},
    {"type", base_type, 2, nullptr},
    {"getstackinfos", base_getstackinfos, 2, ".n"},
    {"newthread", base_newthread, 2, ".c"},
    {"suspend", base_suspend, -1, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// ------------------------------------------------------------------ shared

SQInteger obj_weakref(HSQUIRRELVM v) { return Ret(v, MakeWeakRef(Arg(v, 1))); }
SQInteger obj_tostring(HSQUIRRELVM v) {
  Value s;
  if (!v->ToString(Value(Arg(v, 1)), s)) return SQ_ERROR;
  return Ret(v, s);
}
SQInteger obj_len(HSQUIRRELVM v) { return Ret(v, Value(sq_getsize(v, 1))); }
SQInteger obj_clear(HSQUIRRELVM v) { return SQ_FAILED(sq_clear(v, 1)) ? SQ_ERROR : 0; }
SQInteger obj_rawin(HSQUIRRELVM v) {
  Value self = Arg(v, 1), key = Arg(v, 2), tmp;
  bool r = false;
  switch (sqtype(self)) {
    case OT_TABLE: r = _table(self)->Get(key, tmp); break;
    case OT_CLASS: r = _class(self)->Get(key, tmp); break;
    case OT_INSTANCE: r = _instance(self)->Get(key, tmp); break;
    default: break;
  }
  return Ret(v, Value(r));
}

// ------------------------------------------------------------------ numbers

SQInteger num_tofloat(HSQUIRRELVM v) {
  const Value& o = Arg(v, 1);
  if (sqtype(o) == OT_BOOL) return Ret(v, Value(SQFloat(_integer(o) ? 1 : 0)));
  return Ret(v, Value(tofloat(o)));
}
SQInteger num_tointeger(HSQUIRRELVM v) {
  const Value& o = Arg(v, 1);
  if (sqtype(o) == OT_BOOL) return Ret(v, Value(SQInteger(_integer(o) ? 1 : 0)));
  return Ret(v, Value(tointeger(o)));
}
SQInteger num_tochar(HSQUIRRELVM v) {
  char c = char(tointeger(Arg(v, 1)));
  return Ret(v, SQString::Make(&c, 1));
}
SQInteger weak_ref(HSQUIRRELVM v) {
  const Value& o = Arg(v, 1);
  if (sqtype(o) != OT_WEAKREF) return Ret(v, Value(o));
  return Ret(v, Value(_weakref(o)->_obj));
}

const Reg kNumberDelegate[] = {
    {"tofloat", num_tofloat, 1, "n|b"},     {"tostring", obj_tostring, 1, nullptr},
    {"tointeger", num_tointeger, 1, "n|b"}, {"tochar", num_tochar, 1, "n|b"},
    {"weakref", obj_weakref, 1, nullptr},  {"ref", weak_ref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// ------------------------------------------------------------------ strings

bool ParseNumber(const std::string& s, Value& out) {
  const char* p = s.c_str();
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  if (!*p) return false;
  char* end;
  bool isfloat = false;
  for (const char* q = p; *q; ++q)
    if (*q == '.' || *q == 'e' || *q == 'E') isfloat = true;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) isfloat = false;
  if (isfloat) {
    float f = strtof(p, &end);
    if (end == p) return false;
    out = Value(f);
    return true;
  }
  errno = 0;
  long long n = strtoll(p, &end, 0);
  if (end == p) return false;
  out = Value(SQInteger(int32_t(uint32_t(uint64_t(n)))));
  return true;
}
SQInteger str_tointeger(HSQUIRRELVM v) {
  Value n;
  if (!ParseNumber(str(Arg(v, 1)), n)) return Err(v, "cannot convert the string");
  return Ret(v, Value(tointeger(n)));
}
SQInteger str_tofloat(HSQUIRRELVM v) {
  Value n;
  if (!ParseNumber(str(Arg(v, 1)), n)) return Err(v, "cannot convert the string");
  return Ret(v, Value(tofloat(n)));
}
// Start and end of a slice; negative values count from the end.
bool SliceRange(HSQUIRRELVM v, SQInteger len, SQInteger& start, SQInteger& end) {
  start = tointeger(Arg(v, 2));
  end = NArgs(v) > 2 ? tointeger(Arg(v, 3)) : len;
  if (start < 0) start += len;
  if (end < 0) end += len;
  if (start < 0 || end < start || end > len) {
    Err(v, "slice out of range");
    return false;
  }
  return true;
}
SQInteger str_slice(HSQUIRRELVM v) {
  const std::string& s = str(Arg(v, 1));
  SQInteger a, b;
  if (!SliceRange(v, SQInteger(s.size()), a, b)) return SQ_ERROR;
  return Ret(v, SQString::Make(s.substr(size_t(a), size_t(b - a))));
}
SQInteger str_find(HSQUIRRELVM v) {
  const std::string& s = str(Arg(v, 1));
  const std::string& sub = str(Arg(v, 2));
  SQInteger start = NArgs(v) > 2 ? tointeger(Arg(v, 3)) : 0;
  if (start < 0 || size_t(start) > s.size()) return Err(v, "invalid index");
  size_t r = s.find(sub, size_t(start));
  if (r == std::string::npos) return Ret(v, Value());
  return Ret(v, Value(SQInteger(r)));
}
SQInteger str_case(HSQUIRRELVM v, int (*conv)(int)) {
  std::string s = str(Arg(v, 1));
  for (char& c : s) c = char(conv(static_cast<unsigned char>(c)));
  return Ret(v, SQString::Make(std::move(s)));
}
SQInteger str_tolower(HSQUIRRELVM v) { return str_case(v, tolower); }
SQInteger str_toupper(HSQUIRRELVM v) { return str_case(v, toupper); }

const Reg kStringDelegate[] = {
    {"len", obj_len, 1, "s"},              {"tointeger", str_tointeger, 1, "s"},
    {"tofloat", str_tofloat, 1, "s"},      {"tostring", obj_tostring, 1, nullptr},
    {"slice", str_slice, -2, "snn"},       {"find", str_find, -2, "ssn"},
    {"tolower", str_tolower, 1, "s"},      {"toupper", str_toupper, 1, "s"},
    {"weakref", obj_weakref, 1, nullptr},  {nullptr, nullptr, 0, nullptr}};

// ------------------------------------------------------------------- tables

SQInteger tab_rawget(HSQUIRRELVM v) {
  Value r;
  if (!_table(Arg(v, 1))->Get(Arg(v, 2), r)) return Err(v, "the index doesn't exist");
  return Ret(v, r);
}
SQInteger tab_rawset(HSQUIRRELVM v) {
  if (sqtype(Arg(v, 2)) == OT_NULL) return Err(v, "null cannot be used as index");
  if (!_table(Arg(v, 1))->NewSlot(Arg(v, 2), Arg(v, 3))) return Err(v, "not enough memory: table too big");
  return 0;
}
SQInteger tab_rawdelete(HSQUIRRELVM v) {
  Value r;
  SQTable* t = _table(Arg(v, 1));
  if (t->Get(Arg(v, 2), r)) t->Remove(Arg(v, 2));
  return Ret(v, r);
}

const Reg kTableDelegate[] = {
    {"len", obj_len, 1, "t"},           {"rawget", tab_rawget, 2, "t"},
    {"rawset", tab_rawset, 3, "t"},     {"rawdelete", tab_rawdelete, 2, "t"},
    {"rawin", obj_rawin, 2, "t"},       {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr}, {"clear", obj_clear, 1, "t"},
    {nullptr, nullptr, 0, nullptr}};

// ------------------------------------------------------------------- arrays

std::vector<Value>& Vals(HSQUIRRELVM v) { return _array(Arg(v, 1))->_values; }
bool CanGrow(HSQUIRRELVM v, size_t n) {
  if (n <= size_t(kMaxContainerSize)) return true;
  Err(v, "not enough memory: array too big");
  return false;
}
SQInteger arr_append(HSQUIRRELVM v) {
  if (!CanGrow(v, Vals(v).size() + 1)) return SQ_ERROR;
  Vals(v).push_back(Arg(v, 2));
  return 0;
}
SQInteger arr_extend(HSQUIRRELVM v) {
  std::vector<Value> other = _array(Arg(v, 2))->_values;
  if (!CanGrow(v, Vals(v).size() + other.size())) return SQ_ERROR;
  for (auto& o : other) Vals(v).push_back(o);
  return 0;
}
SQInteger arr_pop(HSQUIRRELVM v) {
  if (Vals(v).empty()) return Err(v, "empty array");
  Value r = std::move(Vals(v).back());
  Vals(v).pop_back();
  return Ret(v, r);
}
SQInteger arr_top(HSQUIRRELVM v) {
  if (Vals(v).empty()) return Err(v, "empty array");
  return Ret(v, Vals(v).back());
}
SQInteger arr_insert(HSQUIRRELVM v) {
  SQInteger i = tointeger(Arg(v, 2));
  auto& a = Vals(v);
  if (i < 0 || size_t(i) > a.size()) return Err(v, "index out of range");
  if (!CanGrow(v, a.size() + 1)) return SQ_ERROR;
  a.insert(a.begin() + i, Arg(v, 3));
  return 0;
}
SQInteger arr_remove(HSQUIRRELVM v) {
  SQInteger i = tointeger(Arg(v, 2));
  auto& a = Vals(v);
  if (i < 0 || size_t(i) >= a.size()) return Err(v, "index out of range");
  Value r = a[size_t(i)];
  a.erase(a.begin() + i);
  return Ret(v, r);
}
SQInteger arr_resize(HSQUIRRELVM v) {
  SQInteger n;
  if (CheckedSize(v, Arg(v, 2), n) < 0) return SQ_ERROR;
  Value fill;
  if (NArgs(v) > 2) fill = Arg(v, 3);
  Vals(v).resize(size_t(n), fill);
  return 0;
}
SQInteger arr_reverse(HSQUIRRELVM v) { return SQ_FAILED(sq_arrayreverse(v, 1)) ? SQ_ERROR : 0; }
SQInteger arr_slice(HSQUIRRELVM v) {
  auto& a = Vals(v);
  SQInteger s, e;
  if (!SliceRange(v, SQInteger(a.size()), s, e)) return SQ_ERROR;
  auto* r = new SQArray(v->_ss);
  r->_values.assign(a.begin() + s, a.begin() + e);
  return Ret(v, Value(OT_ARRAY, r));
}

// Comparison for sort: the script function's integer or the language order.
bool SortCompare(HSQUIRRELVM v, const Value& func, const Value& a, const Value& b,
                 SQInteger& res) {
  if (sqtype(func) == OT_NULL) return v->ObjCmp(a, b, res);
  SQInteger f = v->_top;
  v->Push(func);
  v->Push(v->_roottable);
  v->Push(a);
  v->Push(b);
  Value r;
  if (!v->Call(f, 3, r, false)) return false;
  if (!sq_isnumeric(r)) {
    v->RaiseError("numeric value expected as return value of the compare function");
    return false;
  }
  res = tointeger(r);
  return true;
}
// Stable merge sort; any comparison result (even inconsistent) is safe.
bool MergeSort(HSQUIRRELVM v, const Value& func, std::vector<Value>& a) {
  std::vector<Value> tmp(a.size());
  for (size_t width = 1; width < a.size(); width *= 2) {
    for (size_t lo = 0; lo < a.size(); lo += 2 * width) {
      size_t mid = std::min(lo + width, a.size()), hi = std::min(lo + 2 * width, a.size());
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        SQInteger c;
        if (!SortCompare(v, func, a[j], a[i], c)) return false;
        tmp[k++] = c < 0 ? a[j++] : a[i++];
      }
      while (i < mid) tmp[k++] = a[i++];
      while (j < hi) tmp[k++] = a[j++];
    }
    a.swap(tmp);
  }
  return true;
}
SQInteger arr_sort(HSQUIRRELVM v) {
  Value func;
  if (NArgs(v) > 1) func = Arg(v, 2);
  Value arr = Arg(v, 1);
  std::vector<Value> work = _array(arr)->_values;
  if (!MergeSort(v, func, work)) return SQ_ERROR;
  _array(arr)->_values.swap(work);
  return 0;
}

const Reg kArrayDelegate[] = {
    {"len", obj_len, 1, "a"},           {"append", arr_append, 2, "a"},
    {"push", arr_append, 2, "a"},       {"extend", arr_extend, 2, "aa"},
    {"pop", arr_pop, 1, "a"},           {"top", arr_top, 1, "a"},
    {"insert", arr_insert, 3, "an"},    {"remove", arr_remove, 2, "an"},
    {"resize", arr_resize, -2, "an"},   {"sort", arr_sort, -1, "ac"},
    {"reverse", arr_reverse, 1, "a"},   {"slice", arr_slice, -2, "ann"},
    {"weakref", obj_weakref, 1, nullptr}, {"tostring", obj_tostring, 1, nullptr},
    {"clear", obj_clear, 1, "a"},       {nullptr, nullptr, 0, nullptr}};

// ---------------------------------------------------------------- functions

// Calls the function at stack index 1 with the values from index 'from'.
SQInteger CallWith(HSQUIRRELVM v, SQInteger from, bool raise) {
  SQInteger func = v->_top;
  SQInteger n = NArgs(v) - from + 1;
  v->Push(Value(Arg(v, 1)));
  for (SQInteger i = 0; i < n; ++i) v->Push(Value(Arg(v, from + i)));
  if (n < 1) v->Push(v->_roottable), n = 1;
  Value r;
  if (!v->Call(func, n, r, raise)) return SQ_ERROR;
  return Ret(v, r);
}
SQInteger ArrayCall(HSQUIRRELVM v, bool raise) {
  std::vector<Value> args = _array(Arg(v, 2))->_values;
  SQInteger func = v->_top;
  v->Push(Value(Arg(v, 1)));
  if (args.empty()) v->Push(v->_roottable);
  for (auto& a : args) v->Push(a);
  Value r;
  if (!v->Call(func, args.empty() ? 1 : SQInteger(args.size()), r, raise)) return SQ_ERROR;
  return Ret(v, r);
}
SQInteger fn_call(HSQUIRRELVM v) { return CallWith(v, 2, true); }
SQInteger fn_pcall(HSQUIRRELVM v) { return CallWith(v, 2, false); }
SQInteger fn_acall(HSQUIRRELVM v) { return ArrayCall(v, true); }
SQInteger fn_pacall(HSQUIRRELVM v) { return ArrayCall(v, false); }
SQInteger fn_bindenv(HSQUIRRELVM v) { return SQ_FAILED(sq_bindenv(v, 1)) ? SQ_ERROR : 1; }

const Reg kClosureDelegate[] = {
    {"call", fn_call, -2, "c"},         {"pcall", fn_pcall, -2, "c"},
    {"acall", fn_acall, 2, "ca"},       {"pacall", fn_pacall, 2, "ca"},
    {"weakref", obj_weakref, 1, nullptr}, {"tostring", obj_tostring, 1, nullptr},
    {"bindenv", fn_bindenv, 2, "c x|y|t"}, {nullptr, nullptr, 0, nullptr}};

// ------------------------------------------------------------------ classes

SQInteger cls_instance(HSQUIRRELVM v) { return SQ_FAILED(sq_createinstance(v, 1)) ? SQ_ERROR : 1; }
SQInteger cls_getattributes(HSQUIRRELVM v) {
  SQClass* c = _class(Arg(v, 1));
  const Value& key = Arg(v, 2);
  if (sqtype(key) == OT_NULL) return Ret(v, c->_attributes);
  Value r;
  if (!c->GetAttributes(key, r)) return Err(v, "wrong index");
  if (NArgs(v) > 2) {
    c->SetAttributes(key, Arg(v, 3));
  }
  return Ret(v, r);
}
SQInteger cls_setattributes(HSQUIRRELVM v) {
  SQClass* c = _class(Arg(v, 1));
  const Value& key = Arg(v, 2);
  Value old;
  if (sqtype(key) == OT_NULL) {
    old = c->_attributes;
    c->_attributes = Arg(v, 3);
    return Ret(v, old);
  }
  if (!c->GetAttributes(key, old)) return Err(v, "wrong index");
  c->SetAttributes(key, Arg(v, 3));
  return Ret(v, old);
}

const Reg kClassDelegate[] = {
    {"instance", cls_instance, 1, "y"},  {"getattributes", cls_getattributes, -2, "y"},
    {"setattributes", cls_setattributes, 3, "y"}, {"rawin", obj_rawin, 2, "y"},
    {"weakref", obj_weakref, 1, nullptr}, {"tostring", obj_tostring, 1, nullptr},
    {nullptr, nullptr, 0, nullptr}};

SQInteger inst_getclass(HSQUIRRELVM v) { return SQ_FAILED(sq_getclass(v, 1)) ? SQ_ERROR : 1; }

const Reg kInstanceDelegate[] = {
    {"getclass", inst_getclass, 1, "x"}, {"rawin", obj_rawin, 2, "x"},
    {"weakref", obj_weakref, 1, nullptr}, {"tostring", obj_tostring, 1, nullptr},
    {nullptr, nullptr, 0, nullptr}};

SQInteger gen_getstatus(HSQUIRRELVM v) {
  static const char* const kNames[] = {"running", "suspended", "dead"};
  return Ret(v, SQString::Make(kNames[_generator(Arg(v, 1))->_state]));
}

const Reg kGeneratorDelegate[] = {
    {"getstatus", gen_getstatus, 1, "g"}, {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};

// ------------------------------------------------------------------ threads

SQInteger ThreadResult(HSQUIRRELVM v, HSQUIRRELVM t, SQVM::Status st) {
  if (st == SQVM::kError) {
    v->_lasterror = t->_lasterror;
    return SQ_ERROR;
  }
  Value r = std::move(t->_retval);
  t->_retval.Null();
  return Ret(v, r);
}
SQInteger thread_call(HSQUIRRELVM v) {
  HSQUIRRELVM t = _thread(Arg(v, 1));
  if (sq_getvmstate(t) != SQ_VMSTATE_IDLE || t->_top < 1) return Err(v, "wrong status");
  SQInteger n = NArgs(v);
  t->SetTop(1);
  t->Push(Value(t->At(0)));
  t->Push(v->_roottable);
  for (SQInteger i = 2; i <= n; ++i) t->Push(Value(Arg(v, i)));
  SQVM::Status st = t->CallApi(1, n, false);
  if (st != SQVM::kSuspended) t->SetTop(1);
  return ThreadResult(v, t, st);
}
SQInteger thread_wakeup(HSQUIRRELVM v) {
  HSQUIRRELVM t = _thread(Arg(v, 1));
  if (!t->_suspended) return Err(v, sq_getvmstate(t) == SQ_VMSTATE_IDLE ? "cannot wakeup a idle thread" : "cannot wakeup a running thread");
  Value value;
  if (NArgs(v) > 1) value = Arg(v, 2);
  t->SetTop(t->_suspendtarget + 1);
  t->At(t->_suspendtarget) = value;
  SQVM::Status st = t->Resume(false, false);
  if (st != SQVM::kSuspended) {
    Value f = t->At(0);
    t->SetTop(0);
    t->Push(f);
  }
  return ThreadResult(v, t, st);
}
SQInteger thread_getstatus(HSQUIRRELVM v) {
  static const char* const kNames[] = {"idle", "running", "suspended"};
  return Ret(v, SQString::Make(kNames[sq_getvmstate(_thread(Arg(v, 1)))]));
}

const Reg kThreadDelegate[] = {
    {"call", thread_call, -1, "v"},     {"wakeup", thread_wakeup, -1, "v"},
    {"getstatus", thread_getstatus, 1, "v"}, {"weakref", obj_weakref, 1, nullptr},
    {"tostring", obj_tostring, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};

}  // namespace

void InitDefaultDelegates(SQVM* v) {
  struct Entry {
    DefaultDelegate which;
    const Reg* regs;
  };
  static const Entry kEntries[] = {
      {DD_TABLE, kTableDelegate},       {DD_ARRAY, kArrayDelegate},   {DD_STRING, kStringDelegate},
      {DD_NUMBER, kNumberDelegate},     {DD_CLOSURE, kClosureDelegate}, {DD_GENERATOR, kGeneratorDelegate},
      {DD_THREAD, kThreadDelegate},     {DD_CLASS, kClassDelegate},   {DD_INSTANCE, kInstanceDelegate}};
  for (const Entry& e : kEntries) {
    auto* t = new SQTable(v->_ss);
    v->_ss->_ddels[e.which] = Value(OT_TABLE, t);
    RegisterInto(v, t, e.regs);
  }
}

void RegisterBaseLibrary(SQVM* v) {
  SQTable* root = _table(v->_roottable);
  RegisterInto(v, root, kGlobals);
  root->NewSlot(SQString::Make("_version_"), SQString::Make(SQUIRREL_VERSION));
  root->NewSlot(SQString::Make("_charsize_"), Value(SQInteger(1)));
  root->NewSlot(SQString::Make("_intsize_"), Value(SQInteger(4)));
  root->NewSlot(SQString::Make("_floatsize_"), Value(SQInteger(4)));
}
