// Virtual-key codes of the keyboard's keys, and the characters of keys.
#include <SDL2/SDL_scancode.h>

#include <array>
#include <utility>

#include "platform/window/Window.h"

namespace window {
namespace {

// Translates SDL scancodes to virtual-key codes, and a virtual key with a key table to the
// character it types. The first step is a lookup in an array built once from the two lists below;
// the second reads only its arguments and constants. Zero means no key in the one and no character
// in the other. Key in Input.cpp calls CharFromVirtualKey with the table it has just updated,
// since the generic Shift, Ctrl and Alt entries must be current.
struct KeyCode {
    SDL_Scancode scancode;
    BYTE vk;
};

// Keys other than letters, digits, F1-F24 and the number pad's digits, which
// follow below as ranges.
constexpr KeyCode kKeys[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
    {SDL_SCANCODE_GRAVE, VK_OEM_3},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
    {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_KP_DECIMAL, VK_DECIMAL},
    {SDL_SCANCODE_KP_COMMA, VK_SEPARATOR},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102},
    {SDL_SCANCODE_APPLICATION, VK_APPS},
    {SDL_SCANCODE_MENU, VK_APPS},
    {SDL_SCANCODE_EXECUTE, VK_EXECUTE},
    {SDL_SCANCODE_HELP, VK_HELP},
    {SDL_SCANCODE_SELECT, VK_SELECT},
    {SDL_SCANCODE_CANCEL, VK_CANCEL},
    {SDL_SCANCODE_CLEAR, VK_CLEAR},
    {SDL_SCANCODE_PRIOR, VK_PRIOR},
    {SDL_SCANCODE_RETURN2, VK_RETURN},
    {SDL_SCANCODE_SEPARATOR, VK_SEPARATOR},
    {SDL_SCANCODE_CRSEL, VK_CRSEL},
    {SDL_SCANCODE_EXSEL, VK_EXSEL},
    {SDL_SCANCODE_MUTE, VK_VOLUME_MUTE},
    {SDL_SCANCODE_VOLUMEUP, VK_VOLUME_UP},
    {SDL_SCANCODE_VOLUMEDOWN, VK_VOLUME_DOWN},
    {SDL_SCANCODE_AUDIONEXT, VK_MEDIA_NEXT_TRACK},
    {SDL_SCANCODE_AUDIOPREV, VK_MEDIA_PREV_TRACK},
    {SDL_SCANCODE_AUDIOSTOP, VK_MEDIA_STOP},
    {SDL_SCANCODE_AUDIOPLAY, VK_MEDIA_PLAY_PAUSE},
    {SDL_SCANCODE_SLEEP, VK_SLEEP},
    // Japanese keyboard: ro, katakana/hiragana, yen, henkan, muhenkan.
    {SDL_SCANCODE_INTERNATIONAL1, VK_OEM_102},
    {SDL_SCANCODE_INTERNATIONAL2, VK_KANA},
    {SDL_SCANCODE_INTERNATIONAL3, VK_OEM_5},
    {SDL_SCANCODE_INTERNATIONAL4, VK_CONVERT},
    {SDL_SCANCODE_INTERNATIONAL5, VK_NONCONVERT},
    {SDL_SCANCODE_LANG1, VK_KANA},
    {SDL_SCANCODE_LANG2, VK_KANJI},
    {SDL_SCANCODE_LANG5, VK_OEM_AUTO},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT},
    {SDL_SCANCODE_LALT, VK_LMENU},
    {SDL_SCANCODE_LGUI, VK_LWIN},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT},
    {SDL_SCANCODE_RALT, VK_RMENU},
    {SDL_SCANCODE_RGUI, VK_RWIN},
};

// Both ends are included; vk belongs to first, and the rest count up from it.
struct Range {
    SDL_Scancode first;
    SDL_Scancode last;
    BYTE vk;
};

