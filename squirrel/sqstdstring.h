// Standard string library: registers its functions into the table on top of the stack.
#ifndef GLOAM_SQSTDSTRING_H
#define GLOAM_SQSTDSTRING_H

#include "squirrel/squirrel.h"

SQUIRREL_API SQRESULT sqstd_register_stringlib(HSQUIRRELVM v);
SQUIRREL_API SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen, SQChar** output);

#endif
