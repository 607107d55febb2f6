// Containers, strings, classes and the cycle collector.
#include "squirrel/Object.h"
#include "squirrel/Vm.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

SQRefCounted::~SQRefCounted() {
  if (_weakref) {
    _weakref->_obj._type = OT_NULL;
    _weakref->_obj._unVal.pUserPointer = nullptr;
  }
}

SQInteger FloatToInt(SQFloat f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return SQInteger(f);
}

bool IsFalse(const SQObject& o) {
  switch (sqtype(o)) {
    case OT_NULL: return true;
    case OT_INTEGER: return _integer(o) == 0;
    case OT_FLOAT: return _float(o) == 0.0f;
    case OT_BOOL: return _integer(o) == 0;
    default: return false;
  }
}

const char* TypeName(SQObjectType t) {
  switch (t) {
    case OT_NULL: return "null";
    case OT_INTEGER: return "integer";
    case OT_FLOAT: return "float";
    case OT_BOOL: return "bool";
    case OT_STRING: return "string";
    case OT_TABLE: return "table";
    case OT_ARRAY: return "array";
    case OT_USERDATA: return "userdata";
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: return "function";
    case OT_GENERATOR: return "generator";
    case OT_USERPOINTER: return "userpointer";
    case OT_THREAD: return "thread";
    case OT_FUNCPROTO: return "function";
    case OT_CLASS: return "class";
    case OT_INSTANCE: return "instance";
    case OT_WEAKREF: return "weakref";
  }
  return "unknown";
}

static const char* const kMetaNames[MT_LAST] = {
    "_add", "_sub", "_mul", "_div", "_unm", "_modulo", "_set", "_get", "_typeof", "_nexti",
    "_cmp", "_call", "_cloned", "_newslot", "_delslot", "_tostring", "_newmember", "_inherited"};
const char* MetaMethodName(int mm) { return kMetaNames[mm]; }

