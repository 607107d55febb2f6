// Standard system library: registers its functions into the table on top of the stack.
#ifndef GLOAM_SQSTDSYSTEM_H
#define GLOAM_SQSTDSYSTEM_H

#include "squirrel/squirrel.h"

SQUIRREL_API SQRESULT sqstd_register_systemlib(HSQUIRRELVM v);

#endif
