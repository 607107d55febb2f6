/*
 * Turns a tree of UTF-8 sources into entries of the game folder. AddTextSources collects and sorts
 * the files, then sends each either through CompileListing, if it lies under the listing folder,
 * or through ToGameText, and adds the result under its game path. The first failure ends the run
 * with the source's name and a reason, leaving earlier entries in the folder.
 */
#include "tools/demo/TextFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/scenario/ScenarioFile.h"
#include "platform/os/ShiftJis.h"
#include "tools/scenariowriter/ScenarioListing.h"

namespace fs = std::filesystem;

namespace demo {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The line (1-based) of the first line beginning with a tab, or 0.
int FirstTabIndentedLine(std::string_view text) {
    int line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((i == 0 || text[i - 1] == '\n') && text[i] == '\t') return line;
        if (text[i] == '\n') ++line;
    }
    return 0;
}

// The folder of scenario listings under the text sources: each becomes the
// compiled scenario "scr\<name>".
constexpr std::string_view kListingFolder = "scenario/";

bool CompileListing(const std::string& utf8, std::string* scenario, std::string* error) {
    std::vector<DuruZudo::ScriptCommand> records;
    scenariolisting::Failure failure;
    if (!scenariolisting::Compile(utf8, &records, &failure)) {
        *error = "line " + std::to_string(failure.line) + ": " + failure.message;
        return false;
    }
    *scenario = DuruZudo::EncodeScenario(records);
    return true;
}

}  // namespace

bool ToGameText(std::string_view utf8, std::string* sjis, std::string* error) {
    if (utf8.starts_with(kByteOrderMark)) utf8.remove_prefix(kByteOrderMark.size());
    std::string text(utf8);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    if (const int line = FirstTabIndentedLine(text)) {
        *error = "line " + std::to_string(line) + " begins with a tab";
        return false;
    }
    if (!os::Utf8ToSjisExact(text, sjis)) {
        *error = "not UTF-8, or a character Shift-JIS lacks";
        return false;
    }
    // An empty text stays empty.
    if (!sjis->empty() && sjis->back() != '\n') *sjis += '\n';
    return true;
}

bool AddTextSources(const fs::path& sourceRoot, GameFolder& folder, std::string* error) {
    std::vector<fs::path> sources;
    std::error_code failure;
    for (fs::recursive_directory_iterator it(sourceRoot, failure), end; !failure && it != end; it.increment(failure)) {
        if (it->is_regular_file()) sources.push_back(it->path());
    }
    if (failure) {
        *error = "cannot list " + sourceRoot.string();
        return false;
    }
    // Directory iteration has no specified order; sorting makes the order of adding, and the first
    // error reported, repeatable.
    std::sort(sources.begin(), sources.end());
    for (const fs::path& source : sources) {
        std::ifstream in(source, std::ios::binary);
        const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string sjis, reason;
        std::string gamePath = source.lexically_relative(sourceRoot).generic_string();
        // The generic form has forward slashes on every platform, so the prefix test comes before
        // the change to backslashes: scenario/a.txt becomes scr/a.txt, then scr\a.txt.
        const bool listing = gamePath.starts_with(kListingFolder);
        if (listing) gamePath = "scr/" + gamePath.substr(kListingFolder.size());
        std::replace(gamePath.begin(), gamePath.end(), '/', '\\');
        // A file that failed to open reads as empty text, which could still convert, so the reason
        // is set here and tested below along with the result.
        if (!in.good() && !in.eof()) reason = "cannot read";
        const bool converted = listing ? CompileListing(utf8, &sjis, &reason) : ToGameText(utf8, &sjis, &reason);
        // With no reason given, it was Add that refused, reported as a path already taken:
        // scenario/a.txt and scr/a.txt would both claim scr\a.txt.
        if (!reason.empty() || !converted || !folder.Add(os::Utf8ToSjis(gamePath), sjis)) {
            *error = source.string() + ": " + (reason.empty() ? "written twice" : reason);
            return false;
        }
    }
    return true;
}

}  // namespace demo
