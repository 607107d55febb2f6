// The math, string and system libraries registered into the root table.
#include "ScriptFixture.h"
#include "squirrel/Regex.h"
#include "squirrel/sqstdblob.h"
#include "squirrel/sqstdio.h"
#include "squirrel/sqstdmath.h"
#include "squirrel/sqstdstring.h"
#include "squirrel/sqstdsystem.h"

namespace {

struct Case {
  const char* name;
  const char* src;
  const char* expected;
};

class StdLib : public ScriptFixture, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    sq_pushroottable(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sqstd_register_systemlib(v);
    sqstd_register_bloblib(v);
    sqstd_register_iolib(v);
    sq_pop(v, 1);
  }
};

TEST_P(StdLib, Prints) {
  bool ok = false;
  std::string out = Run(GetParam().src, &ok);
  EXPECT_TRUE(ok) << out;
  EXPECT_EQ(out, GetParam().expected);
}

const Case kCases[] = {
    {"Format", "print(format(\"%s=%d [%04X]\\n\", \"total\", 4711, 255))", "total=4711 [00FF]\n"},
    {"FormatFloats", "print(format(\"%.2f/%5d/%-3s/%%/%c\", 3.14159, 42, \"ab\", 65))", "3.14/   42/ab /%/A"},
    {"Split", "local a = split(\"red,green;;blue\", \",;\"); foreach (x in a) print(x + \" \"); print(a.len())", "red green blue 3"},
    {"Strip", "print(\"[\" + strip(\"  a b  \") + \"][\" + lstrip(\"  a \") + \"][\" + rstrip(\" a  \") + \"]\")", "[a b][a ][ a]"},
    {"Math", "print(abs(-5) + \" \" + fabs(-2.5) + \" \" + floor(2.7) + \" \" + ceil(2.2) + \" \" + sqrt(16) + \" \" + pow(2, 10) + \" \" + (PI > 3.14 && PI < 3.15))", "5 2.5 2 3 4 1024 true"},
    {"MathTrig", "print(format(\"%.3f %.3f %.3f\", sin(0), cos(0), atan2(1, 1)))", "0.000 1.000 0.785"},
    {"Rand", "srand(7); local a = rand(); srand(7); print((a == rand()) + \" \" + (a >= 0 && a <= RAND_MAX))", "true true"},
    {"SystemDate", "local d = date(0, 'u'); print(d.year + \" \" + d.month + \" \" + d.day + \" \" + d.hour)", "1970 0 1 0"},
    {"SystemTime", "print(time() > 1000000000)", "true"},
};

