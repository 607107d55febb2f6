// Labelled buttons and button sheets shared by the demo's screens: a
// rounded bar per cell, coloured by its state (normal grey, over blue, down
// orange, down and over light orange, locked dark with a dim label).
#pragma once

#include <string>
#include <vector>

#include "tools/demo/Canvas.h"

namespace demo {

enum class ButtonState { Normal, Over, Down, DownOver, Locked };

struct ButtonLook {
    TextStyle label{Face::PGothic, 16, true};
    double radius = 5.0;
    int inset = 1;           // transparent margin around the bar
    int fillAlpha = 0xe8;    // the bar's opacity (its border is opaque)
    int labelMargin = 12;    // the bar's width the label leaves free
};

// The menus' look: opaque bars with rounder corners and a bold label of
// `labelHeight` pixels.
ButtonLook MenuLook(int labelHeight);

// One button in a cell of the canvas.
void DrawButton(Canvas& canvas, const Rect& cell, const std::string& label, ButtonState state,
                const ButtonLook& look);

// A sheet of labels.size() columns by rowStates.size() rows of cellWidth x
// cellHeight cells over `background`: column c carries labels[c], row r is
// drawn in rowStates[r].
Canvas ButtonSheet(int cellWidth, int cellHeight, const std::vector<std::string>& labels,
                   const std::vector<ButtonState>& rowStates, const ButtonLook& look,
                   uint32_t background = 0x00000000);

}  // namespace demo
