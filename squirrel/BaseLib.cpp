// Global functions and the default delegates of every type.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "squirrel/Vm.h"

namespace {

using Fn = SQInteger (*)(HSQUIRRELVM);
// One row of a registration list: RegisterInto turns it into a native closure stored under name. A
// positive nparams is the exact number of arguments, a negative one the minimum, and 0 switches
// the count check off; the count includes the this object. A null mask means no type check. A row
// with a null name ends the list.
struct Reg {
  const char* name;
  Fn f;
  SQInteger nparams;
  const char* mask;
};

// Arguments are numbered from 1, and number 1 is the this object, so the first argument a script
// writes is Arg(v, 2). The result refers to the stack slot itself, not to a copy.
Value& Arg(HSQUIRRELVM v, SQInteger i) { return v->_stack[size_t(v->_stackbase + i - 1)]; }
// Counts everything above the stack base, the this object included: f(x) gives 2. It has to be
// read before the function pushes values of its own, because those would be counted too.
SQInteger NArgs(HSQUIRRELVM v) { return v->_top - v->_stackbase; }
// Leaves the result on top of the stack and returns 1, which tells the VM to take that value as
// the call's result. A native function that returns 0 yields null, and SQ_ERROR makes the call
// fail.
SQInteger Ret(HSQUIRRELVM v, Value o) {
  v->Push(std::move(o));
  return 1;
}
Value Str(HSQUIRRELVM v, const char* s, SQInteger len = -1) { return MakeString(v->_ss, s, len); }

// The interpretation of text as a number: with a '.', a float by the C
// library; without, a decimal integer (no hexadecimal or octal prefixes).
bool StrToNum(const char* s, Value& res) {
  // After the conversion, end points to the first character not used. If it still equals s there
  // was no number at all, and that is the sole failure: "12abc" gives 12. The branch looks for a
  // '.' and not for an exponent, so "1e3" gives the integer 1 while "1.0e3" gives 1000.0.
  char* end;
  if (strchr(s, '.')) {
    SQFloat r = SQFloat(strtod(s, &end));
    if (s == end) return false;
    res = Value(r);
    return true;
  }
  long r = strtol(s, &end, 10);
  if (s == end) return false;
  // Keeps the low 32 bits as a signed value, so larger input wraps: where long has 64 bits,
  // "4294967295" becomes -1 and "4294967297" becomes 1.
  res = Value(SQInteger(int32_t(uint32_t(static_cast<unsigned long>(r)))));
  return true;
}

// ------------------------------------------------------------------ globals

SQInteger base_dummy(HSQUIRRELVM) { return 0; }
SQInteger base_collectgarbage(HSQUIRRELVM v) { return Ret(v, Value(sq_collectgarbage(v))); }
SQInteger base_getroottable(HSQUIRRELVM v) { return Ret(v, v->_roottable); }
SQInteger base_getconsttable(HSQUIRRELVM v) { return Ret(v, v->_ss->_consts); }
SQInteger base_seterrorhandler(HSQUIRRELVM v) {
  sq_seterrorhandler(v);
  return 0;
}
SQInteger base_setdebughook(HSQUIRRELVM v) {
  sq_setdebughook(v);
  return 0;
}
SQInteger base_enabledebuginfo(HSQUIRRELVM v) {
  // The test is for null, not for truth: false and 0 also switch the debug information on.
  sq_enabledebuginfo(v, sqtype(Arg(v, 2)) != OT_NULL ? SQTrue : SQFalse);
  return 0;
}
// Builds a table describing one level of the call stack. The level is read from the top of the
// stack, where the single argument lies. A negative level, or one that sq_stackinfos does not
// know, gives null instead of an error.
SQInteger base_getstackinfos(HSQUIRRELVM v) {
  SQInteger level = 0;
  sq_getinteger(v, -1, &level);
  SQStackInfos si;
  if (level < 0 || SQ_FAILED(sq_stackinfos(v, level, &si))) return 0;
  auto* t = new SQTable(v->_ss, 0);
  Value res(OT_TABLE, t);
  t->NewSlot(Str(v, "func"), Str(v, si.funcname ? si.funcname : "unknown"));
  t->NewSlot(Str(v, "src"), Str(v, si.source ? si.source : "unknown"));
  t->NewSlot(Str(v, "line"), Value(si.line));
  auto* locals = new SQTable(v->_ss, 0);
  Value lv(OT_TABLE, locals);
  const char* name;
  // sq_getlocal pushes the variable's value and returns its name, so a round has to pop what it
  // stored or the stack would grow. The first null name ends the list, and in that case nothing
  // was pushed.
  for (SQUnsignedInteger seq = 0; (name = sq_getlocal(v, SQUnsignedInteger(level), seq)) != nullptr; ++seq) {
    locals->NewSlot(Str(v, name), v->Top());
    v->Pop();
  }
  t->NewSlot(Str(v, "locals"), lv);
  return Ret(v, res);
}
SQInteger base_assert(HSQUIRRELVM v) {
  if (IsFalse(Arg(v, 2))) return sq_throwerror(v, "assertion failed");
  return 0;
}
SQInteger base_print(HSQUIRRELVM v) {
  Value s;
  v->ToString(Value(Arg(v, 2)), s);
  // The text goes through "%s" so that percent signs in it are printed and not read as format
  // codes. Without a print function the output is dropped.
  if (v->_ss->_printfunc) v->_ss->_printfunc(v, "%s", _stringval(s));
  return 0;
}
SQInteger base_compilestring(HSQUIRRELVM v) {
  Value src = Arg(v, 2);
  const char* name = "unnamedbuffer";
  if (NArgs(v) > 2 && sqtype(Arg(v, 3)) == OT_STRING) name = _stringval(Arg(v, 3));
  // The name may point into a string object on the script stack; compilation works with its own
  // copy of the characters.
  std::string keepname = name;
  // On success the compiled closure is left on top of the stack, and returning 1 hands it to the
  // script uncalled.
  if (SQ_FAILED(sq_compilebuffer(v, _stringval(src), _string(src)->_len, keepname.c_str(), SQFalse))) return SQ_ERROR;
  return 1;
}
SQInteger base_newthread(HSQUIRRELVM v) {
  Value func = Arg(v, 2);
  SQInteger stksize = 32;
  // A script function gets twice its own stack need plus 2, and never less than 12: a need of 10
  // gives 22, a need of 3 gives 8 and is raised to 12. Native closures keep the default of 32.
  if (sqtype(func) == OT_CLOSURE) stksize = (_closure(func)->_function->_stacksize << 1) + 2;
  if (stksize < 12) stksize = 12;
  HSQUIRRELVM newv = sq_newthread(v, stksize);
  // sq_newthread has left the thread object on the caller's stack as the result. The function goes
  // to the bottom of the new thread's own stack, where thread_call later expects it.
  newv->Push(func);
  return 1;
}
// The value of sq_suspendvm is a signal to the VM and must be returned unchanged, directly from
// the native function.
SQInteger base_suspend(HSQUIRRELVM v) { return sq_suspendvm(v); }
SQInteger base_array(HSQUIRRELVM v) {
  SQInteger n = tointeger(Arg(v, 2));
  if (n < 0) return sq_throwerror(v, "negative size");
  if (n > v->_ss->_containerlimit) return sq_throwerror(v, "not enough memory: size too big");
  // Any collection runs here, before the new array exists.
  v->_ss->MaybeCollect();
  auto* a = new SQArray(v->_ss, n);
  Value res(OT_ARRAY, a);
  // The slots all receive the same value, so a table or array given as the filler is shared by
  // them and not duplicated: after array(3, {}) a change made through one element shows in the
  // others.
  if (NArgs(v) > 2)
    for (auto& e : a->_values) e = Arg(v, 3);
  return Ret(v, res);
}
SQInteger base_type(HSQUIRRELVM v) { return Ret(v, Str(v, TypeName(sqtype(Arg(v, 2))))); }
// Both return what is left in their argument's place: null.
SQInteger base_setroottable(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_setroottable(v))) return SQ_ERROR;
  return Ret(v, Value());
}
SQInteger base_setconsttable(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_setconsttable(v))) return SQ_ERROR;
  return Ret(v, Value());
}

