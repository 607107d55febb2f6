// Writes the starting inputs of every fuzz target, made by the project's own
// writers and test fixtures: fuzz_seeds <folder> fills <folder>/<target>/.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/PakWriter.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/GameData.h"
#include "engine/scenario/ScenarioFile.h"
#include "engine/scenario/ScriptReadChecker.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordStream.h"
#include "fuzz/SeedRegistry.h"
#include "installer/SetupInformation.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/ShiftJis.h"
#include "tests/engine/sound/SoundFixtures.h"
#include "tests/support/BmpFixture.h"

namespace {

namespace fs = std::filesystem;
namespace Pak = TovoGameSDK4th::Base::File::Pak;
using namespace DuruZudo;

using gloam::fuzz::Seeds;

// Built from the iterator range, so zero bytes inside a record survive the change from vector to
// string.
std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Bytes that are the same in every run. The i / 13 term keeps the sequence from simply repeating
// after 256 bytes: index 0 gives 0, while index 256 gives 1792 + 19, which is 19 once cut to a
// byte.
std::string Pattern(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += static_cast<char>(i * 7 + i / 13);
    return out;
}

// ---- archives and blobs ----

Seeds FolderArchives() {
    std::string big, small;
    // Members at the root, one folder down and two folders down, plus a Shift-JIS path, with
    // contents that range from a short text to a run of one repeated letter.
    Pak::BuildFolderArchive({{"a.txt", "first member\r\n"},
                             {"sub\\b.bin", Pattern(300)},
                             {"sub\\deeper\\c.txt", std::string(100, 'c')},
                             {SJIS("表\\d.txt"), SJIS("漢字の中身")}},
                            9, &big);
    // The smallest cases: a member without any bytes, and an upper-case path that holds a single
    // byte.
    Pak::BuildFolderArchive({{"a.txt", ""}, {"SUB/B.BIN", "x"}}, 1, &small);
    return {{"four_members.pak", big}, {"two_members.pak", small}};
}

Seeds SingleArchives() {
    std::string text, empty;
    Pak::BuildSingleFileArchive("a.bin", Pattern(200), 9, &text);
    Pak::BuildSingleFileArchive("A.BIN", "", 0, &empty);
    return {{"pattern.pak", text}, {"empty.pak", empty}};
}

Seeds PackedBlobs() {
    Seeds seeds;
    // Three shapes of data: a few bytes, 1000 varied ones, and a run of 64 equal bytes broken by a
    // different tail.
    const std::pair<const char*, std::string> contents[] = {
        {"short", "abc"}, {"pattern", Pattern(1000)}, {"text", std::string(64, 'z') + "end"}};
    for (const auto& [name, data] : contents) {
        std::string blob;
        Pak::EncodeBlob(data, 9, &blob);
        seeds.emplace_back(std::string(name) + ".blob", blob);
    }
    return seeds;
}

// ---- save streams ----

Seeds GameDataStreams() {
    CGameData empty;
    CGameData game;
    game.comment = SJIS("第一章");
    game.SetLocalSenarioString(0, "s0");
    game.SetLocalSenarioString(999, "last");
    game.SetLocalSystemString(5, "t5");
    game.SetLocalSystemData(7, -7);
    game.SetLocalSenarioData(9999, 1);
    game.PushScene(1, "scr\\S0010.txt", "main");
    game.PushScene(2, "menu.nut", "open");
    // A reference, not a copy: the edits below land in the object GetTalkData points to, and the
    // same object is stored again in parts by the later streams.
    TalkManagerData& talk = *game.GetTalkData();
    talk.pictures.pictures.resize(2);
    talk.pictures.pictures[0].fileName = "bg01.bmp";
    talk.pictures.pictures[1].motionText = "move";
    talk.messages.current.text = SJIS("こんにちは");
    // The list has to be sized before an entry is indexed. Only the middle one of the three gets a
    // voice file, so filled and default entries stand side by side.
    talk.messages.backlog.resize(3);
    talk.messages.backlog[1].voiceFile = "voice\\kon001.ogg";
    talk.sounds.sounds[1][2].fileName = "bgm\\01.ogg";
    // Two choices are counted but only the second gets a text here; the first keeps what it was
    // constructed with.
    talk.choices.count = 2;
    talk.choices.texts[1] = "no";
    talk.scriptName = "scr\\S0010.txt";
    talk.serial = 42;
    // The first byte chooses the record (GameDataFuzz.cpp).
    const auto stream = [](char record, auto& value) { return record + Bytes(gloam::fuzz::StoreRecord(value)); };
    // The record number is a raw byte (0 to 5), not a digit character, and has to agree with the
    // numbering the fuzz target uses. Number 0 appears twice, once for an untouched game and once
    // for the filled one.
    return {{"empty.stream", stream(0, empty)},
            {"playing.stream", stream(0, game)},
            {"talk.stream", stream(1, talk)},
            {"pictures.stream", stream(2, talk.pictures)},
            {"messages.stream", stream(3, talk.messages)},
            {"sounds.stream", stream(4, talk.sounds)},
            {"choices.stream", stream(5, talk.choices)}};
}

Seeds SystemDataStreams() {
    CConfigData config;
    config.Reset();
    // Stored before the setters below run, because the same object is then changed to make the
    // second seed.
    const std::string defaults = Bytes(gloam::fuzz::StoreRecord(config));
    config.SetGlobalString(3, "name");
    config.SetGlobalData(10, 1);
    config.SetConfigData(999, 1);
    return {{"defaults.stream", defaults}, {"played.stream", Bytes(gloam::fuzz::StoreRecord(config))}};
}

Seeds ReadCheckerStreams() {
    CScriptReadChecker reads;
    // The serials come out of order on purpose of coverage: 3 to 5 follow each other, then 9 comes
    // before 7 and 8. Taken together they form two runs, 3 to 5 and 7 to 9, with 6 left out
    // between them.
    for (uint32_t serial : {3u, 4u, 5u, 9u, 7u, 8u}) reads.MarkRead("scr\\S0010.txt", serial, true);
    reads.MarkScriptRead("scr\\S0010.txt", true);
    // The largest 32-bit serial and then 0, the two ends of the range, which are also neighbours
    // when an unsigned serial wraps round.
    reads.MarkRead("scr\\S0020.txt", 0xFFFFFFFFu, true);
    reads.MarkRead("scr\\S0020.txt", 0u, true);
    CScriptReadChecker none;
    return {{"two_scripts.stream", Bytes(gloam::fuzz::StoreRecord(reads))},
            {"none.stream", Bytes(gloam::fuzz::StoreRecord(none))}};
}

// ---- scenarios ----

ScriptCommand Command(uint32_t serial, int id, uint32_t next) {
    ScriptCommand c;
    c.serial = serial;
    c.id = id;
    c.next = next;
    return c;
}

Seeds Scenarios() {
    // A chain through every kind of translator answer, with a loop back.
    std::vector<ScriptCommand> chain;
    // Serial 2 is skipped, so the chain has to be followed by the next field and not by counting.
    chain.push_back(Command(1, 0, 3));
    for (uint32_t serial = 3; serial < 12; ++serial) {
        // Serials 3 to 11 modulo 8 give 3, 4, 5, 6, 7, 0, 1, 2, 3, so every id from 0 to 7 occurs.
        ScriptCommand c = Command(serial, static_cast<int>(serial % 8), serial + 1);
        c.param[0] = static_cast<int32_t>(serial % 3);
        // The first branch leads back to the loop's first command, the second skips one ahead. For
        // serial 11 the second names 13, a serial that no command in the chain has.
        c.branch[0] = 3;
        c.branch[1] = serial + 2;
        c.str[0] = "bg\\" + std::to_string(serial) + ".bmp";
        c.text = SJIS("台詞");
        chain.push_back(c);
    }
    // The last command would otherwise go on to serial 12, which is not in the chain.
    chain.back().next = 0;
    // From 1 the next fields lead to 5, then 6, then 5 again, without end. The last command has
    // serial 0, the value the chain above uses as its final next.
    std::vector<ScriptCommand> loop = {Command(1, 1, 5), Command(5, 1, 6), Command(6, 2, 5), Command(0, 3, 0)};
    return {{"chain.scenario", EncodeScenario(chain)}, {"loop.scenario", EncodeScenario(loop)}};
}

// ---- text records ----

Seeds TextRecords() {
    // Besides ordinary entries the texts hold comments, tabs, doubled commas, a group number used
    // twice and both kinds of line end. The Shift-JIS text stops on 0x81, a lead byte whose second
    // byte never comes.
    return {
        {"init.ini", "WindowWidth 800\r\nWindowHeight 600\r\nFPS 60\r\n// comment\r\nUserDataDirectory Pellow\r\n"},
        {"cg_view.ini",
         "// gallery\n#p 0 thumb0.bmp second0\n3 ev01a.bmp\n4 ev01b.bmp ev01b_alt.bmp\n##\n#p 2 thumb1.bmp\n99999 far.bmp\n##\n"},
        {"play_view.ini", "#p 7 scene.bmp scene2.bmp\n11\n12\n1 2 3,4\n##\n#p 7 short.bmp\n5\n##\n"},
        {"sound_view.ini", "bgm\\01.ogg x title01.bmp 1 2 3 4 5 6 7 8 9 10 11 12\nbgm\\02.ogg y title02.bmp\n"},
        {"voice_type.ini", "#type 3\nkon\nkan\n##\n#type 7\nko\n##\n"},
        {"sjis.ini", SJIS("#p 1 表示.bmp\t\t説明\n5 画像.bmp,,別\n##\n") + std::string("\x81")},
    };
}

// ---- pictures and sounds ----

Seeds Bitmaps() {
    using gloam::testing::BmpSpec;
    using gloam::testing::MakeBmp;
    // Five one-byte pixels do not fill a multiple of four, so each row of this picture needs three
    // bytes of padding in the BMP format.
    BmpSpec eight;
    eight.bits = 8;
    eight.coloursUsed = 5;
    eight.width = 5;
    BmpSpec thirtyTwo;
    thirtyTwo.bits = 32;
    thirtyTwo.width = 4;
    thirtyTwo.height = 3;
    BmpSpec unpadded;
    unpadded.width = 5;
    unpadded.padLastRow = false;
    const BmpSpec plain;
    // The alpha bytes are appended after the picture. Their string is given its length because it
    // begins with a zero byte, which would otherwise end it; the 32-bit picture gets 12 bytes, one
    // for each of its 4 x 3 pixels.
    return {{"24bit.bmp", MakeBmp(plain)},
            {"24bit_alp.bmp", gloam::fuzz::JoinParts({MakeBmp(plain), std::string("\x00\x40\x80\xC0\xFF\x10", 6)})},
            {"8bit.bmp", MakeBmp(eight)},
            {"32bit_alp.bmp", gloam::fuzz::JoinParts({MakeBmp(thirtyTwo), Pattern(12)})},
            {"unpadded.bmp", MakeBmp(unpadded)}};
}

Seeds Waves() {
    std::vector<int16_t> ramp;
    // Runs from -15000 to 14850, inside the 16-bit range, so the cast loses nothing.
    for (int i = 0; i < 200; ++i) ramp.push_back(static_cast<int16_t>(i * 150 - 15000));
    std::string chunked = soundfix::Wave(ramp, 1, 8000);
    // A chunk before the data, as editors leave them.
    chunked.insert(36, std::string("LIST\x04\x00\x00\x00info", 12));
    return {{"mono.wav", soundfix::Wave(ramp, 1, 8000)},
            {"stereo.wav", soundfix::Wave(ramp, 2, 22050)},
            {"claims_more.wav", soundfix::Wave(ramp, 1, 8000, 100000)},
            {"list_chunk.wav", chunked}};
}

Seeds Oggs() {
    return {{"mono.ogg", soundfix::Ogg(0.3, 8000, 1)}, {"stereo.ogg", soundfix::Ogg(0.2, 11025, 2)}};
}

// ---- installer ----

std::string SetupRecord(const std::string& name, const std::string& folder, const std::string& check, bool flag) {
    using TovoGameSDK4th::Base::Auxiliary::CSetupInformation;
    // The record starts as zeros and each text overwrites as many bytes as it has, so the size
    // stays fixed. A text must be shorter than kTextSize to keep a zero behind it and stay out of
    // the next slot.
    std::string out(CSetupInformation::kRecordSize, '\0');
    const std::string* texts[] = {&name, &folder, &check};
    for (size_t i = 0; i < std::size(texts); ++i) out.replace(i * CSetupInformation::kTextSize, texts[i]->size(), *texts[i]);
    // The flag follows four text slots, of which only the first three are filled; the fourth stays
    // zero.
    os::le::Write32(&out[4 * CSetupInformation::kTextSize], flag ? 1 : 0);
    return out;
}

Seeds SetupInformation() {
    // The file begins with a 4-byte record count, and the records follow it directly. The count
    // here must match the number of SetupRecord calls below; the second seed is a count of zero
    // with nothing after it.
    std::string two(4, '\0');
    os::le::Write32(two.data(), 2);
    two += SetupRecord("Gloamer", "/opt/gloamer", "/", true);
    two += SetupRecord("Other", "/opt/other", "/missing/file", false);
    std::string none(4, '\0');
    return {{"two_records.reg", two}, {"none.reg", none}};
}

// ---- scripts ----

Seeds Scripts() {
    // Raw strings, so quotes and backslashes reach the script as written: "\n" is an escape for
    // Squirrel to read, not for C++. The scripts give small checkable results; in the first,
    // Bar(21) passes through the inherited constructor and get() doubles it to 42.
    return {
        {"class.nut", R"nut(class Foo {
  x = 1
  constructor(a) { x = a }
  function get() { return x }
}
class Bar extends Foo {
  function get() { return Foo.get.call(this) * 2 }
}
local b = Bar(21)
print(b.get() + "\n")
print(typeof b + " " + (b instanceof Foo) + "\n")
)nut"},
        {"generator.nut", R"nut(function gen(n) { for (local i = 0; i < n; i++) yield i * i; return null }
local g = gen(5)
local sum = 0
foreach (v in g) sum += v
print(sum + "\n")
local co = ::newthread(function(x) { local y = ::suspend(x + 1); return y * 2 })
print(co.call(1) + " " + co.wakeup(4) + "\n")
)nut"},
        {"tables.nut", R"nut(local t = { a = 1, b = "two", [3] = [1, 2, 3] }
t.c <- 4.5
delete t.a
foreach (k, v in t) print(k + "=" + v + ";")
local d = { function _get(k) { return "dflt" } }
t = delegate d : t
print(t.missing + "\n")
local a = [5, 3, 9]
a.sort()
a.reverse()
a.append(1)
print(a.len() + " " + a[0] + "\n")
)nut"},
        {"errors.nut", R"nut(try { throw { code = 7 } } catch (e) { print(e.code + "\n") }
try { local x = null; x.y = 1 } catch (e) { print(e + "\n") }
function f(a, b = 2) { return a + b }
function g(...) { return vargc }
print(f(1) + f(1, 5) + g(6, 7) + "\n")
)nut"},
        {"strings.nut", R"nut(local s = format("%d %5.2f %s %x", 42, 3.14159, "str", 255)
print(s + "\n")
local r = regexp(@"(\w+)@(\w+)\.com")
local m = r.capture("mail me: bob@example.com")
if (m) print(m.len() + "\n")
print(strip("  x  ") + split("a,b,,c", ",").len() + "\n")
print("abc".slice(1) + "abc".toupper() + "7".tointeger() + "\n")
)nut"},
        {"blob_math.nut", R"nut(local b = blob(16)
b.writen(1234, 'i')
b.writen(1.5, 'f')
b.seek(0)
print(b.readn('i') + " " + b.readn('f') + " " + b.len() + "\n")
b.resize(4)
b.swap4()
print(abs(-3) + sqrt(16.0) + floor(2.7) + pow(2, 10) + (rand() >= 0 ? 1 : 0) + "\n")
)nut"},
        {"closures.nut", R"nut(function counter() { local st = { n = 0 }; return function() : (st) { st.n++; return st.n } }
local c = counter()
c()
print(c() + "\n")
local env = { k = 3 }
local g = function() { return k }
local f = g.bindenv(env)
print(f() + "\n")
enum Colour { red, green = 5, blue }
const LIMIT = 10
print(Colour.blue + LIMIT + "\n")
switch (LIMIT) {
  case 10: print("ten\n"); break
  default: print("other\n")
}
)nut"},
    };
}

