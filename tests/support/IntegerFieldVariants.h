// Copies of a layout text (the "#key ... ##" records of the game's "cfg"
// files, or lines of "key value") with its integer fields at the ends of
// int and at -1, for sweeping a reader and what it builds over every value
// it takes from the file.
//
// A field is a blank- or comma-separated word of an optional '-' and
// digits; a line outside a record is a record of its own.  The variants:
//   - the whole text at INT_MAX, at INT_MIN, at -1, and alternating
//     INT_MAX and INT_MIN field by field (both ways round);
//   - "columns" at each value: the j-th field of every record at once, with
//     every 8th field after it (fields j, j + 8, ...), the other fields as
//     written, so that each field meets the extremes with most of its
//     record sound;
//   - the complement of each column pass at each value: every field but
//     those, so that a record's fields meet one another at the extremes
//     while a few stay sound (a kind or a count that would otherwise turn
//     the record's use off).
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <vector>

namespace gloam::testing {

class IntegerFieldVariants {
public:
    struct Variant {
        std::string name;  // what was set, for a failure message
        std::string text;
    };

    explicit IntegerFieldVariants(std::string text) : m_Text(std::move(text)) { _Scan(); }

    size_t FieldCount() const { return m_Fields.size(); }

    std::vector<Variant> Variants() const {
        std::vector<Variant> out;
        for (const int value : kValues) {
            out.push_back({"every field " + std::to_string(value), _With([&](const Field&, size_t) { return value; })});
        }
        for (const bool maxFirst : {true, false}) {
            out.push_back({maxFirst ? "alternating, INT_MAX first" : "alternating, INT_MIN first",
                           _With([&](const Field&, size_t i) { return (i % 2 == 0) == maxFirst ? INT_MAX : INT_MIN; })});
        }
        for (const int value : kValues) {
            const int passes = std::min(m_MaxColumns, kColumnPasses);
            for (int column = 0; column < passes; ++column) {
                const auto inPass = [column](const Field& f) { return f.column % kColumnPasses == column; };
                out.push_back({"fields " + std::to_string(column) + " + 8k of each record " + std::to_string(value),
                               _With([&](const Field& f, size_t) { return inPass(f) ? value : kKeep; })});
                out.push_back({"all but fields " + std::to_string(column) + " + 8k " + std::to_string(value),
                               _With([&](const Field& f, size_t) { return inPass(f) ? kKeep : value; })});
            }
        }
        return out;
    }

private:
    static constexpr int kValues[] = {INT_MAX, INT_MIN, -1};
    static constexpr int kColumnPasses = 8;
    // Not a value a variant writes: the field stays as it was.
    static constexpr int kKeep = 0x5EED;

    struct Field {
        size_t offset, length;
        int column;  // its place among its record's fields
    };

    static bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }
    static bool IsInteger(const std::string& word) {
        const size_t digits = word.size() > 1 && word[0] == '-' ? 1 : 0;
        return word.size() > digits && word.find_first_not_of("0123456789", digits) == std::string::npos;
    }

    void _Scan() {
        int column = 0;
        bool open = false;
        for (size_t at = 0; at < m_Text.size();) {
            const size_t end = std::min(m_Text.find('\n', at), m_Text.size());
            const std::string line = m_Text.substr(at, end - at);
            const std::string body = line.substr(0, line.find("//"));
            const size_t first = body.find_first_not_of(" \t\r");
            at = end + 1;
            if (first == std::string::npos) continue;
            if (body[first] == '#') {
                open = body.compare(first, 2, "##") != 0;
                if (!open) continue;
                column = 0;
            } else if (!open) {
                column = 0;
            }
            for (size_t i = first; i < body.size();) {
                if (IsSeparator(body[i])) {
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < body.size() && !IsSeparator(body[j])) ++j;
                if (IsInteger(body.substr(i, j - i))) m_Fields.push_back({end - line.size() + i, j - i, column++});
                i = j;
            }
            m_MaxColumns = std::max(m_MaxColumns, column);
        }
    }

    template <class ValueOf>
    std::string _With(ValueOf valueOf) const {
        std::string out;
        size_t copied = 0;
        for (size_t i = 0; i < m_Fields.size(); ++i) {
            const Field& f = m_Fields[i];
            const int value = valueOf(f, i);
            if (value == kKeep) continue;
            out.append(m_Text, copied, f.offset - copied);
            out += std::to_string(value);
            copied = f.offset + f.length;
        }
        out.append(m_Text, copied, std::string::npos);
        return out;
    }

    std::string m_Text;
    std::vector<Field> m_Fields;
    int m_MaxColumns = 0;
};

}  // namespace gloam::testing
