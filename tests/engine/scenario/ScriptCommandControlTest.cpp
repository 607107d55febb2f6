#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/scenario/ScriptCommandControl.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/ShiftJis.h"
#include "support/TempDir.h"
#include "ScenarioFixtures.h"
#include "support/LogCapture.h"

using namespace DuruZudo;

namespace {

// A translator table: each id answers from a queue of results (the last one
// repeats) and every call is recorded as "id@serial".
class FakeFactory : public IScriptTranslatorFactory {
public:
    class Translator : public IScriptTranslator {
    public:
        Translator(FakeFactory* owner, int id) : m_Owner(owner), m_Id(id) {}
        int Translate(ScriptCommand* command) override {
            m_Owner->calls.push_back(std::to_string(m_Id) + "@" + std::to_string(command->serial));
            if (m_Owner->onTranslate) m_Owner->onTranslate(command);
            std::vector<int>& queue = m_Owner->results[m_Id];
            const int result = queue.front();
            if (queue.size() > 1) queue.erase(queue.begin());
            return result;
        }

    private:
        FakeFactory* m_Owner;
        int m_Id;
    };

    IScriptTranslator* Create(int id) override {
        if (!results.contains(id)) return nullptr;
        ++live;
        return new Translator(this, id);
    }
    void Release(IScriptTranslator* translator) override {
        --live;
        delete translator;
    }

    std::map<int, std::vector<int>> results;
    std::vector<std::string> calls;
    std::function<void(ScriptCommand*)> onTranslate;
    int live = 0;
};

class ScriptCommandControlTest : public ::testing::Test {
protected:
    bool LoadRecords(const std::vector<ScriptCommand>& records) {
        const std::string bytes = EncodeScenario(records);
        return control.LoadFromMemory("scr\\T.txt", reinterpret_cast<const uint8_t*>(bytes.data()),
                                      bytes.size());
    }
    std::vector<std::string> Take() { return std::exchange(factory.calls, {}); }

    gloam::testing::LogCapture logs;
    FakeFactory factory;
    CScriptCommandControl control{&factory};
};

using Calls = std::vector<std::string>;

TEST_F(ScriptCommandControlTest, LoadsAFileThroughTheFileLayer) {
    TempDir dir;
    std::vector<ScriptCommand> records = {Cmd(1, 99, 2), Cmd(2, 10, 0)};
    records[1].param[0] = -7;
    records[1].param[31] = 31;
    records[1].str[0] = SJIS("こんにちは");
    records[1].str[31] = "last";
    records[1].text = "text";
    records[1].extraA = -1;
    records[1].extraB = 5;
    records[1].branch[15] = 1;
    dir.Write("scr/S0010.txt", EncodeScenario(records));
    const std::string path = dir.EnginePath() + "\\scr\\S0010.txt";
    ASSERT_TRUE(control.Load(path));
    EXPECT_EQ(control.GetScriptName(), path);
    EXPECT_EQ(control.GetCurrentSerial(), 1u);
    ASSERT_EQ(control.GetCommandCount(), 2);
    const ScriptCommand* c = control.GetCommandByIndex(1);
    EXPECT_EQ(c->param[0], -7);
    EXPECT_EQ(c->param[31], 31);
    EXPECT_EQ(c->str[0], SJIS("こんにちは"));
    EXPECT_EQ(c->str[31], "last");
    EXPECT_EQ(c->text, "text");
    EXPECT_EQ(c->extraA, -1);
    EXPECT_EQ(c->extraB, 5);
    EXPECT_EQ(c->branch[15], 1u);
    EXPECT_EQ(control.GetCommandByIndex(2), nullptr);
    EXPECT_EQ(control.GetCommandByIndex(-1), nullptr);

    // A missing file leaves the interpreter empty, the old scenario gone.
    logs.Take();
    EXPECT_FALSE(control.Load(dir.EnginePath() + "\\scr\\none.txt"));
    const auto lines = logs.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("CScriptCommandControl::Load() ", 0), 0u);
    EXPECT_EQ(control.GetCommandCount(), 0);
    EXPECT_EQ(control.GetScriptName(), "");
    EXPECT_FALSE(control.Execute());
}

