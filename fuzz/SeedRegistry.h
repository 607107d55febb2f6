// Seed groups kept in files of their own (fuzz/<Area>Seeds.cpp) register
// here, so that the seed writer's list needs no edit for a new target:
//
//   const gloam::fuzz::SeedGroup kGroup{"anime_layout", [] { return Seeds{...}; }};
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gloam::fuzz {

using Seeds = std::vector<std::pair<std::string, std::string>>;  // file name, bytes

struct SeedGroup {
    SeedGroup(const char* target, std::function<Seeds()> make);
    const char* target;
    std::function<Seeds()> make;
};

// Every group registered so far, in no particular order.
const std::vector<const SeedGroup*>& RegisteredSeedGroups();

}  // namespace gloam::fuzz
