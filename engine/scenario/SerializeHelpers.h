// Helpers for the records' Serialize operations: a record lists its fields
// in stream order and each field moves by its type.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/base/Archive.h"

namespace DuruZudo {

// Two int32 in a row (x then y, or first then second).
struct IntPair {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const IntPair&) const = default;
};

// A table of plain numbers (the tables of flags and values): its elements
// lie in memory as the stream holds them, one after another at their width,
// little-endian.
template <class T>
constexpr bool IsPlainTable() {
    if constexpr (requires(T& t) { t.data(); t.size(); }) {
        using E = std::remove_reference_t<decltype(*std::declval<T&>().data())>;
        return std::is_arithmetic_v<E> && !std::is_same_v<E, bool> && !std::is_same_v<E, long double> &&
               std::endian::native == std::endian::little;
    }
    return false;
}

// Moves a plain table in one piece, as the elements one by one would move:
// a stream that ends inside the table gives the elements that still fit,
// and the rest read as zeros and fail the stream one by one.
template <class T>
void SerializePlainTable(TovoGameSDK4th::Base::File::IArchive& archive, T& table) {
    using E = std::remove_reference_t<decltype(*table.data())>;
    size_t whole = table.size();
    if (archive.IsLoading()) {
        const size_t left = archive.GetBuffer().size() - std::min<size_t>(archive.GetCursor(), archive.GetBuffer().size());
        whole = std::min(whole, left / sizeof(E));
    }
    archive.ReadWrite(reinterpret_cast<uint8_t*>(table.data()), static_cast<uint32_t>(whole * sizeof(E)));
    for (size_t i = whole; i < table.size(); ++i) archive.Serialize(table[i]);
}

template <class T>
void SerializeValue(TovoGameSDK4th::Base::File::IArchive& archive, T& value) {
    if constexpr (std::is_base_of_v<TovoGameSDK4th::Base::File::ISerialize, T>) {
        archive.SerializeObject(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        archive.SerializeString(value);
    } else if constexpr (std::is_same_v<T, IntPair>) {
        archive.Serialize(value.x);
        archive.Serialize(value.y);
    } else if constexpr (std::is_arithmetic_v<T>) {
        archive.Serialize(value);
    } else if constexpr (IsPlainTable<T>()) {
        SerializePlainTable(archive, value);
    } else {
        // A fixed-size table: every element in order, no count.
        for (auto& element : value) SerializeValue(archive, element);
    }
}

// The fields of a record, in stream order.
template <class... T>
void SerializeFields(TovoGameSDK4th::Base::File::IArchive& archive, T&... fields) {
    (SerializeValue(archive, fields), ...);
}

// The stream size of a default element: the least any element takes.
template <class T>
uint32_t MinStreamSize() {
    static const uint32_t size = [] {
        TovoGameSDK4th::Base::File::CArchive archive(true);
        T element;
        SerializeValue(archive, element);
        return static_cast<uint32_t>(archive.GetBuffer().size());
    }();
    return size;
}

// A count-prefixed list.  Loading empties the list first; a count that the
// rest of the stream cannot hold is damage: one log line, an empty list.
bool CheckListCount(const TovoGameSDK4th::Base::File::IArchive& archive, int32_t count,
                    uint32_t minElementSize);

template <class T>
void SerializeList(TovoGameSDK4th::Base::File::IArchive& archive, std::vector<T>& list) {
    int32_t count = static_cast<int32_t>(list.size());
    archive.Serialize(count);
    if (archive.IsLoading()) {
        list.clear();
        if (!CheckListCount(archive, count, MinStreamSize<T>())) return;
        list.resize(static_cast<size_t>(count));
    }
    for (T& element : list) SerializeValue(archive, element);
}

}  // namespace DuruZudo
