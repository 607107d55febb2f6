// The key names scene scripts use: Windows virtual-key constant names with
// their codes, and the game-key names of the virtual keys.
#pragma once

#include <cstdint>
#include <string>

namespace DuruZudo {

struct ScriptKeyName {
    const char* name;
    int32_t code;
};

constexpr int kVirtualKeyNameCount = 166;
extern const ScriptKeyName VirtualKeyNameTable[kVirtualKeyNameCount];
constexpr int kGameKeyNameCount = 5;
extern const ScriptKeyName GameKeyNameTable[kGameKeyNameCount];

// Exact, case-sensitive lookups; 0 for a name missing from the table.
int VirtualKeyCodeOfName(const std::string& name);
int GameKeyOfName(const std::string& name);

}  // namespace DuruZudo
