/*
 * Sorts the game's files into their shipped form and brings that form onto the disk. Pack sends
 * each file through the first matching rule: it stays loose, becomes an archive of its own at
 * once, or is gathered with others until every file has been seen and the folder archives can be
 * built. WriteGameFolder then writes the result, and uses the manifest of the run before to clear
 * away files that are no longer part of it. Both stop at the first failure and leave the reason in
 * *error.
 */
#include "tools/demo/Packer.h"

#include <fstream>
#include <map>
#include <set>

#include "engine/base/PakFormat.h"
#include "engine/base/PakWriter.h"
#include "platform/os/ShiftJis.h"

namespace fs = std::filesystem;
namespace pak = TovoGameSDK4th::Base::File::Pak;

namespace demo {

namespace {

constexpr int kLevel = 9;

// The first match wins, so a narrow prefix must stand before a wider one that covers it. The
// result points into the plan and is good only as long as the plan lives.
const PackRule* RuleFor(const std::vector<PackRule>& plan, const std::string& path) {
    for (const PackRule& rule : plan) {
        if (path.compare(0, rule.prefix.size(), rule.prefix) == 0) return &rule;
    }
    return nullptr;
}

// Folder and file name of a game path ("" folder at the root).
std::pair<std::string, std::string> SplitGamePath(const std::string& path) {
    const size_t cut = path.rfind('\\');
    if (cut == std::string::npos) return {"", path};
    return {path.substr(0, cut), path.substr(cut + 1)};
}

// Whether the file holds exactly these bytes.
bool Holds(const fs::path& path, const std::string& bytes) {
    std::error_code failure;
    // On failure the size is the largest possible value and the code is set, so a missing file
    // counts as different. Comparing sizes first spares reading a file that cannot match.
    if (fs::file_size(path, failure) != bytes.size() || failure) return false;
    std::string present(bytes.size(), '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(present.data(), static_cast<std::streamsize>(present.size()));
    return in && present == bytes;
}

bool WriteAll(const fs::path& path, const std::string& bytes) {
    std::error_code ignored;
    // A failure here needs no report of its own: the file then cannot be opened, and the result
    // below is false.
    fs::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the answer, so that an error in writing the last buffered bytes is seen too.
    return static_cast<bool>(out.flush());
}

std::vector<std::string> ReadManifest(const fs::path& manifest) {
    std::vector<std::string> lines;
    std::ifstream in(manifest);
    for (std::string line; std::getline(in, line);) {
        // An empty name joined to the root would name the root itself. A manifest that does not
        // exist yet gives no lines, so a first run removes nothing.
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace

const std::vector<PackRule>& ShippingPlan() {
    // No prefix here begins another, so their order is free; the closing backslash keeps the zan
    // rule from taking files of zanobj.
    static const std::vector<PackRule> plan = {
        // Logo and confirmation windows in the folder archive; the title and
        // menu pictures and the yes/no buttons stay loose beside it.
        {"obj\\a_", Shipping::FolderArchive, "obj"},
        {"obj\\c_000_", Shipping::FolderArchive, "obj"},
        {"obj\\d_", Shipping::FolderArchive, "obj"},
        {"sys\\", Shipping::FolderArchive, "sys"},
        // The reduced copies of the talk pictures, found through the archive
        // of their top folder.
        {"obj\\small\\", Shipping::FolderArchive, "obj\\small"},
        // The effects' images, found through the archives of their folders
        // (the movie stays loose: the movie playback reads files only).
        {"anm\\", Shipping::FolderArchive, "anm"},
        {"parts\\", Shipping::FolderArchive, "parts"},
        {"ptc\\", Shipping::FolderArchive, "ptc"},
        {"zan\\", Shipping::FolderArchive, "zan"},
        {"zanobj\\", Shipping::FolderArchive, "zanobj"},
        {"bgm\\bgm_005.ogg", Shipping::SingleFileArchive, ""},
    };
    return plan;
}

bool Pack(const GameFolder& files, const std::vector<PackRule>& plan, GameFolder* shipped,
          std::string* error) {
    // Several rules may fill one archive, as the three obj prefixes do with obj.pak, so members
    // are collected before any archive is built. The map also fixes the order of building.
    std::map<std::string, std::vector<pak::Member>> archives;  // archive path -> members
    auto ship = [&](const std::string& path, std::string bytes) {
        // Archives pass through here like loose files, so a made-up archive name that meets an
        // existing path is caught as well.
        if (shipped->Add(path, std::move(bytes))) return true;
        *error = path + " is shipped twice";
        return false;
    };
    for (const auto& [path, bytes] : files.Files()) {
        const PackRule* rule = RuleFor(plan, path);
        if (rule == nullptr || rule->how == Shipping::Loose) {
            if (!ship(path, bytes)) return false;
        } else if (rule->how == Shipping::SingleFileArchive) {
            const auto [folder, name] = SplitGamePath(path);
            std::string archive;
            if (!pak::BuildSingleFileArchive(name, bytes, kLevel, &archive)) {
                *error = "cannot pack " + path;
                return false;
            }
            // The name is made from the bare file name and the folder put back in front, which
            // leaves the archive where the file was.
            const std::string archiveName = pak::SingleFileArchiveName(name);
            if (!ship(folder.empty() ? archiveName : folder + "\\" + archiveName, std::move(archive))) return false;
        } else {
            const std::string folder(rule->folder);
            // The path must hold the folder, a backslash and at least one more character. Below
            // obj\small, the file obj\small\bg\x becomes the member bg\x.
            if (path.size() <= folder.size() + 1 || path.compare(0, folder.size() + 1, folder + "\\") != 0) {
                *error = path + " is not below " + folder;
                return false;
            }
            archives[folder + ".pak"].push_back({path.substr(folder.size() + 1), bytes});
        }
    }
    for (const auto& [archivePath, members] : archives) {
        std::string archive;
        if (!pak::BuildFolderArchive(members, kLevel, &archive)) {
            *error = "cannot pack " + archivePath;
            return false;
        }
        if (!ship(archivePath, std::move(archive))) return false;
    }
    return true;
}

fs::path NativePath(const fs::path& root, const std::string& gamePath) {
    // Converted before the separators are changed: in Shift-JIS the second byte of a character can
    // be 0x5c, the backslash, and replacing it there would spoil the character.
    std::string relative = os::SjisToUtf8(gamePath);
    for (char& c : relative) {
        if (c == '\\') c = '/';
    }
    return root / relative;
}

bool WriteGameFolder(const GameFolder& shipped, const fs::path& root, const fs::path& manifest,
                     std::string* error) {
    std::set<std::string> written;
    for (const auto& [path, bytes] : shipped.Files()) {
        const fs::path target = NativePath(root, path);
        if (!Holds(target, bytes) && !WriteAll(target, bytes)) {
            *error = "cannot write " + target.string();
            return false;
        }
        // Kept relative and with forward slashes, the form the manifest lines have, so that the
        // two can be compared as strings.
        written.insert(target.lexically_relative(root).generic_string());
    }
    if (manifest.empty()) return true;
    // The old list has to be read before WriteAll below truncates it.
    for (const std::string& old : ReadManifest(manifest)) {
        std::error_code ignored;
        // Joining a name that starts with a slash would discard the root, and .. could climb out
        // of it, so such lines are passed over. A name that merely contains two dots is left alone
        // too.
        const bool inside = !old.starts_with('/') && old.find("..") == std::string::npos;
        // Removing a file that is already gone is no error.
        if (inside && written.count(old) == 0) fs::remove(root / old, ignored);
    }
    std::string list;
    for (const std::string& name : written) list += name + "\n";
    if (!WriteAll(manifest, list)) {
        *error = "cannot write " + manifest.string();
        return false;
    }
    return true;
}

}  // namespace demo
