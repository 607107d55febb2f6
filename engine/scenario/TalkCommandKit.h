// What the command groups share: the talk manager, a translator that only
// runs the prelude, and the registration of a class in the table.
#pragma once

#include <initializer_list>
#include <memory>

#include "engine/scenario/TalkManager.h"
#include "engine/scenario/TalkTranslator.h"

namespace DuruZudo {

// Nothing but the prelude; the result given.
template <int Result>
class CTransNothing : public CTalkTranslatorBase {
    int _Run(const ScriptCommand&, CTalkManager&) override { return Result; }
};

// One instance of T in each slot listed.
template <class T>
void Register(CTalkTranslatorCreator& creator, std::initializer_list<int> ids) {
    for (int id : ids) creator.Set(id, std::make_unique<T>());
}

}  // namespace DuruZudo
