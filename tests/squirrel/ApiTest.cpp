// Every function the embedding headers declare is defined and does what an
// embedder written for 2.2 expects of it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "ScriptFixture.h"
#include "squirrel/sqstdblob.h"
#include "squirrel/sqstdio.h"
#include "squirrel/sqstdmath.h"
#include "squirrel/sqstdstring.h"
#include "squirrel/sqstdsystem.h"

namespace {

using AnyFunction = void (*)();
// One function's name and address. The addresses are compared with null and never called, so
// casting them all to one pointer type does no harm.
struct ApiEntry {
  const char* name;
  AnyFunction address;
};
// Name and address come from the same token, so an entry cannot pair one function's name with
// another's address.
#define API(f) ApiEntry{#f, reinterpret_cast<AnyFunction>(&f)}

// Taking each address makes the link fail for a declared but missing function.
const ApiEntry kApi[] = {
    API(sq_open), API(sq_newthread), API(sq_seterrorhandler), API(sq_close), API(sq_setforeignptr),
    API(sq_getforeignptr), API(sq_setprintfunc), API(sq_getprintfunc), API(sq_suspendvm), API(sq_wakeupvm),
    API(sq_getvmstate), API(sq_compile), API(sq_compilebuffer), API(sq_enabledebuginfo),
    API(sq_notifyallexceptions), API(sq_setcompilererrorhandler), API(sq_push), API(sq_pop), API(sq_poptop),
    API(sq_remove), API(sq_gettop), API(sq_settop), API(sq_reservestack), API(sq_cmp), API(sq_move),
    API(sq_newuserdata), API(sq_newtable), API(sq_newarray), API(sq_newclosure), API(sq_setparamscheck),
    API(sq_bindenv), API(sq_pushstring), API(sq_pushfloat), API(sq_pushinteger), API(sq_pushbool),
    API(sq_pushuserpointer), API(sq_pushnull), API(sq_gettype), API(sq_getsize), API(sq_getbase),
    API(sq_instanceof), API(sq_tostring), API(sq_tobool), API(sq_getstring), API(sq_getinteger), API(sq_getfloat),
    API(sq_getbool), API(sq_getthread), API(sq_getuserpointer), API(sq_getuserdata), API(sq_settypetag),
    API(sq_gettypetag), API(sq_setreleasehook), API(sq_getscratchpad), API(sq_setnativeclosurename),
    API(sq_setinstanceup), API(sq_getinstanceup), API(sq_newclass), API(sq_createinstance), API(sq_getclass),
    API(sq_weakref), API(sq_pushroottable), API(sq_pushregistrytable), API(sq_pushconsttable),
    API(sq_setroottable), API(sq_setconsttable), API(sq_newslot), API(sq_createslot), API(sq_deleteslot),
    API(sq_set), API(sq_get), API(sq_rawget), API(sq_rawset), API(sq_rawdeleteslot), API(sq_arrayappend),
    API(sq_arraypop), API(sq_arrayresize), API(sq_arrayreverse), API(sq_setdelegate), API(sq_getdelegate),
    API(sq_clone), API(sq_next), API(sq_getweakrefval), API(sq_clear), API(sq_arrayinsert), API(sq_arrayremove),
    API(sq_getattributes), API(sq_setattributes), API(sq_getclosureinfo), API(sq_setfreevariable),
    API(sq_getfreevariable), API(sq_setclassudsize), API(sq_getobjtypetag), API(sq_writeclosure),
    API(sq_readclosure), API(sq_call), API(sq_resume), API(sq_getlocal), API(sq_throwerror), API(sq_reseterror),
    API(sq_getlasterror), API(sq_getstackobj), API(sq_pushobject), API(sq_addref), API(sq_release),
    API(sq_resetobject), API(sq_objtostring), API(sq_objtobool), API(sq_objtointeger), API(sq_objtofloat),
    API(sq_collectgarbage), API(sq_stackinfos), API(sq_setdebughook), API(sqstd_seterrorhandlers),
    API(sqstd_printcallstack), API(sqstd_register_bloblib), API(sqstd_createblob), API(sqstd_getblob),
    API(sqstd_getblobsize), API(sqstd_register_iolib), API(sqstd_loadfile), API(sqstd_dofile),
    API(sqstd_register_mathlib), API(sqstd_register_stringlib), API(sqstd_format), API(sqstd_register_systemlib),
};
#undef API

// Returns the whole file unchanged, or an empty string if it cannot be opened, which the caller
// checks for.
std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(GLOAM_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SquirrelApi, EveryDeclaredFunctionIsDefined) {
  std::set<std::string> declared;
  // Captures the word directly before the first parenthesis after SQUIRREL_API: a line such as
  // "SQUIRREL_API void sq_close(" gives "sq_close". Stopping at a semicolon, parenthesis or
  // newline keeps a match from running on into a later declaration.
  const std::regex declaration(R"(SQUIRREL_API[^;(\n]*?(\w+)\s*\()");
  for (const char* header : {"squirrel.h", "sqstdaux.h", "sqstdblob.h", "sqstdio.h", "sqstdmath.h", "sqstdstring.h",
                             "sqstdsystem.h"}) {
    const std::string text = ReadSource(std::string("squirrel/") + header);
    ASSERT_FALSE(text.empty()) << header;
    for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it)
      declared.insert((*it)[1]);
  }
  std::set<std::string> listed;
  for (const ApiEntry& entry : kApi) {
    EXPECT_NE(entry.address, nullptr) << entry.name;
    listed.insert(entry.name);
  }
  // Equality checks both directions: a function added to a header must be added to kApi, and an
  // entry whose declaration is gone must be removed.
  EXPECT_EQ(listed, declared);
}

// ---------------------------------------------------------------- helpers