struct Target {
    const char* name;
    std::function<Seeds()> make;
};

// The list is built at the first call. Seed groups are constructed during static initialisation,
// in no fixed order between source files, so a plain global vector might not exist yet when a
// group adds itself.
std::vector<const gloam::fuzz::SeedGroup*>& Groups() {
    static std::vector<const gloam::fuzz::SeedGroup*> groups;
    return groups;
}

// Existing folders are accepted and files of the same name replaced, but other files already there
// stay. Binary mode keeps line ends and zeros as they are, and each stream is closed at the end of
// its statement.
void WriteSeeds(const fs::path& folder, const Seeds& seeds) {
    fs::create_directories(folder);
    for (const auto& [name, bytes] : seeds) std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

gloam::fuzz::SeedGroup::SeedGroup(const char* target, std::function<Seeds()> make)
    : target(target), make(std::move(make)) {
    // Only the address is kept, so a group has to live until the seeds are written, as a
    // namespace-scope constant does.
    Groups().push_back(this);
}

const std::vector<const gloam::fuzz::SeedGroup*>& gloam::fuzz::RegisteredSeedGroups() { return Groups(); }

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    // The makers are only named here; none runs until the loop below, after the workspace is in
    // place. Each name becomes the folder of that target's seeds.
    const Target targets[] = {
        {"folder_archive", FolderArchives}, {"single_archive", SingleArchives},
        {"packed_blob", PackedBlobs},       {"game_data", GameDataStreams},
        {"system_data", SystemDataStreams}, {"read_checker", ReadCheckerStreams},
        {"scenario", Scenarios},            {"text_records", TextRecords},
        {"bmp", Bitmaps},                   {"wave", Waves},
        {"ogg", Oggs},                      {"setup_information", SetupInformation},
        {"squirrel", Scripts},
    };
    // Made absolute before the workspace is set up, so that a relative argument still means the
    // folder the caller was in.
    const fs::path root = fs::absolute(argv[1]);
    // The system data looks for its list files in the current folder: an
    // empty one.
    gloam::fuzz::Workspace();
    for (const Target& target : targets) WriteSeeds(root / target.name, target.make());
    // Groups from other files go through the same writer. One that shares a name with an entry of
    // the table adds to that folder, and replaces a seed there if the file names are equal.
    for (const auto* group : gloam::fuzz::RegisteredSeedGroups()) WriteSeeds(root / group->target, group->make());
    return 0;
}
