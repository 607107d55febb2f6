#include "platform/os/ShiftJis.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace os {
namespace {

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<uint8_t>(c) >= 0x80) return false;
    }
    return true;
}

// Converts with iconv; an unconvertible or broken sequence is replaced by
// '?' and the input skips one character (two bytes for a Shift-JIS lead byte,
// one UTF-8 sequence otherwise).
std::string Convert(std::string_view in, const char* to, const char* from, bool fromSjis) {
    // Code page 932 and UTF-8 both hold ASCII as it is; most file names and
    // settings are nothing else, and opening a converter costs more than
    // the file lookup it serves.
    if (IsAscii(in)) return std::string(in);
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::string(in);
    }
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            const size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL: replace one character and go on.
        size_t skip = 1;
        const auto c = static_cast<uint8_t>(*src);
        if (fromSjis) {
            if (IsSjisLeadByte(c) && srcLeft >= 2) skip = 2;
        } else {
            while (skip < srcLeft && (static_cast<uint8_t>(src[skip]) & 0xC0) == 0x80) ++skip;
        }
        src += skip;
        srcLeft -= skip;
        if (dstLeft == 0) {
            const size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
        }
        *dst++ = '?';
        --dstLeft;
    }
    iconv_close(cd);
    out.resize(static_cast<size_t>(dst - out.data()));
    return out;
}

}  // namespace

std::string Utf8ToSjis(std::string_view utf8) { return Convert(utf8, "CP932", "UTF-8", false); }

std::string SjisToUtf8(std::string_view sjis) { return Convert(sjis, "UTF-8", "CP932", true); }

bool Utf8ToSjisExact(std::string_view utf8, std::string* sjis) {
    std::string converted = Utf8ToSjis(utf8);
    if (SjisToUtf8(converted) != utf8) return false;
    *sjis = std::move(converted);
    return true;
}

namespace detail {
const char* SjisLiteral(const char* utf8) {
    const std::string s = Utf8ToSjis(utf8);
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p == nullptr) return "";
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}
}  // namespace detail

}  // namespace os
