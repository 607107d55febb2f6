// Blob and file streams of the standard library: one stream interface, a
// memory buffer and an operating-system file behind it.
#include <cstdio>
#include <cstring>

#include "squirrel/Object.h"
#include "squirrel/sqstdblob.h"
#include "squirrel/sqstdio.h"

namespace {

// Gives scripts blob and file classes over one stream interface. Registration builds a class from
// the shared stream methods plus its own, marks it with a common type tag and keeps it in the
// registry, where native code finds it to make instances. A script call fetches the stream from
// the instance's user pointer and works through virtual calls; operations that need a memory
// buffer narrow it with dynamic_cast. The instance owns its stream, and a release hook deletes it.
// Registration has to come first: without the registry entry, native code cannot create a blob or
// a standard file object.
class Stream {
 public:
  virtual ~Stream() = default;
  virtual size_t Read(void* dst, size_t n) = 0;
  virtual size_t Write(const void* src, size_t n) = 0;
  virtual bool Seek(long offset, int origin) = 0;  // SEEK_SET / SEEK_CUR / SEEK_END
  virtual long Tell() = 0;
  virtual long Len() = 0;
  virtual bool Eos() = 0;
  virtual bool Flush() = 0;
};

// A memory stream: a buffer of some capacity holding 'size' bytes. Writing
// past the end grows it; resizing changes the capacity and only ever cuts
// the size.
class BlobStream : public Stream {
 public:
  // The bytes start as zeros and count as content at once: a blob of 10 has length 10 and position
  // 0, so the first writes replace bytes instead of adding any.
  explicit BlobStream(size_t n) : buf(n), size(n) {}
  size_t Read(void* dst, size_t n) override {
    // A read across the end is cut to what is left. With size 10 and pos 8 a request for 5 gives
    // 2, and the next one gives 0.
    if (pos + n > size) {
      if (size <= pos) return 0;
      n = size - pos;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given even for a
    // length of 0.
    if (n) memcpy(dst, buf.data() + pos, n);
    pos += n;
    return n;
  }
  size_t Write(const void* src, size_t n) override {
    // A write that would pass the limit stores nothing at all, so callers see either the full
    // count or 0.
    if (pos + n > size_t(kMaxStringLength)) return 0;
    // Only the part beyond the present end is added. With size and capacity 8 and pos 6, writing 4
    // bytes calls Grow(2).
    if (pos + n > size) Grow(pos + n - size);
    if (n) memcpy(buf.data() + pos, src, n);
    pos += n;
    return n;
  }
  bool Seek(long offset, int origin) override {
    long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? long(pos) : long(size);
    long to = base + offset;
    // The position may be the end itself but not beyond it, and a refused seek leaves it where it
    // was. This keeps pos <= size, which Eos relies on when it compares for equality.
    if (to < 0 || to > long(size)) return false;
    pos = size_t(to);
    return true;
  }
  long Tell() override { return long(pos); }
  long Len() override { return long(size); }
  bool Eos() override { return pos == size; }
  bool Flush() override { return true; }
  // The buffer may move, so a pointer taken from Data() before this call is no longer valid.
  // Enlarging adds capacity but not length: a blob of 4 resized to 10 still has length 4, and byte
  // access stays limited to those 4. Size and position are both cut to n, which keeps pos <= size
  // <= buf.size().
  void Resize(size_t n) {
    buf.resize(n);
    buf.shrink_to_fit();
    if (size > n) size = n;
    if (pos > n) pos = n;
  }
  unsigned char* Data() { return buf.data(); }
  std::vector<unsigned char> buf;
  // The length scripts see, as opposed to buf.size(), which is the capacity.
  size_t size;
  size_t pos = 0;

 private:
  void Grow(size_t n) {
    // At least doubles the capacity, so a run of small writes does not move the buffer each time.
    // From size 8 and capacity 8, growing by 2 takes the larger of 10 and 16. Resize never gets
    // less than the present size here, so it cuts nothing.
    if (size + n > buf.size()) Resize(size + n > size * 2 ? size + n : size * 2);
    size += n;
  }
};

class FileStream : public Stream {
 public:
  // own decides whether the destructor closes f. Files opened by scripts are owned; the process's
  // standard streams are not.
  FileStream(FILE* f, bool own) : _f(f), _own(own) {}
  ~FileStream() override {
    if (_own && _f) fclose(_f);
  }
  // nothing to move may come without a buffer (an empty blob's)
  size_t Read(void* dst, size_t n) override { return n ? fread(dst, 1, n, _f) : 0; }
  size_t Write(const void* src, size_t n) override { return n ? fwrite(src, 1, n, _f) : 0; }
  bool Seek(long offset, int origin) override { return fseek(_f, offset, origin) == 0; }
  long Tell() override { return ftell(_f); }
  // Finds the length by going to the end and back, so the position is unchanged afterwards. A
  // stream that cannot tell its position or seek gives -1.
  long Len() override {
    long cur = ftell(_f);
    if (cur < 0 || fseek(_f, 0, SEEK_END) != 0) return -1;
    long len = ftell(_f);
    fseek(_f, cur, SEEK_SET);
    return len;
  }
  // at the end as the language's library reads it: where the length is
  bool Eos() override { return Tell() == Len(); }
  bool Flush() override { return fflush(_f) == 0; }

