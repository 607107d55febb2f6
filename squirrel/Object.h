// Internal object model of the Squirrel machine: reference-counted values,
// interned strings, the collectable containers and the state a machine
// family shares.
#ifndef GLOAM_SQUIRREL_OBJECT_H
#define GLOAM_SQUIRREL_OBJECT_H

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "squirrel/RelocatableVector.h"
#include "squirrel/squirrel.h"

struct SharedState;

// Ceilings that turn runaway scripts into script errors before they take all
// of the memory; below them, running out of memory is a script error too.
constexpr SQInteger kMaxContainerSize = 1 << 28;  // elements or slots: 4 GiB of values
constexpr SQInteger kMaxStringLength = 1 << 28;
constexpr SQInteger kMaxSourceLength = 1 << 24;  // script text compiled at once
constexpr SQInteger kMaxStackSize = 1 << 26;  // values on one machine's stack: 1 GiB
// The stack ceiling a new interpreter starts with: kMaxStackSize, less on a
// machine whose memory could not hold the frames of such a deep recursion.
SQInteger DefaultStackLimit();
constexpr int kMaxNativeCalls = 100;           // nested calls into C++ on one machine

struct SQRefCounted {
  SQUnsignedInteger _uiRef = 0;
  SQWeakRef* _weakref = nullptr;
  virtual ~SQRefCounted();
  virtual void Destroy() { delete this; }
};

// The machine's inner loop is one large function, past the size where the
// compiler still inlines by itself: these small steps are inlined by order.
#define SQ_INLINE inline __attribute__((always_inline))

SQ_INLINE void AddRefObject(const SQObject& o) {
  if (ISREFCOUNTED(o._type)) ++o._unVal.pRefCounted->_uiRef;
}
// Objects whose last reference goes while a batch is open on the thread
// wait in it, and the batch destroys them before it closes: a chain of any
// length is freed without one C++ frame per link. Each object's own
// releases are destroyed first and in their order, as a depth-first walk
// would destroy them. A batch opened inside another one keeps its objects
// apart (a machine closed by a release hook is gone before the hook returns).
class ReleaseBatch {
 public:
  ReleaseBatch();
  ~ReleaseBatch();
  ReleaseBatch(const ReleaseBatch&) = delete;
  ReleaseBatch& operator=(const ReleaseBatch&) = delete;
  // Whether objects are being destroyed on this thread.
  static bool Open();

 private:
  size_t _base;  // the thread's list of waiting objects below this batch's
};

// Destroys an object whose last reference went: at once, or later in the
// open batch.
void DisposeObject(SQObjectType t, SQRefCounted* p);
SQ_INLINE void ReleaseObject(SQObjectType t, SQRefCounted* p) {
  if (ISREFCOUNTED(t) && --p->_uiRef == 0) DisposeObject(t, p);
}

// A value that owns its reference.
struct Value : SQObject {
  Value() {
    _type = OT_NULL;
    _unVal.pUserPointer = nullptr;
  }
  Value(const Value& o) : SQObject(o) { AddRefObject(*this); }
  Value(const SQObject& o) : SQObject(o) { AddRefObject(*this); }
  Value(Value&& o) noexcept : SQObject(o) {
    o._type = OT_NULL;
    o._unVal.pUserPointer = nullptr;
  }
  explicit Value(SQInteger i) {
    _type = OT_INTEGER;
    _unVal.pUserPointer = nullptr;
    _unVal.nInteger = i;
  }
  explicit Value(SQFloat f) {
    _type = OT_FLOAT;
    _unVal.pUserPointer = nullptr;
    _unVal.fFloat = f;
  }
  explicit Value(bool b) {
    _type = OT_BOOL;
    _unVal.pUserPointer = nullptr;
    _unVal.nInteger = b ? 1 : 0;
  }
  Value(SQObjectType t, SQRefCounted* p) {
    _type = t;
    _unVal.pRefCounted = p;
    AddRefObject(*this);
  }
  static Value UserPointer(SQUserPointer p) {
    Value o;
    o._type = OT_USERPOINTER;
    o._unVal.pUserPointer = p;
    return o;
  }
  ~Value() { ReleaseObject(_type, _unVal.pRefCounted); }