std::string StringAt(HSQUIRRELVM v, SQInteger idx) {
  const SQChar* s = nullptr;
  // Text other than a string comes back as a marker, so a wrong type shows up as a readable
  // mismatch and no null pointer reaches std::string.
  return SQ_SUCCEEDED(sq_getstring(v, idx, &s)) ? s : "<not a string>";
}
SQInteger IntegerAt(HSQUIRRELVM v, SQInteger idx) {
  // Starts at a value that no check here expects, so a read that writes nothing fails the
  // comparison instead of passing by chance.
  SQInteger n = -999;
  sq_getinteger(v, idx, &n);
  return n;
}
// Leaves the stack as it found it. A last error that is not a string, such as the null left by
// sq_reseterror, reads as "<null>".
std::string LastError(HSQUIRRELVM v) {
  sq_getlasterror(v);
  std::string s = sq_gettype(v, -1) == OT_STRING ? StringAt(v, -1) : "<null>";
  sq_poptop(v);
  return s;
}

// Tests identity, not equal contents: the type and the object pointer must both match. It is meant
// for reference-counted values, since it compares the pointer member of the union.
bool SameObject(HSQUIRRELVM v, SQInteger a, SQInteger b) {
  HSQOBJECT x, y;
  sq_getstackobj(v, a, &x);
  sq_getstackobj(v, b, &y);
  return x._type == y._type && x._unVal.pRefCounted == y._unVal.pRefCounted;
}

class Api : public ScriptFixture {
 protected:
  // Compiles and runs the text; its return value is left on the stack.
  void Eval(const std::string& src) {
    // A failed ASSERT returns from Eval but not from the test that called it, so the test goes on
    // with a result missing from the stack.
    ASSERT_EQ(sq_compilebuffer(v, src.data(), SQInteger(src.size()), "api", SQTrue), SQ_OK) << src;
    sq_pushroottable(v);
    ASSERT_EQ(sq_call(v, 1, SQTrue, SQTrue), SQ_OK) << src;
    // The call leaves the closure below its result. Removing it makes Eval add exactly one value
    // to the stack, which the fixed stack positions in the tests rely on.
    sq_remove(v, -2);
  }
  void SetRoot(const char* name) {  // root[name] = the value on top
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    // With the root table and the name pushed above it, the value sits at -3. Pushing a copy
    // leaves the original in place after sq_newslot has consumed its pair, so callers pop it
    // themselves.
    sq_push(v, -3);
    ASSERT_EQ(sq_newslot(v, -3, SQFalse), SQ_OK);
    sq_poptop(v);
  }
};

// ------------------------------------------------------- machine, compiler

struct CompileReport {
  std::string desc;
  SQInteger line = 0, column = 0;
};
// The error callback has no parameter for user data, so its report goes into a static that the
// test can reach. The later accessors for released, probed and hooked text work the same way.
CompileReport& LastCompileReport() {
  static CompileReport report;
  return report;
}
void RecordCompileError(HSQUIRRELVM, const SQChar* desc, const SQChar*, SQInteger line, SQInteger column) {
  LastCompileReport() = {desc, line, column};
}

struct Reader {
  std::string text;
  size_t at = 0;
};
// Hands out one byte per call and 0 at the end, which tells the compiler that the source is
// finished. Going through unsigned char keeps high bytes positive: 0x83 gives 131 and not -125.
SQInteger ReadChar(SQUserPointer p) {
  auto* r = static_cast<Reader*>(p);
  return r->at < r->text.size() ? SQInteger(static_cast<unsigned char>(r->text[r->at++])) : 0;
}

TEST_F(Api, MachineAndCompiler) {
  int host = 0;
  sq_setforeignptr(v, &host);
  EXPECT_EQ(sq_getforeignptr(v), &host);
  EXPECT_EQ(sq_getprintfunc(v), &CollectPrint);
  sq_setprintfunc(v, nullptr);
  EXPECT_EQ(sq_getprintfunc(v), nullptr);
  // Puts the collector back, since the loop at the end of this test reads what was printed.
  sq_setprintfunc(v, CollectPrint);

  Reader reader{"return 6 * 7"};
  ASSERT_EQ(sq_compile(v, ReadChar, &reader, "reader", SQTrue), SQ_OK);
  sq_pushroottable(v);
  ASSERT_EQ(sq_call(v, 1, SQTrue, SQTrue), SQ_OK);
  EXPECT_EQ(IntegerAt(v, -1), 42);
  sq_settop(v, 0);

  sq_setcompilererrorhandler(v, RecordCompileError);
  // The 9 is the exact length of "local = 1". The name after "local" is missing, so compiling
  // fails, and the same message must reach both the handler and the last error.
  EXPECT_EQ(sq_compilebuffer(v, "local = 1", 9, "bad", SQTrue), SQ_ERROR);
  EXPECT_EQ(LastCompileReport().desc, "expected 'IDENTIFIER'");
  EXPECT_EQ(LastCompileReport().line, 1);
  EXPECT_EQ(LastError(v), "expected 'IDENTIFIER'");
  sq_setcompilererrorhandler(v, nullptr);

  // a caught error reaches the error handler only when every exception is notified
  for (SQBool all : {SQFalse, SQTrue}) {
    sq_notifyallexceptions(v, all);
    PrintedText().clear();
    Eval("try { throw \"seen\" } catch (e) {} return 0");
    sq_poptop(v);
    // Compares two truth values: "seen" must be absent in the first pass and present in the
    // second. Clearing the text at the start of each pass keeps them apart.
    EXPECT_EQ(PrintedText().find("seen") != std::string::npos, all != SQFalse);
  }
  sq_notifyallexceptions(v, SQFalse);
  EXPECT_EQ(sq_gettop(v), 0);
}