// The masks give one type per argument, starting with the this object, where '.' accepts any type.
// For "array", -2 with ".n" requires a numeric size and leaves the filler optional, which is why
// base_array tests NArgs before reading it.
const Reg kGlobals[] = {
    {"seterrorhandler", base_seterrorhandler, 2, nullptr},
    {"setdebughook", base_setdebughook, 2, nullptr},
    {"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
    {"getstackinfos", base_getstackinfos, 2, ".n"},
    {"getroottable", base_getroottable, 1, nullptr},
    {"setroottable", base_setroottable, 2, nullptr},
    {"getconsttable", base_getconsttable, 1, nullptr},
    {"setconsttable", base_setconsttable, 2, nullptr},
    {"assert", base_assert, 2, nullptr},
    {"print", base_print, 2, nullptr},
    {"compilestring", base_compilestring, -2, ".ss"},
    {"newthread", base_newthread, 2, ".c"},
    {"suspend", base_suspend, -1, nullptr},
    {"array", base_array, -2, ".n"},
    {"type", base_type, 2, nullptr},
    {"dummy", base_dummy, 0, nullptr},
    {"collectgarbage", base_collectgarbage, 1, "t"},
    {nullptr, nullptr, 0, nullptr}};

// ------------------------------------------------------------------ shared

SQInteger default_delegate_len(HSQUIRRELVM v) { return Ret(v, Value(sq_getsize(v, 1))); }
// Shared by the string and number delegates. Text that holds no number raises an error, while a
// type without a case gives null.
SQInteger default_delegate_tofloat(HSQUIRRELVM v) {
  const Value& o = Arg(v, 1);
  switch (sqtype(o)) {
    case OT_STRING: {
      Value res;
      if (!StrToNum(_stringval(o), res)) return sq_throwerror(v, "cannot convert the string");
      // StrToNum may have produced an integer, so the result is converted once more: "12" gives
      // 12.0.
      return Ret(v, Value(tofloat(res)));
    }
    case OT_INTEGER:
    case OT_FLOAT: return Ret(v, Value(tofloat(o)));
    case OT_BOOL: return Ret(v, Value(SQFloat(_integer(o) ? 1 : 0)));
    default: return Ret(v, Value());
  }
}
SQInteger default_delegate_tointeger(HSQUIRRELVM v) {
  const Value& o = Arg(v, 1);
  switch (sqtype(o)) {
    case OT_STRING: {
      Value res;
      if (!StrToNum(_stringval(o), res)) return sq_throwerror(v, "cannot convert the string");
      // Text with a '.' is parsed as a float first and then cut to an integer, so "3.9" gives 3.
      return Ret(v, Value(tointeger(res)));
    }
    case OT_INTEGER:
    case OT_FLOAT: return Ret(v, Value(tointeger(o)));
    case OT_BOOL: return Ret(v, Value(SQInteger(_integer(o) ? 1 : 0)));
    default: return Ret(v, Value());
  }
}
SQInteger default_delegate_tostring(HSQUIRRELVM v) {
  sq_tostring(v, 1);
  return 1;
}
SQInteger obj_delegate_weakref(HSQUIRRELVM v) {
  sq_weakref(v, 1);
  return 1;
}
// The object is the sole stack entry, hence index -1. The status of sq_clear doubles as the return
// value: success is 0, which means no result, and an error passes through.
SQInteger obj_clear(HSQUIRRELVM v) { return sq_clear(v, -1); }
SQInteger number_delegate_tochar(HSQUIRRELVM v) {
  // Keeps just the low byte: 321 gives the same character as 65, "A". The length 1 is passed
  // explicitly because c has no terminating zero, so 0 gives a string of one zero byte.
  char c = char(tointeger(Arg(v, 1)));
  return Ret(v, Str(v, &c, 1));
}
// Expects the key on top and the container below it, which holds for tables, classes and instances
// alike; the three delegates share it under different masks. A raw lookup bypasses delegates and
// metamethods, and a missing key is an answer here, not an error.
SQInteger container_rawexists(HSQUIRRELVM v) {
  bool found = SQ_SUCCEEDED(sq_rawget(v, -2));
  sq_pushbool(v, found ? SQTrue : SQFalse);
  return 1;
}
SQInteger weakref_ref(HSQUIRRELVM v) { return SQ_FAILED(sq_getweakrefval(v, 1)) ? SQ_ERROR : 1; }

// ------------------------------------------------------------------ tables

SQInteger table_rawset(HSQUIRRELVM v) { return sq_rawset(v, -3); }
// Unlike container_rawexists, a missing key makes the call fail.
SQInteger table_rawget(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_rawget(v, -2)) ? 1 : SQ_ERROR; }
// SQTrue asks for the removed value to be pushed, which becomes the result.
SQInteger table_rawdelete(HSQUIRRELVM v) { return SQ_FAILED(sq_rawdeleteslot(v, 1, SQTrue)) ? SQ_ERROR : 1; }

