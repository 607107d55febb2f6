// Internal object model of the Squirrel machine: reference-counted values,
// the collectable containers and the shared state of a machine family.
#ifndef GLOAM_SQUIRREL_OBJECT_H
#define GLOAM_SQUIRREL_OBJECT_H

#include "squirrel/squirrel.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

struct SharedState;

// Limits that turn runaway scripts into script errors.
constexpr SQInteger kMaxContainerSize = 1 << 22;
constexpr size_t kMaxStringLength = size_t(1) << 24;
constexpr size_t kMaxStackSize = 1 << 20;
constexpr size_t kMaxCallDepth = 6000;
constexpr int kMaxNativeNesting = 120;

struct SQRefCounted {
  SQUnsignedInteger _uiRef = 0;
  SQWeakRef* _weakref = nullptr;
  virtual ~SQRefCounted();
  void AddRef() { ++_uiRef; }
  void Release() {
    if (--_uiRef == 0) delete this;
  }
};

// A value with ownership of its reference.
struct Value : SQObject {
  Value() { _type = OT_NULL; _unVal.pUserPointer = nullptr; }
  Value(const Value& o) : SQObject(o) { Ref(); }
  Value(const SQObject& o) : SQObject(o) { Ref(); }
  Value(Value&& o) noexcept : SQObject(o) { o._type = OT_NULL; o._unVal.pUserPointer = nullptr; }
  explicit Value(SQInteger i) { _type = OT_INTEGER; _unVal.pUserPointer = nullptr; _unVal.nInteger = i; }
  explicit Value(SQFloat f) { _type = OT_FLOAT; _unVal.pUserPointer = nullptr; _unVal.fFloat = f; }
  explicit Value(bool b) { _type = OT_BOOL; _unVal.pUserPointer = nullptr; _unVal.nInteger = b ? 1 : 0; }
  Value(SQObjectType t, SQRefCounted* p) { _type = t; _unVal.pRefCounted = p; Ref(); }
  static Value UserPointer(SQUserPointer p) {
    Value o;
    o._type = OT_USERPOINTER;
    o._unVal.pUserPointer = p;
    return o;
  }
  ~Value() { Unref(); }
  Value& operator=(const Value& o) { return Assign(o); }
  Value& operator=(const SQObject& o) { return Assign(o); }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      SQObject old = *this;
      *static_cast<SQObject*>(this) = o;
      o._type = OT_NULL;
      o._unVal.pUserPointer = nullptr;
      Unref(old);
    }
    return *this;
  }
  void Null() {
    SQObject old = *this;
    _type = OT_NULL;
    _unVal.pUserPointer = nullptr;
    Unref(old);
  }

 private:
  Value& Assign(const SQObject& o) {
    SQObject old = *this;
    *static_cast<SQObject*>(this) = o;
    Ref();
    Unref(old);
    return *this;
  }
  void Ref() {
    if (ISREFCOUNTED(_type)) _unVal.pRefCounted->AddRef();
  }
  void Unref() { Unref(*this); }
  static void Unref(const SQObject& o) {
    if (ISREFCOUNTED(o._type)) o._unVal.pRefCounted->Release();
  }
};


#define sqtype(o) ((o)._type)
#define _integer(o) ((o)._unVal.nInteger)
#define _float(o) ((o)._unVal.fFloat)
#define _string(o) ((o)._unVal.pString)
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

inline SQFloat tofloat(const SQObject& o) {
  return sqtype(o) == OT_INTEGER ? SQFloat(_integer(o)) : _float(o);
}
SQInteger FloatToInt(SQFloat f);
inline SQInteger tointeger(const SQObject& o) {
  return sqtype(o) == OT_FLOAT ? FloatToInt(_float(o)) : _integer(o);
}
bool IsFalse(const SQObject& o);
const char* TypeName(SQObjectType t);

struct SQString : SQRefCounted {
  std::string s;
  explicit SQString(std::string v);
  // Worked out the first time the string is a key: most strings (the parts
  // and results of concatenation, printed text) never are.
  SQHash Hash() const;
  static Value Make(std::string v);
  static Value Make(const char* p, size_t n) { return Make(std::string(p, n)); }