 private:
  FILE* _f;
  bool _own;
};

int kStreamTag;  // address only: the type tag of stream classes

using Fn = SQInteger (*)(HSQUIRRELVM);
// Same scheme for both stream classes and the global functions: the count includes 'this', a
// negative count is a minimum, and a row with a null name ends the table.
struct Reg {
  const char* name;
  Fn f;
  SQInteger nparams;
  const char* mask;
};

// Works on the table or class on top of the stack and leaves it there; name and closure are popped
// by sq_newslot in each round.
void RegisterAll(HSQUIRRELVM v, const Reg* regs) {
  for (const Reg* r = regs; r->name; ++r) {
    sq_pushstring(v, r->name, -1);
    sq_newclosure(v, r->f, 0);
    sq_setparamscheck(v, r->nparams, r->mask);
    sq_setnativeclosurename(v, -1, r->name);
    sq_newslot(v, -3, SQFalse);
  }
}

SQInteger ReleaseStream(SQUserPointer p, SQInteger) {
  // The pointer may be a blob or a file. The virtual destructor picks the right cleanup, which for
  // an owned file closes it.
  delete static_cast<Stream*>(p);
  return 0;
}

Stream* StreamOf(HSQUIRRELVM v) {
  SQUserPointer p = nullptr;
  // Blob and file classes carry the same tag, so passing this check means "some stream" and not
  // which kind. An instance without a stream behind it gives null as well.
  if (SQ_FAILED(sq_getinstanceup(v, 1, &p, &kStreamTag)) || !p) return nullptr;
  return static_cast<Stream*>(p);
}
// dynamic_cast accepts a null pointer and returns null, so one test in the caller covers a wrong
// instance, a missing stream and a file.
BlobStream* BlobOf(HSQUIRRELVM v) { return dynamic_cast<BlobStream*>(StreamOf(v)); }

// Binds a new stream to the instance at index 1 (a constructor's 'this').
SQInteger Adopt(HSQUIRRELVM v, Stream* s) {
  if (SQ_FAILED(sq_setinstanceup(v, 1, s))) {
    delete s;
    return SQ_ERROR;
  }
  sq_setreleasehook(v, 1, ReleaseStream);
  return 0;
}

// Declares the variable and returns from the enclosing function on failure, so it needs a
// parameter named v and has to stand as statements of its own, not as the body of an if.
#define STREAM_OR_FAIL(s) \
  Stream* s = StreamOf(v); \
  if (!s) return sq_throwerror(v, "invalid type tag")

SQInteger st_eos(HSQUIRRELVM v) {
  STREAM_OR_FAIL(s);
  // Scripts get 1 at the end and null otherwise, so the result works directly as a condition.
  if (!s->Eos()) return 0;
  sq_pushinteger(v, 1);
  return 1;
}
SQInteger st_flush(HSQUIRRELVM v) {
  STREAM_OR_FAIL(s);
  if (!s->Flush()) return 0;
  sq_pushinteger(v, 1);
  return 1;
}
SQInteger st_len(HSQUIRRELVM v) {
  STREAM_OR_FAIL(s);
  sq_pushinteger(v, SQInteger(s->Len()));
  return 1;
}
SQInteger st_tell(HSQUIRRELVM v) {
  STREAM_OR_FAIL(s);
  sq_pushinteger(v, SQInteger(s->Tell()));
  return 1;
}
SQInteger st_seek(HSQUIRRELVM v) {
  STREAM_OR_FAIL(s);
  SQInteger off = 0, origin = 'b';
  sq_getinteger(v, 2, &off);
  if (sq_gettop(v) > 2) sq_getinteger(v, 3, &origin);
  // The origin is a character code for begin, current or end, and begin is the default. -1 marks
  // an unknown letter, which raises an error; a seek the stream refuses only returns -1 to the
  // script.
  int o = origin == 'b' ? SEEK_SET : origin == 'c' ? SEEK_CUR : origin == 'e' ? SEEK_END : -1;
  if (o < 0) return sq_throwerror(v, "invalid origin");
  sq_pushinteger(v, s->Seek(off, o) ? 0 : -1);
  return 1;
}

struct NumType {
  char code;
  size_t size;
};
const NumType kNumTypes[] = {{'l', 4}, {'i', 4}, {'s', 2}, {'w', 2}, {'c', 1}, {'b', 1}, {'f', 4}, {'d', 8}};

// 0 doubles as the answer for an unknown code, since no entry has that size; readn and writen test
// for it before touching the stream.
size_t NumSize(SQInteger code) {
  for (const NumType& t : kNumTypes)
    if (t.code == code) return t.size;
  return 0;
}

SQInteger st_readn(HSQUIRRELVM v) {
  STREAM_OR_FAIL(s);
  SQInteger code = 0;
  sq_getinteger(v, 2, &code);
  size_t size = NumSize(code);
  if (!size) return sq_throwerror(v, "invalid format");
  unsigned char b[8];
  // A short read is an error, but the bytes it did get are consumed: the position is not put back.
  if (s->Read(b, size) != size) return sq_throwerror(v, "io error");
  switch (code) {
    // Integers are put together with the lowest byte first, whatever the order of the host. The
    // top byte is widened to uint32_t because shifting an int by 24 could run into its sign bit.
    case 'l': case 'i': sq_pushinteger(v, SQInteger(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24)); break;
    // The casts set signed and unsigned codes apart. The bytes FF FF read as -1 with 's' and as
    // 65535 with 'w'; one byte FF is -1 with 'c' and 255 with 'b'.
    case 's': sq_pushinteger(v, SQInteger(int16_t(b[0] | b[1] << 8))); break;
    case 'w': sq_pushinteger(v, SQInteger(b[0] | b[1] << 8)); break;
    case 'c': sq_pushinteger(v, SQInteger(int8_t(b[0]))); break;
    case 'b': sq_pushinteger(v, SQInteger(b[0])); break;
    case 'f': {
      float f;
      memcpy(&f, b, 4);
      sq_pushfloat(v, f);
      break;
    }
    // What remains is 'd', because NumSize has already refused unknown codes. The value is
    // narrowed to the script's float type.
    default: {
      double d;
      memcpy(&d, b, 8);
      sq_pushfloat(v, SQFloat(d));
      break;
    }
  }
  return 1;
}

SQInteger st_writen(HSQUIRRELVM v) {
  STREAM_OR_FAIL(s);
  SQInteger code = 0, i = 0;
  SQFloat f = 0;
  sq_getinteger(v, 3, &code);
  // The value is fetched both as an integer and as a float, and the code chosen by the script
  // decides which of the two is stored.
  sq_getinteger(v, 2, &i);
  sq_getfloat(v, 2, &f);
  size_t size = NumSize(code);
  if (!size) return sq_throwerror(v, "invalid format");
  unsigned char b[8];
  uint32_t u = uint32_t(i);
  // The lowest byte goes first, matching readn. Narrower codes just write fewer of these bytes, so
  // high bits are dropped without an error: 300 is 0x12C, which 'w' stores as 2C 01 and 'b' as 2C,
  // that is 44.
  for (int k = 0; k < 4; ++k) b[k] = (u >> (8 * k)) & 0xFF;
  if (code == 'f') memcpy(b, &f, 4);
  if (code == 'd') {
    double d = f;
    memcpy(b, &d, 8);
  }
  // a file that takes no writes (one opened for reading) drops them
  // unreported, as the language's library does; a blob full to its limit
  // is an error
  if (s->Write(b, size) != size && BlobOf(v)) return sq_throwerror(v, "io error");
  return 0;
}

SQInteger PushNewBlob(HSQUIRRELVM v, BlobStream* b);

// Up to n bytes, no more than the stream's length, into a new blob.
SQInteger st_readblob(HSQUIRRELVM v) {
  STREAM_OR_FAIL(s);
  SQInteger n = 0;
  sq_getinteger(v, 2, &n);
  // The cap is the whole length and not what remains, so that a huge request does not allocate a
  // huge buffer; Read does the exact cut. At position 8 of a 10-byte blob, a request for 100
  // becomes 10 and yields 2 bytes.
  if (n > SQInteger(s->Len())) n = SQInteger(s->Len());
  if (n < 0 || n > kMaxStringLength) return sq_throwerror(v, "no data left to read");
  // The data is read into a temporary first because the size of the new blob has to be the count
  // really read.
  std::vector<unsigned char> data(static_cast<size_t>(n));
  size_t got = s->Read(data.data(), data.size());
  if (got == 0) return sq_throwerror(v, "no data left to read");
  // Leaves the new blob on the stack as the result and returns a pointer to its bytes, to be
  // filled right away.
  SQUserPointer p = sqstd_createblob(v, SQInteger(got));
  if (!p) return SQ_ERROR;
  memcpy(p, data.data(), got);
  return 1;
}

SQInteger st_writeblob(HSQUIRRELVM v) {
  STREAM_OR_FAIL(s);
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sqstd_getblob(v, 2, &p))) return sq_throwerror(v, "invalid parameter");
  SQInteger size = sqstd_getblobsize(v, 2);
  // A blob can be written into itself. Growing the target would then move the buffer that p points
  // into, so the bytes are copied before the write starts.
  std::vector<unsigned char> copy(static_cast<unsigned char*>(p), static_cast<unsigned char*>(p) + size);
  if (s->Write(copy.data(), copy.size()) != copy.size()) return sq_throwerror(v, "io error");
  sq_pushinteger(v, size);
  return 1;
}

