// Shift-JIS (code page 932) text at the library boundary.
//
// The engine keeps its text in Shift-JIS, in memory and in files.  Japanese
// literals are written in UTF-8 in the source and wrapped in SJIS("..."),
// which yields their Shift-JIS bytes, converted once on first use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace os {

// Lead byte of a two-byte Shift-JIS character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsSjisLeadByte(uint8_t c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Conversions.  A character that has no counterpart becomes '?'.
std::string Utf8ToSjis(std::string_view utf8);
std::string SjisToUtf8(std::string_view sjis);
// The Shift-JIS form of a UTF-8 text, only when every character has one that
// reads back as itself (no '?' put in, no character changed); false else.
bool Utf8ToSjisExact(std::string_view utf8, std::string* sjis);

namespace detail {
// Converts a UTF-8 literal into a Shift-JIS copy that lives until the process
// ends (it must stay valid for log lines written during exit).
const char* SjisLiteral(const char* utf8);
}  // namespace detail

}  // namespace os

#define SJIS(utf8_literal)                                                        \
    ([]() -> const char* {                                                        \
        static const char* const sjis_literal_ = ::os::detail::SjisLiteral(utf8_literal); \
        return sjis_literal_;                                                     \
    }())
