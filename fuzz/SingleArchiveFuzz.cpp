// A single-file archive beside the name it stands for ("a.bin" is served by
// "a98105110.pak"), read through the file layer.
#include <string>

#include "engine/base/File.h"
#include "engine/base/PakFormat.h"
#include "fuzz/FileReads.h"
#include "fuzz/FuzzSupport.h"

namespace File = TovoGameSDK4th::Base::File;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string archive = File::Pak::SingleFileArchiveName("a.bin");
    gloam::fuzz::WriteFile(archive, std::string_view(reinterpret_cast<const char*>(data), size));
    File::CFile file;
    if (file.Load("a.bin") == 1) gloam::fuzz::ReadEveryWay(file);
    return 0;
}
