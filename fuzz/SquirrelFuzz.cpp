// Squirrel source compiled and run at top level with the standard libraries
// a game script reaches (blob, math, string; no files, no system calls),
// the number of instructions bounded.
#include <cstdarg>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "squirrel/Vm.h"
#include "squirrel/sqstdaux.h"
#include "squirrel/sqstdblob.h"
#include "squirrel/sqstdmath.h"
#include "squirrel/sqstdstring.h"
#include "squirrel/squirrel.h"

namespace {

// Enough for every seed; a step may copy a string as long as the steps so
// far made it, so the bound also keeps quadratic scripts short.
constexpr int64_t kStepLimit = 100000;
// One step may make a whole array: a size the fuzzer's memory bound allows.
constexpr SQInteger kContainerLimit = 1 << 22;

// What scripts print is formatted and dropped.
void Discard(HSQUIRRELVM, const SQChar* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, Discard);
    sqstd_seterrorhandlers(v);
    sq_pushroottable(v);
    sqstd_register_bloblib(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sq_pop(v, 1);
    SetStepLimit(v, kStepLimit);
    SetContainerLimit(v, kContainerLimit);
    const std::string source(reinterpret_cast<const char*>(data), size);
    if (SQ_SUCCEEDED(sq_compilebuffer(v, source.c_str(), static_cast<SQInteger>(source.size()), "fuzz", SQTrue))) {
        sq_pushroottable(v);
        sq_call(v, 1, SQFalse, SQTrue);
    }
    sq_close(v);
    return 0;
}
