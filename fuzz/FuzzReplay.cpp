// The main of a fuzz target built without libFuzzer: runs the target once on
// every file named, and on every file in every folder named (in name order),
// so that ctest replays the seeds and the inputs that once found a fault.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/FuzzSupport.h"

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

}  // namespace

int main(int argc, char** argv) {
    // The targets change the current directory: the names are taken first.
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        for (const fs::path& file : InputsOf(fs::absolute(argv[i]))) files.push_back(file);
    }
    static const uint8_t kNothing = 0;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        // A block of exactly the input's size, so that a read past its end is caught.
        const std::vector<uint8_t> input{std::istreambuf_iterator<char>(in), {}};
        std::fprintf(stderr, "replay: %s\n", file.c_str());
        LLVMFuzzerTestOneInput(input.empty() ? &kNothing : input.data(), input.size());
    }
    std::printf("replayed %zu inputs\n", files.size());
    // No input at all means the seeds were not written: that is a failure too.
    return files.empty() ? 1 : 0;
}
