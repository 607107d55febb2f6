// Checks one indexed table of a saved record through its accessors: slots in
// range keep what is written, slots outside read the empty value, ignore
// writes (the record's stream stays as it was) and log one line each.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "engine/base/Archive.h"
#include "support/LogCapture.h"

template <class Record, class Value>
struct SlotTable {
    const char* name;
    int size;
    Value (*get)(const Record&, int);
    void (*set)(Record&, int, const Value&);
    Value sample;  // not the empty value
};

template <class Record>
std::vector<uint8_t> StreamOf(Record& record) {
    TovoGameSDK4th::Base::File::CArchive archive(true);
    record.Serialize(archive);
    return archive.GetBuffer();
}

template <class Record, class Value>
void ExpectCheckedSlots(Record& record, const SlotTable<Record, Value>& table,
                        gloam::testing::LogCapture& logs) {
    SCOPED_TRACE(table.name);
    logs.Take();
    for (int index : {0, table.size / 2, table.size - 1}) {
        table.set(record, index, table.sample);
        EXPECT_EQ(table.get(record, index), table.sample) << index;
    }
    EXPECT_TRUE(logs.Take().empty());
    const std::vector<uint8_t> before = StreamOf(record);
    for (int index : {-1, table.size, table.size + 1, INT_MIN, INT_MAX}) {
        table.set(record, index, table.sample);
        EXPECT_EQ(table.get(record, index), Value{}) << index;
        EXPECT_EQ(logs.Take().size(), 2u) << index;
    }
    EXPECT_EQ(StreamOf(record), before);
}
