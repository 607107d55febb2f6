// Copies of a layout text (the "#key ... ##" records of the game's "cfg"
// files, or lines of "key value") with its integer fields at the ends of
// int and at -1, for sweeping a reader and what it builds over every value
// it takes from the file.
//
// A field is a blank- or comma-separated word of an optional '-' and
// digits; a line outside a record is a record of its own.  The variants:
//   - the whole text at INT_MAX, at INT_MIN, at -1, and alternating
//     INT_MAX and INT_MIN field by field (both ways round);
//   - "column" j at each value: the j-th field of every record at once,
//     the other fields as written (so each field meets the extremes with
//     the rest of its record sound);
//   - each record alone at each value, one record of each shape (the
//     count of fields on each of its lines), so that a record's fields
//     meet one another at the extremes.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <set>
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
            for (int column = 0; column < m_MaxColumns; ++column) {
                out.push_back({"field " + std::to_string(column) + " of each record " + std::to_string(value),
                               _With([&](const Field& f, size_t) { return f.column == column ? value : kKeep; })});
            }
            for (int record : m_ShapeRecords) {
                out.push_back({"record " + std::to_string(record) + " " + std::to_string(value),
                               _With([&](const Field& f, size_t) { return f.record == record ? value : kKeep; })});
            }
        }
        return out;
    }

private:
    static constexpr int kValues[] = {INT_MAX, INT_MIN, -1};
    // Not a value a variant writes: the field stays as it was.
    static constexpr int kKeep = 0x5EED;

    struct Field {
        size_t offset, length;
        int record, column;
    };

    static bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }
    static bool IsInteger(const std::string& word) {
        const size_t digits = word.size() > 1 && word[0] == '-' ? 1 : 0;
        return word.size() > digits && word.find_first_not_of("0123456789", digits) == std::string::npos;
    }

    void _Scan() {
        int record = -1;
        bool open = false;
        int column = 0;
        std::set<std::string> shapes;
        std::string shape;
        const auto close = [&] {
            if (record >= 0 && shapes.insert(shape).second) m_ShapeRecords.push_back(record);
            shape.clear();
        };
        for (size_t at = 0; at < m_Text.size();) {
            const size_t end = std::min(m_Text.find('\n', at), m_Text.size());
            const std::string line = m_Text.substr(at, end - at);
            const size_t comment = line.find("//");
            const std::string body = line.substr(0, comment);
            const size_t first = body.find_first_not_of(" \t");
            const bool blank = first == std::string::npos;
            if (!blank && body[first] == '#') {
                if (open) close();
                open = body.compare(first, 2, "##") != 0;
                if (!open) {
                    at = end + 1;
                    continue;
                }
                ++record, column = 0;
            } else if (!blank && !open) {
                ++record, column = 0;
            }
            int onLine = 0;
            for (size_t i = 0; i < body.size();) {
                if (IsSeparator(body[i])) {
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < body.size() && !IsSeparator(body[j])) ++j;
                if (IsInteger(body.substr(i, j - i))) {
                    m_Fields.push_back({at + i, j - i, record, column++});
                    ++onLine;
                }
                i = j;
            }
            if (!blank) shape += std::to_string(onLine) + ".";
            m_MaxColumns = std::max(m_MaxColumns, column);
            if (!blank && !open && body[first] != '#') close();
            at = end + 1;
        }
        if (open) close();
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
    std::vector<int> m_ShapeRecords;
    int m_MaxColumns = 0;
};

}  // namespace gloam::testing