TEST_F(ScriptCommandControlTest, SerialZeroGetsAFreshSerialAndLinksAreChecked) {
    // Serials 1, 5, 9, then 0: the fresh one is 10.
    ScriptCommand dangling = Cmd(5, 3, 77);  // 77 names no record
    dangling.branch[0] = 9;
    dangling.branch[1] = 10;  // 10 is not stored in the file: it only becomes a serial later
    dangling.branch[2] = 0;
    ASSERT_TRUE(LoadRecords({Cmd(1, 0, 5), dangling, Cmd(9, 3, 0), Cmd(0, 3, 9)}));
    EXPECT_EQ(control.GetCommandByIndex(3)->serial, 10u);
    const ScriptCommand* five = control.FindBySerial(5);
    EXPECT_EQ(five->next, 0u);
    EXPECT_EQ(five->branch[0], 9u);
    EXPECT_EQ(five->branch[1], 0u);
    EXPECT_EQ(control.NextFreeSerial(), 11u);
    EXPECT_EQ(control.FindBySerial(0), nullptr);
    EXPECT_EQ(control.GetNextLink(1), 5u);
    EXPECT_EQ(control.GetNextLink(404), 0u);

    // As the first record it gets 3 even when a later record carries 3; the
    // earlier one is found first.
    ASSERT_TRUE(LoadRecords({Cmd(0, 4, 0), Cmd(3, 5, 0)}));
    EXPECT_EQ(control.GetCommandByIndex(0)->serial, 3u);
    EXPECT_EQ(control.FindBySerial(3)->id, 4);
}

TEST_F(ScriptCommandControlTest, FreshSerialsNeverReachTheReservedValues) {
    ASSERT_TRUE(LoadRecords({Cmd(1, 0, 0), Cmd(0xFFFFFFFDu, 1, 0), Cmd(3, 1, 0)}));
    EXPECT_EQ(control.NextFreeSerial(), 4u);
    ScriptCommand extra = Cmd(0, 1, 0);
    EXPECT_EQ(control.AddCommand(extra), 4u);
    EXPECT_EQ(control.NextFreeSerial(), 5u);
    ASSERT_TRUE(LoadRecords({Cmd(0xFFFFFFFFu, 1, 0), Cmd(0, 1, 0)}));
    EXPECT_EQ(control.GetCommandByIndex(1)->serial, 3u);
}

TEST_F(ScriptCommandControlTest, ExecuteFollowsTheChainByResult) {
    factory.results = {{10, {1}}, {20, {2}}, {30, {0, 0, 2}}};
    // 1 (start, id 10 never runs) -> 4 (id 20) -> 3 (id 10) -> 2 (id 30) -> 6 (id 20) -> end
    ASSERT_TRUE(LoadRecords({Cmd(2, 30, 6), Cmd(3, 10, 2), Cmd(1, 10, 4), Cmd(4, 20, 3), Cmd(6, 20, 0)}));
    EXPECT_TRUE(control.Execute());
    EXPECT_EQ(Take(), (Calls{"20@4", "10@3"}));
    EXPECT_EQ(control.GetCurrentSerial(), 2u);
    // Result 0 keeps the position: the same command runs again.
    EXPECT_TRUE(control.Execute());
    EXPECT_TRUE(control.Execute());
    EXPECT_EQ(Take(), (Calls{"30@2", "30@2"}));
    EXPECT_EQ(control.GetCurrentSerial(), 2u);
    EXPECT_TRUE(control.Execute());  // 2 then on to 6, which ends the chain
    EXPECT_EQ(Take(), (Calls{"30@2", "20@6"}));
    EXPECT_EQ(control.GetCurrentSerial(), 0u);
    EXPECT_FALSE(control.Execute());
    EXPECT_EQ(factory.live, 0);
}

