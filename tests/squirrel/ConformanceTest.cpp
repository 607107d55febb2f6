// The conformance corpus: every script of tests/squirrel/conformance run
// through the command-line host gives, byte for byte, the standard output
// the real Squirrel 2.2.5 gave (see the corpus README).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "squirrel/Shell.h"

namespace {

namespace fs = std::filesystem;

fs::path CorpusDir() { return fs::path(GLOAM_SOURCE_DIR) / "tests" / "squirrel" / "conformance"; }

std::vector<std::string> ScriptNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(CorpusDir()))
    if (entry.path().extension() == ".nut") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Scripts whose behaviour is still being brought in line.
const std::set<std::string> kPending = {};

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, MatchesTheReferenceOutput) {
  const std::string& name = GetParam();
  std::string out;
  {
    Shell shell(&out);
    shell.RunFile((CorpusDir() / (name + ".nut")).string(), name + ".nut");
  }
  std::string want = ReadFile(CorpusDir() / (name + ".out"));
  if (kPending.count(name)) {
    EXPECT_NE(out, want) << name << " matches now: take it off the pending list";
    GTEST_SKIP() << "pending";
  }
  EXPECT_EQ(out, want);
}

INSTANTIATE_TEST_SUITE_P(Squirrel22, Conformance, ::testing::ValuesIn(ScriptNames()),
                         [](const auto& info) { return info.param; });

TEST(ConformanceCorpus, IsComplete) { EXPECT_EQ(ScriptNames().size(), 107u); }

}  // namespace