const Reg kStreamMethods[] = {
    {"readblob", st_readblob, 2, "xn"}, {"readn", st_readn, 2, "xn"}, {"writeblob", st_writeblob, -2, "xx"},
    {"writen", st_writen, 3, "xnn"},    {"seek", st_seek, -2, "xnn"}, {"tell", st_tell, 1, "x"},
    {"len", st_len, 1, "x"},            {"eos", st_eos, 1, "x"},      {"flush", st_flush, 1, "x"},
    {nullptr, nullptr, 0, nullptr}};

// ---------------------------------------------------------------- blob

SQInteger blob_constructor(HSQUIRRELVM v) {
  SQInteger n = 0;
  // The size is optional; without it the blob starts empty and grows as it is written.
  if (sq_gettop(v) > 1) sq_getinteger(v, 2, &n);
  if (n < 0 || n > kMaxStringLength) return sq_throwerror(v, "cannot create blob with negative size");
  return Adopt(v, new BlobStream(size_t(n)));
}
#define BLOB_OR_FAIL(b) \
  BlobStream* b = BlobOf(v); \
  if (!b) return sq_throwerror(v, "invalid type tag")

SQInteger blob_resize(HSQUIRRELVM v) {
  BLOB_OR_FAIL(b);
  SQInteger n = 0;
  sq_getinteger(v, 2, &n);
  if (n < 0 || n > kMaxStringLength) return sq_throwerror(v, "resize failed");
  b->Resize(size_t(n));
  return 0;
}
SQInteger SwapUnits(HSQUIRRELVM v, size_t unit) {
  BLOB_OR_FAIL(b);
  // Reverses the bytes within each full unit and leaves an incomplete tail alone. With 7 bytes and
  // unit 4, bytes 0 to 3 become 3, 2, 1, 0 and bytes 4 to 6 stay.
  for (size_t i = 0; i + unit <= b->size; i += unit)
    for (size_t a = 0, z = unit - 1; a < z; ++a, --z) std::swap(b->buf[i + a], b->buf[i + z]);
  return 0;
}
SQInteger blob_swap2(HSQUIRRELVM v) { return SwapUnits(v, 2); }
SQInteger blob_swap4(HSQUIRRELVM v) { return SwapUnits(v, 4); }
SQInteger blob_get(HSQUIRRELVM v) {
  BLOB_OR_FAIL(b);
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  // The limit is the length, not the capacity, so spare room left by growing or resizing cannot be
  // read. The sign test comes before the cast, which would make a negative index huge.
  if (i < 0 || size_t(i) >= b->size) return sq_throwerror(v, "index out of range");
  sq_pushinteger(v, b->buf[size_t(i)]);
  return 1;
}
SQInteger blob_set(HSQUIRRELVM v) {
  BLOB_OR_FAIL(b);
  SQInteger i = 0, val = 0;
  sq_getinteger(v, 2, &i);
  sq_getinteger(v, 3, &val);
  if (i < 0 || size_t(i) >= b->size) return sq_throwerror(v, "index out of range");
  // Keeps the low 8 bits: 300 is stored as 44. The call still returns the value it was given, so
  // the assignment expression yields 300.
  b->buf[size_t(i)] = static_cast<unsigned char>(val);
  sq_push(v, 3);
  return 1;
}
// The keys of foreach over a blob: its byte positions.
SQInteger blob_nexti(HSQUIRRELVM v) {
  BLOB_OR_FAIL(b);
  // foreach passes null to ask for the first key and then the key before, until null comes back.
  // For 3 bytes the answers run 0, 1, 2, null.
  if (sq_gettype(v, 2) == OT_NULL) {
    sq_pushinteger(v, 0);
    return 1;
  }
  SQInteger idx;
  if (SQ_FAILED(sq_getinteger(v, 2, &idx))) return sq_throwerror(v, "internal error (_nexti) wrong argument type");
  if (idx + 1 < SQInteger(b->size)) sq_pushinteger(v, idx + 1);
  else sq_pushnull(v);
  return 1;
}
SQInteger blob_typeof(HSQUIRRELVM v) {
  sq_pushstring(v, "blob", -1);
  return 1;
}
SQInteger blob_cloned(HSQUIRRELVM v) {
  // the clone shares nothing with the original: copy its bytes
  SQUserPointer p = nullptr;
  // Index 1 is the new instance and index 2 the one being cloned.
  if (SQ_FAILED(sq_getinstanceup(v, 2, &p, &kStreamTag)) || !p) return sq_throwerror(v, "invalid blob");
  auto* src = dynamic_cast<BlobStream*>(static_cast<Stream*>(p));
  if (!src) return sq_throwerror(v, "invalid blob");
  auto* copy = new BlobStream(0);
  copy->buf = src->buf;
  // Length and capacity are separate, so both the buffer and the size have to be carried over. The
  // position is not: the clone starts at 0.
  copy->size = src->size;
  return Adopt(v, copy);
}

