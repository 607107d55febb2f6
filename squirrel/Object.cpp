// Strings, containers, classes and the cycle collector.
#include "squirrel/Object.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include <unistd.h>

#include "squirrel/Vm.h"

// Keeps script values alive, shares equal strings and frees what nothing refers to. A count that
// reaches zero leads to DisposeObject, which destroys the object or queues it in the thread's open
// ReleaseBatch. Collectables sit in the chain of their SharedState from construction to
// destruction; CollectCycles follows their references through Visit and breaks dead cycles through
// Clear, so the two methods of a type have to agree on what it holds. Strings live in the shared
// StringTable and table nodes come from the shared block cache, so the SharedState must outlive
// its objects.
SQRefCounted::~SQRefCounted() {
  if (_weakref) {
    _weakref->_obj._type = OT_NULL;
    _weakref->_obj._unVal.pUserPointer = nullptr;
  }
}

// The target points back here without counting a reference. If the target still lives it must
// forget this object, and MakeWeakRef will make a new one when asked; if it died first, _obj is
// already null and nothing is touched.
SQWeakRef::~SQWeakRef() {
  if (ISREFCOUNTED(_obj._type)) _obj._unVal.pRefCounted->_weakref = nullptr;
}

const char* RawTypeName(SQInteger rawtype) {
  // The mask lets callers pass either a raw type or a full SQObjectType, as TypeName does.
  switch (_RAW_TYPE(rawtype)) {
    case _RT_NULL: return "null";
    case _RT_INTEGER: return "integer";
    case _RT_FLOAT: return "float";
    case _RT_BOOL: return "bool";
    case _RT_STRING: return "string";
    case _RT_TABLE: return "table";
    case _RT_ARRAY: return "array";
    case _RT_GENERATOR: return "generator";
    case _RT_CLOSURE:
    case _RT_NATIVECLOSURE:
    case _RT_FUNCPROTO: return "function";
    case _RT_USERDATA:
    case _RT_USERPOINTER: return "userdata";
    case _RT_THREAD: return "thread";
    case _RT_CLASS: return "class";
    case _RT_INSTANCE: return "instance";
    case _RT_WEAKREF: return "weakref";
    default: return nullptr;
  }
}

const char* TypeName(SQObjectType t) {
  const char* n = RawTypeName(t);
  return n ? n : "unknown";
}

// Indexed by MetaMethod, so the order must follow that enum: "_add" is MT_ADD, "_inherited" the
// last one before MT_LAST.
static const char* const kMetaNames[MT_LAST] = {
    "_add", "_sub", "_mul", "_div", "_unm", "_modulo", "_set", "_get", "_typeof", "_nexti",
    "_cmp", "_call", "_cloned", "_newslot", "_delslot", "_tostring", "_newmember", "_inherited"};
const char* MetaMethodName(int mm) { return kMetaNames[mm]; }