TEST_F(ScriptCommandControlTest, JumpingTranslatorAndMissingTranslator) {
    factory.results = {{40, {4}}, {10, {1}}};
    factory.onTranslate = [this](ScriptCommand* c) {
        if (c->id == 40) control.JumpToSerial(c->branch[0]);
    };
    ScriptCommand jump = Cmd(2, 40, 3);
    jump.branch[0] = 5;
    // 1 -> 2 (jumps to 5) ; 3 is skipped; 5 has an id without translator -> 6.
    ASSERT_TRUE(LoadRecords({Cmd(1, 0, 2), jump, Cmd(3, 10, 0), Cmd(5, 123, 6), Cmd(6, 10, 0)}));
    EXPECT_TRUE(control.Execute());
    EXPECT_EQ(logs.Take(), std::vector<std::string>{
                               SJIS("CScriptCommandControl::Execute() IScriptTranslatorFactory::Create()に失敗")});
    EXPECT_EQ(Take(), (Calls{"40@2", "10@6"}));
    EXPECT_FALSE(control.Execute());
}

TEST_F(ScriptCommandControlTest, WithoutStartRecordTheScenarioEndsAtOnce) {
    factory.results = {{10, {2}}};
    ASSERT_TRUE(LoadRecords({Cmd(2, 10, 3), Cmd(3, 10, 0)}));
    EXPECT_FALSE(control.Execute());
    EXPECT_TRUE(Take().empty());
}

TEST_F(ScriptCommandControlTest, AChainThatNeverYieldsGivesTheFrameBack) {
    factory.results = {{10, {2}}};
    // The start record leads to itself: a damaged file must not hang the game.
    ASSERT_TRUE(LoadRecords({Cmd(1, 0, 1)}));
    EXPECT_TRUE(control.Execute());
    EXPECT_TRUE(control.Execute());
    EXPECT_EQ(control.GetCurrentSerial(), 1u);
    const auto lines = logs.Take();
    ASSERT_EQ(lines.size(), 1u);  // once per scenario, not once a frame
    EXPECT_EQ(lines[0].rfind("CScriptCommandControl::Execute() ", 0), 0u);
}

TEST_F(ScriptCommandControlTest, ALoopThatNeverWaitsGoesRoundOnceAFrame) {
    factory.results = {{10, {2}}, {20, {2}}};
    // 2 -> 3 -> 4 -> 3: the loop of 3 and 4 would run until the step limit.
    ASSERT_TRUE(LoadRecords({Cmd(1, 0, 2), Cmd(2, 20, 3), Cmd(3, 10, 4), Cmd(4, 10, 3)}));
    EXPECT_TRUE(control.Execute());
    EXPECT_EQ(Take(), (Calls{"20@2", "10@3", "10@4"}));
    EXPECT_EQ(control.GetCurrentSerial(), 3u);
    EXPECT_TRUE(control.Execute());
    EXPECT_EQ(Take(), (Calls{"10@3", "10@4"}));
    EXPECT_EQ(logs.Take().size(), 1u);

    // A record that waits on its second round ends the frame there, as
    // any wait does.
    factory.results = {{10, {2, 2, 1}}};
    ASSERT_TRUE(LoadRecords({Cmd(1, 0, 2), Cmd(2, 10, 3), Cmd(3, 10, 2)}));
    EXPECT_TRUE(control.Execute());
    EXPECT_EQ(Take(), (Calls{"10@2", "10@3"}));
    EXPECT_TRUE(control.Execute());
    EXPECT_EQ(Take(), (Calls{"10@2"}));
    EXPECT_EQ(control.GetCurrentSerial(), 3u);
}