const Reg kBlobMethods[] = {
    {"constructor", blob_constructor, -1, "xn"}, {"resize", blob_resize, 2, "xn"},
    {"swap2", blob_swap2, 1, "x"},               {"swap4", blob_swap4, 1, "x"},
    {"_set", blob_set, 3, "xnn"},                {"_get", blob_get, 2, "xn"},
    {"_typeof", blob_typeof, 1, "x"},            {"_nexti", blob_nexti, 2, "x"},
    {"_cloned", blob_cloned, 2, "xx"},
    {nullptr, nullptr, 0, nullptr}};

// Keeps the bits and changes the type, rather than converting the number: 1065353216, which is
// 0x3F800000, becomes 1.0. memcpy does this without breaking the aliasing rules.
SQInteger blob_casti2f(HSQUIRRELVM v) {
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  float f;
  memcpy(&f, &i, 4);
  sq_pushfloat(v, f);
  return 1;
}
SQInteger blob_castf2i(HSQUIRRELVM v) {
  SQFloat f = 0;
  sq_getfloat(v, 2, &f);
  SQInteger i;
  memcpy(&i, &f, 4);
  sq_pushinteger(v, i);
  return 1;
}
SQInteger blob_swap2g(HSQUIRRELVM v) {
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  // the original swaps in an int: the sign of the low word is kept above it
  auto s = int16_t(i);
  sq_pushinteger(v, SQInteger((uint32_t(int32_t(s)) << 8) | (uint16_t(s) >> 8)));
  return 1;
}
// Reverses the four bytes: 0x11223344 becomes 0x44332211. Applying it twice gives the first value
// back.
uint32_t Swap32(uint32_t u) { return (u >> 24) | ((u >> 8) & 0xFF00) | ((u << 8) & 0xFF0000) | (u << 24); }
SQInteger blob_swap4g(HSQUIRRELVM v) {
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  sq_pushinteger(v, SQInteger(Swap32(uint32_t(i))));
  return 1;
}
SQInteger blob_swapfloat(HSQUIRRELVM v) {
  SQFloat f = 0;
  sq_getfloat(v, 2, &f);
  uint32_t u;
  memcpy(&u, &f, 4);
  u = Swap32(u);
  memcpy(&f, &u, 4);
  sq_pushfloat(v, f);
  return 1;
}

