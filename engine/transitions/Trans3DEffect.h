// The effect class of every transition family: an effect of a draw type
// whose one draw of that type is Draw(device, old picture, new picture,
// progress, Args...), the family's frame with the member's settings. Draw
// gets null for the picture the draw type does not capture. The other
// draws refuse, as the interface's defaults do.
#pragma once

#include "engine/transitions/Trans3DBase.h"

namespace DuruZudo {

template <int DrawType, auto Draw, auto... Args>
class CTrans3DEffect : public ITrans3DBase {
public:
    int GetDrawType() override { return DrawType; }
    bool DrawOld(CD3DDevice* device, ITexture* oldPicture, int progress) override {
        return DrawType == Trans3DDrawOld && Draw(device, oldPicture, nullptr, progress, Args...);
    }
    bool DrawNew(CD3DDevice* device, ITexture* newPicture, int progress) override {
        return DrawType == Trans3DDrawNew && Draw(device, nullptr, newPicture, progress, Args...);
    }
    bool DrawOldNew(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress) override {
        return DrawType == Trans3DDrawOldNew && Draw(device, oldPicture, newPicture, progress, Args...);
    }
};

}  // namespace DuruZudo
