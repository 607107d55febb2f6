// scenariowriter: compiles a readable scenario listing (its format in
// ScenarioListing.h) into the binary scenario file that the game loads.
//
//   scenariowriter LISTING OUT
//
// Errors name the line and stop the tool with status 1; nothing is written
// then.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/scenariowriter/ScenarioListing.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: scenariowriter LISTING OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "scenariowriter: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<DuruZudo::ScriptCommand> records;
    scenariolisting::Failure failure;
    if (!scenariolisting::Compile(text, &records, &failure)) {
        std::fprintf(stderr, "%s:%d: %s\n", argv[1], failure.line, failure.message.c_str());
        return 1;
    }
    const std::string bytes = DuruZudo::EncodeScenario(records);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "scenariowriter: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