// These go into the library table and take numbers, while the methods swap2 and swap4 of a blob
// work on its buffer.
const Reg kBlobGlobals[] = {
    {"casti2f", blob_casti2f, 2, ".n"}, {"castf2i", blob_castf2i, 2, ".n"}, {"swap2", blob_swap2g, 2, ".n"},
    {"swap4", blob_swap4g, 2, ".n"},    {"swapfloat", blob_swapfloat, 2, ".n"}, {nullptr, nullptr, 0, nullptr}};

// Looks a class up in the registry by name and pushes it.
bool PushRegistryClass(HSQUIRRELVM v, const char* key) {
  sq_pushregistrytable(v);
  sq_pushstring(v, key, -1);
  // A failed lookup has already removed the key, so popping the registry table restores the stack.
  if (SQ_FAILED(sq_rawget(v, -2))) {
    sq_pop(v, 1);
    return false;
  }
  sq_remove(v, -2);
  return sq_gettype(v, -1) == OT_CLASS;
}

// Takes ownership of b, also on failure, when b is deleted and an error is set; callers must not
// use b unless the result is 1.
SQInteger PushNewBlob(HSQUIRRELVM v, BlobStream* b) {
  if (!PushRegistryClass(v, "std_blob")) {
    delete b;
    return sq_throwerror(v, "the blob library is not registered");
  }
  // sq_createinstance does not run the script constructor, so the stream and its release hook are
  // attached by hand below. The class is removed from under the instance, which stays on the stack
  // as the result.
  sq_createinstance(v, -1);
  sq_remove(v, -2);
  sq_setinstanceup(v, -1, b);
  sq_setreleasehook(v, -1, ReleaseStream);
  return 1;
}

