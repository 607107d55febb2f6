// The math, string and system libraries of the standard library.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "squirrel/sqstdmath.h"
#include "squirrel/Regex.h"
#include "squirrel/sqstdstring.h"
#include "squirrel/sqstdsystem.h"
#include "squirrel/Vm.h"

namespace {

using Fn = SQInteger (*)(HSQUIRRELVM);
// One row of a registration table, which RegisterAll walks until a row with a null name. nparams
// counts 'this', so a function of one argument has 2, and a negative count such as -2 asks for at
// least that many. mask gives the accepted types by position, again starting with 'this'; a null
// mask leaves the types unchecked.
struct Reg {
  const char* name;
  Fn f;
  SQInteger nparams;
  const char* mask;
};

// The target table or class must be on top of the stack and is still there afterwards. In each
// round the name and the closure lie above it, which puts the target at -3, and sq_newslot pops
// both, so the next round finds the same stack.
SQRESULT RegisterAll(HSQUIRRELVM v, const Reg* regs) {
  if (sq_gettype(v, -1) != OT_TABLE && sq_gettype(v, -1) != OT_CLASS) return sq_throwerror(v, "table expected");
  for (const Reg* r = regs; r->name; ++r) {
    sq_pushstring(v, r->name, -1);
    sq_newclosure(v, r->f, 0);
    sq_setparamscheck(v, r->nparams, r->mask);
    sq_setnativeclosurename(v, -1, r->name);
    sq_newslot(v, -3, SQFalse);
  }
  return SQ_OK;
}

// Script arguments start at index 2, since index 1 holds 'this'. A value that does not read as a
// number leaves the 0; the masks in kMath turn such calls away before they get here.
SQFloat F(HSQUIRRELVM v, SQInteger i) {
  SQFloat f = 0;
  sq_getfloat(v, i, &f);
  return f;
}
// The 1 tells the VM that one result lies on the stack; a native function that returns 0 yields
// null to the script.
SQInteger PushF(HSQUIRRELVM v, double d) {
  sq_pushfloat(v, SQFloat(d));
  return 1;
}

// ---------------------------------------------------------------- math

SQInteger math_sqrt(HSQUIRRELVM v) { return PushF(v, std::sqrt(F(v, 2))); }
SQInteger math_sin(HSQUIRRELVM v) { return PushF(v, std::sin(F(v, 2))); }
SQInteger math_cos(HSQUIRRELVM v) { return PushF(v, std::cos(F(v, 2))); }
SQInteger math_tan(HSQUIRRELVM v) { return PushF(v, std::tan(F(v, 2))); }
SQInteger math_asin(HSQUIRRELVM v) { return PushF(v, std::asin(F(v, 2))); }
SQInteger math_acos(HSQUIRRELVM v) { return PushF(v, std::acos(F(v, 2))); }
SQInteger math_atan(HSQUIRRELVM v) { return PushF(v, std::atan(F(v, 2))); }
SQInteger math_atan2(HSQUIRRELVM v) { return PushF(v, std::atan2(F(v, 2), F(v, 3))); }
// Zero or a negative argument raises no script error: the infinity or NaN from the C library
// becomes the result.
SQInteger math_log(HSQUIRRELVM v) { return PushF(v, std::log(F(v, 2))); }
SQInteger math_log10(HSQUIRRELVM v) { return PushF(v, std::log10(F(v, 2))); }
SQInteger math_exp(HSQUIRRELVM v) { return PushF(v, std::exp(F(v, 2))); }
SQInteger math_pow(HSQUIRRELVM v) { return PushF(v, std::pow(F(v, 2), F(v, 3))); }
SQInteger math_floor(HSQUIRRELVM v) { return PushF(v, std::floor(F(v, 2))); }
SQInteger math_ceil(HSQUIRRELVM v) { return PushF(v, std::ceil(F(v, 2))); }
SQInteger math_fabs(HSQUIRRELVM v) { return PushF(v, std::fabs(F(v, 2))); }
SQInteger math_abs(HSQUIRRELVM v) {
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  // Negation is done in unsigned arithmetic, where it wraps instead of overflowing. -5 is
  // 0xFFFFFFFB, its top bit is set, and 0 minus it gives 5. The lowest 32-bit value, 0x80000000,
  // negates to itself.
  sq_pushinteger(v, SQInteger(uint32_t(i) & 0x80000000u ? 0u - uint32_t(i) : uint32_t(i)));
  return 1;
}
// rand() is the C library's, as the language's own library uses it.
SQInteger math_srand(HSQUIRRELVM v) {
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  // The seed belongs to the C library and so to the whole process: VMs that run in one process
  // draw from the same sequence.
  srand(unsigned(i));
  return 0;
}
SQInteger math_rand(HSQUIRRELVM v) {
  sq_pushinteger(v, SQInteger(rand()));
  return 1;
}

const Reg kMath[] = {
    {"sqrt", math_sqrt, 2, ".n"},   {"sin", math_sin, 2, ".n"},     {"cos", math_cos, 2, ".n"},
    {"asin", math_asin, 2, ".n"},   {"acos", math_acos, 2, ".n"},   {"log", math_log, 2, ".n"},
    {"log10", math_log10, 2, ".n"}, {"tan", math_tan, 2, ".n"},     {"atan", math_atan, 2, ".n"},
    {"atan2", math_atan2, 3, ".nn"}, {"pow", math_pow, 3, ".nn"},   {"floor", math_floor, 2, ".n"},
    {"ceil", math_ceil, 2, ".n"},   {"exp", math_exp, 2, ".n"},     {"srand", math_srand, 2, ".n"},
    {"rand", math_rand, 1, nullptr}, {"fabs", math_fabs, 2, ".n"},  {"abs", math_abs, 2, ".n"},
    {nullptr, nullptr, 0, nullptr}};

// -------------------------------------------------------------- string

void SetField(HSQUIRRELVM v, const char* name, int value) {
  // The table must be on top on entry. With key and value pushed it sits at -3, and sq_rawset pops
  // both, so calls can follow one another without touching the stack in between.
  sq_pushstring(v, name, -1);
  sq_pushinteger(v, value);
  sq_rawset(v, -3);
}

// isspace takes the value of an unsigned char or EOF; without the cast a byte above 127 could
// arrive as a negative number, which is undefined.
bool IsSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// Takes the length from the VM, so zero bytes inside the string are kept. An argument that is not
// a string gives an empty one.
std::string StrArg(HSQUIRRELVM v, SQInteger i) {
  const SQChar* s = nullptr;
  if (SQ_FAILED(sq_getstring(v, i, &s))) return std::string();
  return std::string(s, size_t(sq_getsize(v, i)));
}
// Blanks are skipped from the start up to the end of the C string; from the
// end down to the first byte, which is never dropped.
const char* StripLeft(const char* s) {
  while (*s && IsSpace(*s)) ++s;
  return s;
}
const char* StripRight(const char* s, SQInteger len) {
  // With no bytes there is no last one to look at: s + len - 1 would point before the text.
  if (len == 0) return s;
  const char* t = s + len - 1;
  while (t != s && IsSpace(*t)) --t;
  return t + 1;
}
// The end may lie before the start, and that counts as an empty span. Stripping three blanks shows
// it: StripLeft stops at offset 3, StripRight at offset 1 because it keeps the first byte, and the
// result is "".
SQInteger PushSpan(HSQUIRRELVM v, const char* start, const char* end) {
  sq_pushstring(v, start, end > start ? SQInteger(end - start) : 0);
  return 1;
}
SQInteger str_strip(HSQUIRRELVM v) {
  const SQChar* s = "";
  sq_getstring(v, 2, &s);
  return PushSpan(v, StripLeft(s), StripRight(s, sq_getsize(v, 2)));
}
SQInteger str_lstrip(HSQUIRRELVM v) {
  const SQChar* s = "";
  sq_getstring(v, 2, &s);
  return PushSpan(v, StripLeft(s), s + sq_getsize(v, 2));
}
SQInteger str_rstrip(HSQUIRRELVM v) {
  const SQChar* s = "";
  sq_getstring(v, 2, &s);
  return PushSpan(v, s, StripRight(s, sq_getsize(v, 2)));
}
// Pieces between separator bytes, empty ones dropped; the text ends at its
// first zero byte.
SQInteger str_split(HSQUIRRELVM v) {
  const SQChar *str = "", *seps = "";
  sq_getstring(v, 2, &str);
  sq_getstring(v, 3, &seps);
  if (sq_getsize(v, 3) == 0) return sq_throwerror(v, "empty separators string");
  // The array is made after the separators are checked, so a refused call leaves nothing half
  // built on the stack.
  sq_newarray(v, 0);
  const char* p = str;
  for (;;) {
    // Skipping a whole run of separators is what drops empty pieces. For "a,,b" split at ",": the
    // piece "a" ends at offset 1, the next round skips two commas to offset 3, and "b" runs to the
    // end, where the zero byte stops the loop.
    p += strspn(p, seps);
    if (!*p) break;
    size_t n = strcspn(p, seps);
    sq_pushstring(v, p, SQInteger(n));
    sq_arrayappend(v, -2);
    p += n;
  }
  return 1;
}
SQInteger str_format(HSQUIRRELVM v) {
  SQChar* out = nullptr;
  SQInteger len = 0;
  if (SQ_FAILED(sqstd_format(v, 2, &len, &out))) return SQ_ERROR;
  // The text lies in the VM's scratch pad, which later calls may reuse, so it is made into a
  // script string at once.
  sq_pushstring(v, out, len);
  return 1;
}

// ---------------------------------------------------------------- regexp

SQInteger rex_release(SQUserPointer p, SQInteger) {
  // Runs when the VM lets go of the instance, and frees the Regex that rex_constructor handed
  // over.
  delete static_cast<Regex*>(p);
  return 0;
}
// Gives null for an instance without a Regex behind it; the methods check for that before they use
// the pointer.
Regex* RexOf(HSQUIRRELVM v) {
  SQUserPointer p = nullptr;
  sq_getinstanceup(v, 1, &p, nullptr);
  return static_cast<Regex*>(p);
}
SQInteger rex_constructor(HSQUIRRELVM v) {
  const SQChar* pattern = "";
  sq_getstring(v, 2, &pattern);
  std::string error;
  std::unique_ptr<Regex> rex = Regex::Compile(pattern, error);
  if (!rex) return sq_throwerror(v, error.c_str());
  // Until the instance holds the pointer, unique_ptr still owns the Regex, so this failure path
  // frees it.
  if (SQ_FAILED(sq_setinstanceup(v, 1, rex.get()))) return SQ_ERROR;
  sq_setreleasehook(v, 1, rex_release);
  // From here the release hook is the owner. Giving up ownership comes last, after the hook is
  // set, so there is no point at which two owners would delete the object.
  rex.release();
  return 0;
}
void PushRange(HSQUIRRELVM v, const Regex::Match& m) {
  sq_newtable(v);
  SetField(v, "begin", int(m.begin));
  SetField(v, "end", int(m.end));
}
// Under the host's step budget (SetStepLimit) a regexp's node visits count
// too, this many of them one step: a match or search ends where the budget
// does, with the budget's error.
constexpr int64_t kRegexpVisitsPerStep = 16;
// Runs one match or search with a visit limit worked out from what remains of the host's budget,
// then charges the visits used to that budget. The operation comes in as a callable, so that
// matching and searching share the accounting.
template <class Run>
Regex::Result Budgeted(HSQUIRRELVM v, Regex& rex, Run run) {
  SharedState* ss = v->_ss;
  if (!ss->_steplimit) {
    // The limit stays in the Regex between calls, so one left from an earlier run under a budget
    // has to be cleared here.
    rex.SetStepLimit(0);
    return run();
  }
  // A budget already overdrawn counts as 0 left. The upper bound keeps the multiplication by 16
  // and the added 1 below within int64_t.
  const int64_t left = std::clamp<int64_t>(ss->_steplimit - ss->_steps, 0, INT64_MAX / kRegexpVisitsPerStep - 1);
  // The extra visit makes a spent budget recognizable and keeps the limit from being 0, the value
  // used for no budget. With a limit of 1000 steps and 990 used, 10 are left and 161 visits are
  // allowed; giving up there charges 161 / 16 = 10 steps, which brings the count to exactly 1000.
  rex.SetStepLimit(long(left * kRegexpVisitsPerStep + 1));
  const Regex::Result r = run();
  // The division rounds down: 47 visits are charged as 2 steps.
  ss->_steps += rex.Steps() / kRegexpVisitsPerStep;
  return r;
}
SQInteger GaveUp(HSQUIRRELVM v) {
  const SharedState* ss = v->_ss;
  // Tells apart two reasons for giving up: the host's budget is used up, or the Regex stopped for
  // a reason of its own. This relies on Budgeted having already added the visits to _steps.
  const bool budget = ss->_steplimit && ss->_steps >= ss->_steplimit;
  return sq_throwerror(v, budget ? "step limit reached" : Regex::kGaveUpError);
}
// Searches the subject from the start offset; an offset outside the text
// finds nothing.
Regex::Result SearchArgs(HSQUIRRELVM v, Regex& rex, const SQChar*& text, Regex::Match& found) {
  text = "";
  sq_getstring(v, 2, &text);
  SQInteger s = 0;
  if (sq_gettop(v) > 2) sq_getinteger(v, 3, &s);
  // An offset equal to the length is let through, so a search may start right at the end of the
  // text. The sign is tested first because a negative s would turn into a huge size_t.
  if (s < 0 || size_t(s) > strlen(text)) return Regex::Result::kNone;
  return Budgeted(v, rex, [&] { return rex.Search(text, size_t(s), found); });
}
SQInteger rex_match(HSQUIRRELVM v) {
  Regex* rex = RexOf(v);
  if (!rex) return sq_throwerror(v, "invalid regexp");
  const SQChar* text = "";
  sq_getstring(v, 2, &text);
  Regex::Result r = Budgeted(v, *rex, [&] { return rex->MatchAll(text); });
  if (r == Regex::Result::kGaveUp) return GaveUp(v);
  sq_pushbool(v, r == Regex::Result::kFound ? SQTrue : SQFalse);
  return 1;
}
SQInteger rex_search(HSQUIRRELVM v) {
  Regex* rex = RexOf(v);
  if (!rex) return sq_throwerror(v, "invalid regexp");
  const SQChar* text;
  Regex::Match found;
  Regex::Result r = SearchArgs(v, *rex, text, found);
  if (r == Regex::Result::kGaveUp) return GaveUp(v);
  // Returning no value gives the script null, which sets "not found" apart from a found range that
  // is empty.
  if (r == Regex::Result::kNone) return 0;
  PushRange(v, found);
  return 1;
}
SQInteger rex_capture(HSQUIRRELVM v) {
  Regex* rex = RexOf(v);
  if (!rex) return sq_throwerror(v, "invalid regexp");
  const SQChar* text;
  Regex::Match found;
  Regex::Result r = SearchArgs(v, *rex, text, found);
  if (r == Regex::Result::kGaveUp) return GaveUp(v);
  if (r == Regex::Result::kNone) return 0;
  sq_newarray(v, 0);
  // Groups works on the match that the search just before left in rex, and gets the same text.
  // Each group becomes a table, which sq_arrayappend pops into the array below it.
  for (const Regex::Match& m : rex->Groups(text)) {
    PushRange(v, m);
    sq_arrayappend(v, -2);
  }
  return 1;
}
SQInteger rex_subexpcount(HSQUIRRELVM v) {
  Regex* rex = RexOf(v);
  if (!rex) return sq_throwerror(v, "invalid regexp");
  sq_pushinteger(v, SQInteger(rex->GroupCount()));
  return 1;
}
SQInteger rex_typeof(HSQUIRRELVM v) {
  sq_pushstring(v, "regexp", -1);
  return 1;
}

// In search and capture the start offset is optional, hence -2: 'this' and the text are required.
const Reg kRegexpClass[] = {
    {"constructor", rex_constructor, 2, ".s"}, {"search", rex_search, -2, "xsn"},
    {"match", rex_match, 2, "xs"},             {"capture", rex_capture, -2, "xsn"},
    {"subexpcount", rex_subexpcount, 1, "x"},  {"_typeof", rex_typeof, 1, "x"},
    {nullptr, nullptr, 0, nullptr}};

const Reg kString[] = {
    {"format", str_format, -2, ".s"}, {"strip", str_strip, 2, ".s"}, {"lstrip", str_lstrip, 2, ".s"},
    {"rstrip", str_rstrip, 2, ".s"},  {"split", str_split, 3, ".ss"}, {nullptr, nullptr, 0, nullptr}};

// -------------------------------------------------------------- system

SQInteger sys_getenv(HSQUIRRELVM v) {
  const char* e = getenv(StrArg(v, 2).c_str());
  // A variable that is not set gives null, while one set to nothing gives an empty string.
  if (!e) return 0;
  sq_pushstring(v, e, -1);
  return 1;
}
// This is processor time used by the program, in seconds, not time of day.
SQInteger sys_clock(HSQUIRRELVM v) { return PushF(v, double(clock()) / CLOCKS_PER_SEC); }
SQInteger sys_time(HSQUIRRELVM v) {
  sq_pushinteger(v, SQInteger(time(nullptr)));
  return 1;
}
SQInteger sys_remove(HSQUIRRELVM v) {
  if (remove(StrArg(v, 2).c_str()) != 0) return sq_throwerror(v, "remove() failed");
  return 0;
}
SQInteger sys_rename(HSQUIRRELVM v) {
  if (rename(StrArg(v, 2).c_str(), StrArg(v, 3).c_str()) != 0) return sq_throwerror(v, "rename() failed");
  return 0;
}
SQInteger sys_date(HSQUIRRELVM v) {
  time_t t = time(nullptr);
  SQInteger given;
  // Without a time argument the current time stays in t.
  if (sq_gettop(v) > 1 && SQ_SUCCEEDED(sq_getinteger(v, 2, &given))) t = time_t(given);
  bool utc = false;
  if (sq_gettop(v) > 2 && sq_gettype(v, 3) == OT_INTEGER) {
    SQInteger f;
    sq_getinteger(v, 3, &f);
    // The format is a character code: 'u' asks for UTC, and other values give local time.
    utc = f == 'u';
  }
  struct tm parts;
  if (!(utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts))) return sq_throwerror(v, "crt api failure");
  sq_newtable(v);
  SetField(v, "sec", parts.tm_sec);
  SetField(v, "min", parts.tm_min);
  SetField(v, "hour", parts.tm_hour);
  SetField(v, "day", parts.tm_mday);
  // The month is left as the C library counts it, with January as 0, while the day starts at 1 and
  // the year is made whole: a tm_year of 100 becomes 2000.
  SetField(v, "month", parts.tm_mon);
  SetField(v, "year", parts.tm_year + 1900);
  SetField(v, "wday", parts.tm_wday);
  SetField(v, "yday", parts.tm_yday);
  return 1;
}

