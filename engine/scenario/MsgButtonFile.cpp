/*
 * Turns the text of a button file into a list of MsgButtonRecord. Both public readers load a
 * CScriptReader, from a path or from memory, and hand it to ParseRecords, which looks for a group
 * line and then lets the setter at each following line's position fill the record. Meaning comes
 * from line order alone, so a missing line shifts the ones after it. A load that fails gives an
 * empty list, just as a file without records does.
 */
#include "engine/scenario/MsgButtonFile.h"

#include <functional>

#include "engine/base/ScriptReader.h"
#include "engine/base/Utility.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::File::CScriptReader;
namespace Aux = TovoGameSDK4th::Base::Auxiliary;

namespace {

// The index is the MsgButtonFunction value, so the order must match the enum. A name left out
// would leave a null pointer at the end, which the string compare in FindMsgButtonFunction cannot
// take.
constexpr const char* kFunctionNames[kMsgButtonFunctionCount] = {
    "Save", "Load", "QuickSave", "QuickLoad", "BackSelection", "Skip", "Auto", "HideWin",
    "Config", "Title", "Exit", "BackText", "NextText", "Voice", "GotoSystem", "ReturnSystem",
};

constexpr const char* kGroupKeys[MsgButtonRecord::kGroupCount] = {"#under", "#inner", "#under2"};
// The records of each group, as the file's report names them.
constexpr const char* kGroupRecords[MsgButtonRecord::kGroupCount] = {
    "\"#under\" records", "\"#inner\" records", "\"#under2\" records"};

// Compares whole fields, so "#under2" is not taken for "#under".
int GroupOf(const std::string& field) {
    for (int g = 0; g < MsgButtonRecord::kGroupCount; ++g) {
        if (field == kGroupKeys[g]) return g;
    }
    return -1;
}

int Int(const std::string& field) { return Aux::StringToInt(field); }
POINT Pair(const std::string* f) { return POINT{Int(f[0]), Int(f[1])}; }

// What each line of a record sets, in line order after the group line.
using LineSetter = std::function<void(MsgButtonRecord&, const std::string*)>;
// The index is the line's distance from the group line: 3 sets pos, 10 is the first hover line and
// turns hasHover on. A setter inserted in the middle moves the meaning of every later line.
const std::vector<LineSetter>& LineSetters() {
    static const std::vector<LineSetter> setters = {
        [](MsgButtonRecord& r, const std::string* f) { r.function = FindMsgButtonFunction(f[0]); },
        [](MsgButtonRecord& r, const std::string* f) { r.image = f[0]; },
        [](MsgButtonRecord& r, const std::string* f) { r.type = Int(f[0]); },
        [](MsgButtonRecord& r, const std::string* f) { r.pos = Pair(f); },
        [](MsgButtonRecord& r, const std::string* f) { r.cols = Int(f[0]), r.rows = Int(f[1]); },
        [](MsgButtonRecord& r, const std::string* f) { r.cells[0] = Pair(f); },
        [](MsgButtonRecord& r, const std::string* f) { r.cells[1] = Pair(f); },
        [](MsgButtonRecord& r, const std::string* f) { r.cells[2] = Pair(f); },
        [](MsgButtonRecord& r, const std::string* f) { r.cells[3] = Pair(f); },
        [](MsgButtonRecord& r, const std::string* f) { r.cells[4] = Pair(f); },
        [](MsgButtonRecord& r, const std::string* f) { r.hasHover = true, r.hoverImage = f[0]; },
        [](MsgButtonRecord& r, const std::string* f) { r.hoverPos = Pair(f); },
        [](MsgButtonRecord& r, const std::string* f) { r.hoverCols = Int(f[0]), r.hoverRows = Int(f[1]); },
        [](MsgButtonRecord& r, const std::string* f) { r.hoverCell = Pair(f); },
        [](MsgButtonRecord& r, const std::string* f) { r.hoverKind = Int(f[0]); },
    };
    return setters;
}

std::vector<MsgButtonRecord> ParseRecords(CScriptReader& reader) {
    std::vector<MsgButtonRecord> records;
    int used[MsgButtonRecord::kGroupCount] = {};
    std::string fields[2];
    // At the top of the loop fields holds a line not yet handled, as long as haveLine is true.
    bool haveLine = reader.Read(2, fields);
    while (haveLine) {
        const int group = GroupOf(fields[0]);
        if (group < 0) {
            haveLine = reader.Read(2, fields);
            continue;
        }
        // A group holds kGroupSize buttons: the records past them are read
        // over and told in the file's report.
        const bool kept = reader.Take(kGroupRecords[group], MsgButtonRecord::kGroupSize);
        MsgButtonRecord record;
        // The lines up to "##", the end of the file or the next group line
        // (a record that lost its end mark).
        size_t line = 0;
        while ((haveLine = reader.Read(2, fields)) && fields[0] != "##" && GroupOf(fields[0]) < 0) {
            // Lines past the last setter are counted but change nothing.
            if (kept && line < LineSetters().size()) LineSetters()[line](record, fields);
            ++line;
        }
        // Only the end mark is read past. A group line that cut the record short stays in fields
        // and opens the next record.
        if (haveLine && fields[0] == "##") haveLine = reader.Read(2, fields);
        if (!kept) continue;
        // The third kept "#inner" record gets 1 * 20 + 2 = 22. Only kept records count up, so the
        // number stays below the next group's first.
        record.number = group * MsgButtonRecord::kGroupSize + used[group]++;
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace

int FindMsgButtonFunction(const std::string& name) {
    for (int f = 0; f < kMsgButtonFunctionCount; ++f) {
        if (name == kFunctionNames[f]) return f;
    }
    return -1;
}

const char* MsgButtonFunctionName(int function) {
    return function >= 0 && function < kMsgButtonFunctionCount ? kFunctionNames[function] : "";
}

std::vector<MsgButtonRecord> ReadMsgButtonFile(const std::string& path) {
    CScriptReader reader;
    if (!reader.Load(path)) return {};
    return ParseRecords(reader);
}

std::vector<MsgButtonRecord> ParseMsgButtonText(const std::string& text) {
    CScriptReader reader;
    if (!reader.LoadFromMemory(text.data(), static_cast<uint32_t>(text.size()))) return {};
    return ParseRecords(reader);
}

}  // namespace DuruZudo