const Reg kTableDelegate[] = {
    {"len", default_delegate_len, 1, "t"},         {"rawget", table_rawget, 2, "t"},
    {"rawset", table_rawset, 3, "t"},              {"rawdelete", table_rawdelete, 2, "t"},
    {"rawin", container_rawexists, 2, "t"},        {"weakref", obj_delegate_weakref, 1, nullptr},
    {"tostring", default_delegate_tostring, 1, "."}, {"clear", obj_clear, 1, "."},
    {nullptr, nullptr, 0, nullptr}};

// ------------------------------------------------------------------ arrays

ValueArray& Vals(HSQUIRRELVM v) { return _array(Arg(v, 1))->_values; }

SQInteger array_append(HSQUIRRELVM v) { return sq_arrayappend(v, -2); }
SQInteger array_extend(HSQUIRRELVM v) {
  // Works on a copy because an array may be extended by itself: [1, 2] becomes [1, 2, 1, 2].
  // Reading the original would mean walking a vector while push_back moves its storage.
  ValueArray other = _array(Arg(v, 2))->_values;
  // The whole length is tested before the first element is added, so a refused call leaves the
  // array as it was.
  if (SQInteger(Vals(v).size() + other.size()) > v->_ss->_containerlimit)
    return sq_throwerror(v, "not enough memory: array too big");
  for (auto& o : other) Vals(v).push_back(o);
  return 0;
}
SQInteger array_reverse(HSQUIRRELVM v) { return sq_arrayreverse(v, -1); }
SQInteger array_pop(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_arraypop(v, 1, SQTrue)) ? 1 : SQ_ERROR; }
SQInteger array_top(HSQUIRRELVM v) {
  if (Vals(v).empty()) return sq_throwerror(v, "top() on a empty array");
  // RealValue reads through a weak reference stored in the array, so the caller gets the object it
  // refers to. Removing and slicing do the same.
  return Ret(v, Value(RealValue(Vals(v).back())));
}
SQInteger array_insert(HSQUIRRELVM v) {
  SQInteger i = tointeger(Arg(v, 2));
  auto& a = Vals(v);
  // An index equal to the size is allowed and appends; array_remove, which needs an existing
  // element, refuses it.
  if (i < 0 || size_t(i) > a.size()) return sq_throwerror(v, "index out of range");
  if (SQInteger(a.size()) >= v->_ss->_containerlimit) return sq_throwerror(v, "not enough memory: array too big");
  Value val = Arg(v, 3);
  a.insert(a.begin() + i, val);
  return 0;
}
SQInteger array_remove(HSQUIRRELVM v) {
  const Value& idx = Arg(v, 2);
  if (!sq_isnumeric(idx)) return sq_throwerror(v, "wrong type");
  SQInteger i = tointeger(idx);
  auto& a = Vals(v);
  if (i < 0 || size_t(i) >= a.size()) return sq_throwerror(v, "idx out of range");
  // Taken out before the erase, which moves the later elements down over this position.
  Value val = RealValue(a[size_t(i)]);
  a.erase(a.begin() + i);
  return Ret(v, val);
}
SQInteger array_resize(HSQUIRRELVM v) {
  const Value& nsize = Arg(v, 2);
  if (!sq_isnumeric(nsize)) return sq_throwerror(v, "size must be a number");
  SQInteger n = tointeger(nsize);
  if (n < 0) return sq_throwerror(v, "negative size");
  if (n > v->_ss->_containerlimit) return sq_throwerror(v, "not enough memory: size too big");
  // Stays null unless a filler is given. It is used for added elements; shrinking drops elements
  // from the end.
  Value fill;
  if (NArgs(v) > 2) fill = Arg(v, 3);
  Vals(v).resize(size_t(n), fill);
  return 0;
}

