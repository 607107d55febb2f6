#include "ScriptFixture.h"

namespace {

struct Case {
  const char* name;
  const char* src;
  const char* expected;
};

class Language : public ScriptFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(Language, PrintsAsTheManualSays) {
  bool ok = false;
  std::string out = Run(GetParam().src, &ok);
  EXPECT_TRUE(ok) << out;
  EXPECT_EQ(out, GetParam().expected);
}

const Case kCases[] = {
    {"Smoke", "print(\"hello\")", "hello"},
};

INSTANTIATE_TEST_SUITE_P(Squirrel, Language, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