// The result of sq_suspendvm has to be returned as it is, because that return value is what tells
// the machine to suspend.
SQInteger SuspendNative(HSQUIRRELVM v) { return sq_suspendvm(v); }

TEST_F(Api, ThreadsSuspendAndWakeUp) {
  // The new thread is also a value on v's stack, and that reference keeps it alive. For this
  // reason v's stack is not cleared until the end of the test.
  HSQUIRRELVM thread = sq_newthread(v, 64);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(sq_gettype(v, -1), OT_THREAD);
  HSQUIRRELVM got = nullptr;
  ASSERT_EQ(sq_getthread(v, -1, &got), SQ_OK);
  EXPECT_EQ(got, thread);
  EXPECT_EQ(sq_getvmstate(thread), SQ_VMSTATE_IDLE);

  sq_newclosure(v, SuspendNative, 0);
  SetRoot("Pause");
  sq_poptop(v);
  Eval("return function(a) { Pause(); return a * 2 }");
  sq_move(thread, v, -1);  // the function, then its environment and argument
  sq_pushroottable(thread);
  sq_pushinteger(thread, 21);
  // A suspended call also returns SQ_OK, so the state check tells it apart from a finished one.
  // The call asks for no result; the wake-up does, and gets 21 * 2 = 42 once Pause returns.
  ASSERT_EQ(sq_call(thread, 2, SQFalse, SQTrue), SQ_OK);
  EXPECT_EQ(sq_getvmstate(thread), SQ_VMSTATE_SUSPENDED);
  ASSERT_EQ(sq_wakeupvm(thread, SQFalse, SQTrue, SQTrue, SQFalse), SQ_OK);
  EXPECT_EQ(sq_getvmstate(thread), SQ_VMSTATE_IDLE);
  EXPECT_EQ(IntegerAt(thread, -1), 42);
  // The function has finished and the thread is idle, so a second wake-up has nothing to continue
  // and must fail.
  EXPECT_EQ(sq_wakeupvm(thread, SQFalse, SQFalse, SQFalse, SQFalse), SQ_ERROR);
  EXPECT_EQ(LastError(thread), "cannot resume a vm that is not running any code");
  sq_settop(v, 0);
}

// ------------------------------------------------------------------ stack

TEST_F(Api, StackOperations) {
  sq_reservestack(v, 100);
  for (SQInteger i = 1; i <= 5; ++i) sq_pushinteger(v, i);
  EXPECT_EQ(sq_gettop(v), 5);
  // The 2 is a stack position and not a value: positions count from 1 at the bottom, and negative
  // ones from -1 at the top. Here position 2 happens to hold the number 2.
  sq_push(v, 2);  // 1 2 3 4 5 2
  EXPECT_EQ(IntegerAt(v, -1), 2);
  sq_remove(v, 1);  // 2 3 4 5 2
  EXPECT_EQ(IntegerAt(v, 1), 2);
  sq_poptop(v);  // 2 3 4 5
  sq_pop(v, 2);  // 2 3
  EXPECT_EQ(sq_gettop(v), 2);
  EXPECT_EQ(sq_cmp(v), -1);  // 2 < 3
  // Setting the top works both ways: raising it fills the new places with null, and lowering it
  // drops values.
  sq_settop(v, 4);           // 2 3 null null
  EXPECT_EQ(sq_gettype(v, 4), OT_NULL);
  sq_settop(v, 1);
  EXPECT_EQ(IntegerAt(v, -1), 2);
  HSQUIRRELVM other = sq_newthread(v, 16);
  sq_move(other, v, 1);
  EXPECT_EQ(IntegerAt(other, -1), 2);
  sq_settop(v, 0);
}

// ----------------------------------------------------------------- values

int& Released() {
  static int count = 0;
  return count;
}
// Adds the size instead of 1, so the total shows both that the hook ran once and that it was given
// the right size: 16 here, where a second run would make 32.
SQInteger CountRelease(SQUserPointer, SQInteger size) {
  Released() += int(size);
  return 1;
}
// Position 1 of a native function's stack holds 'this', so the arguments start at 2. Returning 1
// says that the value on top is the result.
SQInteger AddTwo(HSQUIRRELVM v) {
  SQInteger a = 0, b = 0;
  sq_getinteger(v, 2, &a);
  sq_getinteger(v, 3, &b);
  sq_pushinteger(v, a + b);
  return 1;
}

