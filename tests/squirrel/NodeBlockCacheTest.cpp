// Freed blocks of table nodes kept for the next table of their size, and
// tables built on such a block as on a fresh one.
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "squirrel/Object.h"

namespace {

constexpr size_t kLarge = 1000 * sizeof(SQTable::Node);

TEST(NodeBlockCache, LargeBlockComesBackForItsSizeOnly) {
  NodeBlockCache cache;
  void* block = cache.Take(kLarge);
  cache.Give(block, kLarge);
  void* other = cache.Take(kLarge * 2);
  EXPECT_NE(other, block);
  EXPECT_EQ(cache.Take(kLarge), block);
  void* fresh = cache.Take(kLarge);  // the kept one is taken: a new one
  EXPECT_NE(fresh, block);
  cache.Give(fresh, kLarge);
  cache.Give(block, kLarge);  // one of each size is kept, the other freed
  cache.Give(other, kLarge * 2);
}

using TableRounds = ScriptFixture;

// Each round's table grows, shrinks and dies on the blocks the round before
// left: it holds its own keys alone.
TEST_F(TableRounds, ATableOnAKeptBlockHoldsItsOwnKeysAlone) {
  EXPECT_EQ(Run(R"(
local report = ""
for (local r = 0; r < 4; r++) {
  local t = {}
  for (local i = 0; i < 5000; i++) t["r" + r + "_" + i] <- i
  local stale = 0, seen = 0
  foreach (k, v in t) { seen++; if (k.slice(0, 2) != "r" + r) stale++ }
  if (r > 0 && ("r" + (r - 1) + "_7") in t) stale++
  for (local i = 0; i < 5000; i += 2) delete t["r" + r + "_" + i]
  for (local i = 0; i < 4900; i++) if (i % 2 == 1) delete t["r" + r + "_" + i]
  report += seen + "/" + stale + "/" + t.len() + " "
}
print(report))"),
            "5000/0/50 5000/0/50 5000/0/50 5000/0/50 ");
}

}  // namespace