// Start and end of a slice from the arguments; negative values count from
// the end.
void SliceParams(HSQUIRRELVM v, SQInteger len, SQInteger& sidx, SQInteger& eidx) {
  // A missing start means 0 and a missing end means len, but an end that is present and not a
  // number stays 0. With len 5, slice(-3, -1) gives 2 and 4, so elements 2 and 3. Nothing is
  // clamped: a start of -7 becomes -2, and the callers must check the range themselves.
  sidx = 0;
  eidx = 0;
  if (NArgs(v) > 1 && sq_isnumeric(Arg(v, 2))) sidx = tointeger(Arg(v, 2));
  if (NArgs(v) > 2) {
    if (sq_isnumeric(Arg(v, 3))) eidx = tointeger(Arg(v, 3));
  } else {
    eidx = len;
  }
  if (sidx < 0) sidx = len + sidx;
  if (eidx < 0) eidx = len + eidx;
}
SQInteger array_slice(HSQUIRRELVM v) {
  auto& a = Vals(v);
  SQInteger alen = SQInteger(a.size()), sidx, eidx;
  SliceParams(v, alen, sidx, eidx);
  if (eidx < sidx) return sq_throwerror(v, "wrong indexes");
  if (eidx > alen) return sq_throwerror(v, "slice out of range");
  // The length counts positions before the start as well. For five elements and a start of -7,
  // sidx is -2 and eidx 5: the result has 7 elements, two nulls and then the five.
  auto* r = new SQArray(v->_ss, eidx - sidx);
  Value res(OT_ARRAY, r);
  for (SQInteger i = sidx, n = 0; i < eidx; ++i, ++n)
    if (i >= 0) r->_values[size_t(n)] = RealValue(a[size_t(i)]);  // before the start: null
  return Ret(v, res);
}

// The comparison of a sort: the function's integer result, or the
// language's order when there is none (func < 0). The values may be
// elements of the array, which a function or a metamethod can change.
bool SortCompare(HSQUIRRELVM v, const SQObject& a, const SQObject& b, SQInteger func, SQInteger& ret) {
  // PlainCompare settles the pairs it can order without a call and returns false for the rest,
  // which ObjCmp then decides. ObjCmp gets copies of the values, since a metamethod may change the
  // array that a and b refer into.
  if (func < 0) return PlainCompare(a, b, ret) || v->ObjCmp(Value(a), Value(b), ret);
  // called as sq_call would, which leaves the function and then its result
  // above the arguments until the end
  Value fn = Arg(v, func);
  v->Push(fn);
  // The root table serves as the this object of the compare function, which makes three arguments
  // with the two values.
  v->Push(v->_roottable);
  v->Push(a);
  // From here on a and b are not read again: the call works on the pushed copies, so the function
  // may resize the array and leave both references dangling.
  v->Push(b);
  Value res;
  const bool called = v->Call(fn, 3, v->_top - 3, res, false);
  v->Pop(3);
  if (!called) {
    // A string error raised by the function is kept for the caller. Any other kind is replaced by
    // this general text, for example after a throw of the number 5.
    if (sqtype(v->_lasterror) != OT_STRING) v->Raise_Error("compare func failed");
    return false;
  }
  v->Push(res);
  if (!sq_isnumeric(res)) {
    v->Raise_Error("numeric value expected as return value of the compare function");
    return false;
  }
  // A float result is cut to an integer, so 0.5 or -0.5 counts as equal.
  ret = tointeger(res);
  v->Pop(2);
  return true;
}

