// Standard math library: registers its functions into the table on top of the stack.
#ifndef GLOAM_SQSTDMATH_H
#define GLOAM_SQSTDMATH_H

#include "squirrel/squirrel.h"

SQUIRREL_API SQRESULT sqstd_register_mathlib(HSQUIRRELVM v);

#endif
