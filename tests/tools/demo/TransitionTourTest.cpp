// The replay page's tour of the picture changes (scr\T0010.txt in the built
// game): every transition id of the factory's table once, in the table's
// order, each between two different pictures that load and under a message
// that names it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scenario/ScenarioFile.h"
#include "engine/transitions/Trans3DFactory.h"
#include "tests/tools/demo/DemoFixture.h"

namespace {

using DuruZudo::ScriptCommand;

class TransitionTour : public demo_test::GameFolderTest {
protected:
    void SetUp() override {
        Enter(demo_test::BuiltGame());
        std::string bytes, error;
        ASSERT_TRUE(demo_test::LoadBytes("scr\\T0010.txt", &bytes));
        DuruZudo::CScenarioReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        uint32_t count = 0;
        ASSERT_TRUE(reader.ReadHeader(&count, &error)) << error;
        records.resize(count);
        for (ScriptCommand& r : records) ASSERT_TRUE(reader.ReadRecord(&r, &error)) << error;
    }
    std::vector<ScriptCommand> records;
};

// One stop of the tour: the picture loaded, the transition begun and the
// message shown after it.
struct Stop {
    std::string picture;
    int id = 0;
    const ScriptCommand* change = nullptr;
    const ScriptCommand* message = nullptr;
};

std::vector<Stop> Stops(const std::vector<ScriptCommand>& records) {
    std::vector<Stop> stops;
    std::string picture;
    for (const ScriptCommand& r : records) {
        if (r.id == 10) picture = r.str[0];
        if (r.id == 9 || r.id == 50) stops.push_back(Stop{picture, r.id == 50 ? -1 : r.param[0], &r});
        if (r.id == 5 && !stops.empty() && stops.back().message == nullptr) stops.back().message = &r;
    }
    return stops;
}

TEST_F(TransitionTour, EveryIdInTheTablesOrderBetweenDifferentPicturesUnderItsName) {
    std::vector<Stop> stops = Stops(records);
    // The first change fades the first picture in.
    ASSERT_EQ(stops.size(), static_cast<size_t>(DuruZudo::kTrans3DNameCount) + 1);
    stops.erase(stops.begin());
    std::string previous;
    for (size_t i = 0; i < stops.size(); ++i) {
        const Stop& s = stops[i];
        const DuruZudo::Trans3DName& name = DuruZudo::Trans3DNameTable[i];
        SCOPED_TRACE(name.name);
        EXPECT_EQ(s.id, name.id);
        EXPECT_TRUE(demo_test::Loads(s.picture)) << s.picture;
        EXPECT_NE(s.picture, previous);
        previous = s.picture;
        ASSERT_NE(s.message, nullptr);
        EXPECT_NE(s.message->str[1].find(std::string(name.name) + " "), std::string::npos);
        EXPECT_FALSE(s.message->str[0].empty());
        // Each change is long enough to watch.
        EXPECT_GE(s.change->param[s.id == -1 ? 0 : 1], 500);
    }
}

TEST_F(TransitionTour, TheRuleFadeLoadsARuleThatExists) {
    for (const Stop& s : Stops(records)) {
        if (s.id != 2) continue;
        EXPECT_TRUE(demo_test::Loads(s.change->str[0])) << s.change->str[0];
        EXPECT_GT(s.change->param[2], 0);
        return;
    }
    FAIL() << "no rule fade";
}

}  // namespace
