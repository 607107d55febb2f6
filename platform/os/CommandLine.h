// The process command line as one text, the way the design's entry receives
// it: words separated by one blank, a word that holds a blank (or is empty)
// wrapped in double quotes.
#pragma once

#include <string>
#include <vector>

namespace os {

// The command line of this process (from /proc/self/cmdline) unless a text
// was set with SetCommandLineText.
std::string GetCommandLineText();
// Overrides the command line (program entries that have argv, tests).
void SetCommandLineText(const std::string& text);
// Joins argument words into one command-line text.
std::string JoinCommandLine(const std::vector<std::string>& words);

}  // namespace os
