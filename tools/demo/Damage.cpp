/*
 * Spoils one thing in a written game folder per case, so that the program can be tested on the
 * result. CopyGameFolder makes the copy to work on, FindDamageCase picks a case by name, and the
 * case's `apply` does the damage below the root it is given. The cases work through Read, Write,
 * Remove and Truncate, which put the reason into `error` and return false on failure. Damage is
 * not undone, and a case may fail on a folder it has already changed, so each run wants a fresh
 * copy.
 */
#include "tools/demo/Damage.h"

#include <fstream>
#include <iterator>

#include "engine/base/PakFormat.h"
#include "engine/base/PakWriter.h"
#include "platform/os/LittleEndian.h"

namespace fs = std::filesystem;
namespace pak = TovoGameSDK4th::Base::File::Pak;

namespace demo {

namespace {

bool Read(const fs::path& path, std::string* bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file counts as read: the iterators take bytes straight from the stream's buffer and
    // leave its state alone, so this test in effect tells whether the file could be opened.
    if (in) return true;
    *error = "cannot read " + path.string();
    return false;
}

// Writes a new file in the place of the old one (never into it).
bool Write(const fs::path& path, const std::string& bytes, std::string* error) {
    std::error_code ignored;
    // Removing drops only this name; a hard link elsewhere keeps the old contents, which
    // truncating in place would cut for both. A missing file is no error here.
    fs::remove(path, ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the test brings out errors that the stream would otherwise meet only in its
    // destructor, unreported.
    if (out.flush()) return true;
    *error = "cannot write " + path.string();
    return false;
}

bool Remove(const fs::path& path, std::string* error) {
    std::error_code failure;
    // The result is also false when there was nothing to remove, so a missing file fails the case
    // rather than passing for damage.
    if (fs::remove(path, failure)) return true;
    *error = "cannot remove " + path.string();
    return false;
}

bool Truncate(const fs::path& path, size_t size, std::string* error) {
    std::string bytes;
    // substr stops at the end of the bytes: a file shorter than `size` is rewritten whole.
    return Read(path, &bytes, error) && Write(path, bytes.substr(0, size), error);
}

bool NoInit(const fs::path& root, std::string* error) { return Remove(root / "cfg/init.ini", error); }

bool EmptyInit(const fs::path& root, std::string* error) { return Truncate(root / "cfg/init.ini", 0, error); }

bool NoTitleMusic(const fs::path& root, std::string* error) {
    std::error_code ignored;
    // The loose file may be absent, so the result is not checked; the archive below has to exist.
    fs::remove(root / "bgm/bgm_005.ogg", ignored);
    return Remove(root / "bgm/bgm_005111103103.pak", error);
}

// A sound archive that holds bytes no decoder accepts.
bool GarbageTitleMusic(const fs::path& root, std::string* error) {
    std::string archive;
    const std::string garbage(4096, '\x5a');
    // Packed before anything is removed, so a failure here leaves the folder as it was. The
    // archive itself is well formed; its member starts with "ZZZZ", where an Ogg stream starts
    // with "OggS".
    if (!pak::BuildSingleFileArchive("bgm_005.ogg", garbage, 9, &archive)) {
        *error = "cannot pack bgm_005.ogg";
        return false;
    }
    std::error_code ignored;
    fs::remove(root / "bgm/bgm_005.ogg", ignored);
    return Write(root / "bgm/bgm_005111103103.pak", archive, error);
}

// The title background keeps its headers and loses most of its rows.
bool TruncatedImage(const fs::path& root, std::string* error) {
    // The two BMP headers take 14 + 40 = 54 bytes, so 1054 bytes stay.
    return Truncate(root / "obj/b_000_000.bmp", 54 + 1000, error);
}

// The menu sheet's plane is too short: the sheet is drawn opaque.
bool TruncatedAlpha(const fs::path& root, std::string* error) {
    const fs::path plane = root / "obj/b_000_004.alp";
    std::string bytes;
    return Read(plane, &bytes, error) && Write(plane, bytes.substr(0, bytes.size() / 2), error);
}

// obj.pak's directory claims more bytes than the archive has: nothing in it
// can be read (the logo and the confirmation windows).
bool DamagedArchive(const fs::path& root, std::string* error) {
    std::string archive;
    if (!Read(root / "obj.pak", &archive, error)) return false;
    // The directory size follows the magic; 0xfffffff0 is 16 bytes short of 4 GiB.
    os::le::Write32(archive.data() + pak::kMagicLength, 0xfffffff0u);
    return Write(root / "obj.pak", archive, error);
}

// The packed bytes of the exit window inside obj.pak are spoilt; the rest of
// the archive reads.
bool DamagedMember(const fs::path& root, std::string* error) {
    std::string archive;
    if (!Read(root / "obj.pak", &archive, error)) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(archive.data());
    uint32_t directorySize = 0;
    pak::Entry entry;
    // The length is tested first because the directory is read from just behind the header.
    if (archive.size() < pak::kHeaderLength ||
        !pak::ReadFolderHeader(bytes, archive.size(), &directorySize, "obj.pak") ||
        pak::FindFolderEntry(bytes + pak::kHeaderLength, directorySize, archive.size(), "d_000_001.bmp", &entry,
                             "obj.pak") != 1) {
        *error = "obj.pak holds no d_000_001.bmp";
        return false;
    }
    // The first quarter stays and the length does not change, so the directory still fits: of 1000
    // packed bytes, 250 to 999 are overwritten.
    for (uint32_t i = entry.size / 4; i < entry.size; ++i) archive[entry.offset + i] = '\xa5';
    return Write(root / "obj.pak", archive, error);
}

bool NoSystemSounds(const fs::path& root, std::string* error) { return Remove(root / "sys.pak", error); }

}  // namespace

const std::vector<DamageCase>& DamageCases() {
    static const std::vector<DamageCase> cases = {
        {"no-init", "cfg\\init.ini removed", NoInit},
        {"empty-init", "cfg\\init.ini of no bytes", EmptyInit},
        {"no-title-music", "bgm\\bgm_005.ogg removed (its archive)", NoTitleMusic},
        {"garbage-title-music", "bgm\\bgm_005.ogg archived but not Ogg Vorbis", GarbageTitleMusic},
        {"truncated-image", "obj\\b_000_000.bmp cut after 1000 pixel bytes", TruncatedImage},
        {"truncated-alpha", "obj\\b_000_004.alp cut to half", TruncatedAlpha},
        {"damaged-archive", "obj.pak with an impossible directory size", DamagedArchive},
        {"damaged-member", "obj\\d_000_001.bmp spoilt inside obj.pak", DamagedMember},
        {"no-system-sounds", "sys.pak removed", NoSystemSounds},
    };
    return cases;
}

const DamageCase* FindDamageCase(std::string_view name) {
    // The table lives until the program ends, so the pointer returned stays valid.
    for (const DamageCase& c : DamageCases()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

bool CopyGameFolder(const fs::path& from, const fs::path& to, std::string* error) {
    constexpr auto kReplace = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    std::error_code failure;
    fs::create_directories(to, failure);
    if (!failure) fs::copy(from, to, kReplace | fs::copy_options::create_hard_links, failure);
    if (failure) {
        failure.clear();
        // Hard links cannot cross file systems, so the second try copies the bytes; only its
        // failure is reported.
        fs::copy(from, to, kReplace, failure);
    }
    if (!failure) return true;
    *error = "cannot copy " + from.string() + " to " + to.string() + ": " + failure.message();
    return false;
}

}  // namespace demo