const Reg kSystem[] = {
    {"getenv", sys_getenv, 2, ".s"}, {"clock", sys_clock, 1, nullptr}, {"time", sys_time, 1, nullptr},
    {"date", sys_date, -1, ".nn"},   {"remove", sys_remove, 2, ".s"},  {"rename", sys_rename, 3, ".ss"},
    {nullptr, nullptr, 0, nullptr}};

// Skips the digits of a width or precision at i; false past two of them.
bool SkipFormatDigits(const std::string& fmt, size_t& i) {
  // The loop condition comes before the test of n, so two digits pass and a third fails. "99" ends
  // with n at 2 on the next character; "100" reaches its last digit with n at 2 and is refused. No
  // digits at all is fine too.
  for (int n = 0; i < fmt.size() && isdigit(static_cast<unsigned char>(fmt[i])); ++n, ++i)
    if (n >= 2) return false;
  return true;
}

// At most this many flag, width and precision characters between the '%'
// and the conversion.
constexpr size_t kMaxFormatSpec = 20;

// One conversion of a format string: "%[flags][width][.precision]c", its
// argument counted before the conversion is read.
bool FormatOne(HSQUIRRELVM v, const std::string& fmt, size_t& i, SQInteger& arg, std::string& out) {
  // i moves past the '%' while start stays on it, so the whole conversion can be cut out later. On
  // false the error has already been thrown, and the caller just passes the failure on.
  size_t start = i++;
  if (arg > sq_gettop(v)) return sq_throwerror(v, "not enough paramters for the given format string"), false;
  while (i < fmt.size() && fmt[i] != 0 && strchr("-+ #0", fmt[i])) ++i;
  if (!SkipFormatDigits(fmt, i)) return sq_throwerror(v, "width format too long"), false;
  if (i < fmt.size() && fmt[i] == '.' && !SkipFormatDigits(fmt, ++i))
    return sq_throwerror(v, "precision format too long"), false;
  // Flags may repeat without limit, so the digit checks alone do not bound the length. In
  // "%-05.2f" i stands on the 'f' at offset 6, and 6 - 0 - 1 counts the five characters "-05.2".
  if (i - start - 1 > kMaxFormatSpec) return sq_throwerror(v, "format too long"), false;
  if (i >= fmt.size()) return sq_throwerror(v, "invalid format"), false;
  // A '*' or a length modifier such as 'l' ends up here as the conversion and falls to the default
  // case. So spec never asks snprintf for more than the single argument it is given.
  char conv = fmt[i++];
  std::string spec = fmt.substr(start, i - start);
  // Width and precision have at most two digits, which bounds the output. The longest case is a
  // large double under %f: a sign, 309 digits, the point and 99 decimals make 410 characters.
  char buf[512];
  int n = 0;
  switch (conv) {
    case 'd': case 'i': case 'c': case 'o': case 'u': case 'x': case 'X': {
      SQInteger value;
      if (SQ_FAILED(sq_getinteger(v, arg, &value))) return sq_throwerror(v, "integer expected for the specified format"), false;
      // spec carries no length modifier, so the argument has to be passed as exactly int or
      // unsigned, however wide SQInteger is.
      if (conv == 'd' || conv == 'i' || conv == 'c') n = snprintf(buf, sizeof buf, spec.c_str(), int(value));
      else n = snprintf(buf, sizeof buf, spec.c_str(), unsigned(value));
      break;
    }
    case 'e': case 'E': case 'f': case 'g': case 'G': {
      SQFloat f;
      if (SQ_FAILED(sq_getfloat(v, arg, &f))) return sq_throwerror(v, "float expected for the specified format"), false;
      n = snprintf(buf, sizeof buf, spec.c_str(), double(f));
      break;
    }
    case 's': {
      if (sq_gettype(v, arg) != OT_STRING) return sq_throwerror(v, "string expected for the specified format"), false;
      std::string s = StrArg(v, arg);
      std::string cut = spec;
      // the text goes in whole; width and precision apply through a %s of our own
      int n = snprintf(nullptr, 0, cut.c_str(), s.c_str());
      // The first snprintf measured the text; the extra byte takes the closing zero, which the
      // resize below cuts off again. A fixed buffer would not do, since a string argument can be
      // of any length.
      std::string tmp(size_t(n > 0 ? n : 0) + 1, '\0');
      snprintf(tmp.data(), tmp.size(), cut.c_str(), s.c_str());
      tmp.resize(size_t(n > 0 ? n : 0));
      out += tmp;
      ++arg;
      return true;
    }
    default: return sq_throwerror(v, "invalid format"), false;
  }
  // all the conversion wrote: a character code of 0 is a byte of its own
  if (n > 0) out.append(buf, std::min(size_t(n), sizeof buf - 1));
  ++arg;
  return true;
}

}  // namespace

