// Engine paths at the file-system boundary.
//
// The engine names files Windows-style in Shift-JIS ("cfg\init.ini").  Here
// such a path becomes a native one: UTF-8, "/" separators, no drive prefix,
// and each component that does not exist under its exact name is matched
// case-insensitively (ASCII letters only) against the folder's entries.
#pragma once

#include <string>
#include <string_view>

namespace os {

// Shift-JIS engine path -> UTF-8 path with "/" and without a drive prefix.
// No disk access.
std::string ToNativePath(std::string_view enginePath);
// Native path -> the path on disk: components found case-insensitively where
// the exact name is missing.  Components after the first that cannot be found
// are kept as given (so a file about to be created maps sensibly).
std::string ResolveCase(const std::string& nativePath);
// Both steps: what the engine's file functions hand to the system.
std::string MapPath(std::string_view enginePath);
// Native UTF-8 path -> engine form (Shift-JIS, "\" separators).
std::string FromNativePath(std::string_view nativePath);

// Absolute native path of the running executable ("" when unknown).
std::string ExecutablePath();
// Native current directory ("" when unknown).
std::string CurrentDirectory();
// The user's application data folder: $XDG_DATA_HOME when it is absolute,
// else $HOME/.local/share; "" when neither is known.
std::string AppDataDirectory();
// The user's home folder ("" when unknown).
std::string HomeDirectory();

}  // namespace os
