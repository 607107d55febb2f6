/*
 * Draws labelled buttons whose colours come from their state and whose geometry comes from a
 * ButtonLook. ButtonSheet walks a grid of cells and hands each to DrawButton, which looks up the
 * state's palette, paints the bar and its frame, then fits and centres the label on top.
 */
#include "tools/demo/Widgets.h"

namespace demo {

namespace {

struct StateColors {
    uint32_t top, bottom, border, text, outline;
};

StateColors ColorsOf(ButtonState state) {
    switch (state) {
    case ButtonState::Normal: return {0x4a505e, 0x2a2e38, 0x9aa2b4, 0xf2f2f2, 0x101216};
    case ButtonState::Over: return {0x4a82e0, 0x24489c, 0xb8d4ff, 0xffffff, 0x0c1a3a};
    case ButtonState::Down: return {0xe08a2a, 0xa85a12, 0xffc890, 0xffffff, 0x3a1e04};
    case ButtonState::DownOver: return {0xffc070, 0xe0963a, 0xfff0d0, 0x3a2208, 0xfff4e0};
    case ButtonState::Locked: return {0x2c2c30, 0x222226, 0x46464c, 0x67676e, 0x18181a};
    }
    // Reached only for a value outside the enumerators; all colours are then zero.
    return {};
}

}  // namespace

// The inset and label margin keep the defaults of ButtonLook.
ButtonLook MenuLook(int labelHeight) {
    ButtonLook look;
    look.label = TextStyle{Face::PGothic, labelHeight, true};
    look.radius = 4;
    look.fillAlpha = 0xff;
    return look;
}

void DrawButton(Canvas& canvas, const Rect& cell, const std::string& label, ButtonState state,
                const ButtonLook& look) {
    const StateColors c = ColorsOf(state);
    const Rect bar = cell.Inset(look.inset);
    const uint32_t fillAlpha = static_cast<uint32_t>(look.fillAlpha);
    canvas.RoundBox(bar, look.radius, WithAlpha(c.top, fillAlpha), WithAlpha(c.bottom, fillAlpha));
    canvas.RoundFrame(bar, look.radius, 1, Rgb(c.border));
    // The label is fitted to the bar, not the cell: a bar 98 wide with a margin of 12 leaves it
    // 86.
    TextStyle text = Canvas::Fit(label, look.label, bar.w - look.labelMargin);
    text.color = Rgb(c.text);
    text.outline = state == ButtonState::Locked ? 0 : 1;
    text.outlineColor = WithAlpha(c.outline, 0x90);
    canvas.TextCentred(bar, label, text);
}

Canvas ButtonSheet(int cellWidth, int cellHeight, const std::vector<std::string>& labels,
                   const std::vector<ButtonState>& rowStates, const ButtonLook& look, uint32_t background) {
    Canvas sheet(cellWidth * static_cast<int>(labels.size()), cellHeight * static_cast<int>(rowStates.size()),
                 background);
    for (size_t row = 0; row < rowStates.size(); ++row) {
        for (size_t col = 0; col < labels.size(); ++col) {
            // With 80 x 20 cells, column 2 of row 1 starts at (160, 20).
            const Rect cell{static_cast<int>(col) * cellWidth, static_cast<int>(row) * cellHeight, cellWidth,
                            cellHeight};
            DrawButton(sheet, cell, labels[col], rowStates[row], look);
        }
    }
    return sheet;
}

}  // namespace demo
