// What the installer says, in the languages the installed fonts can draw:
// the Japanese (Shift-JIS) and the English, or the English alone where no
// installed face covers Japanese (it would be drawn as empty boxes).
#pragma once

#include <string>
#include <string_view>

namespace TovoGameSDK4th::Installer {

// A box's caption or a line of the progress dialog: " / " between the two.
std::string ShortText(std::string_view sjisJapanese, std::string_view english);
// A box's message: a blank line between the two.
std::string MessageText(std::string_view sjisJapanese, std::string_view english);
// A failure told inside a longer message: a line each.
std::string FailureLines(std::string_view sjisJapanese, std::string_view english);

// The progress dialog's caption, its Cancel button's label and its lines.
std::string ProgressCaption();
std::string CancelLabel();
std::string PreparingText();
std::string CopyingText(const std::string& sourcePath);

}  // namespace TovoGameSDK4th::Installer
