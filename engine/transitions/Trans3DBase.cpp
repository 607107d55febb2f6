/*
 * Default draws that touch neither device nor pictures and return false, so asking an effect for
 * the wrong draw only fails.
 */
#include "engine/transitions/Trans3DBase.h"

namespace DuruZudo {

bool ITrans3DBase::DrawNone(CD3DDevice*, int) { return false; }
bool ITrans3DBase::DrawOld(CD3DDevice*, ITexture*, int) { return false; }
bool ITrans3DBase::DrawNew(CD3DDevice*, ITexture*, int) { return false; }
bool ITrans3DBase::DrawOldNew(CD3DDevice*, ITexture*, ITexture*, int) { return false; }

}  // namespace DuruZudo
