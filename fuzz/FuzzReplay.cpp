// The main of a fuzz target built without libFuzzer: runs the target once on
// every file named, and on every file in every folder named (in name order),
// so that ctest replays the seeds and the inputs that once found a fault.
//
// With "--isolation" first, it checks that a target which keeps its game
// from input to input lets no input leak into the next: the first input is
// played alone, then again after each of the others, and must end the same
// every time (the target's digest of its state, and the log lines).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "tests/support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> InputsOf(const fs::path& path) {
    std::vector<fs::path> files;
    if (fs::is_directory(path)) {
        for (const auto& entry : fs::directory_iterator(path)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
    } else if (fs::is_regular_file(path)) {
        files.push_back(path);
    }
    return files;
}

void Play(const fs::path& file) {
    static const uint8_t kNothing = 0;
    std::ifstream in(file, std::ios::binary);
    // A block of exactly the input's size, so that a read past its end is caught.
    const std::vector<uint8_t> input{std::istreambuf_iterator<char>(in), {}};
    std::fprintf(stderr, "replay: %s\n", file.c_str());
    LLVMFuzzerTestOneInput(input.empty() ? &kNothing : input.data(), input.size());
}

// What the input played last left: the target's digest and its log lines.
uint64_t Outcome(gloam::testing::LogCapture& log) {
    uint64_t digest = gloam::fuzz::TakeStateDigest();
    for (const std::string& line : log.Take()) digest = gloam::fuzz::Digest(line + "\n", digest);
    return digest;
}

int CheckIsolation(const std::vector<fs::path>& files) {
    gloam::fuzz::SetStateDigestWanted(true);
    gloam::testing::LogCapture log;
    Play(files[0]);
    const uint64_t alone = Outcome(log);
    int leaks = 0;
    for (size_t i = 1; i < files.size(); ++i) {
        Play(files[i]);
        Outcome(log);
        Play(files[0]);
        if (Outcome(log) == alone) continue;
        std::fprintf(stderr, "isolation: %s ends otherwise after %s\n", files[0].c_str(), files[i].c_str());
        ++leaks;
    }
    std::printf("isolation: %s played after %zu inputs, %d different\n", files[0].c_str(), files.size() - 1, leaks);
    return leaks == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool isolation = argc > 1 && std::string(argv[1]) == "--isolation";
    // The targets change the current directory: the names are taken first.
    std::vector<fs::path> files;
    for (int i = isolation ? 2 : 1; i < argc; ++i) {
        for (const fs::path& file : InputsOf(fs::absolute(argv[i]))) files.push_back(file);
    }
    // No input at all means the seeds were not written: that is a failure too.
    if (files.empty()) return 1;
    if (isolation) return CheckIsolation(files);
    for (const fs::path& file : files) Play(file);
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}
