// The transition factory: every effect id with its script name, the class
// made for it and the fallbacks for small devices.
#pragma once

#include <cstdint>
#include <string>

#include "engine/transitions/Trans3DBase.h"

namespace DuruZudo {

struct Trans3DName {
    int32_t id;
    const char* name;
};

// Ids 0 to 55 ascending, then -1 ("Trans_Flush").
constexpr int kTrans3DNameCount = 57;
extern const Trans3DName Trans3DNameTable[kTrans3DNameCount];

// The id of a script name (exact, case-sensitive); 0 ("Trans_None") when
// no name matches.
int Trans3DIdFromName(const std::string& name);

class CTrans3DFactory : public ITrans3DFactory {
public:
    ITrans3DBase* Create(int id) override;
    void Release(ITrans3DBase* effect) override;

private:
    // The real effect of an id from -1 to 55.
    static ITrans3DBase* _CreateEffect(int id);
};

}  // namespace DuruZudo
