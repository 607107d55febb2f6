// demo: writes the playable demo game folder.
//
//   demo [--source DIR] [--manifest FILE] OUT
//       the game below OUT from the texts below DIR (default: the tree's
//       demo/) and the generator's own pictures and sounds; with a manifest,
//       files written the time before and not now are removed
//   demo --unpacked [--source DIR] OUT
//       the same files, every one loose (no archives), to look at
//   demo --damage CASE [--from GAME | --source DIR] OUT
//       a damaged copy: GAME copied (everything in it, the program too) or
//       the game written afresh into OUT, then spoilt as CASE says
//   demo --damage-cases
//       lists the cases
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/demo/Damage.h"
#include "tools/demo/DemoGame.h"
#include "tools/demo/Packer.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    fs::path source = GLOAM_DEMO_SOURCE_DIR;
    fs::path manifest;
    fs::path from;
    std::string damage;
    fs::path out;
    bool unpacked = false;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: demo [--source DIR] [--manifest FILE] OUT\n"
                 "       demo --unpacked [--source DIR] OUT\n"
                 "       demo --damage CASE [--from GAME | --source DIR] OUT\n"
                 "       demo --damage-cases\n");
    return 2;
}

int ListCases() {
    for (const demo::DamageCase& c : demo::DamageCases()) std::printf("%-20s %s\n", c.name, c.what);
    return 0;
}

bool Parse(const std::vector<std::string>& args, Options* o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--source" && hasValue) {
            o->source = args[++i];
        } else if (args[i] == "--manifest" && hasValue) {
            o->manifest = args[++i];
        } else if (args[i] == "--from" && hasValue) {
            o->from = args[++i];
        } else if (args[i] == "--damage" && hasValue) {
            o->damage = args[++i];
        } else if (args[i] == "--unpacked") {
            o->unpacked = true;
        } else if (o->out.empty() && !args[i].starts_with("--")) {
            o->out = args[i];
        } else {
            return false;
        }
    }
    return !o->out.empty();
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "demo: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--damage-cases") return ListCases();
    Options o;
    if (!Parse(args, &o)) return Usage();
    std::string error;
    if (o.unpacked) {
        demo::GameFolder files;
        const bool ok = demo::BuildDemoGame(o.source, &files, &error) &&
                        demo::WriteGameFolder(files, o.out, {}, &error);
        return ok ? 0 : Fail(error);
    }
    if (o.damage.empty()) {
        return demo::WriteDemoGame(o.source, o.out, o.manifest, &error) ? 0 : Fail(error);
    }
    const demo::DamageCase* damage = demo::FindDamageCase(o.damage);
    if (damage == nullptr) return Fail("no damage case " + o.damage + " (see --damage-cases)");
    const bool written = o.from.empty() ? demo::WriteDemoGame(o.source, o.out, {}, &error)
                                        : demo::CopyGameFolder(o.from, o.out, &error);
    if (!written || !damage->apply(o.out, &error)) return Fail(error);
    return 0;
}
