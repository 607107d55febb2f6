// Which scenario commands the player has already seen, across games and runs:
// per scenario name a list of serial ranges.  The serial 0xFFFFFFFE stands
// for the whole scenario, played to its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Archive.h"

namespace DuruZudo {

class CScriptReadChecker {
public:
    struct Range {
        uint32_t from;  // both ends included
        uint32_t to;
    };
    struct Entry {
        std::string name;  // the scenario file name as it was loaded
        std::vector<Range> ranges;  // in the order they were made
    };

    virtual ~CScriptReadChecker() = default;

    void MarkRead(const std::string& name, uint32_t serial, bool read);
    void MarkScriptRead(const std::string& name, bool read);
    bool IsRead(const std::string& name, uint32_t serial) const;
    bool IsScriptRead(const std::string& name) const;
    void Clear() { m_Entries.clear(); }
    bool Save(const std::string& path) const;
    // Empty and false when the file is missing or damaged.
    bool Load(const std::string& path);

    // The stream layout of "read.sav".
    void Serialize(TovoGameSDK4th::Base::File::IArchive& archive);
    const std::vector<Entry>& GetEntries() const { return m_Entries; }

private:
    Entry* _Find(const std::string& name);
    const Entry* _Find(const std::string& name) const;
    static void _Mark(std::vector<Range>& ranges, uint32_t serial);
    static void _Unmark(std::vector<Range>& ranges, uint32_t serial);
    bool _Read(TovoGameSDK4th::Base::File::IArchive& archive);

    std::vector<Entry> m_Entries;  // in the order they were created
};

}  // namespace DuruZudo