static SQHash HashBytes(const std::string& s) {
  SQHash h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

SQString::SQString(std::string v) : s(std::move(v)) {}

SQHash SQString::Hash() const {
  if (!_hashed) {
    _hash = HashBytes(s);
    _hashed = true;
  }
  return _hash;
}

Value SQString::Make(std::string v) {
  return Value(OT_STRING, new SQString(std::move(v)));
}

std::string NumberToString(const SQObject& o) {
  char buf[64];
  if (sqtype(o) == OT_INTEGER)
    snprintf(buf, sizeof buf, "%d", int(_integer(o)));
  else
    snprintf(buf, sizeof buf, "%g", double(_float(o)));
  return buf;
}

Value MakeWeakRef(const SQObject& o) {
  if (!ISREFCOUNTED(sqtype(o))) return Value(o);
  SQRefCounted* rc = _refcounted(o);
  if (!rc->_weakref) {
    rc->_weakref = new SQWeakRef();
    rc->_weakref->_obj = o;
  }
  return Value(OT_WEAKREF, rc->_weakref);
}

// ---------------------------------------------------------------- collectable

Collectable::Collectable(SharedState* ss) : _ss(ss) { ss->Link(this); }
Collectable::~Collectable() { _ss->Unlink(this); }

void SharedState::Link(Collectable* o) {
  o->_gcnext = _gcchain;
  if (_gcchain) _gcchain->_gcprev = o;
  _gcchain = o;
  ++_gccount;
}

void SharedState::Unlink(Collectable* o) {
  if (o->_gcprev) o->_gcprev->_gcnext = o->_gcnext;
  else _gcchain = o->_gcnext;
  if (o->_gcnext) o->_gcnext->_gcprev = o->_gcprev;
  --_gccount;
}

static void CountInner(const SQObject& o, void*) {
  if (!ISREFCOUNTED(sqtype(o))) return;
  switch (sqtype(o)) {
    case OT_STRING: case OT_WEAKREF: case OT_FUNCPROTO: return;
    default: static_cast<Collectable*>(_refcounted(o))->_gcrefs--;
  }
}

static void MarkInner(const SQObject& o, void* ctx) {
  if (!ISREFCOUNTED(sqtype(o))) return;
  switch (sqtype(o)) {
    case OT_STRING: case OT_WEAKREF: case OT_FUNCPROTO: return;
    default: break;
  }
  auto* c = static_cast<Collectable*>(_refcounted(o));
  if (c->_gcmark) return;
  c->_gcmark = true;
  static_cast<std::vector<Collectable*>*>(ctx)->push_back(c);
}

// Objects referenced from outside the collectable graph (machine stacks held
// by the host, handles, native temporaries) keep what they reach alive;
// everything else that is still allocated only lives through cycles.
SQInteger SharedState::CollectCycles() {
  for (Collectable* o = _gcchain; o; o = o->_gcnext) {
    o->_gcrefs = SQInteger(o->_uiRef);
    o->_gcmark = false;
  }
  for (Collectable* o = _gcchain; o; o = o->_gcnext) o->Visit(CountInner, nullptr);
  std::vector<Collectable*> work;
  for (Collectable* o = _gcchain; o; o = o->_gcnext)
    if (o->_gcrefs > 0 && !o->_gcmark) {
      o->_gcmark = true;
      work.push_back(o);
    }
  while (!work.empty()) {
    Collectable* o = work.back();
    work.pop_back();
    o->Visit(MarkInner, &work);
  }
  std::vector<Collectable*> garbage;
  for (Collectable* o = _gcchain; o; o = o->_gcnext)
    if (!o->_gcmark) garbage.push_back(o);
  for (Collectable* o : garbage) o->AddRef();
  for (Collectable* o : garbage) o->Clear();
  for (Collectable* o : garbage) o->Release();
  _gcthreshold = std::max<SQInteger>(4096, _gccount * 2);
  return SQInteger(garbage.size());
}

void SharedState::DestroyAll() {
  _closing = true;
  std::vector<Collectable*> all;
  for (Collectable* o = _gcchain; o; o = o->_gcnext) all.push_back(o);
  for (Collectable* o : all) o->AddRef();
  for (Collectable* o : all) o->Clear();
  for (Collectable* o : all) o->Release();
}

int SharedState::MetaMethodIndex(const SQObject& name) const {
  if (sqtype(name) != OT_STRING) return -1;
  for (int i = 0; i < MT_LAST; ++i)
    if (str(_metamethodnames[i]) == str(name)) return i;
  return -1;
}

// ---------------------------------------------------------------------- table

static SQHash HashKey(const SQObject& k) {
  switch (sqtype(k)) {
    case OT_STRING: return _string(k)->Hash();
    case OT_INTEGER: case OT_BOOL: return SQHash(_integer(k)) * 2654435761u;
    case OT_FLOAT: {
      uint32_t bits;
      std::memcpy(&bits, &_float(k), 4);
      return bits * 2654435761u;
    }
    default: return SQHash(reinterpret_cast<uintptr_t>(_rawptr(k)) >> 3);
  }
}

static bool KeyEqual(const SQObject& a, const SQObject& b) {
  if (sqtype(a) != sqtype(b)) return false;
  switch (sqtype(a)) {
    case OT_STRING: return _string(a) == _string(b) || str(a) == str(b);
    case OT_INTEGER: case OT_BOOL: return _integer(a) == _integer(b);
    case OT_FLOAT: return _float(a) == _float(b);
    default: return _rawptr(a) == _rawptr(b);
  }
}

SQTable::SQTable(SharedState* ss) : Collectable(ss) {}
SQTable::~SQTable() { SetDelegate(nullptr); }

void SQTable::SetDelegate(SQTable* d) {
  if (d) d->AddRef();
  SQTable* old = _delegate;
  _delegate = d;
  if (old) old->Release();
}

SQInteger SQTable::Find(const SQObject& key) const {
  if (_buckets.empty()) return -1;
  SQInteger i = _buckets[HashKey(key) & (_buckets.size() - 1)];
  while (i >= 0) {
    if (KeyEqual(_nodes[size_t(i)].key, key)) return i;
    i = _nodes[size_t(i)].next;
  }
  return -1;
}

bool SQTable::Get(const SQObject& key, Value& val) const {
  SQInteger i = Find(key);
  if (i < 0) return false;
  val = _nodes[size_t(i)].val;
  return true;
}

bool SQTable::Set(const SQObject& key, const SQObject& val) {
  SQInteger i = Find(key);
  if (i < 0) return false;
  _nodes[size_t(i)].val = val;
  return true;
}

void SQTable::Rehash(size_t nbuckets) {
  std::vector<Node> old;
  old.swap(_nodes);
  _buckets.assign(nbuckets, -1);
  _nodes.reserve(nbuckets);
  _count = 0;
  _freelist = -1;
  for (Node& n : old) {
    if (sqtype(n.key) == OT_NULL) continue;
    SQInteger idx = SQInteger(_nodes.size());
    size_t b = HashKey(n.key) & (nbuckets - 1);
    _nodes.push_back(Node{std::move(n.key), std::move(n.val), _buckets[b]});
    _buckets[b] = idx;
    ++_count;
  }
  _used = SQInteger(_nodes.size());
}

bool SQTable::NewSlot(const SQObject& key, const SQObject& val) {
  SQInteger i = Find(key);
  if (i >= 0) {
    _nodes[size_t(i)].val = val;
    return true;
  }
  if (_count >= kMaxContainerSize) return false;
  if (_freelist < 0 && size_t(_count + 1) > _buckets.size()) Rehash(_buckets.empty() ? 4 : _buckets.size() * 2);
  size_t b = HashKey(key) & (_buckets.size() - 1);
  SQInteger idx;
  if (_freelist >= 0) {
    idx = _freelist;
    _freelist = _nodes[size_t(idx)].next;
  } else {
    idx = SQInteger(_nodes.size());
    _nodes.push_back(Node{});
  }
  Node& n = _nodes[size_t(idx)];
  n.key = key;
  n.val = val;
  n.next = _buckets[b];
  _buckets[b] = idx;
  ++_count;
  return true;
}

bool SQTable::Remove(const SQObject& key) {
  if (_buckets.empty()) return false;
  size_t b = HashKey(key) & (_buckets.size() - 1);
  SQInteger* link = &_buckets[b];
  while (*link >= 0) {
    Node& n = _nodes[size_t(*link)];
    if (KeyEqual(n.key, key)) {
      SQInteger idx = *link;
      *link = n.next;
      Value k = std::move(n.key), v = std::move(n.val);
      n.key.Null();
      n.val.Null();
      n.next = _freelist;
      _freelist = idx;
      --_count;
      return true;
    }
    link = &n.next;
  }
  return false;
}

SQInteger SQTable::Next(SQInteger iter, Value& key, Value& val) const {
  for (SQInteger i = iter < 0 ? 0 : iter; i < SQInteger(_nodes.size()); ++i) {
    const Node& n = _nodes[size_t(i)];
    if (sqtype(n.key) == OT_NULL) continue;
    key = n.key;
    val = n.val;
    return i + 1;
  }
  return -1;
}

SQTable* SQTable::CloneTable() const {
  auto* t = new SQTable(_ss);
  for (const Node& n : _nodes)
    if (sqtype(n.key) != OT_NULL) t->NewSlot(n.key, n.val);
  t->SetDelegate(_delegate);
  return t;
}

void SQTable::ClearSlots() {
  std::vector<Node> old;
  old.swap(_nodes);
  _buckets.clear();
  _count = 0;
  _used = 0;
  _freelist = -1;
}

void SQTable::Clear() {
  ClearSlots();
  SetDelegate(nullptr);
}

void SQTable::Visit(Visitor fn, void* ctx) {
  for (Node& n : _nodes) {
    fn(n.key, ctx);
    fn(n.val, ctx);
  }
  if (_delegate) {
    SQObject d;
    d._type = OT_TABLE;
    d._unVal.pTable = _delegate;
    fn(d, ctx);
  }
}

// --------------------------------------------------------------- other types

void SQArray::Visit(Visitor fn, void* ctx) {
  for (auto& v : _values) fn(v, ctx);
}

SQUserData::~SQUserData() {
  if (_hook) _hook(_data.data(), SQInteger(_data.size()));
  if (_delegate) _delegate->Release();
}
void SQUserData::Clear() {
  if (_delegate) {
    SQTable* d = _delegate;
    _delegate = nullptr;
    d->Release();
  }
}
void SQUserData::Visit(Visitor fn, void* ctx) {
  if (!_delegate) return;
  SQObject d;
  d._type = OT_TABLE;
  d._unVal.pTable = _delegate;
  fn(d, ctx);
}

SQInteger SQFunctionProto::LineAt(SQInteger ip) const {
  if (_lines.empty()) return 0;
  if (ip < 0) ip = 0;
  if (size_t(ip) >= _lines.size()) ip = SQInteger(_lines.size()) - 1;
  return _lines[size_t(ip)];
}

SQClosure::SQClosure(SharedState* ss, SQFunctionProto* p) : Collectable(ss), _proto(OT_FUNCPROTO, p) {}
void SQClosure::Clear() {
  std::vector<Value>().swap(_outers);
  std::vector<Value>().swap(_defaults);
  _env.Null();
}
void SQClosure::Visit(Visitor fn, void* ctx) {
  for (auto& v : _outers) fn(v, ctx);
  for (auto& v : _defaults) fn(v, ctx);
}

void SQNativeClosure::Clear() {
  std::vector<Value>().swap(_outers);
  _env.Null();
}
void SQNativeClosure::Visit(Visitor fn, void* ctx) {
  for (auto& v : _outers) fn(v, ctx);
}

void SQGenerator::Kill() {
  _state = eDead;
  std::vector<Value>().swap(_stack);
  std::vector<Value>().swap(_vargs);
  _traps.clear();
}
void SQGenerator::Clear() {
  Kill();
  _closure.Null();
}
void SQGenerator::Visit(Visitor fn, void* ctx) {
  fn(_closure, ctx);
  for (auto& v : _stack) fn(v, ctx);
  for (auto& v : _vargs) fn(v, ctx);
}

// --------------------------------------------------------------------- class

SQClass::SQClass(SharedState* ss, SQClass* base) : Collectable(ss), _base(base) {
  _members = new SQTable(ss);
  _members->AddRef();
  if (!base) return;
  base->AddRef();
  _defaultvalues = base->_defaultvalues;
  _methods = base->_methods;
  for (int i = 0; i < MT_LAST; ++i) _metamethods[i] = base->_metamethods[i];
  Value k, v;
  for (SQInteger it = 0; (it = base->_members->Next(it, k, v)) >= 0;) _members->NewSlot(k, v);
  _typetag = base->_typetag;
  _udsize = base->_udsize;
  _hook = base->_hook;
}

SQClass::~SQClass() { Clear(); }

void SQClass::Clear() {
  if (_members) {
    SQTable* m = _members;
    _members = nullptr;
    m->Release();
  }
  if (_base) {
    SQClass* b = _base;
    _base = nullptr;
    b->Release();
  }
  std::vector<ClassMember>().swap(_defaultvalues);
  std::vector<ClassMember>().swap(_methods);
  for (auto& m : _metamethods) m.Null();
  _attributes.Null();
}

void SQClass::Visit(Visitor fn, void* ctx) {
  SQObject o;
  if (_members) {
    o._type = OT_TABLE;
    o._unVal.pTable = _members;
    fn(o, ctx);
  }
  if (_base) {
    o._type = OT_CLASS;
    o._unVal.pClass = _base;
    fn(o, ctx);
  }
  for (auto& m : _defaultvalues) { fn(m.val, ctx); fn(m.attrs, ctx); }
  for (auto& m : _methods) { fn(m.val, ctx); fn(m.attrs, ctx); }
  for (auto& m : _metamethods) fn(m, ctx);
  fn(_attributes, ctx);
}

bool SQClass::Get(const SQObject& key, Value& val) const {
  Value idx;
  if (!_members || !_members->Get(key, idx)) return false;
  SQInteger i = _integer(idx);
  val = (i & 1) ? _defaultvalues[size_t(i >> 1)].val : _methods[size_t(i >> 1)].val;
  return true;
}

bool SQClass::NewSlot(const SQObject& key, const SQObject& val, bool bstatic) {
  if (_locked || !_members) return false;
  Value idx;
  bool exists = _members->Get(key, idx);
  if (exists && (_integer(idx) & 1)) {
    _defaultvalues[size_t(_integer(idx) >> 1)].val = val;
    return true;
  }
  bool isfunc = sqtype(val) == OT_CLOSURE || sqtype(val) == OT_NATIVECLOSURE;
  if (isfunc) {
    int mm = _ss->MetaMethodIndex(key);
    if (mm >= 0) _metamethods[mm] = val;
  }
  if (isfunc || bstatic) {
    if (exists) {
      _methods[size_t(_integer(idx) >> 1)].val = val;
    } else {
      _members->NewSlot(key, Value(SQInteger(_methods.size() << 1)));
      _methods.push_back(ClassMember{Value(val), Value()});
    }
    return true;
  }
  if (exists) {
    // a method slot turned into a field: keep the slot a method (shared value)
    _methods[size_t(_integer(idx) >> 1)].val = val;
    return true;
  }
  _members->NewSlot(key, Value(SQInteger((_defaultvalues.size() << 1) | 1)));
  _defaultvalues.push_back(ClassMember{Value(val), Value()});
  return true;
}

bool SQClass::SetAttributes(const SQObject& key, const SQObject& val) {
  Value idx;
  if (!_members || !_members->Get(key, idx)) return false;
  SQInteger i = _integer(idx);
  ((i & 1) ? _defaultvalues[size_t(i >> 1)] : _methods[size_t(i >> 1)]).attrs = val;
  return true;
}

bool SQClass::GetAttributes(const SQObject& key, Value& out) const {
  Value idx;
  if (!_members || !_members->Get(key, idx)) return false;
  SQInteger i = _integer(idx);
  out = ((i & 1) ? _defaultvalues[size_t(i >> 1)] : _methods[size_t(i >> 1)]).attrs;
  return true;
}

SQInteger SQClass::Next(SQInteger iter, Value& key, Value& val) const {
  if (!_members) return -1;
  Value idx;
  SQInteger r = _members->Next(iter, key, idx);
  if (r < 0) return r;
  SQInteger i = _integer(idx);
  val = (i & 1) ? _defaultvalues[size_t(i >> 1)].val : _methods[size_t(i >> 1)].val;
  return r;
}

// ------------------------------------------------------------------ instance

SQInstance::SQInstance(SharedState* ss, SQClass* c) : Collectable(ss), _class{c} {
  c->AddRef();
  c->_locked = true;
  _values.reserve(c->_defaultvalues.size());
  for (auto& m : c->_defaultvalues) _values.push_back(m.val);
  _hook = c->_hook;
  if (c->_udsize > 0) {
    _udata.resize(size_t(c->_udsize));
    _userpointer = _udata.data();
  }
}

SQInstance::~SQInstance() {
  if (_hook) _hook(_userpointer, SQInteger(_udata.size()));
  Clear();
}

void SQInstance::Clear() {
  std::vector<Value>().swap(_values);
  if (_class) {
    SQClass* c = _class;
    _class = nullptr;
    c->Release();
  }
}

void SQInstance::Visit(Visitor fn, void* ctx) {
  for (auto& v : _values) fn(v, ctx);
  if (_class) {
    SQObject o;
    o._type = OT_CLASS;
    o._unVal.pClass = _class;
    fn(o, ctx);
  }
}

bool SQInstance::Get(const SQObject& key, Value& val) const {
  Value idx;
  if (!_class || !_class->_members || !_class->_members->Get(key, idx)) return false;
  SQInteger i = _integer(idx);
  if (i & 1) {
    if (size_t(i >> 1) >= _values.size()) return false;
    val = _values[size_t(i >> 1)];
  } else {
    val = _class->_methods[size_t(i >> 1)].val;
  }
  return true;
}

bool SQInstance::Set(const SQObject& key, const SQObject& val) {
  Value idx;
  if (!_class || !_class->_members || !_class->_members->Get(key, idx)) return false;
  SQInteger i = _integer(idx);
  if (!(i & 1) || size_t(i >> 1) >= _values.size()) return false;
  _values[size_t(i >> 1)] = val;
  return true;
}

bool SQInstance::InstanceOf(const SQClass* c) const {
  for (const SQClass* k = _class; k; k = k->_base)
    if (k == c) return true;
  return false;
}

SQInstance* SQInstance::CloneInstance() const {
  auto* n = new SQInstance(_ss, _class);
  n->_values = _values;
  // host-owned user pointers are not shared by clones (a _cloned hook may
  // bind a copy); inline user data is copied
  if (!_udata.empty()) n->_udata = _udata;
  return n;
}
