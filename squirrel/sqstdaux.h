// Standard error handlers: compile errors and run-time errors with a call
// stack dump, both written through the machine's print function.
#ifndef GLOAM_SQSTDAUX_H
#define GLOAM_SQSTDAUX_H

#include "squirrel/squirrel.h"

SQUIRREL_API void sqstd_seterrorhandlers(HSQUIRRELVM v);
SQUIRREL_API void sqstd_printcallstack(HSQUIRRELVM v);

#endif
