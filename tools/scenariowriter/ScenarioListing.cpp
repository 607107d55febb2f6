/*
 * Compiles listing text into command records in three passes. The first splits each line into
 * words, parses them into a record with its links still as text, and notes labels and explicit
 * serials. The second numbers the remaining records, and the third turns link texts into serials,
 * which is why a link may point forward. Errors anywhere are thrown as a Failure carrying the line
 * number, and Compile turns that into a false result.
 */
#include "tools/scenariowriter/ScenarioListing.h"

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/os/ShiftJis.h"
#include "tools/scenariowriter/ScenarioListing.h"

using DuruZudo::ScriptCommand;

namespace scenariolisting {

namespace {

// A command as listed: the record and its unresolved links.
struct Listed {
    int line = 0;
    ScriptCommand command;
    // Set when the line fixes its own serial, even to 0, so that the numbering pass leaves the
    // record alone.
    bool explicitSerial = false;
    std::string next;  // empty: the following command
    std::string branch[DuruZudo::kScriptBranchCount];
};

bool IsLabelStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

// The whole text must be consumed, so "12x" fails although stoll would read 12. On failure *value
// may already have been overwritten.
bool ParseInt(const std::string& text, int64_t low, int64_t high, int64_t* value) {
    if (text.empty()) return false;
    size_t used = 0;
    try {
        *value = std::stoll(text, &used, 10);
    } catch (...) {
        // stoll throws both for text without a number and for one too large for its type.
        return false;
    }
    return used == text.size() && *value >= low && *value <= high;
}

// Splits a line into words; a quoted string stays one word with its quotes
// resolved and a leading '"' marking it as a string.
std::vector<std::string> Tokenize(const std::string& line, int number) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        if (line.compare(i, 2, "//") == 0) break;
        std::string word;
        // Quotes may open in the middle of a word, so s0="a b" stays one word, spaces included.
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
            if (line[i] != '"') {
                word += line[i++];
                continue;
            }
            word += '"';
            for (++i;; ++i) {
                if (i >= line.size()) throw Failure{number, "unterminated string"};
                if (line[i] == '"') break;
                if (line[i] == '\\' && i + 1 < line.size()) {
                    ++i;
                    word += line[i] == 'n' ? '\n' : line[i];
                    continue;
                }
                word += line[i];
            }
            ++i;
            // The mark lets StringValue tell a closing quote from ordinary text, since the quotes
            // inside were already resolved.
            word += '\x01';  // end of the quoted part
        }
        words.push_back(word);
    }
    return words;
}

// Expects the form Tokenize leaves: a leading quote, the text, then the end mark. Text after the
// closing quote, as in "a"x, puts x last and is refused.
std::string StringValue(const std::string& value, int line) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '\x01') {
        throw Failure{line, "a string value must be written in double quotes: " + value};
    }
    const std::string utf8 = value.substr(1, value.size() - 2);
    std::string sjis;
    if (!os::Utf8ToSjisExact(utf8, &sjis)) throw Failure{line, "text that Shift-JIS cannot hold"};
    if (sjis.find('\0') != std::string::npos) throw Failure{line, "a NUL inside a string"};
    return sjis;
}

int32_t IntValue(const std::string& value, int line) {
    int64_t n;
    if (!ParseInt(value, INT32_MIN, INT32_MAX, &n)) throw Failure{line, "not a 32-bit number: " + value};
    return static_cast<int32_t>(n);
}

// "p12" -> 12 within [0, count); -1 when the key is not of that family.
int Indexed(const std::string& key, char family, int count) {
    // A bare "b" is too short to match, which leaves it free for SetField's extra value of that
    // name.
    if (key.size() < 2 || key[0] != family) return -1;
    int64_t n;
    if (!ParseInt(key.substr(1), 0, count - 1, &n)) return -1;
    return static_cast<int>(n);
}

// A field given twice keeps its last value. Link targets are stored as text, because the serials
// they stand for may not be assigned yet.
void SetField(Listed& listed, const std::string& key, const std::string& value) {
    const int line = listed.line;
    ScriptCommand& c = listed.command;
    if (int n = Indexed(key, 'p', DuruZudo::kScriptParamCount); n >= 0) {
        c.param[n] = IntValue(value, line);
    } else if (int s = Indexed(key, 's', DuruZudo::kScriptStringCount); s >= 0) {
        c.str[s] = StringValue(value, line);
    } else if (int b = Indexed(key, 'b', DuruZudo::kScriptBranchCount); b >= 0) {
        listed.branch[b] = value;
    } else if (key == "text") {
        c.text = StringValue(value, line);
    } else if (key == "next") {
        listed.next = value;
    } else if (key == "a") {
        c.extraA = IntValue(value, line);
    } else if (key == "b") {
        c.extraB = IntValue(value, line);
    } else if (key == "serial") {
        int64_t n;
        if (!ParseInt(value, 0, UINT32_MAX, &n)) throw Failure{line, "not a serial: " + value};
        c.serial = static_cast<uint32_t>(n);
        listed.explicitSerial = true;
    } else {
        throw Failure{line, "unknown field: " + key};
    }
}

