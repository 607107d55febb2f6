// Runs Squirrel source through a fresh machine and collects what it prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "squirrel/sqstdaux.h"
#include "squirrel/squirrel.h"

inline std::string& PrintedText() {
  static std::string text;
  return text;
}

inline void CollectPrint(HSQUIRRELVM, const SQChar* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  PrintedText() += buf;
}

class ScriptFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    v = sq_open(1024);
    sqstd_seterrorhandlers(v);
    sq_setprintfunc(v, CollectPrint);
    PrintedText().clear();
  }
  void TearDown() override { sq_close(v); }

  // Compiles and runs the text at top level; the printed text comes back.
  std::string Run(const std::string& src, bool* ok = nullptr) {
    PrintedText().clear();
    SQInteger top = sq_gettop(v);
    bool good = SQ_SUCCEEDED(sq_compilebuffer(v, src.c_str(), SQInteger(src.size()), "test", SQTrue));
    if (good) {
      sq_pushroottable(v);
      good = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
    }
    sq_settop(v, top);
    if (ok) *ok = good;
    return PrintedText();
  }
  // The error a script raises, "" when it runs through.
  std::string ErrorOf(const std::string& src) {
    bool ok;
    SQInteger top = sq_gettop(v);
    sq_pushnull(v);
    sq_seterrorhandler(v);  // none: nothing printed
    Run(src, &ok);
    sq_settop(v, top);
    if (ok) return "";
    const SQChar* s = "";
    sq_getlasterror(v);
    sq_getstring(v, -1, &s);
    std::string r = s;
    sq_pop(v, 1);
    return r;
  }
  // A script and the error it ends in ("" when it runs through).
  struct ScriptError {
    std::string src;
    const char* error;
  };
  void ExpectErrors(const std::vector<ScriptError>& cases) {
    for (const ScriptError& c : cases) EXPECT_EQ(ErrorOf(c.src), c.error) << c.src;
  }

  HSQUIRRELVM v = nullptr;
};

// A script of a table of cases and all it must print, running through.
struct PrintCase {
  const char* name;
  const char* src;
  const char* expected;
};

// A fixture (ScriptFixture or one made from it) run over a table of cases.
template <typename Fixture = ScriptFixture>
class PrintCases : public Fixture, public ::testing::WithParamInterface<PrintCase> {
 protected:
  void ExpectPrints() {
    bool ok = false;
    std::string out = this->Run(this->GetParam().src, &ok);
    EXPECT_TRUE(ok) << out;
    EXPECT_EQ(out, this->GetParam().expected);
  }
};

// Names each case of a table after its own name.
inline std::string CaseName(const ::testing::TestParamInfo<PrintCase>& info) { return info.param.name; }
