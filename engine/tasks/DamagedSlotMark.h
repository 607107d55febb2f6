// What a save slot shows in its picture's place when the slot's files belong
// together but its records do not load: the place filled dark red, with the
// word "damaged" in each language the installed fonts draw, one line a
// language, centred.  The game's and the script frame's save and load
// screens both show it.
#pragma once

#include <cstddef>

#include "engine/tasks/StringTexture.h"

namespace DuruZudo {

class CDamagedSlotMark {
public:
    // Draws the mark over the rectangle (x, y) to (x + width, y + height);
    // its words are laid out the first time.
    void Draw(int x, int y, int width, int height);

private:
    void _LayOut();

    CStringTexture m_Parts[2];
    size_t m_PartCount = 0;
};

}  // namespace DuruZudo
