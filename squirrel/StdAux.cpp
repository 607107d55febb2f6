// Standard error handlers: compile errors with line and column, run-time
// errors with the call stack (at most its 30 outer and inner levels) and
// the locals of the innermost frames.
#include "squirrel/sqstdaux.h"

namespace {

// A runaway recursion may stand millions of levels deep: the report shows
// the innermost and the outermost levels and counts those between.
constexpr SQInteger kInnermostLevels = 20;
constexpr SQInteger kOutermostLevels = 10;

bool HasLevel(HSQUIRRELVM v, SQInteger level) {
  SQStackInfos si;
  return SQ_SUCCEEDED(sq_stackinfos(v, level, &si));
}

// The outermost level the report shows (levels count from 1, the handler's
// own being 0); 0 without any.  Found by doubling, then halving.
SQInteger OutermostLevel(HSQUIRRELVM v) {
  // With 13 levels, doubling stops at known 8 and missing 16; halving then tries 12, 14 and 13 and
  // ends at 13. A deep stack thus costs a number of probes that grows with the logarithm of its
  // depth.
  if (!HasLevel(v, 1)) return 0;
  SQInteger known = 1, missing = 2;
  while (HasLevel(v, missing)) known = missing, missing *= 2;
  // From here on 'known' is a level that exists and 'missing' one that doesn't, so once they are
  // neighbours 'known' is the outermost.
  while (missing - known > 1) {
    const SQInteger middle = known + (missing - known) / 2;
    (HasLevel(v, middle) ? known : missing) = middle;
  }
  return known;
}

void PrintLevel(HSQUIRRELVM v, SQPRINTFUNCTION pf, SQInteger level) {
  SQStackInfos si;
  if (SQ_FAILED(sq_stackinfos(v, level, &si))) return;
  pf(v, "*FUNCTION [%s()] %s line [%d]\n", si.funcname ? si.funcname : "unknown", si.source ? si.source : "unknown",
     int(si.line));
}

}  // namespace

void sqstd_printcallstack(HSQUIRRELVM v) {
  SQPRINTFUNCTION pf = sq_getprintfunc(v);
  if (!pf) return;
  pf(v, "\nCALLSTACK\n");
  const SQInteger outermost = OutermostLevel(v);
  const SQInteger shown = kInnermostLevels + kOutermostLevels;
  // Up to 30 levels are printed without a gap. With 31, the first loop prints 1 to 20, one level
  // is counted as left out, and the second loop prints 22 to 31.
  const SQInteger innerEnd = outermost > shown ? kInnermostLevels : outermost;
  for (SQInteger level = 1; level <= innerEnd; ++level) PrintLevel(v, pf, level);
  if (outermost > shown) {
    pf(v, "*... %lld levels left out ...\n", static_cast<long long>(outermost - shown));
    for (SQInteger level = outermost - kOutermostLevels + 1; level <= outermost; ++level) PrintLevel(v, pf, level);
  }
  pf(v, "\nLOCALS\n");
  // Unlike the call stack above, this starts at level 0, the running function itself, and covers
  // ten levels at most. A level without locals ends only the inner loop.
  for (SQUnsignedInteger level = 0; level < 10; ++level) {
    const SQChar* name;
    // A non-null name means that the local's value was pushed as well; null means nothing was
    // pushed and the level has no more locals.
    for (SQUnsignedInteger seq = 0; (name = sq_getlocal(v, level, seq)) != nullptr; ++seq) {
      switch (sq_gettype(v, -1)) {
        case OT_NULL: pf(v, "[%s] NULL\n", name); break;
        case OT_INTEGER: {
          SQInteger i;
          sq_getinteger(v, -1, &i);
          pf(v, "[%s] %d\n", name, int(i));
          break;
        }
        case OT_FLOAT: {
          SQFloat f;
          sq_getfloat(v, -1, &f);
          pf(v, "[%s] %.14g\n", name, double(f));
          break;
        }
        case OT_USERPOINTER: pf(v, "[%s] USERPOINTER\n", name); break;
        case OT_STRING: {
          const SQChar* s;
          sq_getstring(v, -1, &s);
          pf(v, "[%s] \"%s\"\n", name, s);
          break;
        }
        case OT_TABLE: pf(v, "[%s] TABLE\n", name); break;
        case OT_ARRAY: pf(v, "[%s] ARRAY\n", name); break;
        case OT_CLOSURE: pf(v, "[%s] CLOSURE\n", name); break;
        case OT_NATIVECLOSURE: pf(v, "[%s] NATIVECLOSURE\n", name); break;
        case OT_GENERATOR: pf(v, "[%s] GENERATOR\n", name); break;
        case OT_USERDATA: pf(v, "[%s] USERDATA\n", name); break;
        case OT_THREAD: pf(v, "[%s] THREAD\n", name); break;
        case OT_CLASS: pf(v, "[%s] CLASS\n", name); break;
        case OT_INSTANCE: pf(v, "[%s] INSTANCE\n", name); break;
        case OT_WEAKREF: pf(v, "[%s] WEAKREF\n", name); break;
        case OT_BOOL: {
          SQBool b;
          sq_getbool(v, -1, &b);
          pf(v, "[%s] %s\n", name, b ? "true" : "false");
          break;
        }
        default: break;
      }
      // Pops the value sq_getlocal pushed, whatever its type, so the stack is level again before
      // the next local.
      sq_pop(v, 1);
    }
  }
}

static SQInteger PrintError(HSQUIRRELVM v) {
  SQPRINTFUNCTION pf = sq_getprintfunc(v);
  if (!pf || sq_gettop(v) < 1) return 0;
  const SQChar* err = nullptr;
  // Slot 1 holds 'this' and slot 2 the error value. A script may throw something other than a
  // string; sq_getstring then fails and the error is reported as unknown.
  if (SQ_SUCCEEDED(sq_getstring(v, 2, &err)))
    pf(v, "\nAN ERROR HAS OCCURED [%s]\n", err);
  else
    pf(v, "\nAN ERROR HAS OCCURED [unknown]\n");
  sqstd_printcallstack(v);
  return 0;
}

static void CompileError(HSQUIRRELVM v, const SQChar* err, const SQChar* source, SQInteger line, SQInteger column) {
  SQPRINTFUNCTION pf = sq_getprintfunc(v);
  if (pf) pf(v, "%s line = (%d) column = (%d) : error %s\n", source, int(line), int(column), err);
}

// The compiler's handler is a plain C function, but the run-time one must be a closure on the
// stack, which sq_seterrorhandler pops, so the stack ends as it began.
void sqstd_seterrorhandlers(HSQUIRRELVM v) {
  sq_setcompilererrorhandler(v, CompileError);
  sq_newclosure(v, PrintError, 0);
  sq_seterrorhandler(v);
}