TEST(ScenarioFile, RecordFieldsSitAtTheirOffsets) {
    ScriptCommand c = Cmd(0x11111111u, 0x44444444, 0x55555555u);
    c.extraA = 0x22222222;
    c.extraB = 0x33333333;
    c.param[0] = 0x66666666;
    c.param[31] = 0x77777777;
    c.branch[0] = 0x88888888u;
    c.branch[15] = 0x99999999u;
    c.text = "T";
    c.str[0] = "s0";
    c.str[31] = "s31";
    const std::string file = EncodeScenario({c});
    ASSERT_EQ(file.compare(0, 19, std::string("TOVOSDK_ADVSCRIPT2\0", 19)), 0);
    EXPECT_EQ(os::le::Read32(file.data() + 19), 1u);
    const char* r = file.data() + 23;
    const std::pair<size_t, uint32_t> fields[] = {
        {0, 0x11111111u}, {4, 0x22222222u}, {8, 0x33333333u}, {12, 0x44444444u}, {16, 0x66666666u},
        {16 + 31 * 4, 0x77777777u}, {144, 0x55555555u}, {148, 0x88888888u}, {148 + 15 * 4, 0x99999999u},
        {212, 2u},  // the text's length counts its NUL
    };
    for (const auto& [offset, value] : fields) EXPECT_EQ(os::le::Read32(r + offset), value) << offset;
    EXPECT_EQ(std::string(r + 216, 2), std::string("T\0", 2));
    EXPECT_EQ(os::le::Read32(r + 218), 3u);
    EXPECT_EQ(std::string(r + 222, 3), std::string("s0\0", 3));
    // s1 .. s30 are empty: a length of 1 and the NUL each.
    EXPECT_EQ(os::le::Read32(r + 225), 1u);
    EXPECT_EQ(r[229], '\0');
    const size_t s31 = 225 + 30 * 5;
    EXPECT_EQ(os::le::Read32(r + s31), 4u);
    EXPECT_EQ(std::string(r + s31 + 4, 4), std::string("s31\0", 4));
    EXPECT_EQ(file.size(), 23 + s31 + 8);
}

// --- damaged files ---

std::string TwoRecords() {
    std::vector<ScriptCommand> records = {Cmd(1, 0, 2), Cmd(2, 10, 0)};
    records[1].str[3] = "abc";
    return EncodeScenario(records);
}

std::string WithU32(std::string bytes, size_t offset, uint32_t value) {
    os::le::Write32(bytes.data() + offset, value);
    return bytes;
}

