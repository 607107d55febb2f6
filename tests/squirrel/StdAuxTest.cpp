// The run-time error report of the auxiliary library: its call stack shows
// every level of a shallow stack, and of a deep one the innermost and the
// outermost levels with a line counting those left out, so that a runaway
// recursion's report stays small.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "squirrel/Vm.h"

namespace {

class StdAuxTest : public ScriptFixture {
 protected:
  // The lines of the printed report between "CALLSTACK" and "LOCALS".
  static std::vector<std::string> CallStackLines(const std::string& report) {
    std::vector<std::string> lines;
    std::istringstream in(report.substr(0, report.find("\nLOCALS\n")));
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
      if (inside && !line.empty()) lines.push_back(line);
      if (line == "CALLSTACK") inside = true;
    }
    return lines;
  }
};

// A script that throws at the bottom of `depth` calls of r, called from
// the main chunk: depth + 1 levels (no tail calls, so each call keeps its
// level).
std::string ThrowAtDepth(int depth) {
  return "function r(n) {\n  if (n == 0) throw \"bottom\";\n  return 1 + r(n - 1);\n}\nr(" + std::to_string(depth - 1) +
         ");\n";
}

TEST_F(StdAuxTest, AShallowStackShowsEveryLevel) {
  for (const int depth : {1, 5, 29}) {
    const std::vector<std::string> lines = CallStackLines(Run(ThrowAtDepth(depth)));
    ASSERT_EQ(lines.size(), size_t(depth) + 1) << depth;
    EXPECT_EQ(lines.front(), "*FUNCTION [r()] test line [2]");
    EXPECT_EQ(lines.back(), "*FUNCTION [main()] test line [5]");
    for (size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i], "*FUNCTION [r()] test line [3]") << i;
  }
}

TEST_F(StdAuxTest, ADeepStackShowsItsEndsAndCountsTheRest) {
  struct Row {
    int depth;
    size_t leftOut;
  };
  // Up to 30 levels (29 calls and the main chunk) are shown whole; from 31
  // on, the 20 innermost and the 10 outermost.
  const Row rows[] = {{29, 0}, {30, 1}, {1000, 971}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.depth);
    const std::vector<std::string> lines = CallStackLines(Run(ThrowAtDepth(row.depth)));
    if (row.leftOut == 0) {
      EXPECT_EQ(lines.size(), size_t(row.depth) + 1);
      continue;
    }
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], "*FUNCTION [r()] test line [2]");
    EXPECT_EQ(lines[19], "*FUNCTION [r()] test line [3]");
    EXPECT_EQ(lines[20], "*... " + std::to_string(row.leftOut) + " levels left out ...");
    EXPECT_EQ(lines[21], "*FUNCTION [r()] test line [3]");
    EXPECT_EQ(lines[30], "*FUNCTION [main()] test line [5]");
  }
}

// An endless recursion ends in "stack overflow" after millions of levels
// (here some ten thousand: the value stack's ceiling is lowered, so that
// the test runs fast); its report keeps to the same thirty-one lines.
TEST_F(StdAuxTest, ARunawayRecursionsReportStaysSmall) {
  SetStackLimit(v, 1 << 16);
  const std::string report = Run("function r(n) { return r(n + 1) + 1 }\nr(0);\n");
  EXPECT_NE(report.find("AN ERROR HAS OCCURED [stack overflow]"), std::string::npos);
  const std::vector<std::string> lines = CallStackLines(report);
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[20].rfind("*... ", 0), 0u) << lines[20];
  EXPECT_LT(report.size(), 8000u);
}

}  // namespace