// Arguments are taken from the stack in order, starting right after the format. On success *output
// points into the VM's scratch pad and is not the caller's to free.
SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen, SQChar** output) {
  if (sq_gettype(v, nformatstringidx) != OT_STRING) return sq_throwerror(v, "format string expected");
  // the format ends at its first zero byte
  const SQChar* text = "";
  sq_getstring(v, nformatstringidx, &text);
  std::string fmt = text, out;
  SQInteger arg = nformatstringidx + 1;
  for (size_t i = 0; i < fmt.size();) {
    if (fmt[i] != '%' || (i + 1 < fmt.size() && fmt[i + 1] == '%')) {  // "%%" is one '%'
      out += fmt[i];
      // For "50%%" the first '%' is copied and both are stepped over, giving "50%". A single '%'
      // at the very end has no follower and goes to FormatOne, which reports an error.
      i += fmt[i] == '%' ? 2 : 1;
      continue;
    }
    // FormatOne moves i past the conversion and arg to the next argument, so the loop does not
    // advance them itself.
    if (!FormatOne(v, fmt, i, arg, out)) return SQ_ERROR;
    if (out.size() > size_t(kMaxStringLength)) return sq_throwerror(v, "not enough memory: string too long");
  }
  SQChar* dest = sq_getscratchpad(v, SQInteger(out.size()));
  memcpy(dest, out.data(), out.size());
  dest[out.size()] = 0;
  *outlen = SQInteger(out.size());
  *output = dest;
  return SQ_OK;
}

SQRESULT sqstd_register_mathlib(HSQUIRRELVM v) {
  if (SQ_FAILED(RegisterAll(v, kMath))) return SQ_ERROR;
  sq_pushstring(v, "RAND_MAX", -1);
  sq_pushinteger(v, RAND_MAX);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "PI", -1);
  sq_pushfloat(v, SQFloat(3.14159265358979323846));
  sq_newslot(v, -3, SQFalse);
  return SQ_OK;
}
SQRESULT sqstd_register_stringlib(HSQUIRRELVM v) {
  if (sq_gettype(v, -1) != OT_TABLE) return sq_throwerror(v, "table expected");
  sq_pushstring(v, "regexp", -1);
  sq_newclass(v, SQFalse);
  // The new class is on top of the stack here, so the methods go into it. sq_newslot then stores
  // it under "regexp" and uncovers the library table for the functions that follow.
  RegisterAll(v, kRegexpClass);
  sq_newslot(v, -3, SQFalse);
  return RegisterAll(v, kString);
}
SQRESULT sqstd_register_systemlib(HSQUIRRELVM v) { return RegisterAll(v, kSystem); }