int FormatNumber(char* buf, size_t n, const SQObject& o) {
  if (sqtype(o) != OT_INTEGER) return snprintf(buf, n, "%g", double(_float(o)));
  // The longest result is "-2147483648", 11 characters and the terminator. Smaller buffers go
  // through snprintf, which cuts the text to fit.
  if (n < 12) return snprintf(buf, n, "%d", int(_integer(o)));
  // "%d" by hand: the digits backwards, then the sign and the digits in order
  char rev[10];
  int ndigits = 0;
  // Negating as unsigned also works for INT_MIN, which has no positive int: it becomes 2147483648,
  // whose ten digits just fill rev. For -40 the loop stores '0' then '4', and the text is written
  // as '-', '4', '0' with length 3.
  uint32_t u = _integer(o) < 0 ? 0u - uint32_t(_integer(o)) : uint32_t(_integer(o));
  do {
    rev[ndigits++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  int len = 0;
  if (_integer(o) < 0) buf[len++] = '-';
  while (ndigits) buf[len++] = rev[--ndigits];
  buf[len] = 0;
  return len;
}

bool IsEqual(const SQObject& a, const SQObject& b) {
  if (sqtype(a) == sqtype(b)) {
    switch (sqtype(a)) {
      case OT_NULL: return true;
      case OT_INTEGER:
      case OT_BOOL: return _integer(a) == _integer(b);
      // Floats are compared by their bits here: 0.0 and -0.0 differ, and a NaN equals one with the
      // same bits.
      case OT_FLOAT: return FloatBits(_float(a)) == FloatBits(_float(b));
      default: return _rawptr(a) == _rawptr(b);
    }
  }
  // Only an integer against a float gets this far as a numeric pair. The integer is rounded to a
  // float first, so 16777217 equals 16777216.0.
  if (sq_isnumeric(a) && sq_isnumeric(b)) return tofloat(a) == tofloat(b);
  return false;
}

// ------------------------------------------------------------------ strings

// Long strings are sampled: at most about 32 of their bytes take part.
SQHash HashString(const char* s, size_t len) {
  SQHash h = SQHash(len);
  // The step sets only the number of rounds, while the bytes are read one after another from the
  // front: 100 bytes give step 3 and 33 rounds over bytes 0 to 32. Long strings of one length with
  // the same beginning therefore share a hash, and Find's memcmp tells them apart.
  size_t step = (len >> 5) | 1;
  for (size_t l = len; l >= step; l -= step)
    h = h ^ ((h << 5) + (h >> 2) + SQHash(uint16_t(int16_t(static_cast<signed char>(*s++)))));
  return h;
}

// The number of slots must stay a power of two, as the hash is masked with the size less one.
StringTable::StringTable() { _slots.assign(256, nullptr); }

StringTable::~StringTable() {
  // strings still alive at close belong to no one any more
  for (SQString* s : _slots)
    while (s) {
      SQString* next = s->_next;
      s->~SQString();
      std::free(s);
      s = next;
    }
}

SQString* StringTable::Allocate(SharedState* ss, SQInteger len) {
  // Under a step budget the bytes of every string made count as well: a
  // loop that grows a string copies it whole each time, and back jumps
  // alone would let it copy gigabytes.
  if (ss != nullptr && ss->_steplimit != 0) ss->_steps += len / kStringBytesPerStep;
  // sizeof(SQString) already contains one byte of _val, which leaves room for the terminator. The
  // block comes from malloc, so it is given back by an explicit destructor call and free, not by
  // delete. The caller still has to fill in the text and the hash before Link.
  void* mem = std::malloc(sizeof(SQString) + size_t(len));
  if (!mem) throw std::bad_alloc();
  auto* s = new (mem) SQString();
  s->_ss = ss;
  s->_len = len;
  s->_val[len] = 0;
  return s;
}

SQString* StringTable::Find(const char* str, SQInteger len, SQHash h) const {
  for (SQString* s = _slots[h & (_slots.size() - 1)]; s; s = s->_next)
    if (s->_hash == h && s->_len == len && std::memcmp(s->_val, str, size_t(len)) == 0) return s;
  return nullptr;
}

SQString* StringTable::Link(SQString* s) {
  SQString** slot = &_slots[s->_hash & (_slots.size() - 1)];
  s->_next = *slot;
  *slot = s;
  // The chains stay short on average: the 257th string doubles the first 256 slots to 512.
  if (++_used > _slots.size()) Resize(_slots.size() * 2);
  return s;
}

SQString* StringTable::Add(SharedState* ss, const char* str, SQInteger len) {
  // A negative length means that the text ends at its zero byte. With an explicit length, zero
  // bytes may be part of the string.
  if (len < 0) len = SQInteger(strlen(str));
  SQHash h = HashString(str, size_t(len));
  // A string found here or made below is returned without a reference added. A new one has a count
  // of zero until the caller wraps it in a Value.
  if (SQString* found = Find(str, len, h)) return found;
  SQString* s = Allocate(ss, len);
  s->_hash = h;
  std::memcpy(s->_val, str, size_t(len));
  return Link(s);
}

SQString* StringTable::Concat(SharedState* ss, const char* a, SQInteger alen, const char* b, SQInteger blen) {
  SQInteger len = alen + blen;
  SQString* s = Allocate(ss, len);
  std::memcpy(s->_val, a, size_t(alen));
  std::memcpy(s->_val + alen, b, size_t(blen));
  s->_hash = HashString(s->_val, size_t(len));
  // An equal string already exists, so the new block is dropped. It was never linked, hence the
  // direct destruction instead of Destroy, which would search the table for it.
  if (SQString* found = Find(s->_val, len, s->_hash)) {
    s->~SQString();
    std::free(s);
    return found;
  }
  return Link(s);
}

void StringTable::Remove(SQString* str) {
  // Walking the address of each link, not the string, lets the first string of a chain be unhooked
  // in the same way as a later one.
  SQString** link = &_slots[str->_hash & (_slots.size() - 1)];
  for (; *link; link = &(*link)->_next)
    if (*link == str) {
      *link = str->_next;
      --_used;
      return;
    }
}

void StringTable::Resize(size_t slots) {
  // The new slots are allocated before anything changes, so if that fails the table is still
  // whole. Relinking uses the stored hashes and allocates nothing.
  std::vector<SQString*> old(slots, nullptr);
  old.swap(_slots);
  for (SQString* s : old)
    while (s) {
      SQString* next = s->_next;
      SQString** slot = &_slots[s->_hash & (_slots.size() - 1)];
      s->_next = *slot;
      *slot = s;
      s = next;
    }
}

void SQString::Destroy() {
  // Remove comes first because it reads the string's hash and chain link.
  _ss->_strings.Remove(this);
  this->~SQString();
  std::free(this);
}

Value MakeString(SharedState* ss, const char* s, SQInteger len) {
  // A null pointer gives a null value, not an empty string.
  if (!s) return Value();
  return Value(OT_STRING, ss->_strings.Add(ss, s, len));
}

Value MakeWeakRef(const SQObject& o) {
  // Numbers, null and other uncounted values have no lifetime to watch, so they come back
  // unchanged.
  if (!ISREFCOUNTED(sqtype(o))) return Value(o);
  SQRefCounted* rc = _refcounted(o);
  // An object has at most one weak reference object, shared by everyone who asks. It stores the
  // target in a plain SQObject, which does not raise the target's count.
  if (!rc->_weakref) {
    rc->_weakref = new SQWeakRef();
    rc->_weakref->_obj = o;
  }
  return Value(OT_WEAKREF, rc->_weakref);
}

// ------------------------------------------------------------------ release

namespace {

// The objects waiting on this thread, those of each open batch above those
// of the batch it was opened in; the list keeps its room from one release
// to the next.
thread_local std::vector<SQRefCounted*> t_dying;
thread_local int t_openbatches = 0;

// A dying object's weak references read null from the moment it waits.
void CutWeakRef(SQRefCounted* p) {
  // Both directions are cut. A script can then no longer reach an object whose count is already
  // zero, and neither destructor finds a pointer to the other.
  SQWeakRef* w = p->_weakref;
  if (!w) return;
  w->_obj._type = OT_NULL;
  w->_obj._unVal.pUserPointer = nullptr;
  p->_weakref = nullptr;
}

}  // namespace

// The waiting objects below _base belong to outer batches, and this batch leaves them alone.
ReleaseBatch::ReleaseBatch() : _base(t_dying.size()) { ++t_openbatches; }

ReleaseBatch::~ReleaseBatch() {
  // the batch's part of the list is a stack whose top is the next to go:
  // each object's releases are turned over as they come, so the first of
  // them goes first
  std::vector<SQRefCounted*>& dying = t_dying;
  // With A, B, C waiting, the list becomes C, B, A and A is popped first. If destroying A queues
  // A1 and A2, that part is turned to A2, A1, so A1 goes next and B only after both.
  std::reverse(dying.begin() + std::ptrdiff_t(_base), dying.end());
  while (dying.size() > _base) {
    SQRefCounted* p = dying.back();
    // Popped before Destroy, so that whatever the object releases lands on top of the list from
    // mark upward.
    dying.pop_back();
    const size_t mark = dying.size();
    p->Destroy();
    std::reverse(dying.begin() + std::ptrdiff_t(mark), dying.end());
  }
  // The batch counts as open until the list is drained, so releases made by the destructors above
  // wait in it instead of nesting.
  --t_openbatches;
}

bool ReleaseBatch::Open() { return t_openbatches > 0; }

void DisposeObject(SQObjectType t, SQRefCounted* p) {
  if (t == OT_STRING || t == OT_WEAKREF) {  // they hold no references
    p->Destroy();
    return;
  }
  if (!t_openbatches) {
    // The outermost release opens the batch: what p lets go of is queued while p is destroyed, and
    // the batch's destructor then works through the queue.
    ReleaseBatch batch;
    p->Destroy();
    return;
  }
  try {
    // Releases run inside destructors, where an escaping exception would end the program, so a
    // failed push falls back to direct destruction.
    t_dying.push_back(p);
  } catch (const std::bad_alloc&) {  // no room to wait: destroyed at once
    p->Destroy();
    return;
  }
  CutWeakRef(p);
}

// ------------------------------------------------------------- collectables

Collectable::Collectable(SharedState* ss) : _ss(ss) { ss->Link(this); }
// Runs after the destructor of the derived type, so an object is still in the chain while its
// contents are being released.
Collectable::~Collectable() { _ss->Unlink(this); }

static bool IsCollectableType(SQObjectType t) {
  // Strings, weak references and function protos are counted but not in the chain; the collector
  // does not look inside them.
  switch (t) {
    case OT_TABLE: case OT_ARRAY: case OT_USERDATA: case OT_CLOSURE: case OT_NATIVECLOSURE:
    case OT_GENERATOR: case OT_THREAD: case OT_CLASS: case OT_INSTANCE: return true;
    default: return false;
  }
}

static Collectable* AsCollectable(const SQObject& o) {
  // The downcast is valid only for the types checked here, because the other counted objects have
  // no Collectable part.
  return IsCollectableType(sqtype(o)) ? static_cast<Collectable*>(_refcounted(o)) : nullptr;
}

static void VisitCollectable(Collectable* c, Visitor fn, void* ctx, SQObjectType t) {
  if (!c) return;
  // A plain SQObject carries the raw pointer to the visitor without changing its count.
  SQObject o;
  o._type = t;
  o._unVal.pRefCounted = c;
  fn(o, ctx);
}

// ---------------------------------------------------------------------- table

SQHash HashKey(const SQObject& k) {
  switch (sqtype(k)) {
    case OT_STRING: return _string(k)->_hash;
    // 1.2 and 1.9 both hash to 1, and so does the integer 1. SameKey keeps them apart.
    case OT_FLOAT: return SQHash(FloatToInt(_float(k)));
    case OT_BOOL:
    case OT_INTEGER: return SQHash(_integer(k));
    // Objects are aligned, so the low bits of their addresses hold little information and are
    // shifted out.
    default: return SQHash(SQInteger(intptr_t(_rawptr(k))) >> 3);
  }
}

static bool SameKey(const SQObject& a, const SQObject& b) {
  // The types must match: 1 and 1.0 are two different keys, although IsEqual calls them equal.
  // Floats are then compared by their bits through the shared storage, so 0.0 and -0.0 are
  // different keys as well.
  if (sqtype(a) != sqtype(b)) return false;
  if (ISREFCOUNTED(sqtype(a)) || sqtype(a) == OT_USERPOINTER) return _rawptr(a) == _rawptr(b);
  return uint32_t(_integer(a)) == uint32_t(_integer(b));
}

SQTable::SQTable(SharedState* ss, SQInteger initialsize) : Collectable(ss) {
  // Sizes are powers of two from 4 up, since lookups mask the hash with the size less one: 0 gives
  // 4 and 5 gives 8.
  SQInteger pow2size = 4;
  while (initialsize > pow2size) pow2size <<= 1;
  AllocNodes(pow2size);
}

SQTable::~SQTable() {
  SetDelegate(nullptr);
  FreeNodes();
}

void SQTable::AllocNodes(SQInteger size) {
  // The previous nodes are neither freed nor remembered here; Rehash keeps its own pointer to
  // them. _usednodes is also left to the caller.
  auto* nodes = static_cast<Node*>(_ss->_nodeblocks.Take(size_t(size) * sizeof(Node)));
  std::uninitialized_default_construct_n(nodes, size);
  _nodes = nodes;
  _numofnodes = size;
  // Free places are handed out from the last node downward.
  _firstfree = &_nodes[size - 1];
}

void SQTable::ReleaseNodes(Node* nodes, SQInteger size) {
  if (!nodes) return;
  std::destroy_n(nodes, size);
  _ss->_nodeblocks.Give(nodes, size_t(size) * sizeof(Node));
}

void SQTable::FreeNodes() {
  Node* n = _nodes;
  SQInteger size = _numofnodes;
  // The table is emptied before its nodes are destroyed, because releasing the values can run
  // other code; a lookup made meanwhile finds no nodes.
  _nodes = nullptr;
  _numofnodes = 0;
  _usednodes = 0;
  ReleaseNodes(n, size);
}

SQTable::Node* SQTable::FindOther(const SQObject& key) const {
  // A free node has a null key, so looking up null would otherwise match an empty place.
  if (sqtype(key) == OT_NULL || !_nodes) return nullptr;
  Node* n = &_nodes[HashKey(key) & SQHash(_numofnodes - 1)];
  do {
    if (SameKey(n->key, key)) return n;
  } while ((n = n->next));
  return nullptr;
}

// Collisions are chained inside the node array itself. Every key stays reachable from its main
// position, the node its hash selects. The key must not be null, as null marks a free node.
// Pointers obtained from Find do not survive this call, since nodes may move or the array may be
// replaced.
bool SQTable::NewSlot(const SQObject& key, const SQObject& val) {
  SQHash h = HashKey(key) & SQHash(_numofnodes - 1);
  if (Node* found = Find(key)) {
    found->val = val;
    return false;
  }
  Node* mp = &_nodes[h];
  if (sqtype(mp->key) != OT_NULL) {
    Node* n = _firstfree;  // a free place
    Node* othern = &_nodes[HashKey(mp->key) & SQHash(_numofnodes - 1)];  // main position of the collider
    // Nodes displaced by a collision were placed at _firstfree, which has since moved down, so a
    // node at or below it needs no moving. A displaced node has to give way, or the new key's
    // chain would start at a node belonging to another chain.
    if (mp > n && othern != mp) {
      // the colliding node is out of its main position: move it to the free place
      while (othern->next != mp) othern = othern->next;
      othern->next = n;
      n->key = mp->key;
      n->val = mp->val;
      n->next = mp->next;
      mp->key.Null();
      mp->val.Null();
      mp->next = nullptr;
    } else {
      // the new node goes to the free place, chained after the main position
      n->next = mp->next;
      mp->next = n;
      mp = n;
    }
  }
  mp->key = key;
  for (;;) {  // move firstfree down to a free node
    // A removed node may have a null key but still link to the rest of a chain, so it is free only
    // if next is null as well.
    if (sqtype(_firstfree->key) == OT_NULL && _firstfree->next == nullptr) {
      mp->val = val;
      ++_usednodes;
      return true;
    }
    if (_firstfree == _nodes) break;
    --_firstfree;
  }
  // No free node is left. The new key is already in place with a null value, so the rebuild
  // carries it over and the second call finds it and stores the value. In a fresh table of 4 nodes
  // this happens with the fourth key, and the table grows to 8.
  Rehash(true);
  return NewSlot(key, val);
}

void SQTable::Rehash(bool force) {
  const SQInteger oldcount = _numofnodes;
  SQInteger oldsize = oldcount;
  if (oldsize < 4) oldsize = 4;
  Node* nold = _nodes;
  SQInteger nelems = _usednodes;
  // Grows from three quarters full and halves at a quarter or less, but never below 4 nodes: with
  // 8 nodes, 6 entries lead to 16 and 2 lead to 4. Between those bounds only a forced call
  // rebuilds, at the same size, which also clears the links left by removed nodes.
  if (nelems >= oldsize - oldsize / 4) AllocNodes(oldsize * 2);
  else if (nelems <= oldsize / 4 && oldsize > 4) AllocNodes(oldsize / 2);
  else if (force) AllocNodes(oldsize);
  else return;
  _usednodes = 0;
  for (SQInteger i = 0; i < oldsize; ++i) {
    Node* old = nold + i;
    if (sqtype(old->key) != OT_NULL) NewSlot(old->key, old->val);
  }
  // The old nodes are released last, after NewSlot has taken its own references to their keys and
  // values.
  ReleaseNodes(nold, oldcount);
}

void SQTable::Remove(const SQObject& key) {
  Node* n = Find(key);
  if (!n) return;
  // The node's next link stays, because keys further down the chain are reached through it.
  n->val.Null();
  n->key.Null();
  --_usednodes;
  // This may shrink the table, which replaces the nodes and changes the order of traversal.
  Rehash(false);
}

SQInteger SQTable::Next(bool getweakrefs, const SQObject& refpos, Value& outkey, Value& outval) const {
  // A null position, or any other non-integer, starts from the beginning. The result is the index
  // after the node found: a key in node 2 returns 3, and passing 3 back goes on from there.
  SQInteger idx = sqtype(refpos) == OT_INTEGER ? _integer(refpos) : 0;
  for (; idx >= 0 && idx < _numofnodes; ++idx) {
    const Node& n = _nodes[idx];
    if (sqtype(n.key) == OT_NULL) continue;
    outkey = n.key;
    outval = getweakrefs ? static_cast<const SQObject&>(n.val) : RealValue(n.val);
    return idx + 1;
  }
  return -1;
}

bool SQTable::SetDelegate(SQTable* mt) {
  // Refuses a delegate whose own chain leads back to this table, since a lookup along such a chain
  // would not end.
  for (SQTable* t = mt; t; t = t->_delegate)
    if (t == this) return false;
  // The new delegate is counted before the old one is released, so setting the same delegate again
  // cannot destroy it.
  if (mt) mt->_uiRef++;
  SQTable* old = _delegate;
  _delegate = mt;
  if (old) ReleaseObject(OT_TABLE, old);
  return true;
}

SQTable* SQTable::Clone() const {
  auto* nt = new SQTable(_ss, _numofnodes);
  Value key, val, ref;
  SQInteger ridx = 0;
  while ((ridx = Next(true, Value(ridx), key, val)) != -1) nt->NewSlot(key, val);
  nt->SetDelegate(_delegate);
  return nt;
}

// Empties the table but keeps its delegate, unlike Clear. With no entries left, the rebuild halves
// any table larger than 4 nodes, for example 16 to 8.
void SQTable::ClearSlots() {
  for (SQInteger i = 0; i < _numofnodes; ++i) {
    _nodes[i].key.Null();
    _nodes[i].val.Null();
    _nodes[i].next = nullptr;
  }
  _usednodes = 0;
  Rehash(true);
}

void SQTable::Clear() {
  for (SQInteger i = 0; i < _numofnodes; ++i) {
    _nodes[i].key.Null();
    _nodes[i].val.Null();
    _nodes[i].next = nullptr;
  }
  _usednodes = 0;
  // _firstfree only moves down during insertions, so it must go back to the last node here, where
  // no rebuild does it.
  if (_numofnodes) _firstfree = &_nodes[_numofnodes - 1];
  SetDelegate(nullptr);
}

void SQTable::Visit(Visitor fn, void* ctx) {
  for (SQInteger i = 0; i < _numofnodes; ++i) {
    fn(_nodes[i].key, ctx);
    fn(_nodes[i].val, ctx);
  }
  VisitCollectable(_delegate, fn, ctx, OT_TABLE);
}

// -------------------------------------------------------- node block cache

NodeBlockCache::~NodeBlockCache() {
  // The kept blocks are raw memory; ReleaseNodes destroyed the nodes in them before handing them
  // over.
  for (Kept& k : _kept) ::operator delete(k.block);
}

NodeBlockCache::Kept* NodeBlockCache::Slot(size_t bytes) {
  // Sizes between two powers of two share a slot: 16384 and 24576 bytes both have index 14.
  return bytes < kSmallest ? nullptr : &_kept[std::bit_width(bytes) - 1];
}

void* NodeBlockCache::Take(size_t bytes) {
  Kept* k = Slot(bytes);
  // An empty slot has a size of 0, which no request that reaches this test can equal.
  if (!k || k->bytes != bytes) return ::operator new(bytes);
  k->bytes = 0;
  return std::exchange(k->block, nullptr);
}

void NodeBlockCache::Give(void* block, size_t bytes) {
  Kept* k = Slot(bytes);
  // The block already kept wins, and a second one of the same size class goes back to the heap.
  if (!k || k->block) return ::operator delete(block);
  k->block = block;
  k->bytes = bytes;
}

// ---------------------------------------------------------------------- array

SQArray::SQArray(SharedState* ss, SQInteger n) : Collectable(ss), _values(size_t(n)) {}

bool SQArray::Get(SQInteger i, Value& out) const {
  if (i < 0 || size_t(i) >= _values.size()) return false;
  // A stored weak reference is read through, giving null once its target has died. Set stores it
  // as it is.
  out = RealValue(_values[size_t(i)]);
  return true;
}

bool SQArray::Set(SQInteger i, const SQObject& v) {
  if (i < 0 || size_t(i) >= _values.size()) return false;
  _values[size_t(i)] = v;
  return true;
}

void SQArray::Visit(Visitor fn, void* ctx) {
  for (auto& v : _values) fn(v, ctx);
}

// ------------------------------------------------------------------- userdata

SQUserData::SQUserData(SharedState* ss, size_t n) : Collectable(ss), _data(n) {}

SQUserData::~SQUserData() {
  // The hook runs first, while the data and the delegate are still intact.
  if (_hook) _hook(_data.data(), SQInteger(_data.size()));
  Clear();
}

void SQUserData::Clear() {
  SQTable* d = _delegate;
  _delegate = nullptr;
  if (d) ReleaseObject(OT_TABLE, d);
}

void SQUserData::Visit(Visitor fn, void* ctx) { VisitCollectable(_delegate, fn, ctx, OT_TABLE); }

// ------------------------------------------------------------------ functions

SQInteger SQFunctionProto::GetLine(const Instr* curr) const {
  if (_lineinfos.empty()) return 0;
  SQInteger op = SQInteger(curr - _instructions.data());
  SQInteger line = _lineinfos[0].line;
  for (size_t i = 1; i < _lineinfos.size(); ++i) {
    if (_lineinfos[i].op >= op) return line;
    line = _lineinfos[i].line;
  }
  return line;
}

SQClosure::SQClosure(SharedState* ss, SQFunctionProto* p) : Collectable(ss), _function(p) { p->_uiRef++; }

SQClosure::~SQClosure() {
  Clear();
  // Clear leaves the proto in place, so its reference is dropped only here.
  ReleaseObject(OT_FUNCPROTO, _function);
}

void SQClosure::Clear() {
  // Swapping with a temporary empties the member before the values are released, so code run by a
  // release sees an empty vector. It also gives the memory back, which clear() would not.
  std::vector<Value>().swap(_outervalues);
  std::vector<Value>().swap(_defaultparams);
  _env.Null();
}

// _env is not reported: it holds a weak reference or null, and neither is a collectable.
void SQClosure::Visit(Visitor fn, void* ctx) {
  for (auto& v : _outervalues) fn(v, ctx);
  for (auto& v : _defaultparams) fn(v, ctx);
}

void SQNativeClosure::Clear() {
  std::vector<Value>().swap(_outervalues);
  _env.Null();
}

void SQNativeClosure::Visit(Visitor fn, void* ctx) {
  for (auto& v : _outervalues) fn(v, ctx);
}

// The braces matter: with parentheses, _closure would be expanded as the accessor macro of the
// same name.
SQGenerator::SQGenerator(SharedState* ss, SQClosure* closure) : Collectable(ss), _closure{OT_CLOSURE, closure} {}

// Ends the generator and frees its saved stack, but leaves the saved call in _ci and its traps;
// Clear drops those too.
void SQGenerator::Kill() {
  _state = eDead;
  std::vector<Value>().swap(_stack);
  std::vector<Value>().swap(_vargsstack);
  _closure.Null();
}

void SQGenerator::Clear() {
  Kill();
  _ci._closure.Null();
  _etraps.clear();
}

void SQGenerator::Visit(Visitor fn, void* ctx) {
  fn(_closure, ctx);
  fn(_ci._closure, ctx);
  for (auto& v : _stack) fn(v, ctx);
  for (auto& v : _vargsstack) fn(v, ctx);
}

// --------------------------------------------------------------------- class

SQClass::SQClass(SharedState* ss, SQClass* base) : Collectable(ss), _base(base) {
  if (base) {
    // Members keep their numbers in a derived class: field 3 of the base is field 3 here, and new
    // members are numbered after the inherited ones. Both classes can then change their own copy.
    // The type tag, hook, user data size and attributes are not inherited.
    _defaultvalues = base->_defaultvalues;
    _methods = base->_methods;
    for (int i = 0; i < MT_LAST; ++i) _metamethods[i] = base->_metamethods[i];
    base->_uiRef++;
  }
  _members = base ? base->_members->Clone() : new SQTable(ss, 0);
  _members->_uiRef++;
}

SQClass::~SQClass() { Clear(); }

void SQClass::Clear() {
  if (SQTable* m = _members) {
    // Each pointer is set to null before its release, so nothing run by the release can reach the
    // object through this class.
    _members = nullptr;
    ReleaseObject(OT_TABLE, m);
  }
  if (SQClass* b = _base) {
    _base = nullptr;
    ReleaseObject(OT_CLASS, b);
  }
  std::vector<ClassMember>().swap(_defaultvalues);
  std::vector<ClassMember>().swap(_methods);
  for (auto& m : _metamethods) m.Null();
  _attributes.Null();
}

void SQClass::Visit(Visitor fn, void* ctx) {
  VisitCollectable(_members, fn, ctx, OT_TABLE);
  VisitCollectable(_base, fn, ctx, OT_CLASS);
  for (auto& m : _defaultvalues) {
    fn(m.val, ctx);
    fn(m.attrs, ctx);
  }
  for (auto& m : _methods) {
    fn(m.val, ctx);
    fn(m.attrs, ctx);
  }
  for (auto& m : _metamethods) fn(m, ctx);
  fn(_attributes, ctx);
}

bool SQClass::Get(const SQObject& key, Value& val) const {
  if (!_members || !_members->Get(key, val)) return false;
  // val first receives the tagged index and is then replaced by the member itself: 0x02000003
  // means entry 3 of _defaultvalues, 0x01000003 entry 3 of _methods.
  if (IsFieldIndex(val)) val = RealValue(_defaultvalues[MemberIndex(val)].val);
  else val = _methods[MemberIndex(val)].val;
  return true;
}

bool SQClass::NewSlot(const SQObject& key, const SQObject& val, bool bstatic) {
  if (_locked || !_members) return false;
  Value temp;
  if (_members->Get(key, temp) && IsFieldIndex(temp)) {  // overrides the default value
    _defaultvalues[MemberIndex(temp)].val = val;
    return true;
  }
  bool isfunc = sqtype(val) == OT_CLOSURE || sqtype(val) == OT_NATIVECLOSURE;
  // Static values are stored beside the methods, so all instances read one shared copy and
  // SQInstance::Set refuses to write it.
  if (isfunc || bstatic) {
    int mm = isfunc ? _ss->MetaMethodIndex(key) : -1;
    // A function with a metamethod's name goes only into _metamethods, so Get and Next do not show
    // it under that name.
    if (mm >= 0) {
      _metamethods[mm] = val;
    } else if (sqtype(temp) == OT_NULL) {
      _members->NewSlot(key, Value(SQInteger(kMemberMethod | SQInteger(_methods.size()))));
      _methods.push_back(ClassMember{Value(val), Value()});
    } else {
      _methods[MemberIndex(temp)].val = val;
    }
    return true;
  }
  // The index is the size before the push below, so the third field gets 0x02000002. If the name
  // belonged to a method, it now leads to the field.
  _members->NewSlot(key, Value(SQInteger(kMemberField | SQInteger(_defaultvalues.size()))));
  _defaultvalues.push_back(ClassMember{Value(val), Value()});
  return true;
}

bool SQClass::SetAttributes(const SQObject& key, const SQObject& val) {
  Value idx;
  if (!_members || !_members->Get(key, idx)) return false;
  (IsFieldIndex(idx) ? _defaultvalues : _methods)[MemberIndex(idx)].attrs = val;
  return true;
}

bool SQClass::GetAttributes(const SQObject& key, Value& out) const {
  Value idx;
  if (!_members || !_members->Get(key, idx)) return false;
  out = (IsFieldIndex(idx) ? _defaultvalues : _methods)[MemberIndex(idx)].attrs;
  return true;
}

SQInteger SQClass::Next(const SQObject& refpos, Value& outkey, Value& outval) const {
  if (!_members) return -1;
  Value idx;
  // The members table does the walking, so positions have the same meaning as in SQTable::Next.
  SQInteger r = _members->Next(false, refpos, outkey, idx);
  if (r < 0) return r;
  if (IsFieldIndex(idx)) outval = RealValue(_defaultvalues[MemberIndex(idx)].val);
  else outval = _methods[MemberIndex(idx)].val;
  return r;
}

// Instances copy the default values when they are created. A field added afterwards would have an
// index beyond their _values, so the class and all its bases stop accepting slots.
void SQClass::Lock() {
  _locked = true;
  if (_base) _base->Lock();
}

SQInstance* SQClass::CreateInstance() {
  if (!_locked) Lock();
  // The instance is returned with a count of zero; the caller takes the first reference.
  return new SQInstance(_ss, this);
}

// ------------------------------------------------------------------ instance

SQInstance::SQInstance(SharedState* ss, SQClass* c) : Collectable(ss), _class{c} {
  c->_uiRef++;
  _values.reserve(c->_defaultvalues.size());
  // The copy is shallow: a table given as a default value is shared by all instances until one
  // assigns its own.
  for (auto& m : c->_defaultvalues) _values.push_back(m.val);
  _hook = c->_hook;
  if (c->_udsize > 0) {
    _udata.resize(size_t(c->_udsize));
    // Points into the instance's own buffer, so _udata must not be resized later.
    _userpointer = _udata.data();
  }
}

SQInstance::~SQInstance() {
  // Called while the class and the field values are still held.
  if (_hook) _hook(_userpointer, SQInteger(_udata.size()));
  Clear();
}

void SQInstance::Clear() {
  std::vector<Value>().swap(_values);
  if (SQClass* c = _class) {
    _class = nullptr;
    ReleaseObject(OT_CLASS, c);
  }
}

void SQInstance::Visit(Visitor fn, void* ctx) {
  for (auto& v : _values) fn(v, ctx);
  VisitCollectable(_class, fn, ctx, OT_CLASS);
}

bool SQInstance::InstanceOf(const SQClass* c) const {
  for (const SQClass* k = _class; k; k = k->_base)
    if (k == c) return true;
  return false;
}

SQInstance* SQInstance::Clone() const {
  // The object must still have its class, which Clear takes away.
  auto* n = _class->CreateInstance();
  n->_values = _values;
  // a hook bound by the host is not shared by clones; inline user data is copied
  if (!_udata.empty()) {
    n->_udata = _udata;
    // The clone must point at its own copy, or it would use the original's buffer after that one
    // is gone.
    n->_userpointer = n->_udata.data();
  }
  return n;
}

// -------------------------------------------------------------- shared state

SQInteger DefaultStackLimit() {
  // a recursion's frames take about four times its values' room besides; the
  // whole stays within a quarter of the memory
  static const SQInteger limit = [] {
    const long pages = sysconf(_SC_PHYS_PAGES), pagesize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pagesize <= 0) return kMaxStackSize;
    // One sixteenth of the memory, counted in values: 4 GiB with 16-byte values gives 16777216.
    // The result is held between 1 << 20 and kMaxStackSize, and computed once per process.
    const uint64_t values = uint64_t(pages) / 16 * uint64_t(pagesize) / sizeof(Value);
    return SQInteger(std::clamp<uint64_t>(values, 1 << 20, uint64_t(kMaxStackSize)));
  }();
  return limit;
}

SharedState::SharedState() {
  for (int i = 0; i < MT_LAST; ++i) _metamethodnames[i] = MakeString(this, kMetaNames[i]);
  _constructoridx = MakeString(this, "constructor");
  auto* map = new SQTable(this, 0);
  _metamethodsmap = Value(OT_TABLE, map);
  // Maps each name to its MetaMethod number for MetaMethodIndex, so the names have to be made
  // first.
  for (int i = 0; i < MT_LAST; ++i) map->NewSlot(_metamethodnames[i], Value(SQInteger(i)));
  _registry = Value(OT_TABLE, new SQTable(this, 0));
  _consts = Value(OT_TABLE, new SQTable(this, 0));
}

// Members are destroyed in reverse order: the values go first, while _strings can still unhook
// their strings and _nodeblocks can still take back table nodes.
SharedState::~SharedState() = default;

void SharedState::Link(Collectable* o) {
  o->_gcnext = _chain._gcnext;
  o->_gcprev = &_chain;
  _chain._gcnext->_gcprev = o;
  _chain._gcnext = o;
  ++_gccount;
}

void SharedState::Unlink(Collectable* o) {
  o->_gcprev->_gcnext = o->_gcnext;
  o->_gcnext->_gcprev = o->_gcprev;
  o->_gcnext = o->_gcprev = o;
  --_gccount;
}

int SharedState::MetaMethodIndex(const SQObject& name) const {
  Value idx;
  // Returns -1 for anything that is not the name of a metamethod, including keys that are not
  // strings.
  if (sqtype(name) != OT_STRING || !_table(_metamethodsmap)->Get(name, idx)) return -1;
  return int(_integer(idx));
}

// Takes one off the target for each reference held inside the graph, so what remains are the
// references from outside. Visit must report each counted reference exactly once: a missed one
// keeps garbage alive, an extra one could get a live object cleared.
static void CountInner(const SQObject& o, void*) {
  if (Collectable* c = AsCollectable(o)) c->_gcrefs--;
}

static void MarkInner(const SQObject& o, void* ctx) {
  Collectable* c = AsCollectable(o);
  if (!c || c->_gcmark) return;
  // Marked before it is pushed, so an object enters the list only once. The explicit list also
  // avoids recursion along deep structures.
  c->_gcmark = true;
  static_cast<std::vector<Collectable*>*>(ctx)->push_back(c);
}

// Only relinks the object; _gccount stays the same because it remains alive.
static void MoveToTail(GcLink& list, Collectable* o) {
  o->_gcprev->_gcnext = o->_gcnext;
  o->_gcnext->_gcprev = o->_gcprev;
  o->_gcprev = list._gcprev;
  o->_gcnext = &list;
  list._gcprev->_gcnext = o;
  list._gcprev = o;
}

// Objects referenced from outside the collectable graph (the host's machine,
// handles, the shared tables, values held by native code) keep alive what
// they reach. The others only live through cycles: they are cleared newest
// first, and the count is of those still alive when their turn comes. While
// objects are being destroyed (a release hook runs) nothing is collected:
// those waiting for their turn are still in the chain, with no references.
SQInteger SharedState::CollectCycles() {
  if (ReleaseBatch::Open()) return 0;
  for (GcLink* l = _chain._gcnext; l != &_chain; l = l->_gcnext) {
    auto* o = static_cast<Collectable*>(l);
    o->_gcrefs = SQInteger(o->_uiRef);
    o->_gcmark = false;
  }
  for (GcLink* l = _chain._gcnext; l != &_chain; l = l->_gcnext) static_cast<Collectable*>(l)->Visit(CountInner, nullptr);
  std::vector<Collectable*> work;
  for (GcLink* l = _chain._gcnext; l != &_chain; l = l->_gcnext) {
    auto* o = static_cast<Collectable*>(l);
    // Two tables that refer to each other, the first also held by the host, have counts 2 and 1,
    // which become 1 and 0 here. The first is a root, and marking from it saves the second.
    if (o->_gcrefs > 0 && !o->_gcmark) {
      o->_gcmark = true;
      work.push_back(o);
    }
  }
  while (!work.empty()) {
    Collectable* o = work.back();
    work.pop_back();
    o->Visit(MarkInner, &work);
  }
  // These list heads live on the stack, so both lists must be emptied into the chain again before
  // returning.
  GcLink alive, done;
  alive._gcnext = alive._gcprev = &alive;
  done._gcnext = done._gcprev = &done;
  for (GcLink* l = _chain._gcnext; l != &_chain;) {
    auto* o = static_cast<Collectable*>(l);
    // The next link is read first, since moving the object changes it.
    l = l->_gcnext;
    if (o->_gcmark) MoveToTail(alive, o);
  }
  SQInteger n = 0;
  // Always takes the head of the chain: clearing one object may destroy others that wait there, so
  // no pointer to a next one could be kept.
  while (_chain._gcnext != &_chain) {
    auto* o = static_cast<Collectable*>(_chain._gcnext);
    MoveToTail(done, o);
    ++n;
    // The extra reference keeps o alive through its own Clear. For a cycle of A and B, clearing A
    // destroys B, which lets go of A, and the release below then destroys A; the count for this
    // pair is 1.
    o->_uiRef++;
    o->Clear();
    ReleaseObject(OT_TABLE, o);  // any collectable type: only the count matters here
  }
  // put the survivors back in their order
  for (GcLink* list : {&alive, &done})
    while (list->_gcnext != list) MoveToTail(_chain, static_cast<Collectable*>(list->_gcnext));
  // Waiting for the count to double keeps the cost of collecting in proportion to the objects
  // made: 10000 survivors put the next run at 20000.
  _gcthreshold = std::max<SQInteger>(4096, _gccount * 2);
  return n;
}

void SharedState::DestroyAll() {
  _closing = true;
  std::vector<Collectable*> all;
  for (GcLink* l = _chain._gcnext; l != &_chain; l = l->_gcnext) all.push_back(static_cast<Collectable*>(l));
  // Every object is held before the first one is cleared, so none is destroyed during the second
  // loop and the pointers in the list stay valid. The third loop drops these references, and an
  // object still held elsewhere lives on, emptied.
  for (Collectable* o : all) o->_uiRef++;
  for (Collectable* o : all) o->Clear();
  for (Collectable* o : all) ReleaseObject(OT_TABLE, o);
}