 private:
  mutable SQHash _hash = 0;
  mutable bool _hashed = false;
};

inline const std::string& str(const SQObject& o) { return _string(o)->s; }

struct SQWeakRef : SQRefCounted {
  SQObject _obj;  // not owned; cleared when the target dies
  ~SQWeakRef() override {
    if (ISREFCOUNTED(_obj._type)) _obj._unVal.pRefCounted->_weakref = nullptr;
  }
};

// Objects that can take part in reference cycles. Every one is listed in its
// shared state so the cycle collector and the machine's close can reach it.
struct Collectable : SQRefCounted {
  SharedState* _ss;
  Collectable* _gcnext = nullptr;
  Collectable* _gcprev = nullptr;
  SQInteger _gcrefs = 0;
  bool _gcmark = false;
  explicit Collectable(SharedState* ss);
  ~Collectable() override;
  using Visitor = void (*)(const SQObject&, void*);
  virtual void Visit(Visitor fn, void* ctx) = 0;
  virtual void Clear() = 0;  // drops every reference this object holds
};

struct SQTable : Collectable {
  struct Node {
    Value key;
    Value val;
    SQInteger next = -1;
  };
  std::vector<Node> _nodes;
  std::vector<SQInteger> _buckets;
  SQInteger _count = 0;
  SQInteger _used = 0;  // nodes handed out (some may be free again)
  SQInteger _freelist = -1;
  SQTable* _delegate = nullptr;
  explicit SQTable(SharedState* ss);
  ~SQTable() override;
  bool Get(const SQObject& key, Value& val) const;
  bool Set(const SQObject& key, const SQObject& val);  // existing slot only
  bool NewSlot(const SQObject& key, const SQObject& val);  // false: too big
  bool Remove(const SQObject& key);
  SQInteger Next(SQInteger iter, Value& key, Value& val) const;  // -1 at end
  SQInteger CountUsed() const { return _count; }
  void SetDelegate(SQTable* d);
  SQTable* CloneTable() const;
  void Clear() override;
  void ClearSlots();
  void Visit(Visitor fn, void* ctx) override;

 private:
  SQInteger Find(const SQObject& key) const;
  void Rehash(size_t nbuckets);
};

struct SQArray : Collectable {
  std::vector<Value> _values;
  explicit SQArray(SharedState* ss, SQInteger n = 0) : Collectable(ss), _values(size_t(n)) {}
  void Clear() override { std::vector<Value>().swap(_values); }
  void Visit(Visitor fn, void* ctx) override;
};

struct SQUserData : Collectable {
  SQTable* _delegate = nullptr;
  SQUserPointer _typetag = nullptr;
  SQRELEASEHOOK _hook = nullptr;
  std::vector<unsigned char> _data;
  SQUserData(SharedState* ss, size_t n) : Collectable(ss), _data(n) {}
  ~SQUserData() override;
  void Clear() override;
  void Visit(Visitor fn, void* ctx) override;
};

enum OuterType { otLOCAL, otOUTER, otSYMBOL };
struct OuterVar {
  OuterType type;
  SQInteger index;
  Value name;
};

struct Instr {
  uint8_t op;
  uint8_t c;
  int32_t a;
  int32_t b;
};

struct LocalVarInfo {
  Value name;
  SQInteger slot;
  SQInteger startpc;
  SQInteger endpc;
};

struct SQFunctionProto : SQRefCounted {
  std::vector<Instr> _code;
  std::vector<SQInteger> _lines;
  std::vector<Value> _literals;
  std::vector<Value> _functions;
  std::vector<OuterVar> _outers;
  std::vector<LocalVarInfo> _localinfos;
  Value _name;
  Value _source;
  SQInteger _nparams = 0;  // including 'this'
  SQInteger _ndefaults = 0;
  bool _varparams = false;
  bool _generator = false;
  SQInteger LineAt(SQInteger ip) const;
};

