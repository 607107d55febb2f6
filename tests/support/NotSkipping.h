// The scenario player a message layer asks, for drivers without one (fuzz
// targets, benchmarks): never skipping, so every message's voice starts.
#pragma once

#include "engine/scenario/TalkMessageManager.h"

namespace gloam::testing {

class NotSkipping : public DuruZudo::ITalkMessageHost {
public:
    bool IsSkipping() override { return false; }
};

}  // namespace gloam::testing