INSTANTIATE_TEST_SUITE_P(Squirrel, StdLib, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The arguments are counted before a conversion is read; flags, width and
// precision are bounded. A '%' that ends the text makes 2.2.5 read on past
// it: there ours says "invalid format".
TEST_F(StdLib, FormatErrors) {
  ExpectErrors({
      {"format(\"%d\")", "not enough paramters for the given format string"},
      {"format(\"%5q\")", "not enough paramters for the given format string"},
      {"format(\"%\")", "not enough paramters for the given format string"},
      {"format(\"%s\", 1)", "string expected for the specified format"},
      {"format(\"%100d\", 1)", "width format too long"},
      {"format(\"%-0100s\", \"x\")", "width format too long"},
      {"format(\"%.100d\", 1)", "precision format too long"},
      {"format(\"%5.100f\", 1.0)", "precision format too long"},
      {"format(\"%---------------------d\", 1)", "format too long"},
      {"format(\"%----------------99.99d\", 1)", "format too long"},
      {"format(\"%---------------99.99d\", 1)", ""},
      {"format(\"%5%\", 1)", "invalid format"},
      {"format(\"%n\", 1)", "invalid format"},
      {"format(\"%\", 1)", "invalid format"},
  });
  EXPECT_EQ(Run("print(format(\"%99.99f|%%|%%%%d\", -1.5).len())"), "108");
}

// A conversion gives every byte it makes, a zero byte too (the code's low
// byte); the format itself ends at its first zero byte.
TEST_F(StdLib, FormatZeroBytes) {
  const Case cases[] = {
      {"code 0", R"(local s = format("%c", 0); print(s.len() + " " + s[0]))", "1 0"},
      {"low byte 0", R"(local s = format("<%c%c>", 0x100, -256); print(s.len() + " " + s[1] + " " + s[2]))", "4 0 0"},
      {"padded", R"(print(format("%5c|", 0).len() + " " + format("%-3c|", 0).len()))", "6 4"},
      {"text after", R"(local s = format("%c%s", 0, "ab"); print(s.len() + s.slice(1)))", "3ab"},
      {"format ends", R"(local s = format("ab\x00zz%d", 5); print(s.len() + s))", "2ab"},
      {"conversions before", R"(print(format("a%d\x00%d", 5)))", "a5"},
      {"only zero", R"(print(format("\x00").len() + format("%%\x00%%")))", "0%"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.src), c.expected) << c.name;
  ExpectErrors({
      {R"(format("ab%\x00i", 5))", "invalid format"},
      {R"(format("%5.\x00i", 5))", "invalid format"},
      {R"(format("%\x00"))", "not enough paramters for the given format string"},
  });
}

// A capture lists the whole match, then each group; a group right after a
// repeated group comes back empty, as in 2.2.5.
TEST_F(StdLib, RegexpCaptures) {
  EXPECT_EQ(Run(R"SQ(
    foreach (p in [[@"([a-z]+)=(\d+)(;)", "x: key=99; y"], [@"(\d)(\d)(\d)", "a 123 b"]]) {
      local rx = regexp(p[0]);
      foreach (n, g in rx.capture(p[1])) print(format("<%d:%s>", n, p[1].slice(g.begin, g.end)));
    })SQ"),
            "<0:key=99;><1:key><2:99><3:><0:123><1:1><2:2><3:3>");
}

TEST_F(StdLib, RegexpSearchAndMatch) {
  EXPECT_EQ(Run(R"SQ(
    local ex = regexp("[a-z]+");
    local hit = ex.search("42 apples;");
    print(hit.begin + "-" + hit.end);
    print(" " + ex.match("abc") + ex.match("ab1") + (ex.search("123") == null));
    print(" " + regexp("^a(b|c)*d$").match("abcbd") + regexp("x{2,3}").search("axxxxb").end);
    print(" " + (regexp(@"\bis\b").search("this is") == null) + regexp("[^0-9]+").search("12ab3").begin);
    print(" " + regexp("(?:ab)+c").match("ababc") + regexp("a.c").match("a\nc") + regexp(@"\d{3}").subexpcount()))SQ"),
            "3-9 truefalsetrue true4 true2 truetrue1");
}

TEST_F(StdLib, RegexpErrorsAndPathologicalPatterns) {
  auto rx = [](const char* pattern) { return std::string("regexp(@\"") + pattern + "\")"; };
  ExpectErrors({
      {rx("(ab"), "expected paren"},
      {rx("[a-"), "invalid range"},
      // a class the pattern ends in: its end is no letter
      {rx("["), "letter expected"},
      {rx("[a"), "letter expected"},
      {rx("[^"), "letter expected"},
      {rx("[a-z"), "letter expected"},
      {rx("[a\\]"), "letter expected"},
      {rx("a{999999999}"), ""},
      {rx("a{9999999999}"), "overflow in numeric constant"},
      // a backslash that ends the pattern escapes its end and reading stops
      // there (2.2.5 reads on past the text)
      {rx("abcdefghijklmnopq\\"), ""},
      {rx("[abcdefghijklmnopq\\"), "letter expected"},
      {rx("*a"), ""},
      {rx("a{3,1}"), ""},
  });
  // exponential backtracking and long texts give up instead of hanging or overflowing
  EXPECT_EQ(Run("local s = \"\"; for (local i = 0; i < 30; i++) s += \"a\"; "
                "print(regexp(\"(a*)*b\").match(s))"),
            "false");
  EXPECT_EQ(Run("local s = \"a\"; for (local i = 0; i < 15; i++) s += s; "
                "print(regexp(\"a*\").match(s))"),
            "true");
  EXPECT_EQ(Run("local s = \"a\"; for (local i = 0; i < 22; i++) s += s; "
                "print(regexp(\"a*\").match(s))"),
            "false");
}

// A search looks at every place in the text before it says there is no
// match: here tens of millions of node visits, the match at the end.
TEST_F(StdLib, RegexpSearchesTheWholeText) {
  EXPECT_EQ(Run(R"SQ(
    local words = [];
    for (local i = 0; i < 60; i++) words.append("w" + i + "q");
    local pattern = words[0];
    for (local i = 1; i < words.len(); i++) pattern += "|" + words[i];
    local text = "x";
    while (text.len() < 1 << 18) text += text;
    local found = regexp(pattern).search(text + "w59q");
    print(found.begin + "-" + found.end))SQ"),
            "262144-262148");
}

// Nested repetitions can take exponential time (a repeated group that
// matches nothing repeats 65 536 times): past its step limit a match or a
// search gives up, and says so, rather than answer "no match".
TEST(Regex, GivesUpPastItsStepLimit) {
  std::string error;
  std::unique_ptr<Regex> rex = Regex::Compile("((a*)*)*b", error);
  ASSERT_TRUE(rex) << error;
  Regex::Match found;
  rex->SetStepLimit(100000);
  EXPECT_EQ(rex->MatchAll("xb"), Regex::Result::kGaveUp);
  EXPECT_EQ(rex->Search("xb", 0, found), Regex::Result::kGaveUp);
  // each match has the limit to itself; a quick one comes through
  EXPECT_EQ(rex->Search("xb", 1, found), Regex::Result::kFound);
  EXPECT_EQ(found.begin, 1);
  EXPECT_EQ(rex->MatchAll("aab"), Regex::Result::kFound);
  EXPECT_EQ(rex->MatchAll("aaa"), Regex::Result::kNone);
}

// A search 2.2.5 answers in seconds is answered, however many node visits
// it takes; most of these are rounds of a repeated group that matches
// nothing, which are reckoned rather than run. What would take 2.2.5 far
// longer still gives up, and at once.
TEST(Regex, AnswersWhat22AnswersInSeconds) {
  struct Case {
    const char* pattern;
    std::string text;
    Regex::Result result;
    long begin = 0, end = 0;
  };
  const Case cases[] = {
      {"(a*)*b", std::string(2000, 'x'), Regex::Result::kNone},            // 2.2.5: 2.6 s, 524 million visits
      {"((a*){0,8000})*b", "xb", Regex::Result::kFound, 1, 2},             // 2.2.5: 12 s, 2.1 billion
      {"((a*)*)*b", "xb", Regex::Result::kGaveUp},                         // 2.2.5: days
      {"(((a*)*)*)*b", std::string(1000, 'x'), Regex::Result::kGaveUp},
  };
  for (const Case& c : cases) {
    std::string error;
    std::unique_ptr<Regex> rex = Regex::Compile(c.pattern, error);
    ASSERT_TRUE(rex) << error;
    Regex::Match found;
    EXPECT_EQ(rex->Search(c.text.c_str(), 0, found), c.result) << c.pattern;
    if (c.result != Regex::Result::kFound) continue;
    EXPECT_EQ(found.begin, c.begin) << c.pattern;
    EXPECT_EQ(found.end, c.end) << c.pattern;
  }
}

// Reckoned rounds answer as run ones: the same match, groups and count of
// node visits, whether the stop matches after them or not, with or without
// bounds on the count, with groups taken in the first rounds. So do groups
// and alternations run without frames.
TEST(Regex, ReckonedRoundsAnswerAsRunOnes) {
  const std::pair<const char*, const char*> cases[] = {
      {"(a*){0,3000}b", "xxab"},
      {"(a*)*", "xa"},  // without a bound: 65 536 rounds
      {"(a?){3,5}b", "b"},  // the stop matches before the count is enough
      {"(a?){3,5}b", "aab"},
      {"(a?){5,3}b", "ab"},  // a count that never fits
      {"(x*){2,4000}y", "zzy"},
      {"((a)|(b?)){0,3000}c", "xc"},  // groups taken in the first rounds
      {"((b?)|a){0,3000}(b)", "ab"},
      {"(^x?){0,3000}a", "ba"},
      {"(\\b){0,3000}x", "a x"},
      {"(\\B){1,3000}a", "xxa"},
      {"(a|x?){0,3000}(a|b)+c", "axc"},
      {"((a?){0,40}){2,30}b", "xab"},
      {"(?:(a*)(b*)){0,3000}c", "abxc"},
      {"((a*)(b?)){0,300}$", "aabx"},
      // groups and alternations run without frames
      {"(a|aa)+b", "aaaac"},
      {"(?:ab|cd|e)*f", "abcdeabx"},
      {"x(?:y(z|w))*q", "xyzywyq"},
  };
  for (const auto& [pattern, text] : cases) {
    std::string error;
    std::unique_ptr<Regex> reckoned = Regex::Compile(pattern, error), run = Regex::Compile(pattern, error);
    ASSERT_TRUE(reckoned && run) << pattern << ": " << error;
    run->SetShortcuts(false);
    Regex::Match a, b;
    const Regex::Result r = reckoned->Search(text, 0, a);
    ASSERT_EQ(r, run->Search(text, 0, b)) << pattern;
    EXPECT_EQ(reckoned->Steps(), run->Steps()) << pattern;
    if (r == Regex::Result::kFound) {
      EXPECT_EQ(a.begin, b.begin) << pattern;
      EXPECT_EQ(a.end, b.end) << pattern;
      const std::vector<Regex::Match> ga = reckoned->Groups(text), gb = run->Groups(text);
      for (size_t i = 0; i < ga.size(); ++i) {
        EXPECT_EQ(ga[i].begin, gb[i].begin) << pattern << " group " << i;
        EXPECT_EQ(ga[i].end, gb[i].end) << pattern << " group " << i;
      }
    }
    EXPECT_EQ(reckoned->MatchAll(text), run->MatchAll(text)) << pattern;
    EXPECT_EQ(reckoned->Steps(), run->Steps()) << pattern;
  }
}

TEST_F(StdLib, BlobStream) {
  EXPECT_EQ(Run(R"SQ(
    local b = blob(4);
    print(typeof b + " " + b.len() + " " + b.tell());
    b.writen(0x01020304, 'i'); b.writen(-2, 's'); b.writen(1.5, 'f'); b.writen(255, 'b');
    print(" " + b.len() + " " + b[0] + " " + b[3]);
    b.seek(0); print(" " + b.readn('i') + " " + b.readn('s') + " " + b.readn('f') + " " + b.readn('c'));
    print(" " + (b.eos() != null));
    b[1] = 65; b.seek(-4, 'e'); local part = b.readblob(2);
    print(" " + part.len() + " " + part[0]);
    b.resize(2); b.swap2(); print(" " + b[0] + "," + b[1]);
    local c = clone b; c[0] = 9; print(" " + b[0] + c[0]);
    print(" " + swap2(0x0102) + " " + swap4(0x01020304) + " " + castf2i(casti2f(12345)));
  )SQ"),
            "blob 4 0 11 4 1 16909060 -2 1.5 -1 true 2 0 65,4 659 66049 67305985 12345");
}

TEST_F(StdLib, BlobErrors) {
  EXPECT_EQ(ErrorOf("blob(-1)"), "cannot create blob with negative size");
  EXPECT_EQ(ErrorOf("local b = blob(2); b[2]"), "the index '2' does not exist");
  EXPECT_EQ(Run("local b = blob(2); print(b.seek(3))"), "-1");
  EXPECT_EQ(ErrorOf("local b = blob(1); b.readn('i')"), "io error");
  EXPECT_EQ(ErrorOf("local b = blob(1); b.readn('q')"), "invalid format");
  EXPECT_EQ(ErrorOf("class X {} blob.resize.call(X(), 1)"), "invalid type tag");
}

TEST_F(StdLib, FilesAndScriptLoading) {
  std::string dir = ::testing::TempDir();
  std::string path = dir + "sq_io_test.nut";
  std::string src = "local f = file(\"" + path + "\", \"wb\"); local b = blob(0);"
                    "foreach (c in \"return 6 * 7\") b.writen(c, 'b'); f.writeblob(b); f.flush(); f = null;"
                    "print(dofile(\"" + path + "\") + \" \" + loadfile(\"" + path + "\")());"
                    "local r = file(\"" + path + "\", \"rb\"); print(\" \" + r.len() + \" \" + r.readn('b'));";
  EXPECT_EQ(Run(src), "42 42 12 114");
  EXPECT_EQ(ErrorOf("file(\"/nonexistent/dir/x\", \"r\")"), "cannot open file");
  // the mode goes to the C library, which reads its first letter and refuses an unknown one
  EXPECT_EQ(ErrorOf("file(\".\", \"q\")"), "cannot open file");
  EXPECT_EQ(ErrorOf("file(\"" + path + "\", \"\")"), "cannot open file");
  EXPECT_EQ(ErrorOf("file(\"" + path + "\", \"wq\")"), "");
  EXPECT_EQ(ErrorOf("file(\"" + path + "\")"), "wrong number of parameters");
  EXPECT_EQ(ErrorOf("file(\"" + path + "\", 1)"), "wrong parameter");
  EXPECT_EQ(ErrorOf("dofile(\"/nonexistent/file.nut\")"), "cannot open the file");
  std::remove(path.c_str());
}

// A file opened for reading takes no writes: writen drops its number
// unreported, as 2.2.5 does; writeblob says so. Its end is where its
// length is.
TEST_F(StdLib, FileOpenedForReading) {
  std::string path = ::testing::TempDir() + "sq_read_only_test.txt";
  FILE* out = fopen(path.c_str(), "wb");
  ASSERT_TRUE(out);
  fputs("hello", out);
  fclose(out);
  std::string open = "::f <- file(\"" + path + "\", \"r\"); ";
  EXPECT_EQ(Run(open + "print((f.writen(65, 'b') == null) + \" \" + (f.writen(1.5, 'd') == null) + \" \" + f.tell())"),
            "true true 0");
  EXPECT_EQ(Run(open + "print(f.writeblob(blob(0)) + \" \" + f.readn('b') + \" \" + f.flush())"), "0 104 1");
  EXPECT_EQ(ErrorOf(open + "f.writeblob(blob(2))"), "io error");
  EXPECT_EQ(ErrorOf(open + "f.writen(1, 'q')"), "invalid format");
  // at the end when there is nothing more to read, before a read has failed
  EXPECT_EQ(Run(open + "print(f.readblob(9).len() + \" \" + f.eos()); f.seek(2); print(\" \" + (f.eos() == null))"),
            "5 1 true");
  std::remove(path.c_str());
}

}  // namespace