struct SQClosure : Collectable {
  Value _proto;  // OT_FUNCPROTO
  std::vector<Value> _outers;
  std::vector<Value> _defaults;
  Value _env;  // weak reference or null
  SQClosure(SharedState* ss, SQFunctionProto* p);
  SQFunctionProto* Proto() const { return _funcproto(_proto); }
  void Clear() override;
  void Visit(Visitor fn, void* ctx) override;
};

struct SQNativeClosure : Collectable {
  SQFUNCTION _function;
  std::vector<Value> _outers;
  std::vector<SQInteger> _typecheck;
  SQInteger _nparamscheck = 0;
  Value _name;
  Value _env;
  SQNativeClosure(SharedState* ss, SQFUNCTION f) : Collectable(ss), _function(f) {}
  void Clear() override;
  void Visit(Visitor fn, void* ctx) override;
};

struct ExceptionTrap {
  SQInteger frame;     // index of the frame that owns the trap
  SQInteger stacktop;  // absolute stack index to restore
  SQInteger catchip;
};

struct SQGenerator : Collectable {
  enum State { eRunning, eSuspended, eDead };
  Value _closure;
  std::vector<Value> _stack;  // 'this', locals and temporaries
  std::vector<Value> _vargs;
  std::vector<ExceptionTrap> _traps;  // frame-relative stacktop
  SQInteger _ip = 0;
  State _state = eSuspended;
  SQGenerator(SharedState* ss, const Value& closure) : Collectable(ss), _closure{closure} {}
  void Kill();
  void Clear() override;
  void Visit(Visitor fn, void* ctx) override;
};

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

struct SQClass : Collectable {
  SQClass* _base = nullptr;
  SQTable* _members;  // key -> integer: index*2 + (1 for a field)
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
  bool NewSlot(const SQObject& key, const SQObject& val, bool bstatic);
  bool SetAttributes(const SQObject& key, const SQObject& val);
  bool GetAttributes(const SQObject& key, Value& out) const;
  SQInteger Next(SQInteger iter, Value& key, Value& val) const;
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
  bool Get(const SQObject& key, Value& val) const;
  bool Set(const SQObject& key, const SQObject& val);
  bool InstanceOf(const SQClass* c) const;
  SQInstance* CloneInstance() const;
  const Value* MetaMethod(int mm) const {
    const Value& m = _class->_metamethods[mm];
    return sqtype(m) == OT_NULL ? nullptr : &m;
  }
  void Clear() override;
  void Visit(Visitor fn, void* ctx) override;
};

struct SharedState {
  Collectable* _gcchain = nullptr;
  SQInteger _gccount = 0;
  SQInteger _gcthreshold = 4096;  // the machine collects cycles when _gccount passes it
  Value _registry;
  Value _consttable;
  Value _metamethodnames[MT_LAST];
  Value _constructoridx;
  Value _ddels[9];  // default delegates, indexed by DefaultDelegate
  SQPRINTFUNCTION _printfunc = nullptr;
  SQCOMPILERERROR _compilererrorhandler = nullptr;
  bool _debuginfo = false;
  bool _notifyallexceptions = false;
  bool _closing = false;
  int64_t _steplimit = 0;  // instructions allowed before a script error; 0: unlimited
  int64_t _steps = 0;
  SQVM* _rootvm = nullptr;
  std::string _scratch;
  void Link(Collectable* o);
  void Unlink(Collectable* o);
  SQInteger CollectCycles();
  void DestroyAll();
  int MetaMethodIndex(const SQObject& name) const;
};

enum DefaultDelegate {
  DD_TABLE, DD_ARRAY, DD_STRING, DD_NUMBER, DD_CLOSURE, DD_GENERATOR, DD_THREAD, DD_CLASS, DD_INSTANCE
};
// also serves bool and weakref: numbers share one table with them
void RegisterBaseLibrary(SQVM* v);
void InitDefaultDelegates(SQVM* v);

// Formats a number the way the language prints it.
std::string NumberToString(const SQObject& o);
Value MakeWeakRef(const SQObject& o);

bool CompileSource(SQVM* v, const char* src, size_t len, const char* sourcename, bool raiseerror,
                   Value& out);

#endif