// `words` must not be empty; the caller skips blank lines. `label` is written only when the line
// has one.
Listed ParseLine(const std::vector<std::string>& words, int line, std::string* label) {
    Listed listed;
    listed.line = line;
    size_t w = 0;
    if (words[0].size() > 1 && words[0].back() == ':') {
        *label = words[0].substr(0, words[0].size() - 1);
        if (!IsLabelStart((*label)[0])) throw Failure{line, "a label must begin with a letter: " + *label};
        ++w;
    }
    if (w >= words.size()) throw Failure{line, "a label without a command"};
    // The start record keeps the default command id and claims its serial as explicit, so
    // numbering cannot hand it to another command.
    if (words[w] == "start") {
        listed.command.serial = DuruZudo::kStartSerial;
        listed.explicitSerial = true;
    } else {
        listed.command.id = IntValue(words[w], line);
    }
    for (++w; w < words.size(); ++w) {
        // Only the first '=' separates, so a string value may itself contain one.
        const size_t equals = words[w].find('=');
        if (equals == std::string::npos || equals == 0) throw Failure{line, "expected field=value: " + words[w]};
        SetField(listed, words[w].substr(0, equals), words[w].substr(equals + 1));
    }
    return listed;
}

// Valid only once every record has its serial. A target in digits is used as given, without
// checking that a record carries it.
uint32_t Resolve(const std::string& target, const std::map<std::string, size_t>& labels,
                 const std::vector<Listed>& all, int line) {
    if (target == "end") return DuruZudo::kNoSerial;
    int64_t n;
    if (ParseInt(target, 0, UINT32_MAX, &n)) return static_cast<uint32_t>(n);
    const auto found = labels.find(target);
    if (found == labels.end()) throw Failure{line, "unknown label: " + target};
    const uint32_t serial = all[found->second].command.serial;
    // The link value 0 already means no link, so such a command cannot be reached by label.
    if (serial == DuruZudo::kNoSerial) throw Failure{line, "a link to a command of serial 0: " + target};
    return serial;
}

std::vector<ScriptCommand> CompileOrThrow(const std::string& text) {
    std::vector<Listed> all;
    std::map<std::string, size_t> labels;
    std::set<uint32_t> taken;
    int number = 0;
    size_t start = 0;
    // The <= gives text after the last newline, or an empty text, one more turn; start then passes
    // the size and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> words = Tokenize(line, number);
        if (words.empty()) continue;
        std::string label;
        Listed listed = ParseLine(words, number, &label);
        if (!label.empty() && !labels.emplace(label, all.size()).second) {
            throw Failure{number, "label defined twice: " + label};
        }
        // Serial 0 is exempt from the duplicate check, so several commands may ask for it.
        if (listed.explicitSerial && listed.command.serial != DuruZudo::kNoSerial &&
            !taken.insert(listed.command.serial).second) {
            throw Failure{number, "serial used twice: " + std::to_string(listed.command.serial)};
        }
        all.push_back(std::move(listed));
    }
    // Runs after all lines are read, so that explicit serials further down are already reserved.
    // With 1, 2 and 4 taken, three unnumbered commands get 3, 5 and 6.
    uint32_t fresh = 2;
    for (Listed& listed : all) {
        if (listed.explicitSerial) continue;
        while (taken.contains(fresh)) ++fresh;
        listed.command.serial = fresh;
        taken.insert(fresh);
    }
    std::vector<ScriptCommand> records;
    for (size_t i = 0; i < all.size(); ++i) {
        Listed& listed = all[i];
        ScriptCommand& c = listed.command;
        // An explicit link wins over the following line; the last record without one keeps its
        // default.
        if (!listed.next.empty()) {
            c.next = Resolve(listed.next, labels, all, listed.line);
        } else if (i + 1 < all.size()) {
            c.next = all[i + 1].command.serial;
        }
        for (int b = 0; b < DuruZudo::kScriptBranchCount; ++b) {
            if (!listed.branch[b].empty()) c.branch[b] = Resolve(listed.branch[b], labels, all, listed.line);
        }
        records.push_back(c);
    }
    return records;
}

}  // namespace

// On an error `records` stays untouched, because the assignment happens only after compilation has
// finished; on success `failure` does.
bool Compile(const std::string& text, std::vector<ScriptCommand>* records, Failure* failure) {
    try {
        *records = CompileOrThrow(text);
    } catch (const Failure& caught) {
        *failure = caught;
        return false;
    }
    return true;
}

}  // namespace scenariolisting