  SQ_INLINE Value& operator=(const Value& o) { return Assign(o); }
  SQ_INLINE Value& operator=(const SQObject& o) { return Assign(o); }
  SQ_INLINE Value& operator=(Value&& o) noexcept {
    SQObjectType t = _type;
    SQRefCounted* p = _unVal.pRefCounted;
    _type = o._type;
    _unVal = o._unVal;
    o._type = OT_NULL;
    o._unVal.pUserPointer = nullptr;
    ReleaseObject(t, p);
    return *this;
  }
  SQ_INLINE void SetInteger(SQInteger i) { SetScalar(OT_INTEGER, IntBits(i)); }
  SQ_INLINE void SetBool(bool b) { SetScalar(OT_BOOL, IntBits(b ? 1 : 0)); }
  void SetFloat(SQFloat f) {
    SQObjectValue u;
    u.pUserPointer = nullptr;
    u.fFloat = f;
    SetScalar(OT_FLOAT, u);
  }
  void Null() {
    SQObjectType t = _type;
    SQRefCounted* p = _unVal.pRefCounted;
    _type = OT_NULL;
    _unVal.pUserPointer = nullptr;
    ReleaseObject(t, p);
  }

 private:
  static SQObjectValue IntBits(SQInteger i) {
    SQObjectValue u;
    u.pUserPointer = nullptr;
    u.nInteger = i;
    return u;
  }
  // Replaces the value by a scalar; the old one is released last, as it may
  // own this very slot.
  SQ_INLINE void SetScalar(SQObjectType type, SQObjectValue u) {
    SQObjectType t = _type;
    SQRefCounted* p = _unVal.pRefCounted;
    _type = type;
    _unVal = u;
    ReleaseObject(t, p);
  }
  SQ_INLINE Value& Assign(const SQObject& o) {
    if (!ISREFCOUNTED(_type) && !ISREFCOUNTED(o._type)) {
      _type = o._type;
      _unVal = o._unVal;
      return *this;
    }
    SQObjectType t = _type;
    SQRefCounted* p = _unVal.pRefCounted;
    _type = o._type;
    _unVal = o._unVal;
    AddRefObject(*this);
    ReleaseObject(t, p);
    return *this;
  }
};

inline void SwapValues(Value& a, Value& b) {
  SQObject t = a;
  static_cast<SQObject&>(a) = b;
  static_cast<SQObject&>(b) = t;
}

#define sqtype(o) ((o)._type)
#define _integer(o) ((o)._unVal.nInteger)
#define _float(o) ((o)._unVal.fFloat)
#define _string(o) ((o)._unVal.pString)
#define _stringval(o) ((o)._unVal.pString->_val)
#define _table(o) ((o)._unVal.pTable)
#define _array(o) ((o)._unVal.pArray)
#define _closure(o) ((o)._unVal.pClosure)
#define _nativeclosure(o) ((o)._unVal.pNativeClosure)
#define _generator(o) ((o)._unVal.pGenerator)
#define _userdata(o) ((o)._unVal.pUserData)
#define _userpointer(o) ((o)._unVal.pUserPointer)
#define _funcproto(o) ((o)._unVal.pFunctionProto)
#define _class(o) ((o)._unVal.pClass)
#define _instance(o) ((o)._unVal.pInstance)
#define _weakref(o) ((o)._unVal.pWeakRef)
#define _thread(o) ((o)._unVal.pThread)
#define _refcounted(o) ((o)._unVal.pRefCounted)
#define _rawptr(o) ((o)._unVal.pUserPointer)