// A stream class with the shared methods and its own, kept in the registry
// and published under its script name.
void MakeStreamClass(HSQUIRRELVM v, const char* regkey, const char* name, const Reg* own) {
  // Needs the library table on top of the stack. The name is pushed now and waits below the class
  // until the last sq_newslot, which takes both and stores them in that table.
  sq_pushstring(v, name, -1);
  sq_newclass(v, SQFalse);
  // StreamOf compares against this tag, so without it every method would refuse its own instances.
  sq_settypetag(v, -1, &kStreamTag);
  RegisterAll(v, kStreamMethods);
  RegisterAll(v, own);
  sq_pushregistrytable(v);
  sq_pushstring(v, regkey, -1);
  // With the registry and the key above it, the class is at -3. The registry's own reference lets
  // native code find the class even if a script assigns something else to its name.
  sq_push(v, -3);
  sq_rawset(v, -3);
  sq_pop(v, 1);
  sq_newslot(v, -3, SQFalse);
}

// ------------------------------------------------------------------- io

// file(path, mode): the mode goes to the C library as it is, which refuses
// what it does not know by failing to open.
SQInteger file_constructor(HSQUIRRELVM v) {
  const SQChar *path = nullptr, *mode = nullptr;
  // The mask of the constructor covers just 'this', so the types of path and mode are checked
  // here.
  if (SQ_FAILED(sq_getstring(v, 2, &path)) || SQ_FAILED(sq_getstring(v, 3, &mode)))
    return sq_throwerror(v, "wrong parameter");
  FILE* f = fopen(path, mode);
  if (!f) return sq_throwerror(v, "cannot open file");
  return Adopt(v, new FileStream(f, true));
}

