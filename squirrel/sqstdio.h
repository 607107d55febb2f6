// Standard io library: registers its functions into the table on top of the stack.
#ifndef GLOAM_SQSTDIO_H
#define GLOAM_SQSTDIO_H

#include "squirrel/squirrel.h"

SQUIRREL_API SQRESULT sqstd_register_iolib(HSQUIRRELVM v);
SQUIRREL_API SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar* filename, SQBool printerror);
SQUIRREL_API SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar* filename, SQBool retval, SQBool printerror);

#endif