// Conversions as the x86 build does them: out-of-range floats give INT_MIN.
inline SQInteger FloatToInt(SQFloat f) {
  if (!(f > -2147483649.0f && f < 2147483648.0f)) return INT32_MIN;
  return SQInteger(f);
}
inline SQFloat tofloat(const SQObject& o) { return sqtype(o) == OT_INTEGER ? SQFloat(_integer(o)) : _float(o); }
inline SQInteger tointeger(const SQObject& o) { return sqtype(o) == OT_FLOAT ? FloatToInt(_float(o)) : _integer(o); }
inline uint32_t FloatBits(SQFloat f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// null, 0, 0.0 (either sign) and false are false.
inline bool IsFalse(const SQObject& o) {
  switch (sqtype(o)) {
    case OT_NULL: return true;
    case OT_INTEGER:
    case OT_BOOL: return _integer(o) == 0;
    case OT_FLOAT: return _float(o) == 0.0f;
    default: return false;
  }
}
const char* TypeName(SQObjectType t);
const char* RawTypeName(SQInteger rawtype);

// ------------------------------------------------------------------ strings

// An interned string: equal texts share one object, so comparing keys is
// comparing pointers.
struct SQString : SQRefCounted {
  SharedState* _ss;
  SQString* _next;  // chain of the intern table
  SQInteger _len;
  SQHash _hash;
  char _val[1];
  void Destroy() override;
};

SQHash HashString(const char* s, size_t len);

class StringTable {
 public:
  StringTable();
  ~StringTable();
  SQString* Add(SharedState* ss, const char* s, SQInteger len);
  // a + b, written once into the block of the new string (no scratch copy).
  SQString* Concat(SharedState* ss, const char* a, SQInteger alen, const char* b, SQInteger blen);
  void Remove(SQString* s);

 private:
  static SQString* Allocate(SharedState* ss, SQInteger len);
  SQString* Find(const char* s, SQInteger len, SQHash h) const;
  SQString* Link(SQString* s);
  void Resize(size_t slots);
  std::vector<SQString*> _slots;
  size_t _used = 0;
};

// The weak reference of an object; the object clears it when it dies.
struct SQWeakRef : SQRefCounted {
  SQObject _obj;
  ~SQWeakRef() override;
};

inline const SQObject& RealValue(const SQObject& o) { return sqtype(o) == OT_WEAKREF ? _weakref(o)->_obj : o; }

// ------------------------------------------------------------- collectables

using Visitor = void (*)(const SQObject&, void* ctx);

// A link of the circular chain of collectables.
struct GcLink {
  GcLink* _gcnext = this;
  GcLink* _gcprev = this;
};

// Objects that can take part in reference cycles: every one is linked into
// its shared state's chain (newest first) for the cycle collector and close.
struct Collectable : SQRefCounted, GcLink {
  SharedState* _ss;
  SQInteger _gcrefs = 0;
  bool _gcmark = false;
  explicit Collectable(SharedState* ss);
  ~Collectable() override;
  // Drops every reference the object holds (breaks cycles).
  virtual void Clear() = 0;
  virtual void Visit(Visitor fn, void* ctx) = 0;
};

struct SQTable : Collectable {
  struct Node {
    Value val;
    Value key;
    Node* next = nullptr;
  };
  Node* _nodes = nullptr;
  Node* _firstfree = nullptr;
  SQInteger _numofnodes = 0;
  SQInteger _usednodes = 0;
  SQTable* _delegate = nullptr;

  SQTable(SharedState* ss, SQInteger initialsize);
  ~SQTable() override;
  // A string key (the names of slots, members and globals) is found by its
  // interned object alone.
  SQ_INLINE Node* Find(const SQObject& key) const {
    if (sqtype(key) != OT_STRING || !_nodes) return FindOther(key);
    const SQString* s = key._unVal.pString;
    Node* n = &_nodes[s->_hash & SQHash(_numofnodes - 1)];
    do {
      if (n->key._unVal.pString == s && sqtype(n->key) == OT_STRING) return n;
    } while ((n = n->next));
    return nullptr;
  }
  SQ_INLINE bool Get(const SQObject& key, Value& val) const {  // weak references read through
    const Node* n = Find(key);
    if (!n) return false;
    val = RealValue(n->val);
    return true;
  }
  SQ_INLINE bool Set(const SQObject& key, const SQObject& val) {  // existing slot only
    Node* n = Find(key);
    if (!n) return false;
    n->val = val;
    return true;
  }
  bool NewSlot(const SQObject& key, const SQObject& val);  // true: the key is new
  void Remove(const SQObject& key);
  SQInteger Next(bool getweakrefs, const SQObject& refpos, Value& outkey, Value& outval) const;
  SQInteger CountUsed() const { return _usednodes; }
  bool SetDelegate(SQTable* d);  // false: would make a cycle
  SQTable* Clone() const;
  void ClearSlots();
  void Clear() override;
  void Visit(Visitor fn, void* ctx) override;

 private:
  Node* FindOther(const SQObject& key) const;
  void AllocNodes(SQInteger size);
  void ReleaseNodes(Node* nodes, SQInteger size);
  void Rehash(bool force);
  void FreeNodes();
};

// The elements of a script array.
using ValueArray = RelocatableVector<Value>;

struct SQArray : Collectable {
  ValueArray _values;
  SQArray(SharedState* ss, SQInteger n);
  bool Get(SQInteger i, Value& out) const;
  bool Set(SQInteger i, const SQObject& v);
  // The next index after 'refpos' with its value; -1 at the end.
  SQInteger Next(const SQObject& refpos, Value& outkey, Value& outval) const {
    SQUnsignedInteger idx = sqtype(refpos) == OT_INTEGER ? SQUnsignedInteger(_integer(refpos)) : 0;
    if (idx >= _values.size()) return -1;
    outkey.SetInteger(SQInteger(idx));
    outval = RealValue(_values[idx]);
    return SQInteger(idx + 1);
  }
  void Clear() override { ValueArray().swap(_values); }
  void Visit(Visitor fn, void* ctx) override;
};

struct SQUserData : Collectable {
  SQTable* _delegate = nullptr;
  SQUserPointer _typetag = nullptr;
  SQRELEASEHOOK _hook = nullptr;
  std::vector<unsigned char> _data;
  SQUserData(SharedState* ss, size_t n);
  ~SQUserData() override;
  void Clear() override;
  void Visit(Visitor fn, void* ctx) override;
};

// ----------------------------------------------------------------- functions

struct Instr {
  int32_t arg1;
  uint8_t op;
  uint8_t arg0;
  uint8_t arg2;
  uint8_t arg3;
};

enum OuterType { otLOCAL = 0, otSYMBOL = 1, otOUTER = 2 };
struct OuterVar {
  OuterType type;
  Value src;  // stack position, outer index or the symbol's name
  Value name;
};

struct LocalVarInfo {
  Value name;
  SQInteger start_op = 0;
  SQInteger end_op = 0;
  SQInteger pos = 0;
};

struct LineInfo {
  SQInteger line;
  SQInteger op;
};

struct SQFunctionProto : SQRefCounted {
  std::vector<Instr> _instructions;
  std::vector<Value> _literals;
  std::vector<Value> _functions;  // protos of nested functions
  std::vector<Value> _parameters;
  std::vector<OuterVar> _outervalues;
  std::vector<LocalVarInfo> _localvarinfos;
  std::vector<LineInfo> _lineinfos;
  std::vector<SQInteger> _defaultparams;  // stack positions in the creating frame
  Value _name;
  Value _sourcename;
  SQInteger _stacksize = 0;
  bool _bgenerator = false;
  bool _varparams = false;
  SQInteger GetLine(const Instr* curr) const;
  // Name of the nseq-th local alive at instruction nop; pushes its value.
  const char* GetLocal(SQVM* v, SQInteger stackbase, SQUnsignedInteger nseq, SQInteger nop) const;
};

struct SQClosure : Collectable {
  SQFunctionProto* _function;
  std::vector<Value> _outervalues;
  std::vector<Value> _defaultparams;
  Value _env;  // weak reference to the bound environment, or null
  SQClosure(SharedState* ss, SQFunctionProto* p);
  ~SQClosure() override;
  void Clear() override;
  void Visit(Visitor fn, void* ctx) override;
};

struct SQNativeClosure : Collectable {
  SQFUNCTION _function;
  std::vector<Value> _outervalues;
  std::vector<SQInteger> _typecheck;
  SQInteger _nparamscheck = 0;
  Value _name;
  Value _env;
  SQNativeClosure(SharedState* ss, SQFUNCTION f) : Collectable(ss), _function(f) {}
  void Clear() override;
  void Visit(Visitor fn, void* ctx) override;
};

// ---------------------------------------------------------------- the calls

struct VarArgs {
  int32_t size = 0;
  int32_t base = 0;
};

struct CallInfo {
  const Instr* _ip = nullptr;
  const Value* _literals = nullptr;
  Value _closure;
  SQGenerator* _generator = nullptr;
  int32_t _etraps = 0;
  int32_t _prevstkbase = 0;
  int32_t _prevtop = 0;
  int32_t _target = -1;
  int32_t _ncalls = 1;
  bool _root = false;
  VarArgs _vargs;
};

struct ExceptionTrap {
  SQInteger _stacksize;
  SQInteger _stackbase;
  const Instr* _ip;
  SQInteger _extarget;
};

struct SQGenerator : Collectable {
  enum State { eRunning, eSuspended, eDead };
  Value _closure;
  std::vector<Value> _stack;
  std::vector<Value> _vargsstack;
  CallInfo _ci;
  std::vector<ExceptionTrap> _etraps;
  State _state = eRunning;
  SQGenerator(SharedState* ss, SQClosure* closure);
  bool Yield(SQVM* v);
  bool Resume(SQVM* v, SQInteger target);
  void Kill();
  void Clear() override;
  void Visit(Visitor fn, void* ctx) override;
};

// ------------------------------------------------------------------ classes

struct ClassMember {
  Value val;
  Value attrs;
};

enum MetaMethod {
  MT_ADD, MT_SUB, MT_MUL, MT_DIV, MT_UNM, MT_MODULO, MT_SET, MT_GET, MT_TYPEOF, MT_NEXTI,
  MT_CMP, MT_CALL, MT_CLONED, MT_NEWSLOT, MT_DELSLOT, MT_TOSTRING, MT_NEWMEMBER, MT_INHERITED,
  MT_LAST
};
const char* MetaMethodName(int mm);

constexpr SQInteger kMemberMethod = 0x01000000;
constexpr SQInteger kMemberField = 0x02000000;
inline bool IsFieldIndex(const SQObject& o) { return (_integer(o) & kMemberField) != 0; }
inline size_t MemberIndex(const SQObject& o) { return size_t(_integer(o) & 0x00FFFFFF); }

struct SQClass : Collectable {
  SQClass* _base;
  SQTable* _members;  // name -> member index
  std::vector<ClassMember> _defaultvalues;
  std::vector<ClassMember> _methods;
  Value _metamethods[MT_LAST];
  Value _attributes;
  SQUserPointer _typetag = nullptr;
  SQRELEASEHOOK _hook = nullptr;
  SQInteger _udsize = 0;
  bool _locked = false;
  SQClass(SharedState* ss, SQClass* base);
  ~SQClass() override;
  bool Get(const SQObject& key, Value& val) const;
  bool NewSlot(const SQObject& key, const SQObject& val, bool bstatic);  // false: locked
  bool SetAttributes(const SQObject& key, const SQObject& val);
  bool GetAttributes(const SQObject& key, Value& out) const;
  SQInteger Next(const SQObject& refpos, Value& outkey, Value& outval) const;
  void Lock();
  SQInstance* CreateInstance();
  void Clear() override;
  void Visit(Visitor fn, void* ctx) override;
};

struct SQInstance : Collectable {
  SQClass* _class;
  std::vector<Value> _values;
  SQUserPointer _userpointer = nullptr;
  SQRELEASEHOOK _hook = nullptr;
  std::vector<unsigned char> _udata;
  SQInstance(SharedState* ss, SQClass* c);
  ~SQInstance() override;
  SQ_INLINE bool Get(const SQObject& key, Value& val) const {
    if (!_class) return false;
    const SQTable::Node* n = _class->_members->Find(key);
    if (!n) return false;
    if (IsFieldIndex(n->val)) val = RealValue(_values[MemberIndex(n->val)]);
    else val = _class->_methods[MemberIndex(n->val)].val;
    return true;
  }
  SQ_INLINE Value* FieldSlot(const SQObject& key) {  // null for methods and unknown names
    if (!_class) return nullptr;
    const SQTable::Node* n = _class->_members->Find(key);
    return n && IsFieldIndex(n->val) ? &_values[MemberIndex(n->val)] : nullptr;
  }
  SQ_INLINE bool Set(const SQObject& key, const SQObject& val) {  // fields only
    Value* slot = FieldSlot(key);
    if (!slot) return false;
    *slot = val;
    return true;
  }
  bool InstanceOf(const SQClass* c) const;
  SQInstance* Clone() const;
  void Clear() override;
  void Visit(Visitor fn, void* ctx) override;
};

// ------------------------------------------------------------- shared state

// Large blocks of table nodes, kept when freed for the next table of the same
// size. A script that builds and drops big tables round after round takes
// back the same warm pages; handed to the C heap, a freed block joins its top,
// goes back to the system and is faulted in afresh on the next round. One
// block of each size is kept, at most twice the largest block there was.
class NodeBlockCache {
 public:
  NodeBlockCache() = default;
  NodeBlockCache(const NodeBlockCache&) = delete;
  NodeBlockCache& operator=(const NodeBlockCache&) = delete;
  ~NodeBlockCache();
  void* Take(size_t bytes);  // a kept block of exactly that size, or a new one
  void Give(void* block, size_t bytes);

 private:
  static constexpr size_t kSmallest = 16 * 1024;  // smaller ones the C heap keeps well enough
  struct Kept {
    void* block = nullptr;
    size_t bytes = 0;
  };
  Kept* Slot(size_t bytes);  // null: not kept
  Kept _kept[64];  // by the bit length of their size
};

enum DefaultDelegate {
  DD_TABLE, DD_ARRAY, DD_STRING, DD_NUMBER, DD_CLOSURE, DD_GENERATOR, DD_THREAD, DD_CLASS, DD_INSTANCE,
  DD_WEAKREF, DD_LAST
};

// Under a step budget, the string bytes made that count as one step.
constexpr SQInteger kStringBytesPerStep = 1024;

struct SharedState {
  SharedState();
  ~SharedState();
  NodeBlockCache _nodeblocks;  // first: the tables the other members hold free into it
  GcLink _chain;  // sentinel of the chain of collectables
  SQInteger _gccount = 0;
  SQInteger _gcthreshold = 4096;  // collects cycles when the count of collectables passes it
  StringTable _strings;
  Value _registry;
  Value _consts;
  Value _metamethodnames[MT_LAST];
  Value _metamethodsmap;  // name -> index
  Value _constructoridx;
  Value _ddels[DD_LAST];
  Value _typenames[17];  // typeof's answers by the bit of the raw type, made on first use
  Value _statenames[3];  // a thread's getstatus() answers by its state, made on first use
  SQPRINTFUNCTION _printfunc = nullptr;
  SQCOMPILERERROR _compilererrorhandler = nullptr;
  bool _debuginfo = false;
  bool _notifyallexceptions = false;
  bool _closing = false;
  SQInteger _stacklimit = DefaultStackLimit();  // values one machine's stack may hold
  SQInteger _containerlimit = kMaxContainerSize;  // elements of an array, slots of a table
  int64_t _steplimit = 0;  // back jumps and calls allowed before a script error; 0: unlimited
                           // (every kStringBytesPerStep bytes of a string made count one)
  int64_t _steps = 0;
  SQVM* _rootvm = nullptr;
  std::vector<char> _scratchpad;

  void Link(Collectable* o);
  void Unlink(Collectable* o);
  void MaybeCollect() {
    if (_gccount >= _gcthreshold) CollectCycles();
  }
  SQInteger CollectCycles();
  void DestroyAll();
  int MetaMethodIndex(const SQObject& name) const;
  char* Scratch(size_t n) {
    if (_scratchpad.size() < n) _scratchpad.resize(n * 2);
    return _scratchpad.data();
  }
};

// Interned string values.
Value MakeString(SharedState* ss, const char* s, SQInteger len = -1);
inline Value MakeString(SharedState* ss, const std::string& s) { return MakeString(ss, s.data(), SQInteger(s.size())); }
Value MakeWeakRef(const SQObject& o);

bool IsEqual(const SQObject& a, const SQObject& b);

SQHash HashKey(const SQObject& k);

// The language's conversion of numbers to text ("%d" and "%g").
int FormatNumber(char* buf, size_t n, const SQObject& o);

#endif
