// sq: runs a Squirrel script the way the language's command-line host does
// (standard libraries, error reports, the closing "Error [...]" line).
#include <cstdio>

#include "squirrel/Shell.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: sq script.nut\n");
    return 2;
  }
  Shell shell;
  shell.RunFile(argv[1]);
  return 0;
}