TEST_F(Api, ValuesInAndOut) {
  // The explicit length of 5 cuts the text to "hello"; elsewhere -1 asks for the length up to the
  // terminator.
  sq_pushstring(v, "hello world", 5);
  sq_pushfloat(v, 2.5f);
  sq_pushinteger(v, -7);
  sq_pushbool(v, SQTrue);
  int marker = 0;
  sq_pushuserpointer(v, &marker);
  sq_pushnull(v);
  EXPECT_EQ(StringAt(v, 1), "hello");
  EXPECT_EQ(sq_getsize(v, 1), 5);
  SQFloat f = 0;
  ASSERT_EQ(sq_getfloat(v, 2, &f), SQ_OK);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(IntegerAt(v, 2), 2);  // numbers convert
  EXPECT_EQ(IntegerAt(v, 3), -7);
  SQBool b = SQFalse;
  ASSERT_EQ(sq_getbool(v, 4, &b), SQ_OK);
  EXPECT_EQ(b, SQTrue);
  // sq_getbool accepts a real bool and refuses the integer, while sq_tobool below applies the
  // script's idea of truth, so -7 counts as true and null as false.
  EXPECT_EQ(sq_getbool(v, 3, &b), SQ_ERROR);
  SQUserPointer up = nullptr;
  ASSERT_EQ(sq_getuserpointer(v, 5, &up), SQ_OK);
  EXPECT_EQ(up, &marker);
  EXPECT_EQ(sq_gettype(v, 6), OT_NULL);
  sq_tobool(v, 6, &b);
  EXPECT_EQ(b, SQFalse);
  sq_tobool(v, 3, &b);
  EXPECT_EQ(b, SQTrue);
  ASSERT_EQ(sq_tostring(v, 2), SQ_OK);
  EXPECT_EQ(StringAt(v, -1), "2.5");
  sq_settop(v, 0);

  sq_newarray(v, 3);
  EXPECT_EQ(sq_getsize(v, -1), 3);
  sq_newtable(v);
  EXPECT_EQ(sq_getsize(v, -1), 0);
  sq_settop(v, 0);

  Released() = 0;
  int tag = 0;
  SQUserPointer data = sq_newuserdata(v, 16);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(sq_getsize(v, -1), 16);
  ASSERT_EQ(sq_settypetag(v, -1, &tag), SQ_OK);
  SQUserPointer gotdata = nullptr, gottag = nullptr;
  ASSERT_EQ(sq_getuserdata(v, -1, &gotdata, &gottag), SQ_OK);
  EXPECT_EQ(gotdata, data);
  EXPECT_EQ(gottag, &tag);
  gottag = nullptr;
  ASSERT_EQ(sq_gettypetag(v, -1, &gottag), SQ_OK);
  EXPECT_EQ(gottag, &tag);
  sq_setreleasehook(v, -1, CountRelease);
  // The stack held the last reference, so popping it frees the userdata and runs the hook at once,
  // before the next line reads the total.
  sq_poptop(v);
  EXPECT_EQ(Released(), 16);

  SQChar* pad = sq_getscratchpad(v, 32);
  ASSERT_NE(pad, nullptr);
  std::fill(pad, pad + 32, 'x');

  sq_newclosure(v, AddTwo, 0);
  // The count of 3 includes 'this'. In the mask, the dot lets 'this' be of any type and each n
  // asks for a number.
  ASSERT_EQ(sq_setparamscheck(v, 3, ".nn"), SQ_OK);
  ASSERT_EQ(sq_setnativeclosurename(v, -1, "AddTwo"), SQ_OK);
  SetRoot("AddTwo");
  sq_poptop(v);
  Eval("return AddTwo(40, 2)");
  EXPECT_EQ(IntegerAt(v, -1), 42);
  sq_poptop(v);
  // The text is the second argument, and the message numbers it 2 because 'this' is counted as 0.
  EXPECT_EQ(ErrorOf("AddTwo(1, \"x\")"), "parameter 2 has an invalid type 'string' ; expected: 'integer|float'");
  EXPECT_EQ(ErrorOf("AddTwo(1)"), "wrong number of parameters");

  // a closure bound to a table reads that table as 'this'
  Eval("return function() { return name }");
  Eval("return { name = \"bound\" }");  // held here: the closure keeps only a weak reference
  // sq_bindenv consumes the table on top, so a copy is pushed for it. The stack is then closure,
  // table, copy, which puts the closure at -3. The root table passed to the call must not replace
  // the bound one.
  sq_push(v, -1);
  ASSERT_EQ(sq_bindenv(v, -3), SQ_OK);
  sq_pushroottable(v);
  ASSERT_EQ(sq_call(v, 1, SQTrue, SQTrue), SQ_OK);
  EXPECT_EQ(StringAt(v, -1), "bound");
  sq_settop(v, 0);
}

// ---------------------------------------------------------------- classes

// mark(c): a userdata that notes the letter c when it goes.
std::string& ReleaseOrder() {
  static std::string order;
  return order;
}
// Reads the letter out of the userdata block, so the block must still be intact when the hook
// runs.
SQInteger NoteRelease(SQUserPointer p, SQInteger) {
  ReleaseOrder() += *static_cast<const char*>(p);
  return 1;
}
// A native function carries no data of its own here, so the hook is a template argument and each
// hook gets its own version of mark.
template <SQRELEASEHOOK hook>
SQInteger Mark(HSQUIRRELVM v) {
  SQInteger c = 0;
  sq_getinteger(v, 2, &c);
  *static_cast<char*>(sq_newuserdata(v, 1)) = char(c);
  sq_setreleasehook(v, -1, hook);
  return 1;
}

// Values go in the order 2.2.5 frees them (files held so close in that
// order): depth first, each container's values first to last.
TEST_F(Api, ValuesGoInTheOrderOf22) {
  sq_newclosure(v, Mark<NoteRelease>, 0);
  SetRoot("mark");
  sq_poptop(v);
  // A script and the letters it must release, in order. The scripts set their locals to null so
  // that the last reference goes at a known point.
  struct Case {
    const char* src;
    const char* order;
  };
  // In the closure case, clearing a frees nothing, because g still holds the array as a free
  // variable; the release comes with g = null. In the last case the value of the middle table d
  // goes first, then t's own, then the one in d's delegate, which gives BAC.
  const Case cases[] = {
      {"local a = [mark('A'), [mark('B'), [mark('C')]], mark('D')]\na = null", "ABCD"},
      {"local a = [[[mark('A')]], mark('B')]\na = null", "AB"},
      {"class K { x = null; y = null }\nlocal k = K(); k.x = [mark('A'), mark('B')]; k.y = mark('C'); k = null", "ABC"},
      {"local a = [mark('A'), mark('B')]\nlocal g = function() : (a) { return a }\na = null; g = null", "AB"},
      {"local t = {a = mark('A')}\nt = delegate {d = mark('B')} : t\nt = null", "AB"},
      {"local t = {a = mark('A')}, d = {d = mark('B')}\nd = delegate {e = mark('C')} : d\nt = delegate d : t\n"
       "d = null; t = null",
       "BAC"},
  };
  for (const Case& c : cases) {
    // The letters are appended to one static string, so it is emptied before each script.
    ReleaseOrder().clear();
    Run(c.src);
    EXPECT_EQ(ReleaseOrder(), c.order) << c.src;
  }
}

