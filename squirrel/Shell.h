// The command-line host of the language: a machine with the standard
// libraries and error handlers, a script file run at top level, and the
// closing "Error [...]" line for an error that escapes it.
#ifndef GLOAM_SQUIRREL_SHELL_H
#define GLOAM_SQUIRREL_SHELL_H

#include <string>

#include "squirrel/squirrel.h"

class Shell {
 public:
  // Output goes to 'capture' when given, else to standard output.
  explicit Shell(std::string* capture = nullptr);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Runs the file at 'path'; error reports name it 'sourcename' (the path
  // when empty). False when the script failed to compile or raised an error.
  bool RunFile(const std::string& path, const std::string& sourcename = "");
  // Runs source text as if it were a file with that name.
  bool RunText(const std::string& text, const std::string& sourcename);

  HSQUIRRELVM Vm() const { return _v; }

 private:
  bool Run(const std::string& text, const std::string& sourcename);
  HSQUIRRELVM _v;
};

#endif
