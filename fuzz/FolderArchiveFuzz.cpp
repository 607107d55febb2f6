// A folder archive ("data.pak") read through the file layer: the open order
// finds it for names below "data\", and every member asked for is read.
#include <string>

#include "engine/base/File.h"
#include "fuzz/FileReads.h"
#include "fuzz/FuzzSupport.h"
#include "platform/os/ShiftJis.h"

namespace File = TovoGameSDK4th::Base::File;

// The member names the seeds use, in their stored and in other spellings.
const char* const kNames[] = {"a.txt", "sub\\b.bin", "SUB/B.BIN", "sub\\deeper\\c.txt", "missing.txt"};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gloam::fuzz::WriteFile("data.pak", std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string kanji = SJIS("表\\d.txt");
    for (const std::string name : kNames) {
        File::CFile file;
        if (file.Load("data\\" + name) == 1) gloam::fuzz::ReadEveryWay(file);
    }
    File::CFile file;
    if (file.Load("data\\" + kanji) == 1) gloam::fuzz::ReadEveryWay(file);
    return 0;
}
