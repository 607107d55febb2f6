// The stream of "save\read.sav" (unpacked) loaded into the read checker,
// then marked and asked as the scenario player does.
#include "engine/scenario/ScriptReadChecker.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DuruZudo::CScriptReadChecker first, second;
    gloam::fuzz::CheckRecordStream(first, second, data, size);
    // The ends of the first ranges and their neighbours marked, asked and
    // unmarked again (marking walks the ranges: a few suffice).
    constexpr size_t kSome = 16;
    std::vector<DuruZudo::CScriptReadChecker::Entry> entries = first.GetEntries();
    if (entries.size() > kSome) entries.resize(kSome);
    for (auto& entry : entries) {
        if (entry.ranges.size() > kSome) entry.ranges.resize(kSome);
        for (const auto& range : entry.ranges) {
            for (const uint32_t serial : {range.from - 1, range.from, range.to, range.to + 1}) {
                first.IsRead(entry.name, serial);
                first.MarkRead(entry.name, serial, true);
                first.MarkRead(entry.name, serial, false);
            }
        }
        first.MarkScriptRead(entry.name, !first.IsScriptRead(entry.name));
    }
    return 0;
}