// One sift of the heap sort; 'compare' orders two elements (false: an
// error). When it may call script code, which can change the array, every
// index is checked against the array as it is now ('guarded').
template <bool guarded, typename Compare>
bool SiftDown(HSQUIRRELVM v, ValueArray& a, SQInteger root, SQInteger bottom, const Compare& compare) {
  SQInteger maxChild, root2, ret;
  // Without 'guarded' this is constant true, so the plain sort pays nothing for the checks.
  auto valid = [&](SQInteger i) { return !guarded || (i >= 0 && size_t(i) < a.size()); };
  // The children of root are 2 * root and 2 * root + 1, so element 0 is its own first child. When
  // it is larger than element 1 it is picked as maxChild and compared with itself, the result is
  // 0, and the loop ends.
  while ((root2 = root * 2) <= bottom) {
    if (root2 == bottom) {
      maxChild = root2;
    } else {
      // An index that has vanished ends the sift without an error; the array is simply left in the
      // order reached so far.
      if (!valid(root2 + 1)) break;
      if (!compare(a[size_t(root2)], a[size_t(root2 + 1)], ret)) return false;
      maxChild = ret > 0 ? root2 : root2 + 1;
    }
    // The compare above may have shortened the array, so both indexes are tested again; the same
    // holds after the next compare, before the swap.
    if (!valid(root) || !valid(maxChild)) break;
    if (!compare(a[size_t(root)], a[size_t(maxChild)], ret)) return false;
    if (ret >= 0) break;
    // Reached when an element was compared with itself and reported as smaller. Without this stop
    // root would never advance and the loop would not end.
    if (root == maxChild) {
      v->Raise_Error("inconsistent compare function");
      return false;
    }
    if (!valid(root) || !valid(maxChild)) break;
    SwapValues(a[size_t(root)], a[size_t(maxChild)]);
    root = maxChild;
  }
  return true;
}
template <bool guarded, typename Compare>
bool HeapSort(HSQUIRRELVM v, ValueArray& a, const Compare& compare) {
  // First builds a heap with the largest element at index 0, then repeatedly swaps that element to
  // the end and repairs the rest. [3, 1, 2] becomes the heap [3, 2, 1], then [1, 2, 3] after the
  // first swap. The size is read once, so elements appended by a compare function are not sorted.
  // Equal elements may change their order.
  SQInteger size = SQInteger(a.size());
  for (SQInteger i = size / 2; i >= 0; --i)
    if (!SiftDown<guarded>(v, a, i, size - 1, compare)) return false;
  for (SQInteger i = size - 1; i >= 1; --i) {
    // Skips end positions that a compare function has removed meanwhile. Since i is at least 1, a
    // valid i also means that element 0 exists.
    if (guarded && size_t(i) >= a.size()) continue;
    SwapValues(a[0], a[size_t(i)]);
    if (!SiftDown<guarded>(v, a, 0, i - 1, compare)) return false;
  }
  return true;
}
// Elements that all compare without calling anything and without an
// error: all numbers, or all strings.
bool PlainlyOrdered(const ValueArray& a) {
  // Integers and floats may be mixed, but numbers together with strings, or a single null, send
  // the array to the guarded sort.
  auto numeric = [](const Value& o) { return sq_isnumeric(o); };
  auto string = [](const Value& o) { return sqtype(o) == OT_STRING; };
  return std::all_of(a.begin(), a.end(), numeric) || std::all_of(a.begin(), a.end(), string);
}
SQInteger array_sort(HSQUIRRELVM v) {
  // This reference keeps the array alive during the sort, because 'a' points into it and script
  // code may run meanwhile.
  Value arr = Arg(v, 1);
  ValueArray& a = _array(arr)->_values;
  if (a.size() <= 1) return 0;
  // Determined before the sort starts, as SortCompare pushes values onto the same stack. The value
  // -1 makes SortCompare use the language's order.
  const SQInteger func = sq_gettop(v) == 2 ? 2 : -1;
  bool sorted;
  if (func < 0 && PlainlyOrdered(a)) {
    auto plain = [](const SQObject& x, const SQObject& y, SQInteger& r) { return PlainCompare(x, y, r); };
    sorted = HeapSort<false>(v, a, plain);
  } else {
    auto any = [v, func](const SQObject& x, const SQObject& y, SQInteger& r) { return SortCompare(v, x, y, func, r); };
    sorted = HeapSort<true>(v, a, any);
  }
  return sorted ? 0 : SQ_ERROR;
}

// "append" and "push" are two names for one function. Here too the counts include the array
// itself, so "resize" with -2 needs a size and may take a filler.
const Reg kArrayDelegate[] = {
    {"len", default_delegate_len, 1, "a"},  {"append", array_append, 2, "a"},
    {"extend", array_extend, 2, "aa"},      {"push", array_append, 2, "a"},
    {"pop", array_pop, 1, "a"},             {"top", array_top, 1, "a"},
    {"insert", array_insert, 3, "an"},      {"remove", array_remove, 2, "an"},
    {"resize", array_resize, -2, "an"},     {"reverse", array_reverse, 1, "a"},
    {"sort", array_sort, -1, "ac"},         {"slice", array_slice, -1, "ann"},
    {"weakref", obj_delegate_weakref, 1, nullptr}, {"tostring", default_delegate_tostring, 1, "."},
    {"clear", obj_clear, 1, "."},           {nullptr, nullptr, 0, nullptr}};

// ----------------------------------------------------------------- strings

