// Damaged copies of the demo game, for tests that the program survives
// missing and broken files: each case takes a written game folder and
// removes or spoils one thing in it.  A case replaces the files it spoils
// (it never writes into one), so a copy may share its files with the
// original through hard links.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

struct DamageCase {
    const char* name;
    const char* what;  // one line for the usage text
    bool (*apply)(const std::filesystem::path& root, std::string* error);
};
const std::vector<DamageCase>& DamageCases();
// Null for an unknown name.
const DamageCase* FindDamageCase(std::string_view name);

// Copies everything below `from` into `to` (made when missing): hard links
// where the file system allows them, else copies of the files.
bool CopyGameFolder(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error);

}  // namespace demo