const Reg kFileMethods[] = {{"constructor", file_constructor, 3, "x"}, {nullptr, nullptr, 0, nullptr}};

bool ReadWholeFile(const char* path, std::string& out) {
  // Binary mode keeps the bytes as they are on disk, with no line-end conversion.
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  bool ok = true;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
    // Checked before the block is appended, so out never exceeds the limit. After a false return
    // it may hold the first part of the file.
    if (out.size() + n > size_t(kMaxStringLength)) {
      ok = false;
      break;
    }
    out.append(buf, n);
  }
  fclose(f);
  return ok;
}

SQInteger io_loadfile(HSQUIRRELVM v) {
  const SQChar* path = nullptr;
  sq_getstring(v, 2, &path);
  SQBool raise = SQFalse;
  if (sq_gettop(v) > 2) sq_tobool(v, 3, &raise);
  return SQ_SUCCEEDED(sqstd_loadfile(v, path, raise)) ? 1 : SQ_ERROR;
}
SQInteger io_dofile(HSQUIRRELVM v) {
  const SQChar* path = nullptr;
  sq_getstring(v, 2, &path);
  SQBool raise = SQFalse;
  if (sq_gettop(v) > 2) sq_tobool(v, 3, &raise);
  // sqstd_dofile expects this on top of the stack. It is pushed last so that nothing else lies
  // above it.
  sq_push(v, 1);  // 'this' of the script: the caller's environment
  if (SQ_FAILED(sqstd_dofile(v, path, SQTrue, raise))) return SQ_ERROR;
  return 1;
}
SQInteger io_writeclosuretofile(HSQUIRRELVM v) { return sq_throwerror(v, "bytecode serialization is not supported"); }

const Reg kIoGlobals[] = {
    {"loadfile", io_loadfile, -2, ".sb"}, {"dofile", io_dofile, -2, ".sb"},
    {"writeclosuretofile", io_writeclosuretofile, 3, ".sc"}, {nullptr, nullptr, 0, nullptr}};