SQInteger string_slice(HSQUIRRELVM v) {
  const Value& s = Arg(v, 1);
  SQInteger slen = _string(s)->_len, sidx, eidx;
  SliceParams(v, slen, sidx, eidx);
  if (eidx < sidx) return sq_throwerror(v, "wrong indexes");
  // Stricter than array_slice: a start that is still negative after counting from the end is an
  // error, so "abc".slice(-5) fails. The start needs no upper check, because it is at most eidx,
  // which is at most slen. Equal indexes give an empty string.
  if (eidx > slen || sidx < 0) return sq_throwerror(v, "slice out of range");
  return Ret(v, Str(v, _stringval(s) + sidx, eidx - sidx));
}
SQInteger string_find(HSQUIRRELVM v) {
  const Value& s = Arg(v, 1);
  const Value& sub = Arg(v, 2);
  SQInteger start = 0;
  if (NArgs(v) > 2) sq_getinteger(v, 3, &start);
  // A start outside the string is no error; the result is null, just as for text that is not
  // found. An empty string therefore never yields a match.
  if (_string(s)->_len > start && start >= 0) {
    const char* ret = strstr(_stringval(s) + start, _stringval(sub));
    // The position counts from the beginning of the string, not from start: "abcabc".find("bc", 2)
    // gives 4.
    if (ret) return Ret(v, Value(SQInteger(ret - _stringval(s))));
  }
  return 0;
}
// Case conversion as the C library does it for signed characters in the
// "C" locale: bytes from 0x80 up stay as they are.
SQInteger StringCase(HSQUIRRELVM v, int (*conv)(int)) {
  const Value& s = Arg(v, 1);
  SQInteger len = _string(s)->_len;
  // The buffer belongs to the shared state, so its content must be made into a string before
  // anything else asks for scratch space.
  char* out = v->_ss->Scratch(size_t(len) + 1);
  for (SQInteger i = 0; i < len; ++i) {
    // The C functions are defined for unsigned character values and EOF, so a negative char must
    // not reach them.
    auto c = static_cast<unsigned char>(_stringval(s)[i]);
    out[i] = c < 0x80 ? char(conv(c)) : char(c);
  }
  return Ret(v, Str(v, out, len));
}
SQInteger string_tolower(HSQUIRRELVM v) { return StringCase(v, tolower); }
SQInteger string_toupper(HSQUIRRELVM v) { return StringCase(v, toupper); }

// Spaces inside a mask have no meaning: " s n  n" reads as "snn".
const Reg kStringDelegate[] = {
    {"len", default_delegate_len, 1, "s"},          {"tointeger", default_delegate_tointeger, 1, "s"},
    {"tofloat", default_delegate_tofloat, 1, "s"},  {"tostring", default_delegate_tostring, 1, "."},
    {"slice", string_slice, -1, " s n  n"},         {"find", string_find, -2, "s s n "},
    {"tolower", string_tolower, 1, "s"},            {"toupper", string_toupper, 1, "s"},
    {"weakref", obj_delegate_weakref, 1, nullptr},  {nullptr, nullptr, 0, nullptr}};

// The mask "n|b" admits booleans as well, which is what the OT_BOOL cases of the two conversions
// serve: true gives 1 or 1.0.
const Reg kNumberDelegate[] = {
    {"tointeger", default_delegate_tointeger, 1, "n|b"}, {"tofloat", default_delegate_tofloat, 1, "n|b"},
    {"tostring", default_delegate_tostring, 1, "."},     {"tochar", number_delegate_tochar, 1, "n|b"},
    {"weakref", obj_delegate_weakref, 1, nullptr},       {nullptr, nullptr, 0, nullptr}};

// --------------------------------------------------------------- functions

SQInteger closure_call(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_call(v, sq_gettop(v) - 1, SQTrue, SQTrue)) ? 1 : SQ_ERROR; }
// The function lies at the bottom of the stack and the rest are its arguments, the first being its
// this object: f.pcall(env, 1) has three entries and passes two. SQFalse keeps the error handler
// from being called, but an error still makes this call fail.
SQInteger closure_pcall(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_call(v, sq_gettop(v) - 1, SQTrue, SQFalse)) ? 1 : SQ_ERROR; }
SQInteger ArrayCall(HSQUIRRELVM v, bool raiseerror) {
  ValueArray params = _array(Arg(v, 2))->_values;
  // Reserves room for the function and all its arguments before the first push.
  if (!v->EnsureStack(SQInteger(params.size()) + 1)) return SQ_ERROR;
  // sq_call expects the function below its arguments. The array's first element becomes the this
  // object, so acall([env, 1]) matches call(env, 1).
  v->Push(Value(Arg(v, 1)));
  for (auto& p : params) v->Push(p);
  return SQ_SUCCEEDED(sq_call(v, SQInteger(params.size()), SQTrue, raiseerror ? SQTrue : SQFalse)) ? 1 : SQ_ERROR;
}
SQInteger closure_acall(HSQUIRRELVM v) { return ArrayCall(v, true); }
SQInteger closure_pacall(HSQUIRRELVM v) { return ArrayCall(v, false); }
// Produces a new closure bound to the given object; the original stays as it is.
SQInteger closure_bindenv(HSQUIRRELVM v) { return SQ_FAILED(sq_bindenv(v, 1)) ? SQ_ERROR : 1; }
SQInteger closure_getinfos(HSQUIRRELVM v) {
  const Value& o = Arg(v, 1);
  auto* res = new SQTable(v->_ss, 4);
  Value r(OT_TABLE, res);
  if (sqtype(o) == OT_CLOSURE) {
    SQFunctionProto* f = _closure(o)->_function;
    // Variable arguments add one entry, filled with "..." in the last place: two named parameters
    // plus varargs give an array of 3 with "..." at index 2.
    SQInteger nparams = SQInteger(f->_parameters.size()) + (f->_varparams ? 1 : 0);
    auto* params = new SQArray(v->_ss, nparams);
    Value p(OT_ARRAY, params);
    for (size_t n = 0; n < f->_parameters.size(); ++n) params->_values[n] = f->_parameters[n];
    if (f->_varparams) params->_values[size_t(nparams - 1)] = Str(v, "...");
    res->NewSlot(Str(v, "native"), Value(false));
    res->NewSlot(Str(v, "name"), f->_name);
    res->NewSlot(Str(v, "src"), f->_sourcename);
    res->NewSlot(Str(v, "parameters"), p);
    res->NewSlot(Str(v, "varargs"), Value(f->_varparams));
  } else {
    SQNativeClosure* nc = _nativeclosure(o);
    res->NewSlot(Str(v, "native"), Value(true));
    res->NewSlot(Str(v, "name"), nc->_name);
    res->NewSlot(Str(v, "paramscheck"), Value(nc->_nparamscheck));
    // Stays null for a native function registered without a type mask, so the slot is present
    // either way.
    Value typecheck;
    if (!nc->_typecheck.empty()) {
      auto* tc = new SQArray(v->_ss, SQInteger(nc->_typecheck.size()));
      typecheck = Value(OT_ARRAY, tc);
      for (size_t n = 0; n < nc->_typecheck.size(); ++n) tc->_values[n] = Value(nc->_typecheck[n]);
    }
    res->NewSlot(Str(v, "typecheck"), typecheck);
  }
  return Ret(v, r);
}

