// The scenario listing: a readable text, one command a line, compiled into
// the command records of a scenario file (the layout of
// engine/scenario/ScenarioFile.h).  The listing is UTF-8 text, one command
// a line:
//
//   [label:] start|ID [field=value ...]
//
//   start         the start record (serial 1, command id 0); execution
//                 begins there
//   ID            the command id (decimal)
//   p0..p31=N     integer parameters (decimal, may be negative)
//   s0..s31="T"   string parameters; text="T" the record's text
//   a=N, b=N      the two extra values kept with the record
//   next=L        the following command: a label, "end" (none) or a serial
//                 given in digits; by default the next line's command, and
//                 none after the last line
//   b0..b15=L     branch targets, as next (default none)
//   serial=N      an explicit serial (0 asks the loader for a fresh one);
//                 others are numbered 2, 3, ... in order, skipping taken ones
//
// Strings are written in double quotes with \" \\ and \n escapes and stored
// as Shift-JIS.  "//" outside quotes starts a comment; blank lines are
// skipped.  Labels begin with a letter or "_".
#pragma once

#include <string>
#include <vector>

#include "engine/scenario/ScenarioFile.h"

namespace scenariolisting {

// Where a listing went wrong: the line (from 1) and what was wrong.
struct Failure {
    int line = 0;
    std::string message;
};

// The records of a UTF-8 listing in file order; false, with the failure,
// for a listing with an error.
bool Compile(const std::string& text, std::vector<DuruZudo::ScriptCommand>* records, Failure* failure);

}  // namespace scenariolisting
