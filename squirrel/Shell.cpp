// The command-line host of the language.
#include "squirrel/Shell.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "squirrel/sqstdaux.h"
#include "squirrel/sqstdblob.h"
#include "squirrel/sqstdio.h"
#include "squirrel/sqstdmath.h"
#include "squirrel/sqstdstring.h"
#include "squirrel/sqstdsystem.h"

namespace {

// Where the running shell's print function writes (null: standard output).
thread_local std::string* t_capture = nullptr;

void Write(const char* fmt, va_list ap) {
  if (!t_capture) {
    vprintf(fmt, ap);
    return;
  }
  // Measuring the text uses up the argument list it is given, so a copy is measured and 'ap' stays
  // fresh for the second pass.
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return;
  size_t at = t_capture->size();
  // The extra byte holds the terminating zero that vsnprintf writes, and the last resize cuts it
  // off again: with 5 characters captured and 3 to add, the string grows to 9, then shrinks to 8.
  t_capture->resize(at + size_t(n) + 1);
  vsnprintf(t_capture->data() + at, size_t(n) + 1, fmt, ap);
  t_capture->resize(at + size_t(n));
}

void PrintFunc(HSQUIRRELVM, const SQChar* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Write(fmt, ap);
  va_end(ap);
}

void Printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Write(fmt, ap);
  va_end(ap);
}

// Makes t_capture point at the shell's target for the duration of a run.
class CaptureScope {
 public:
  // The previous target is kept, so a run started inside another on the same thread hands the
  // output back when it ends.
  explicit CaptureScope(std::string* target) : _saved(t_capture) { t_capture = target; }
  ~CaptureScope() { t_capture = _saved; }

 private:
  std::string* _saved;
};

}  // namespace

Shell::Shell(std::string* capture) : _v(sq_open(1024)) {
  // Each run reads the pointer back from the machine, so the string must outlive the runs.
  sq_setforeignptr(_v, capture);
  sq_setprintfunc(_v, PrintFunc);
  sq_pushroottable(_v);
  sqstd_register_bloblib(_v);
  sqstd_register_iolib(_v);
  sqstd_register_systemlib(_v);
  sqstd_register_mathlib(_v);
  sqstd_register_stringlib(_v);
  sqstd_seterrorhandlers(_v);
  // the host's argument list: empty, no arguments follow the script
  sq_pushstring(_v, "ARGS", -1);
  sq_newarray(_v, 0);
  // The key is at -2 and the empty array at -1, which puts the root table at -3; the call pops key
  // and value and leaves the table for Run.
  sq_newslot(_v, -3, SQFalse);
}

Shell::~Shell() { sq_close(_v); }

bool Shell::RunFile(const std::string& path, const std::string& sourcename) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    CaptureScope scope(static_cast<std::string*>(sq_getforeignptr(_v)));
    Printf("Error [cannot open the file]\n");
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return Run(text.str(), sourcename.empty() ? path : sourcename);
}

bool Shell::RunText(const std::string& text, const std::string& sourcename) { return Run(text, sourcename); }

bool Shell::Run(const std::string& text, const std::string& sourcename) {
  CaptureScope scope(static_cast<std::string*>(sq_getforeignptr(_v)));
  SQInteger top = sq_gettop(_v);
  bool ok = SQ_SUCCEEDED(sq_compilebuffer(_v, text.data(), SQInteger(text.size()), sourcename.c_str(), SQTrue));
  if (ok) {
    // The compiled closure is now on top, with the root table just below it at -2.
    sq_push(_v, -2);  // the root table the host keeps on its stack: 'this'
    ok = SQ_SUCCEEDED(sq_call(_v, 1, SQFalse, SQTrue));
  }
  if (!ok) {
    sq_getlasterror(_v);
    const SQChar* err = nullptr;
    if (SQ_SUCCEEDED(sq_getstring(_v, -1, &err))) Printf("Error [%s]\n", err);
  }
  // A suspended machine still needs its stack to be resumed; otherwise the closure and any error
  // value are dropped here.
  if (sq_getvmstate(_v) != SQ_VMSTATE_SUSPENDED) sq_settop(_v, top);
  return ok;
}