const Reg kClosureDelegate[] = {
    {"call", closure_call, -1, "c"},          {"pcall", closure_pcall, -1, "c"},
    {"acall", closure_acall, 2, "ca"},        {"pacall", closure_pacall, 2, "ca"},
    {"weakref", obj_delegate_weakref, 1, nullptr}, {"tostring", default_delegate_tostring, 1, "."},
    {"bindenv", closure_bindenv, 2, "c x|y|t"}, {"getinfos", closure_getinfos, 1, "c"},
    {nullptr, nullptr, 0, nullptr}};

SQInteger generator_getstatus(HSQUIRRELVM v) {
  // Indexed directly by _state, so the order must match the values of the generator's states.
  static const char* const kNames[] = {"running", "suspended", "dead"};
  return Ret(v, Str(v, kNames[_generator(Arg(v, 1))->_state]));
}

const Reg kGeneratorDelegate[] = {
    {"getstatus", generator_getstatus, 1, "g"}, {"weakref", obj_delegate_weakref, 1, nullptr},
    {"tostring", default_delegate_tostring, 1, "."}, {nullptr, nullptr, 0, nullptr}};

// ----------------------------------------------------------------- threads

SQInteger thread_call(HSQUIRRELVM v) {
  HSQUIRRELVM thread = _thread(Arg(v, 1));
  if (sq_getvmstate(thread) != SQ_VMSTATE_IDLE || sq_gettop(thread) < 1) {
    // the thread's stack holds a running call, not a function to call; the
    // caller gets whatever that thread raised last (usually null)
    v->_lasterror = thread->_lasterror;
    return SQ_ERROR;
  }
  // The count includes the thread object, whose place the root table takes as the this object, so
  // it fits unchanged: th.call(5, 6) has three entries and passes the root table, 5 and 6.
  SQInteger nparams = sq_gettop(v);
  if (!thread->EnsureStack(nparams + 1)) {
    v->_lasterror = thread->_lasterror;
    return SQ_ERROR;
  }
  thread->Push(thread->_roottable);
  for (SQInteger i = 2; i < nparams + 1; ++i) sq_move(thread, v, i);
  if (SQ_SUCCEEDED(sq_call(thread, nparams, SQTrue, SQFalse))) {
    sq_move(v, thread, -1);
    // Takes off just the result; the function stays on the thread's stack, so a thread that has
    // finished can be called again.
    sq_pop(thread, 1);
    return 1;
  }
  // The two VMs keep separate errors, so the thread's error is copied for the caller to see.
  v->_lasterror = thread->_lasterror;
  return SQ_ERROR;
}
SQInteger thread_wakeup(HSQUIRRELVM v) {
  HSQUIRRELVM thread = _thread(Arg(v, 1));
  SQInteger state = sq_getvmstate(thread);
  if (state == SQ_VMSTATE_IDLE) return sq_throwerror(v, "cannot wakeup a idle thread");
  if (state == SQ_VMSTATE_RUNNING) return sq_throwerror(v, "cannot wakeup a running thread");
  SQBool wakeupret = sq_gettop(v) > 1 ? SQTrue : SQFalse;
  // The value must be on the thread's stack before it resumes, where it becomes the result of the
  // suspend() call it was waiting in.
  if (wakeupret) sq_move(thread, v, 2);
  if (SQ_SUCCEEDED(sq_wakeupvm(thread, wakeupret, SQTrue, SQTrue, SQFalse))) {
    sq_move(v, thread, -1);
    sq_pop(thread, 1);
    // Idle means that the thread's function has ended, so the stack is cut back to the function
    // for the next call. If the thread suspended again, its stack holds a live call and must not
    // be trimmed.
    if (sq_getvmstate(thread) == SQ_VMSTATE_IDLE) sq_settop(thread, 1);
    return 1;
  }
  sq_settop(thread, 1);
  v->_lasterror = thread->_lasterror;
  return SQ_ERROR;
}
SQInteger thread_getstatus(HSQUIRRELVM v) {
  static const char* const kNames[] = {"idle", "running", "suspended"};
  const SQInteger state = sq_getvmstate(_thread(Arg(v, 1)));
  // A reference into the shared state: the name string is made at the first request and then
  // reused for every thread. The state also indexes kNames, so both must follow the order of the
  // SQ_VMSTATE values.
  Value& name = v->_ss->_statenames[state];
  if (sqtype(name) == OT_NULL) name = Str(v, kNames[state]);
  return Ret(v, name);
}

