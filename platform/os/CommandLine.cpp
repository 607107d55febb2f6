/*
 * Produces the command line as one text, taken either from a stored override or from the argument
 * words the kernel keeps for the process. An override wins and is returned exactly as it was set,
 * with no joining or conversion. Otherwise the words are read afresh on each call, converted to
 * Shift-JIS and joined.
 */
#include "platform/os/CommandLine.h"

#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/os/ShiftJis.h"

namespace os {
namespace {

struct Override {
    std::mutex mutex;
    bool set = false;
    std::string text;
};

Override& TheOverride() {
    static Override o;
    return o;
}

}  // namespace

std::string JoinCommandLine(const std::vector<std::string>& words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ' ';
        const std::string& w = words[i];
        if (w.empty() || w.find(' ') != std::string::npos) {
            out += '"' + w + '"';
        } else {
            out += w;
        }
    }
    return out;
}

std::string GetCommandLineText() {
    {
        Override& o = TheOverride();
        std::lock_guard<std::mutex> g(o.mutex);
        if (o.set) return o.text;
    }
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    size_t start = 0;
    while (start < raw.size()) {
        // A zero byte ends each word, so the bytes a, 0, 0, b, 0 give "a", an empty word and "b",
        // which join as a "" b.
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        // The engine keeps its text in Shift-JIS.
        words.push_back(Utf8ToSjis(raw.substr(start, end - start)));
        start = end + 1;
    }
    return JoinCommandLine(words);
}

void SetCommandLineText(const std::string& text) {
    Override& o = TheOverride();
    std::lock_guard<std::mutex> g(o.mutex);
    o.set = true;
    o.text = text;
}

}  // namespace os