TEST_F(ScriptCommandControlTest, DamagedFilesFailWithOneLogLine) {
    const std::string good = TwoRecords();
    const size_t second = 23 + kScriptRecordMinSize;        // start of record 2
    const size_t secondText = second + kScriptRecordFixedSize;  // its text's length
    std::string badMagic = good;
    badMagic[17] = '3';
    std::string noNul = good;
    noNul[18] = 'X';
    const std::vector<std::pair<const char*, std::string>> corpus = {
        {"empty", ""},
        {"magic only", good.substr(0, 19)},
        {"wrong magic", badMagic},
        {"magic without its NUL", noNul},
        {"count beyond the data", WithU32(good, 19, 3)},
        {"huge count", WithU32(good, 19, 0xFFFFFFFFu)},
        {"string of length 0", WithU32(good, secondText, 0)},
        {"string past the end", WithU32(good, secondText, 0x7FFFFFFFu)},
        {"cut inside the last record", good.substr(0, good.size() - 1)},
        {"cut inside the fixed part", good.substr(0, second + 100)},
    };
    for (const auto& [what, bytes] : corpus) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(LoadRecords({Cmd(1, 0, 0)}));
        logs.Take();
        EXPECT_FALSE(control.LoadFromMemory("x", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        EXPECT_EQ(logs.Take().size(), 1u);
        EXPECT_EQ(control.GetCommandCount(), 0);
        EXPECT_EQ(control.GetScriptName(), "");
    }
    // Every shorter prefix of a good file fails; the whole file loads.
    for (size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(control.LoadFromMemory("x", reinterpret_cast<const uint8_t*>(good.data()), n)) << n;
    }
    EXPECT_TRUE(control.LoadFromMemory("x", reinterpret_cast<const uint8_t*>(good.data()), good.size()));
}

TEST_F(ScriptCommandControlTest, StringsAreCutAtTheirFirstNul) {
    std::string bytes = EncodeScenario({Cmd(1, 0, 0)});
    const size_t text = 23 + kScriptRecordFixedSize;
    // The text "ab" of length 3 becomes "abc" with its NUL overwritten, and a
    // string of length 1 holds only the NUL.
    ASSERT_EQ(os::le::Read32(bytes.data() + text), 1u);
    bytes.replace(text, 5, std::string("\x04\0\0\0abc\x7F", 8));
    ASSERT_TRUE(control.LoadFromMemory("x", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(control.GetCommandByIndex(0)->text, "abc");
    EXPECT_EQ(control.GetCommandByIndex(0)->str[0], "");
}

// --- finding records by serial ---

// What the records themselves say: the first record in file order that
// carries the serial, or none.
const ScriptCommand* FirstOf(CScriptCommandControl& control, uint32_t serial) {
    if (serial == kNoSerial) return nullptr;
    for (int n = 0; n < control.GetCommandCount(); ++n) {
        if (control.GetCommandByIndex(n)->serial == serial) return control.GetCommandByIndex(n);
    }
    return nullptr;
}

// Every look-up by serial agrees with the records for the serials they
// carry, their neighbours and the edges of the range.
void ExpectLookUpsAgreeWithRecords(CScriptCommandControl& control) {
    std::set<uint32_t> probes = {0, 1, 2, 3, 0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (int n = 0; n < control.GetCommandCount(); ++n) {
        const uint32_t serial = control.GetCommandByIndex(n)->serial;
        probes.insert({serial - 1, serial, serial + 1});
    }
    for (uint32_t serial : probes) {
        SCOPED_TRACE(serial);
        const ScriptCommand* first = FirstOf(control, serial);
        ASSERT_EQ(control.FindBySerial(serial), first);
        ASSERT_EQ(control.GetNextLink(serial), first ? first->next : kNoSerial);
        ASSERT_EQ(control.JumpToSerial(serial), first);
        ASSERT_EQ(control.GetCurrentSerial(), first ? serial : kNoSerial);
    }
}

// The serials a file's records end up with: serial 0 becomes one more than
// the largest serial before it (at least 3), or, where that would reach the
// reserved values, the smallest serial from 3 that no record before it has.
std::vector<uint32_t> FreshSerials(const std::vector<ScriptCommand>& records) {
    std::vector<uint32_t> serials;
    for (const ScriptCommand& record : records) {
        uint32_t serial = record.serial;
        if (serial == kNoSerial) {
            uint32_t largest = 2;
            for (uint32_t s : serials) largest = std::max(largest, s);
            serial = largest + 1;
            if (largest >= 0xFFFFFFFDu) {
                serial = 3;
                while (std::find(serials.begin(), serials.end(), serial) != serials.end()) ++serial;
            }
        }
        serials.push_back(serial);
    }
    return serials;
}

std::vector<ScriptCommand> Serials(std::initializer_list<uint32_t> serials) {
    std::vector<ScriptCommand> records;
    for (uint32_t s : serials) records.push_back(Cmd(s, static_cast<int>(records.size()), s + 1));
    return records;
}

TEST_F(ScriptCommandControlTest, LookUpsAfterLoadAgreeWithTheRecords) {
    std::vector<ScriptCommand> drawn;
    std::mt19937 random(27);
    for (int n = 0; n < 1000; ++n) {
        // Repeats, serial 0 now and then, links to serials that may be missing.
        const uint32_t serial = random() % 10 == 0 ? 0 : random() % 500;
        ScriptCommand c = Cmd(serial, n, random() % 600);
        c.branch[random() % kScriptBranchCount] = random() % 600;
        drawn.push_back(c);
    }
    const std::vector<std::pair<const char*, std::vector<ScriptCommand>>> cases = {
        {"repeated serials", Serials({1, 2, 3, 2, 4, 3})},
        {"serial 0 among repeats", Serials({0, 3, 0, 4, 0, 1, 2})},
        {"fresh serials past the reserved ones",
         Serials({0xFFFFFFFFu, 0, 0, 4, 0, 1, 0xFFFFFFFEu, 0})},
        {"drawn at random", drawn},
    };
    for (const auto& [what, records] : cases) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(LoadRecords(records));
        const std::vector<uint32_t> serials = FreshSerials(records);
        ASSERT_EQ(control.GetCommandCount(), static_cast<int>(serials.size()));
        for (size_t n = 0; n < serials.size(); ++n) {
            ASSERT_EQ(control.GetCommandByIndex(static_cast<int>(n))->serial, serials[n]) << n;
        }
        ExpectLookUpsAgreeWithRecords(control);
    }
    // The first record in file order wins among repeats.
    ASSERT_TRUE(LoadRecords(Serials({1, 2, 3, 2, 4, 3})));
    EXPECT_EQ(control.FindBySerial(2)->id, 1);
    EXPECT_EQ(control.FindBySerial(3)->id, 2);
}

TEST_F(ScriptCommandControlTest, LookUpsFollowRecordsChangedAfterLoad) {
    ScriptCommand repeat = Cmd(2, 99, 0);
    ASSERT_TRUE(LoadRecords({Cmd(1, 0, 2), Cmd(2, 10, 3), Cmd(3, 11, 0), repeat}));
    // Added records: a fresh serial, a repeat that the earlier record keeps,
    // a serial of its own.
    EXPECT_EQ(control.AddCommand(Cmd(0, 20, 2)), 4u);
    EXPECT_EQ(control.FindBySerial(4)->id, 20);
    EXPECT_EQ(control.GetNextLink(4), 2u);
    control.AddCommand(Cmd(1, 21, 0));
    EXPECT_EQ(control.FindBySerial(1)->id, 0);
    control.AddCommand(Cmd(50, 22, 0));
    EXPECT_EQ(control.FindBySerial(50)->id, 22);
    EXPECT_EQ(control.NextFreeSerial(), 51u);
    ExpectLookUpsAgreeWithRecords(control);

    // A serial cleared from outside: the record gets a fresh one, and its old
    // serial leads to the later record that carries it.
    ScriptCommand* two = control.FindBySerial(2);
    two->serial = kNoSerial;
    EXPECT_EQ(control.GetSerial(two), 51u);
    EXPECT_EQ(control.FindBySerial(51), two);
    EXPECT_EQ(control.FindBySerial(2)->id, 99);
    ExpectLookUpsAgreeWithRecords(control);

    // A serial rewritten from outside: the look-ups follow the records.
    ScriptCommand* three = control.FindBySerial(3);
    three->serial = 77;
    EXPECT_EQ(control.FindBySerial(3), nullptr);
    EXPECT_EQ(control.FindBySerial(77), three);
    EXPECT_EQ(control.NextFreeSerial(), 78u);
    ExpectLookUpsAgreeWithRecords(control);

    // Unload forgets every serial.
    control.Unload();
    EXPECT_EQ(control.FindBySerial(1), nullptr);
    EXPECT_EQ(control.NextFreeSerial(), 3u);
}

TEST_F(ScriptCommandControlTest, ExecuteLeavesThroughTheRecordThatRan) {
    // 40 jumps away, yet says "done": the position goes to its own next link,
    // here itself.
    factory.results = {{40, {1}}, {10, {1}}};
    factory.onTranslate = [this](ScriptCommand* c) {
        if (c->id == 40) control.JumpToSerial(3);
    };
    ASSERT_TRUE(LoadRecords({Cmd(1, 0, 2), Cmd(2, 40, 2), Cmd(3, 10, 0)}));
    EXPECT_TRUE(control.Execute());
    EXPECT_EQ(Take(), (Calls{"40@2"}));
    EXPECT_EQ(control.GetCurrentSerial(), 2u);

    // A record that gives up its serial while it runs: the next link is the
    // one of the record that still carries the serial.
    factory.results = {{20, {2}}, {10, {1}}};
    factory.onTranslate = [](ScriptCommand* c) {
        if (c->id == 20) c->serial = 60;
    };
    ASSERT_TRUE(LoadRecords({Cmd(1, 0, 2), Cmd(2, 20, 3), Cmd(3, 10, 0), Cmd(2, 10, 5), Cmd(5, 10, 0)}));
    EXPECT_TRUE(control.Execute());
    EXPECT_EQ(Take(), (Calls{"20@2", "10@5"}));
    EXPECT_EQ(control.GetCurrentSerial(), 0u);

    // A translator that loads another scenario: the old records are gone, and
    // the next link is that of the first new record of the serial, not of
    // the one that now stands where the old record stood.
    factory.results = {{50, {1}}};
    factory.onTranslate = [this](ScriptCommand* c) {
        if (c->id == 50) {
            ASSERT_TRUE(LoadRecords({Cmd(2, 10, 7), Cmd(2, 10, 9), Cmd(7, 10, 0), Cmd(9, 10, 0)}));
        }
    };
    ASSERT_TRUE(LoadRecords({Cmd(1, 0, 2), Cmd(2, 50, 3), Cmd(3, 10, 0)}));
    EXPECT_TRUE(control.Execute());
    EXPECT_EQ(Take(), (Calls{"50@2"}));
    EXPECT_EQ(control.GetCurrentSerial(), 7u);
}

// --- large scenarios ---

constexpr uint32_t kLarge = 5000;

// Every command is done and goes on in the same frame; counts the commands.
class GoOnFactory : public IScriptTranslatorFactory, public IScriptTranslator {
public:
    IScriptTranslator* Create(int) override { return this; }
    void Release(IScriptTranslator*) override {}
    int Translate(ScriptCommand*) override {
        ++ran;
        return kTranslateContinue;
    }
    uint64_t ran = 0;
};

// The start record, then serials 2 .. kLarge in a chain whose last record
// leads to `lastNext`.
std::vector<ScriptCommand> LargeChain(uint32_t lastNext) {
    std::vector<ScriptCommand> records;
    for (uint32_t s = 1; s <= kLarge; ++s) records.push_back(Cmd(s, 10, s < kLarge ? s + 1 : lastNext));
    return records;
}

bool LoadInto(CScriptCommandControl& control, const std::vector<ScriptCommand>& records) {
    const std::string bytes = EncodeScenario(records);
    return control.LoadFromMemory("scr\\L.txt", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(ScriptCommandControlLarge, ExecuteTakesFewStepsPerCommand) {
    // A record that leads to itself, a ring: each goes round once a frame
    // (the start record runs no translator).
    const struct {
        uint32_t lastNext;
        uint64_t ranInFrame[2];
    } cases[] = {{kLarge, {kLarge - 1, 1}}, {2, {kLarge - 1, kLarge - 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastNext);
        gloam::testing::LogCapture logs;
        GoOnFactory go;
        CScriptCommandControl control(&go);
        ASSERT_TRUE(LoadInto(control, LargeChain(c.lastNext)));
        for (int frame = 0; frame < 2; ++frame) {
            const uint64_t steps = control.GetSearchSteps();
            const uint64_t ran = go.ran;
            EXPECT_TRUE(control.Execute());
            EXPECT_EQ(go.ran - ran, c.ranInFrame[frame]);
            EXPECT_LE(control.GetSearchSteps() - steps, 2 * (go.ran - ran));
        }
    }
}

TEST(ScriptCommandControlLarge, LoadingTakesFewStepsPerRecord) {
    std::vector<ScriptCommand> fresh = LargeChain(0);
    for (ScriptCommand& c : fresh) c.serial = c.serial == kStartSerial ? kStartSerial : kNoSerial;
    std::vector<ScriptCommand> pastReserved = fresh;
    pastReserved[1].serial = 0xFFFFFFFFu;  // every fresh serial is then searched for
    const struct {
        const char* what;
        std::vector<ScriptCommand> records;
        uint32_t lastSerial;
    } cases[] = {
        {"own serials", LargeChain(0), kLarge},
        {"serial 0", fresh, kLarge + 1},  // 3 onwards after the start record
        {"serial 0 past the reserved serials", pastReserved, kLarge},  // 3 onwards after two
    };
    for (const auto& [what, records, lastSerial] : cases) {
        SCOPED_TRACE(what);
        GoOnFactory go;
        CScriptCommandControl control(&go);
        ASSERT_TRUE(LoadInto(control, records));
        EXPECT_LE(control.GetSearchSteps(), 2u * kLarge);
        EXPECT_EQ(control.GetCommandByIndex(kLarge - 1)->serial, lastSerial);
    }
}

}  // namespace
