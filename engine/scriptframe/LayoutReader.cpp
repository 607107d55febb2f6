/*
 * Turns the text of a menu layout into keys, value lines and button records. NextKey finds a key
 * line and sets m_Open; ReadLine hands out lines while m_Open holds and clears it at the "##";
 * ReadRecord and EndRecord are built on ReadLine. A closed record yields nothing, so a surplus
 * call cannot eat into the next record. StandardButton maps a key to a button index, and that
 * index to a button task kind.
 */
#include "engine/scriptframe/LayoutReader.h"

#include <algorithm>

#include "engine/base/Utility.h"

namespace DuruZudo {

namespace Aux = TovoGameSDK4th::Base::Auxiliary;

namespace {

constexpr const char* kEndOfRecord = "##";

}  // namespace

int LayoutLine::Int(int i) const {
    if (i < 0 || i >= kMaxFields) return 0;
    return Aux::StringToInt(fields[i]);
}

bool CLayoutReader::Load(const std::string& file) {
    m_Open = false;
    return m_Reader.Load(file);
}

bool CLayoutReader::LoadFromMemory(const std::string& text) {
    m_Open = false;
    return m_Reader.LoadFromMemory(text.data(), uint32_t(text.size()));
}

bool CLayoutReader::NextKey(std::string* key) {
    std::string field;
    for (;;) {
        if (!m_Reader.Read(1, &field)) {
            key->clear();
            m_Open = false;
            return false;
        }
        // Every key a screen knows opens with '#': a line outside a record
        // that does not is passed over here, without asking the owner.
        if (field.empty() || field[0] != '#') continue;
        // A "##" met here, such as the end of a record the owner passed over, is handed out as a
        // key too, but with no record open and without counting against kMaxRecords.
        m_Open = field != kEndOfRecord;
        if (!m_Open || m_Reader.Take("records", kMaxRecords)) break;
        EndRecord();
    }
    *key = field;
    return true;
}

bool CLayoutReader::ReadLine(int count, LayoutLine* line) {
    *line = LayoutLine{};
    if (!m_Open) return false;
    count = std::clamp(count, 1, LayoutLine::kMaxFields);
    // Only "##" ends a record: a line with other text after its '#' is taken as a value, so a
    // record without its "##" runs on over the keys after it.
    if (!m_Reader.Read(count, line->fields.data()) || line->fields[0] == kEndOfRecord) {
        *line = LayoutLine{};
        m_Open = false;
        return false;
    }
    return true;
}

std::vector<LayoutLine> CLayoutReader::ReadRecord(int lines, int count) {
    // The vector has its full size from the start, so a caller can index every line even when the
    // record is cut short.
    std::vector<LayoutLine> out(size_t(std::max(lines, 0)));
    for (LayoutLine& line : out) {
        if (!ReadLine(count, &line)) break;
    }
    EndRecord();
    return out;
}

void CLayoutReader::EndRecord() {
    LayoutLine skipped;
    while (ReadLine(1, &skipped)) {
    }
}

LayoutButtonRecord LayoutButtonRecord::Read(CLayoutReader& reader) {
    const std::vector<LayoutLine> l = reader.ReadRecord(kLines);
    LayoutButtonRecord b;
    b.image = l[0].Name();
    b.pos = l[1].Point();
    b.grid = l[2].Size();
    // Lines l[3] to l[7] hold one state each: state 4, the locked one, goes from l[7] into
    // cells[8] and cells[9].
    for (int state = 0; state < 5; ++state) {
        b.cells[2 * state] = l[3 + state].Int(0);
        b.cells[2 * state + 1] = l[3 + state].Int(1);
    }
    b.hoverImage = l[8].Name();
    b.hoverPos = l[9].Point();
    // Lines 11 and 12 are read and not used.
    b.hoverKind = l[12].Int(0);
    return b;
}

namespace {

struct StandardKey {
    const char* key;
    int index;
};

constexpr StandardKey kStandardKeys[] = {
    {"#button_gotosave", StandardButton::kGotoSave},         {"#button_gotoload", StandardButton::kGotoLoad},
    {"#button_gotocgview", StandardButton::kGotoCgView},     {"#button_gotoplayview", StandardButton::kGotoPlayView},
    {"#button_gotosoundview", StandardButton::kGotoSoundView}, {"#button_gotoconfig", StandardButton::kGotoConfig},
    {"#button_gototitle", StandardButton::kGotoTitle},       {"#button_gotoexit", StandardButton::kGotoExit},
    {"#button_return", StandardButton::kReturn},
};

// "#button_category_page01" .. "10" and "#button_sub_page01" .. "10".
int NumberedIndex(const std::string& key, const std::string& prefix, int first) {
    // Exactly two digits must follow the prefix: with first = 10, "03" gives 10 + 3 - 1 = 12,
    // while "3", "00" and "11" give -1.
    if (key.size() != prefix.size() + 2 || key.compare(0, prefix.size(), prefix) != 0) return -1;
    const char tens = key[prefix.size()], units = key[prefix.size() + 1];
    if (tens < '0' || tens > '9' || units < '0' || units > '9') return -1;
    const int n = (tens - '0') * 10 + (units - '0');
    return n >= 1 && n <= 10 ? first + n - 1 : -1;
}

}  // namespace

int StandardButton::IndexOfKey(const std::string& key) {
    for (const StandardKey& k : kStandardKeys) {
        if (key == k.key) return k.index;
    }
    const int category = NumberedIndex(key, "#button_category_page", kFirstCategory);
    if (category >= 0) return category;
    return NumberedIndex(key, "#button_sub_page", kFirstPage);
}

// Index 9, between the return button and the categories, has no kind, and neither has anything
// from 30 up.
int StandardButton::KindOfIndex(int index) {
    if (index >= kGotoSave && index <= kGotoExit) return 3;
    if (index == kReturn) return 4;
    if (index >= kFirstCategory && index < kFirstCategory + kCategoryCount) return 3;
    if (index >= kFirstPage && index < kFirstPage + kPageCount) return 0;
    return -1;
}

}  // namespace DuruZudo
