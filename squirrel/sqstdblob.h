// Standard blob library: registers its functions into the table on top of the stack.
#ifndef GLOAM_SQSTDBLOB_H
#define GLOAM_SQSTDBLOB_H

#include "squirrel/squirrel.h"

SQUIRREL_API SQRESULT sqstd_register_bloblib(HSQUIRRELVM v);
SQUIRREL_API SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size);
SQUIRREL_API SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer* ptr);
SQUIRREL_API SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx);

#endif
