// Command records for scenario fixtures.
#pragma once

#include <cstdint>

#include "engine/scenario/ScenarioFile.h"

// Sets only the serial, id and next link; callers assign parameters, strings and branches
// afterwards.
inline DuruZudo::ScriptCommand Cmd(uint32_t serial, int id, uint32_t next) {
    DuruZudo::ScriptCommand c;
    c.serial = serial;
    c.id = id;
    c.next = next;
    return c;
}
