// gloampak: makes the game's .pak archives and packed blobs from files.
//
//   gloampak [-l level] folder DIR [OUT]   folder archive of every file below
//                                          DIR (default OUT: DIR.pak)
//   gloampak [-l level] single SRC [OUTDIR] single-file archive of the file
//                                          SRC, or of every file below the
//                                          folder SRC (default: beside each)
//   gloampak [-l level] blob IN OUT        the packed blob of one file
//
// Names inside archives are the Shift-JIS paths below DIR with '\'
// separators, in byte order; the zlib level defaults to 9.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/PakFormat.h"
#include "engine/base/PakWriter.h"
#include "platform/os/ShiftJis.h"

namespace fs = std::filesystem;
namespace pak = TovoGameSDK4th::Base::File::Pak;

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "gloampak: %s\n", message.c_str());
    return 1;
}

bool ReadFile(const fs::path& path, std::string* data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const fs::path& path, const std::string& data) {
    std::error_code error;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out.flush());
}

// Every regular file below `root`, as paths relative to it, in the byte
// order of their archive names.
struct Found {
    fs::path relative;
    std::string name;  // Shift-JIS, '\' separators
};

// A file name in Shift-JIS; false when it holds characters Shift-JIS lacks.
bool ToSjis(const std::string& utf8, std::string* sjis) {
    *sjis = os::Utf8ToSjis(utf8);
    return os::SjisToUtf8(*sjis) == utf8;
}

bool FilesBelow(const fs::path& root, std::vector<Found>* files) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file()) continue;
        const fs::path relative = it->path().lexically_relative(root);
        std::string name, part;
        for (const fs::path& component : relative) {
            if (!ToSjis(component.string(), &part)) {
                std::fprintf(stderr, "gloampak: not a Shift-JIS name: %s\n", relative.c_str());
                return false;
            }
            if (!name.empty()) name += '\\';
            name += part;
        }
        files->push_back({relative, name});
    }
    std::sort(files->begin(), files->end(),
              [](const Found& a, const Found& b) { return a.name < b.name; });
    return !error;
}

int PackFolder(const fs::path& dir, fs::path out, int level) {
    if (out.empty()) {
        fs::path folder = dir.lexically_normal();
        if (!folder.has_filename()) folder = folder.parent_path();  // "data/"
        out = folder.string() + ".pak";
    }
    std::vector<Found> files;
    if (!fs::is_directory(dir) || !FilesBelow(dir, &files))
        return Fail("cannot list " + dir.string());
    std::vector<pak::Member> members;
    for (const Found& f : files) {
        pak::Member member{f.name, {}};
        if (!ReadFile(dir / f.relative, &member.data))
            return Fail("cannot read " + f.relative.string());
        members.push_back(std::move(member));
    }
    std::string archive;
    if (!pak::BuildFolderArchive(members, level, &archive))
        return Fail("cannot pack " + dir.string());
    if (!WriteFile(out, archive)) return Fail("cannot write " + out.string());
    return 0;
}

// The single-file archive of `file`, written into `outDir`.
int PackOne(const fs::path& file, const fs::path& outDir, int level) {
    std::string data, archive;
    if (!ReadFile(file, &data)) return Fail("cannot read " + file.string());
    std::string name;
    if (!ToSjis(file.filename().string(), &name))
        return Fail("not a Shift-JIS name: " + file.string());
    if (!pak::BuildSingleFileArchive(name, data, level, &archive))
        return Fail("cannot pack " + file.string());
    const fs::path out = outDir / os::SjisToUtf8(pak::SingleFileArchiveName(name));
    if (!WriteFile(out, archive)) return Fail("cannot write " + out.string());
    return 0;
}

int PackSingles(const fs::path& src, const fs::path& outDir, int level) {
    if (!fs::is_directory(src)) {
        return PackOne(src, outDir.empty() ? src.parent_path() : outDir, level);
    }
    std::vector<Found> files;
    if (!FilesBelow(src, &files)) return Fail("cannot list " + src.string());
    const fs::path base = outDir.empty() ? src : outDir;
    for (const Found& f : files) {
        if (PackOne(src / f.relative, base / f.relative.parent_path(), level) != 0) return 1;
    }
    return 0;
}

int PackBlob(const fs::path& in, const fs::path& out, int level) {
    std::string data, blob;
    if (!ReadFile(in, &data)) return Fail("cannot read " + in.string());
    if (!pak::EncodeBlob(data, level, &blob)) return Fail("cannot pack " + in.string());
    if (!WriteFile(out, blob)) return Fail("cannot write " + out.string());
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: gloampak [-l level] folder DIR [OUT]\n"
                 "       gloampak [-l level] single SRC [OUTDIR]\n"
                 "       gloampak [-l level] blob IN OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int level = 9;
    if (args.size() >= 2 && args[0] == "-l") {
        level = std::atoi(args[1].c_str());
        if (level < 0 || level > 9) return Usage();
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() < 2) return Usage();
    const std::string& mode = args[0];
    const fs::path first = args[1];
    const fs::path second = args.size() > 2 ? fs::path(args[2]) : fs::path();
    if (args.size() > 3) return Usage();
    if (mode == "folder") return PackFolder(first, second, level);
    if (mode == "single") return PackSingles(first, second, level);
    if (mode == "blob" && args.size() == 3) return PackBlob(first, second, level);
    return Usage();
}