const Reg kThreadDelegate[] = {
    {"call", thread_call, -1, "v"},           {"wakeup", thread_wakeup, -1, "v"},
    {"getstatus", thread_getstatus, 1, "v"},  {"weakref", obj_delegate_weakref, 1, nullptr},
    {"tostring", default_delegate_tostring, 1, "."}, {nullptr, nullptr, 0, nullptr}};

// ----------------------------------------------------------------- classes

SQInteger class_getattributes(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getattributes(v, -2)) ? 1 : SQ_ERROR; }
SQInteger class_setattributes(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_setattributes(v, -3)) ? 1 : SQ_ERROR; }
// Creates the instance without running the class's constructor.
SQInteger class_instance(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_createinstance(v, -1)) ? 1 : SQ_ERROR; }
SQInteger instance_getclass(HSQUIRRELVM v) { return SQ_SUCCEEDED(sq_getclass(v, 1)) ? 1 : SQ_ERROR; }

const Reg kClassDelegate[] = {
    {"getattributes", class_getattributes, 2, "y."}, {"setattributes", class_setattributes, 3, "y.."},
    {"rawin", container_rawexists, 2, "y"},          {"weakref", obj_delegate_weakref, 1, nullptr},
    {"tostring", default_delegate_tostring, 1, "."}, {"instance", class_instance, 1, "y"},
    {nullptr, nullptr, 0, nullptr}};

const Reg kInstanceDelegate[] = {
    {"getclass", instance_getclass, 1, "x"},         {"rawin", container_rawexists, 2, "x"},
    {"weakref", obj_delegate_weakref, 1, nullptr},   {"tostring", default_delegate_tostring, 1, "."},
    {nullptr, nullptr, 0, nullptr}};

const Reg kWeakrefDelegate[] = {
    {"ref", weakref_ref, 1, "r"}, {"weakref", obj_delegate_weakref, 1, nullptr},
    {"tostring", default_delegate_tostring, 1, "."}, {nullptr, nullptr, 0, nullptr}};

// Adds the functions of a list to t. The name and the parameter check are applied to the closure
// while it is on top of the stack, so both must come before the pop; by then the table holds the
// closure.
void RegisterInto(HSQUIRRELVM v, SQTable* t, const Reg* regs) {
  for (const Reg* r = regs; r->name; ++r) {
    sq_newclosure(v, r->f, 0);
    sq_setnativeclosurename(v, -1, r->name);
    sq_setparamscheck(v, r->nparams, r->mask);
    t->NewSlot(Str(v, r->name), v->Top());
    v->Pop();
  }
}

}  // namespace

// Creates one method table per kind of value and stores it in the shared state, where it serves
// all threads of that state. Entries are placed by their 'which' value, so their order in the list
// does not matter.
void InitDefaultDelegates(SQVM* v) {
  struct Entry {
    DefaultDelegate which;
    const Reg* regs;
  };
  static const Entry kEntries[] = {
      {DD_TABLE, kTableDelegate},         {DD_ARRAY, kArrayDelegate},       {DD_STRING, kStringDelegate},
      {DD_NUMBER, kNumberDelegate},       {DD_CLOSURE, kClosureDelegate},   {DD_GENERATOR, kGeneratorDelegate},
      {DD_THREAD, kThreadDelegate},       {DD_CLASS, kClassDelegate},       {DD_INSTANCE, kInstanceDelegate},
      {DD_WEAKREF, kWeakrefDelegate}};
  for (const Entry& e : kEntries) {
    auto* t = new SQTable(v->_ss, 0);
    // Stored before it is filled, so the shared state already owns the table while closures and
    // strings are being created.
    v->_ss->_ddels[e.which] = Value(OT_TABLE, t);
    RegisterInto(v, t, e.regs);
  }
}

// Fills the root table that v has at this moment, which must already be a table. Besides the
// functions it sets constants with the byte sizes of characters, integers and floats, from which a
// script can tell the number ranges of this build.
void RegisterBaseLibrary(SQVM* v) {
  SQTable* root = _table(v->_roottable);
  RegisterInto(v, root, kGlobals);
  root->NewSlot(Str(v, "_version_"), Str(v, SQUIRREL_VERSION));
  root->NewSlot(Str(v, "_charsize_"), Value(SQInteger(sizeof(SQChar))));
  root->NewSlot(Str(v, "_intsize_"), Value(SQInteger(sizeof(SQInteger))));
  root->NewSlot(Str(v, "_floatsize_"), Value(SQInteger(sizeof(SQFloat))));
}