void PushStdFile(HSQUIRRELVM v, const char* name, FILE* f) {
  sq_pushstring(v, name, -1);
  if (!PushRegistryClass(v, "std_file")) {
    sq_pop(v, 1);
    return;
  }
  sq_createinstance(v, -1);
  sq_remove(v, -2);
  // Not owned: when a script drops this object, the process's own stream must stay open.
  sq_setinstanceup(v, -1, new FileStream(f, false));
  sq_setreleasehook(v, -1, ReleaseStream);
  sq_newslot(v, -3, SQFalse);
}

}  // namespace

SQRESULT sqstd_register_bloblib(HSQUIRRELVM v) {
  if (sq_gettype(v, -1) != OT_TABLE) return sq_throwerror(v, "table expected");
  MakeStreamClass(v, "std_blob", "blob", kBlobMethods);
  RegisterAll(v, kBlobGlobals);
  return SQ_OK;
}

SQRESULT sqstd_register_iolib(HSQUIRRELVM v) {
  if (sq_gettype(v, -1) != OT_TABLE) return sq_throwerror(v, "table expected");
  MakeStreamClass(v, "std_file", "file", kFileMethods);
  RegisterAll(v, kIoGlobals);
  // These come after MakeStreamClass because PushStdFile looks the class up in the registry; if it
  // is not there, it returns without adding the name.
  PushStdFile(v, "stdout", stdout);
  PushStdFile(v, "stdin", stdin);
  PushStdFile(v, "stderr", stderr);
  return SQ_OK;
}

// On success the blob is on top of the stack and the pointer leads to its bytes. The blob keeps
// ownership, and the pointer holds until the buffer is resized or the blob goes away.
SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size) {
  if (size < 0 || size_t(size) > size_t(kMaxStringLength)) return nullptr;
  auto* b = new BlobStream(size_t(size));
  if (PushNewBlob(v, b) != 1) return nullptr;
  return b->Data();
}

// The pointer is borrowed from the blob and goes stale when a write makes the buffer grow. A file
// passes the tag check but not the dynamic_cast, and is refused.
SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer* ptr) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, idx, &p, &kStreamTag)) || !p) return sq_throwerror(v, "invalid blob");
  auto* b = dynamic_cast<BlobStream*>(static_cast<Stream*>(p));
  if (!b) return sq_throwerror(v, "invalid blob");
  *ptr = b->Data();
  return SQ_OK;
}

// Unlike sqstd_getblob, sets no error: -1 says the value is not a blob.
SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, idx, &p, &kStreamTag)) || !p) return -1;
  auto* b = dynamic_cast<BlobStream*>(static_cast<Stream*>(p));
  return b ? SQInteger(b->size) : -1;
}

SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar* filename, SQBool printerror) {
  std::string text;
  if (!filename || !ReadWholeFile(filename, text)) return sq_throwerror(v, "cannot open the file");
  // The file name goes along as the name of the source. On success the compiled closure is left on
  // the stack, uncalled.
  return sq_compilebuffer(v, text.data(), SQInteger(text.size()), filename, printerror);
}

SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar* filename, SQBool retval, SQBool printerror) {
  if (SQ_FAILED(sqstd_loadfile(v, filename, printerror))) return SQ_ERROR;
  // The caller must have pushed the environment for the script. It now lies under the closure at
  // -2, and the copy becomes 'this', the single argument of the call.
  sq_push(v, -2);
  if (SQ_FAILED(sq_call(v, 1, retval, SQTrue))) {
    sq_pop(v, 1);
    return SQ_ERROR;
  }
  // sq_call pops the argument but leaves the closure, with the result above it. Removing the
  // closure from below leaves just the result; without one, a plain pop does.
  if (retval) sq_remove(v, -2);  // the closure
  else sq_pop(v, 1);
  return SQ_OK;
}
