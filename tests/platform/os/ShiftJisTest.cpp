#include "platform/os/ShiftJis.h"

#include <gtest/gtest.h>

namespace {

TEST(ShiftJis, LiteralYieldsShiftJisBytes) {
    // "デバッグ表示" in code page 932.
    const std::string expected = "\x83\x66\x83\x6f\x83\x62\x83\x4f\x95\x5c\x8e\xa6";
    EXPECT_EQ(std::string(SJIS("デバッグ表示")), expected);
    // The same expansion gives the same pointer: converted once.
    const char* a = nullptr;
    for (int i = 0; i < 2; ++i) {
        const char* p = SJIS("表");
        if (a == nullptr) a = p;
        EXPECT_EQ(a, p);
    }
}

TEST(ShiftJis, RoundTripAndTrailBackslash) {
    // "表" is 0x95 0x5C: its trail byte is a backslash.
    const std::string sjis = os::Utf8ToSjis("表示\\abc");
    EXPECT_EQ(sjis, std::string("\x95\x5c\x8e\xa6\\abc"));
    EXPECT_EQ(os::SjisToUtf8(sjis), "表示\\abc");
}

TEST(ShiftJis, AsciiPassesUnchanged) {
    // Every byte below 0x80, the backslash and the tilde among them.
    std::string ascii;
    for (int c = 0; c < 0x80; ++c) ascii += static_cast<char>(c);
    EXPECT_EQ(os::SjisToUtf8(ascii), ascii);
    EXPECT_EQ(os::Utf8ToSjis(ascii), ascii);
    // One byte above it and the whole text is converted.
    EXPECT_EQ(os::SjisToUtf8(ascii + "\x95\x5c"), ascii + "表");
}

TEST(ShiftJis, BrokenInputBecomesQuestionMarks) {
    EXPECT_EQ(os::SjisToUtf8(std::string("a\x81", 2)), "a?");
    EXPECT_EQ(os::Utf8ToSjis("a\xff" "b"), "a?b");
    EXPECT_EQ(os::Utf8ToSjis("\xF0\x9F\x98\x80"), "?");  // no CP932 counterpart
    EXPECT_EQ(os::SjisToUtf8(""), "");
}

// Only a text every character of which Shift-JIS holds as itself converts
// exactly; the loose conversion would have put '?' in.
TEST(ShiftJis, ExactConversionRefusesWhatShiftJisCannotHold) {
    const struct {
        const char* utf8;
        bool exact;
    } cases[] = {
        {"", true},          {"abc?", true},        {"表示 ▲ ■ →", true},
        {"▶", false},        {"a▶b", false},        {"\xF0\x9F\x98\x80", false},
        {"bad \xC3\x28", false},
    };
    for (const auto& c : cases) {
        std::string sjis = "untouched";
        EXPECT_EQ(os::Utf8ToSjisExact(c.utf8, &sjis), c.exact) << c.utf8;
        EXPECT_EQ(sjis, c.exact ? os::Utf8ToSjis(c.utf8) : "untouched") << c.utf8;
    }
}

TEST(ShiftJis, LeadBytes) {
    for (int c = 0; c < 256; ++c) {
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        EXPECT_EQ(os::IsSjisLeadByte(static_cast<uint8_t>(c)), lead) << c;
    }
}

}  // namespace