// A release hook receives a pointer and a size but no machine, so the test stores it here before
// it creates the first userdata.
HSQUIRRELVM& HookMachine() {
  static HSQUIRRELVM machine = nullptr;
  return machine;
}
// Collects before it reads the letter, so a collector that freed the block being released would
// spoil the result.
SQInteger NoteAndCollect(SQUserPointer p, SQInteger size) {
  sq_collectgarbage(HookMachine());
  return NoteRelease(p, size);
}

// A release hook may collect: what is being freed is left to its release.
TEST_F(Api, ReleaseHooksMayCollect) {
  HookMachine() = v;
  sq_newclosure(v, Mark<NoteAndCollect>, 0);
  SetRoot("mark");
  sq_poptop(v);
  // Runs in a child process, so a crash in the collector fails this one test and not the whole
  // program. The child exits with 0 when the order is ABC and the script's own collection found
  // nothing left to free; _Exit skips the normal clean-up.
  EXPECT_EXIT(
      {
        ReleaseOrder().clear();
        Run("local a = [mark('A'), [mark('B'), [mark('C')]]]\na = null\nprint(collectgarbage())");
        std::_Exit(ReleaseOrder() == "ABC" && PrintedText() == "0" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Api, ClassesAndInstances) {
  ASSERT_EQ(sq_newclass(v, SQFalse), SQ_OK);  // 1: base
  int basetag = 0;
  ASSERT_EQ(sq_settypetag(v, 1, &basetag), SQ_OK);
  // sq_newclass with SQTrue takes the base class from the top of the stack, so a copy is pushed
  // and the original stays at position 1. The checks below pop what they push to keep positions 1,
  // 2 and 3 fixed.
  sq_push(v, 1);
  ASSERT_EQ(sq_newclass(v, SQTrue), SQ_OK);  // 2: derived
  ASSERT_EQ(sq_setclassudsize(v, 2, 8), SQ_OK);
  sq_pushstring(v, "x", -1);
  sq_pushinteger(v, 1);
  ASSERT_EQ(sq_newslot(v, 2, SQFalse), SQ_OK);
  sq_pushstring(v, "x", -1);
  // Eval leaves the table above the key "x", which is the key and value pair that sq_setattributes
  // expects. The call replaces the pair with the previous attributes.
  Eval("return { note = \"attr\" }");
  ASSERT_EQ(sq_setattributes(v, 2), SQ_OK);
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);  // the attributes it had
  sq_poptop(v);
  sq_pushstring(v, "x", -1);
  ASSERT_EQ(sq_getattributes(v, 2), SQ_OK);
  sq_pushstring(v, "note", -1);
  ASSERT_EQ(sq_get(v, -2), SQ_OK);
  EXPECT_EQ(StringAt(v, -1), "attr");
  // Two values are left: the attribute table, and the text that took the place of the key "note".
  sq_pop(v, 2);

  ASSERT_EQ(sq_getbase(v, 2), SQ_OK);
  EXPECT_TRUE(SameObject(v, -1, 1));
  sq_poptop(v);
  // A class without a base is not an error; the call succeeds and pushes null.
  EXPECT_EQ(sq_getbase(v, 1), SQ_OK);
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
  sq_poptop(v);

  ASSERT_EQ(sq_createinstance(v, 2), SQ_OK);  // 3: instance
  int host = 0;
  ASSERT_EQ(sq_setinstanceup(v, 3, &host), SQ_OK);
  SQUserPointer up = nullptr;
  ASSERT_EQ(sq_getinstanceup(v, 3, &up, &basetag), SQ_OK);  // the tag of a base class matches
  EXPECT_EQ(up, &host);
  int othertag = 0;
  // An unrelated tag is refused, which lets a host check the kind of an instance before it casts
  // the pointer.
  EXPECT_EQ(sq_getinstanceup(v, 3, &up, &othertag), SQ_ERROR);
  HSQOBJECT inst;
  sq_getstackobj(v, 3, &inst);
  SQUserPointer tag = nullptr;
  ASSERT_EQ(sq_getobjtypetag(&inst, &tag), SQ_OK);
  EXPECT_EQ(tag, nullptr);  // the derived class has no tag of its own
  sq_push(v, 3);
  sq_push(v, 1);
  // Reads the instance below and the class on top and leaves both in place, hence the pop of two.
  EXPECT_EQ(sq_instanceof(v), SQTrue);
  sq_pop(v, 2);
  ASSERT_EQ(sq_getclass(v, 3), SQ_OK);
  EXPECT_TRUE(SameObject(v, -1, 2));
  sq_poptop(v);

  sq_weakref(v, 3);
  EXPECT_EQ(sq_gettype(v, -1), OT_WEAKREF);
  // A weak reference gives the object back while something else holds it; the instance at position
  // 3 does so here.
  ASSERT_EQ(sq_getweakrefval(v, -1), SQ_OK);
  EXPECT_EQ(sq_gettype(v, -1), OT_INSTANCE);
  sq_settop(v, 0);
}

// ------------------------------------------------------------------ slots

TEST_F(Api, TablesAndSlots) {
  sq_newtable(v);  // 1
  sq_pushstring(v, "a", -1);
  sq_pushinteger(v, 1);
  ASSERT_EQ(sq_createslot(v, 1), SQ_OK);  // creates
  sq_pushstring(v, "a", -1);
  sq_pushinteger(v, 2);
  ASSERT_EQ(sq_createslot(v, 1), SQ_OK);  // sets the slot that exists
  EXPECT_EQ(sq_getsize(v, 1), 1);
  sq_pushstring(v, "a", -1);
  sq_pushinteger(v, 3);
  ASSERT_EQ(sq_set(v, 1), SQ_OK);
  sq_pushstring(v, "missing", -1);
  sq_pushinteger(v, 3);
  EXPECT_EQ(sq_set(v, 1), SQ_ERROR);
  // Clears whatever the failed sq_set left above the table.
  sq_settop(v, 1);
  sq_pushstring(v, "b", -1);
  sq_pushinteger(v, 4);
  ASSERT_EQ(sq_rawset(v, 1), SQ_OK);
  sq_pushstring(v, "b", -1);
  ASSERT_EQ(sq_rawget(v, 1), SQ_OK);
  EXPECT_EQ(IntegerAt(v, -1), 4);
  sq_poptop(v);
  // The null is the starting iterator. Each successful sq_next updates it and pushes a key and a
  // value; popping those two brings the iterator back to the top for the next round. The iterator
  // itself is popped after the loop.
  sq_pushnull(v);  // iterate: a=3, b=4 in some order
  SQInteger sum = 0;
  while (SQ_SUCCEEDED(sq_next(v, 1))) {
    sum += IntegerAt(v, -1);
    sq_pop(v, 2);
  }
  sq_poptop(v);
  EXPECT_EQ(sum, 7);
  sq_pushstring(v, "a", -1);
  // SQTrue asks for the deleted value to be pushed. The raw delete below passes SQFalse and pushes
  // nothing, which the final check of the top confirms.
  ASSERT_EQ(sq_deleteslot(v, 1, SQTrue), SQ_OK);
  EXPECT_EQ(IntegerAt(v, -1), 3);
  sq_poptop(v);
  sq_pushstring(v, "b", -1);
  ASSERT_EQ(sq_rawdeleteslot(v, 1, SQFalse), SQ_OK);
  EXPECT_EQ(sq_getsize(v, 1), 0);
  EXPECT_EQ(sq_gettop(v), 1);

  // delegate: a missing key is looked up in it
  Eval("return { inherited = 9 }");
  ASSERT_EQ(sq_setdelegate(v, 1), SQ_OK);
  ASSERT_EQ(sq_getdelegate(v, 1), SQ_OK);
  EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
  sq_poptop(v);
  sq_pushstring(v, "inherited", -1);
  ASSERT_EQ(sq_get(v, 1), SQ_OK);
  EXPECT_EQ(IntegerAt(v, -1), 9);
  sq_poptop(v);
  sq_pushstring(v, "inherited", -1);
  // Raw access looks in the table itself and passes over the delegate that sq_get just used.
  EXPECT_EQ(sq_rawget(v, 1), SQ_ERROR);

  sq_pushstring(v, "c", -1);
  sq_pushinteger(v, 5);
  sq_newslot(v, 1, SQFalse);
  // The clone is taken before the original is cleared, so sizes 0 and 1 show that the two do not
  // share slots. The one slot is "c"; what the delegate holds is not counted.
  ASSERT_EQ(sq_clone(v, 1), SQ_OK);  // 2
  ASSERT_EQ(sq_clear(v, 1), SQ_OK);
  EXPECT_EQ(sq_getsize(v, 1), 0);
  EXPECT_EQ(sq_getsize(v, 2), 1);
  sq_settop(v, 0);

  sq_pushregistrytable(v);
  EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
  sq_pushconsttable(v);
  EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
  sq_settop(v, 0);
  // a fresh const table and root table serve the compiler and the script
  Eval("return { K = 7 }");
  ASSERT_EQ(sq_setconsttable(v), SQ_OK);
  // Keeps the old root table on the stack while the new one is in use, so that the second
  // sq_setroottable can put it back.
  sq_pushroottable(v);
  Eval("return { print = ::print, only = 1 }");
  ASSERT_EQ(sq_setroottable(v), SQ_OK);
  // The new root table carries print because this script calls it. K comes from the constant table
  // and only from the root table: 7 + 1 = 8.
  EXPECT_EQ(Run("print(K + only)"), "8");
  ASSERT_EQ(sq_setroottable(v), SQ_OK);  // the old one back
  EXPECT_EQ(Run("print(\"only\" in getroottable())"), "false");
  sq_settop(v, 0);
}

// ----------------------------------------------------------------- arrays

TEST_F(Api, Arrays) {
  sq_newarray(v, 0);
  for (SQInteger i = 1; i <= 3; ++i) {
    sq_pushinteger(v, i);
    ASSERT_EQ(sq_arrayappend(v, 1), SQ_OK);
  }
  sq_pushinteger(v, 0);
  // The first number is the array's stack position and the second an index in the array, counted
  // from 0. Removing index 2 from 0 1 2 3 therefore takes out the value 2.
  ASSERT_EQ(sq_arrayinsert(v, 1, 0), SQ_OK);  // 0 1 2 3
  ASSERT_EQ(sq_arrayremove(v, 1, 2), SQ_OK);  // 0 1 3
  ASSERT_EQ(sq_arrayreverse(v, 1), SQ_OK);    // 3 1 0
  ASSERT_EQ(sq_arraypop(v, 1, SQTrue), SQ_OK);
  EXPECT_EQ(IntegerAt(v, -1), 0);
  sq_poptop(v);
  ASSERT_EQ(sq_arrayresize(v, 1, 4), SQ_OK);  // 3 1 null null
  EXPECT_EQ(sq_getsize(v, 1), 4);
  sq_pushinteger(v, 0);
  ASSERT_EQ(sq_get(v, 1), SQ_OK);
  EXPECT_EQ(IntegerAt(v, -1), 3);
  sq_poptop(v);
  // Four elements have indexes 0 to 3, so 4 is the first one out of range.
  EXPECT_EQ(sq_arrayremove(v, 1, 4), SQ_ERROR);
  EXPECT_EQ(LastError(v), "index out of range");
  ASSERT_EQ(sq_arrayresize(v, 1, 0), SQ_OK);
  EXPECT_EQ(sq_arraypop(v, 1, SQFalse), SQ_ERROR);
  EXPECT_EQ(LastError(v), "empty array");
  sq_settop(v, 0);
}

// ------------------------------------------------------ closures and calls

std::string& Probed() {
  static std::string text;
  return text;
}
SQInteger Probe(HSQUIRRELVM v) {
  SQStackInfos si;
  // Level 1 is the function that called Probe; level 0 would be Probe itself.
  if (SQ_SUCCEEDED(sq_stackinfos(v, 1, &si))) Probed() += std::string(si.funcname) + "@" + std::to_string(si.line);
  for (SQUnsignedInteger i = 0;; ++i) {
    // sq_getlocal pushes the value and returns its name, or returns null when there are no more.
    // sq_tostring adds the text above the value, so two values are popped per round.
    const SQChar* name = sq_getlocal(v, 1, i);
    if (!name) break;
    sq_tostring(v, -1);
    Probed() += std::string(" ") + name + "=" + StringAt(v, -1);
    sq_pop(v, 2);
  }
  return 0;
}
// sq_throwerror returns SQ_ERROR, and passing that on is what makes the native call fail with this
// message.
SQInteger Failing(HSQUIRRELVM v) { return sq_throwerror(v, "native says no"); }

TEST_F(Api, ClosuresAndCalls) {
  Eval("local k = 5; return function(a, b) : (k) { return a + b + k }");
  SQUnsignedInteger nparams = 0, nfree = 0;
  ASSERT_EQ(sq_getclosureinfo(v, -1, &nparams, &nfree), SQ_OK);
  EXPECT_EQ(nparams, 3u);  // this, a, b
  EXPECT_EQ(nfree, 1u);
  EXPECT_STREQ(sq_getfreevariable(v, -1, 0), "k");
  EXPECT_EQ(IntegerAt(v, -1), 5);
  sq_poptop(v);
  sq_pushinteger(v, 100);
  // With 100 pushed, the closure is at -2; the call consumes the number and changes k from 5 to
  // 100. The result is then 1 + 2 + 100 = 103.
  ASSERT_EQ(sq_setfreevariable(v, -2, 0), SQ_OK);
  sq_pushroottable(v);
  sq_pushinteger(v, 1);
  sq_pushinteger(v, 2);
  ASSERT_EQ(sq_call(v, 3, SQTrue, SQTrue), SQ_OK);
  EXPECT_EQ(IntegerAt(v, -1), 103);
  sq_settop(v, 0);

  EXPECT_EQ(sq_writeclosure(v, nullptr, nullptr), SQ_ERROR);
  EXPECT_EQ(sq_readclosure(v, nullptr, nullptr), SQ_ERROR);
  EXPECT_EQ(LastError(v), "bytecode serialization is not supported");

  // Calling a function that yields does not run its body but returns a generator, so it is the
  // first sq_resume that reaches yield 1.
  Eval("return (function() { yield 1; yield 2 })()");
  ASSERT_EQ(sq_resume(v, SQTrue, SQTrue), SQ_OK);
  EXPECT_EQ(IntegerAt(v, -1), 1);
  sq_settop(v, 0);

  Probed().clear();
  sq_newclosure(v, Probe, 0);
  SetRoot("Probe");
  sq_poptop(v);
  Run("function f(n) {\n local s = \"x\"\n Probe()\n}\nf(4)");
  EXPECT_EQ(Probed().substr(0, Probed().find(" this=")), "f@3 s=x n=4");

  sq_newclosure(v, Failing, 0);
  SetRoot("Failing");
  sq_poptop(v);
  EXPECT_EQ(ErrorOf("Failing()"), "native says no");
  sq_reseterror(v);
  EXPECT_EQ(LastError(v), "<null>");
  EXPECT_EQ(sq_throwerror(v, "set by hand"), SQ_ERROR);
  EXPECT_EQ(LastError(v), "set by hand");

  // The table refers to itself, so its reference count cannot reach zero when f returns; it takes
  // the collector to free it.
  Run("function f() { local a = {}; a.self <- a }\nf()");
  EXPECT_GE(sq_collectgarbage(v), 1);
  EXPECT_EQ(sq_gettop(v), 0);
}

std::string& Hooked() {
  static std::string text;
  return text;
}
// The event arrives as a character code in the first argument: 'c' for a call, 'r' for a return
// and 'l' for a line. Collecting the letters in one string lets the test search for each kind.
SQInteger Hook(HSQUIRRELVM v) {
  SQInteger event = 0;
  sq_getinteger(v, 2, &event);
  Hooked() += char(event);
  return 0;
}
SQInteger Handler(HSQUIRRELVM v) {
  Hooked() += "[" + StringAt(v, 2) + "]";
  return 0;
}

TEST_F(Api, ErrorHandlerAndDebugHook) {
  Hooked().clear();
  sq_newclosure(v, Handler, 0);
  sq_seterrorhandler(v);
  Run("throw \"boom\"");
  EXPECT_EQ(Hooked(), "[boom]");

  sq_newclosure(v, Hook, 0);
  sq_setdebughook(v);
  // lines are reported only from code compiled with line information
  for (SQBool debuginfo : {SQFalse, SQTrue}) {
    Hooked().clear();
    sq_enabledebuginfo(v, debuginfo);
    Run("function f() {}\nf()");
    EXPECT_NE(Hooked().find('c'), std::string::npos);  // a call
    EXPECT_NE(Hooked().find('r'), std::string::npos);  // a return
    EXPECT_EQ(Hooked().find('l') != std::string::npos, debuginfo != SQFalse) << Hooked();
  }
  sq_enabledebuginfo(v, SQFalse);
  // Null in place of a closure removes the debug hook. The empty stack checked afterwards shows
  // that the setters consumed what was pushed for them.
  sq_pushnull(v);
  sq_setdebughook(v);
  EXPECT_EQ(sq_gettop(v), 0);
}

// ------------------------------------------------------------ raw objects

TEST_F(Api, RawObjects) {
  sq_pushstring(v, "held", -1);
  HSQOBJECT held;
  // A handle starts with undefined contents, so it is set to null before it is used.
  sq_resetobject(&held);
  EXPECT_EQ(held._type, OT_NULL);
  ASSERT_EQ(sq_getstackobj(v, -1, &held), SQ_OK);
  // sq_getstackobj copies the handle without counting a reference, so sq_addref must come before
  // the pop, or the string could be freed while held still points to it.
  sq_addref(v, &held);
  sq_poptop(v);  // the reference keeps the string alive
  EXPECT_STREQ(sq_objtostring(&held), "held");
  EXPECT_EQ(sq_objtobool(&held), SQTrue);
  sq_pushobject(v, held);
  EXPECT_EQ(StringAt(v, -1), "held");
  // The result tells whether the object is gone. The push above added a reference, so it is false
  // here, and the pop that follows drops that one; held must not be used after it.
  EXPECT_EQ(sq_release(v, &held), SQFalse);  // the stack still holds it
  sq_poptop(v);

  HSQOBJECT number;
  sq_pushfloat(v, 2.75f);
  sq_getstackobj(v, -1, &number);
  // Conversion to an integer cuts the fraction, so 2.75 gives 2. There is no such conversion to
  // text: a number gives null.
  EXPECT_EQ(sq_objtointeger(&number), 2);
  EXPECT_EQ(sq_objtofloat(&number), 2.75f);
  EXPECT_EQ(sq_objtostring(&number), nullptr);
  EXPECT_EQ(sq_release(v, &number), SQTrue);  // not reference counted
  sq_settop(v, 0);
}

// --------------------------------------------------------- standard libs

TEST_F(Api, StandardLibraries) {
  // The registration functions add their names to the table on top of the stack, so the root table
  // stays there for all five calls.
  sq_pushroottable(v);
  ASSERT_EQ(sqstd_register_bloblib(v), SQ_OK);
  ASSERT_EQ(sqstd_register_iolib(v), SQ_OK);
  ASSERT_EQ(sqstd_register_mathlib(v), SQ_OK);
  ASSERT_EQ(sqstd_register_stringlib(v), SQ_OK);
  ASSERT_EQ(sqstd_register_systemlib(v), SQ_OK);
  sq_poptop(v);
  // abs gives 3 and format gives "07", which join as "307", followed by the three type names.
  EXPECT_EQ(Run("print(abs(-3) + format(\"%02d\", 7) + typeof getenv + typeof file + typeof blob)"),
            "307functionclassclass");

  // Pushes the blob and returns its storage, so a byte written through the pointer is seen by the
  // script: 0x41 reads as 65.
  auto* bytes = static_cast<uint8_t*>(sqstd_createblob(v, 4));
  ASSERT_NE(bytes, nullptr);
  bytes[0] = 0x41;
  SQUserPointer p = nullptr;
  ASSERT_EQ(sqstd_getblob(v, -1, &p), SQ_OK);
  EXPECT_EQ(p, bytes);
  EXPECT_EQ(sqstd_getblobsize(v, -1), 4);
  SetRoot("hostblob");
  sq_poptop(v);
  EXPECT_EQ(Run("print(hostblob[0])"), "65");

  sq_pushstring(v, "%s=%d", -1);
  sq_pushstring(v, "n", -1);
  sq_pushinteger(v, 12);
  SQInteger len = 0;
  SQChar* out = nullptr;
  // The 1 is the stack position of the format string, with its arguments above it. The buffer
  // belongs to the machine, so the text is copied with its length before the stack is cleared.
  ASSERT_EQ(sqstd_format(v, 1, &len, &out), SQ_OK);
  EXPECT_EQ(std::string(out, size_t(len)), "n=12");
  sq_settop(v, 0);

  const std::string path = ::testing::TempDir() + "/gloam_api_dofile.nut";
  {
    // The inner block ends the stream's life, so the text is written out before sqstd_loadfile
    // opens the file.
    std::ofstream file(path, std::ios::binary);
    file << "loaded <- 1; return 5";
  }
  // Loading compiles the file and leaves the closure without running it, whereas sqstd_dofile also
  // calls it, with the root table on top as 'this', and pushes the value 5 that it returns.
  ASSERT_EQ(sqstd_loadfile(v, path.c_str(), SQTrue), SQ_OK);
  EXPECT_EQ(sq_gettype(v, -1), OT_CLOSURE);
  sq_poptop(v);
  sq_pushroottable(v);
  ASSERT_EQ(sqstd_dofile(v, path.c_str(), SQTrue, SQTrue), SQ_OK);
  EXPECT_EQ(IntegerAt(v, -1), 5);
  sq_settop(v, 0);
  EXPECT_EQ(sqstd_loadfile(v, (path + ".missing").c_str(), SQTrue), SQ_ERROR);
  std::remove(path.c_str());

  // the standard handlers print the call stack of an uncaught error
  sqstd_seterrorhandlers(v);
  const std::string printed = Run("function inner() { throw \"x\" }\ninner()");
  EXPECT_NE(printed.find("CALLSTACK"), std::string::npos);
  EXPECT_NE(printed.find("*FUNCTION [inner()]"), std::string::npos);
  PrintedText().clear();
  sqstd_printcallstack(v);  // outside any call: the headings alone
  EXPECT_EQ(PrintedText(), "\nCALLSTACK\n\nLOCALS\n");
}

}  // namespace
