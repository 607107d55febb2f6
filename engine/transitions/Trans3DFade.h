// The three plain effects: the cut (none), the fade of the old picture over
// the new one, and the flash that paints the screen one colour.
#pragma once

#include <cstdint>

#include "engine/transitions/Trans3DBase.h"

namespace DuruZudo {

// The flash colour, opaque white until the flash command sets it.
extern uint32_t Trans3DFlushColor;

class CTrans3DNone : public ITrans3DBase {
public:
    int GetDrawType() override { return Trans3DDrawNone; }
    bool DrawNone(CD3DDevice* device, int progress) override;
};

class CTrans3DFade : public ITrans3DBase {
public:
    int GetDrawType() override { return Trans3DDrawOld; }
    bool DrawOld(CD3DDevice* device, ITexture* oldPicture, int progress) override;
};

class CTrans3DFlush : public ITrans3DBase {
public:
    int GetDrawType() override { return Trans3DDrawNone; }
    bool DrawNone(CD3DDevice* device, int progress) override;
};

}  // namespace DuruZudo