// SDL puts 0 after 9, while virtual keys start at 0, so zero has its own row, on the number pad
// too. F13 starts a new row because its scancode does not follow F12's. For example,
// SDL_SCANCODE_C is two past A and gives 'A' + 2, 'C'.
constexpr Range kRanges[] = {
    {SDL_SCANCODE_A, SDL_SCANCODE_Z, 'A'},
    {SDL_SCANCODE_1, SDL_SCANCODE_9, '1'},
    {SDL_SCANCODE_0, SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_F1, SDL_SCANCODE_F12, VK_F1},
    {SDL_SCANCODE_F13, SDL_SCANCODE_F24, VK_F13},
    {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_9, VK_NUMPAD0 + 1},
    {SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_0, VK_NUMPAD0},
};

const std::array<BYTE, SDL_NUM_SCANCODES>& Table() {
    // Built on the first call; C++ makes this initialisation happen once even if threads race for
    // it.
    static const auto table = [] {
        // Starts all zero, so a scancode in neither list reads as no key.
        std::array<BYTE, SDL_NUM_SCANCODES> t{};
        for (const Range& r : kRanges)
            for (int code = r.first; code <= r.last; ++code)
                t[static_cast<size_t>(code)] = static_cast<BYTE>(r.vk + (code - r.first));
        // Written after the ranges, so a single entry would win over a range covering the same
        // scancode.
        for (const KeyCode& k : kKeys) t[static_cast<size_t>(k.scancode)] = k.vk;
        return t;
    }();
    return table;
}

// The table must have 256 entries, as vk can be any byte.
bool Held(const BYTE* keys, BYTE vk) { return (keys[vk] & 0x80) != 0; }
bool Toggled(const BYTE* keys, BYTE vk) { return (keys[vk] & 0x01) != 0; }

// Characters of the punctuation keys, plain and shifted (US layout).
struct Punctuation {
    BYTE vk;
    char plain;
    char shifted;
};
// Keys that ignore Shift repeat their character. The first match is used, so each virtual key
// should appear once.
constexpr Punctuation kPunctuation[] = {
    {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},   {VK_OEM_COMMA, ',', '<'},
    {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
    {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},
    {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},     {VK_OEM_102, '\\', '|'},
    {VK_SPACE, ' ', ' '},     {VK_RETURN, '\r', '\r'},   {VK_BACK, '\b', '\b'},
    {VK_TAB, '\t', '\t'},     {VK_ESCAPE, 0x1B, 0x1B},   {VK_MULTIPLY, '*', '*'},
    {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'},   {VK_DIVIDE, '/', '/'},
};

}  // namespace

BYTE VirtualKeyFromScancode(int scancode) {
    // Keeps the index inside the table; anything beyond it counts as an unmapped key.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return Table()[static_cast<size_t>(scancode)];
}

char CharFromVirtualKey(BYTE vk, const BYTE* keys) {
    if (!keys) return 0;
    const bool shift = Held(keys, VK_SHIFT);
    // Ctrl with Alt does not count as control, so the key types as if neither were held. This fits
    // Key, which posts that pair as an ordinary WM_KEYDOWN.
    const bool control = Held(keys, VK_CONTROL) && !Held(keys, VK_MENU);
    if (vk >= 'A' && vk <= 'Z') {
        // Control characters: Ctrl+A is 1, Ctrl+C is 3, Ctrl+Z is 26, whatever Shift and Caps Lock
        // say.
        if (control) return static_cast<char>(vk - 'A' + 1);
        // Shift and Caps Lock cancel out: either alone gives a capital, both together a small
        // letter.
        const bool upper = shift != Toggled(keys, VK_CAPITAL);
        return static_cast<char>(upper ? vk : vk - 'A' + 'a');
    }
    // Must come after the letters, the only keys that type something with Ctrl.
    if (control) return 0;
    // The string is indexed by digit, so it starts with the character of Shift+0; Shift+2 picks
    // index 2, '@'.
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<char>(vk);
    // Without Num Lock the pad's digits and decimal key type nothing; Shift plays no part.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return Toggled(keys, VK_NUMLOCK) ? static_cast<char>('0' + vk - VK_NUMPAD0) : 0;
    if (vk == VK_DECIMAL) return Toggled(keys, VK_NUMLOCK) ? '.' : 0;
    for (const Punctuation& p : kPunctuation)
        if (p.vk == vk) return shift ? p.shifted : p.plain;
    return 0;
}

}  // namespace window
