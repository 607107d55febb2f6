/*
 * Translates the key names written in scene scripts into numbers. Two constant tables pair names
 * with codes, and both public lookups go through CodeOf, which walks one table from the start and
 * returns the code of the first equal name. Nothing is cached or changed, so the lookups need no
 * setup call and can come in any order.
 */
#include "engine/scriptframe/ScriptKeyNames.h"

namespace DuruZudo {

// Ascending code order.
const ScriptKeyName VirtualKeyNameTable[kVirtualKeyNameCount] = {
    {"VK_LBUTTON", 0x01}, {"VK_RBUTTON", 0x02}, {"VK_CANCEL", 0x03}, {"VK_MBUTTON", 0x04}, {"VK_BACK", 0x08},
    {"VK_TAB", 0x09}, {"VK_CLEAR", 0x0C}, {"VK_RETURN", 0x0D}, {"VK_SHIFT", 0x10}, {"VK_CONTROL", 0x11},
    {"VK_MENU", 0x12}, {"VK_PAUSE", 0x13}, {"VK_CAPITAL", 0x14}, {"VK_KANA", 0x15}, {"VK_JUNJA", 0x17},
    {"VK_FINAL", 0x18}, {"VK_KANJI", 0x19}, {"VK_ESCAPE", 0x1B}, {"VK_CONVERT", 0x1C}, {"VK_NONCONVERT", 0x1D},
    {"VK_ACCEPT", 0x1E}, {"VK_MODECHANGE", 0x1F}, {"VK_SPACE", 0x20}, {"VK_PRIOR", 0x21}, {"VK_NEXT", 0x22},
    {"VK_END", 0x23}, {"VK_HOME", 0x24}, {"VK_LEFT", 0x25}, {"VK_UP", 0x26}, {"VK_RIGHT", 0x27},
    {"VK_DOWN", 0x28}, {"VK_SELECT", 0x29}, {"VK_PRINT", 0x2A}, {"VK_EXECUTE", 0x2B}, {"VK_SNAPSHOT", 0x2C},
    {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E}, {"VK_HELP", 0x2F}, {"VK_0", 0x30}, {"VK_1", 0x31}, {"VK_2", 0x32},
    {"VK_3", 0x33}, {"VK_4", 0x34}, {"VK_5", 0x35}, {"VK_6", 0x36}, {"VK_7", 0x37}, {"VK_8", 0x38},
    {"VK_9", 0x39}, {"VK_A", 0x41}, {"VK_B", 0x42}, {"VK_C", 0x43}, {"VK_D", 0x44}, {"VK_E", 0x45},
    {"VK_F", 0x46}, {"VK_G", 0x47}, {"VK_H", 0x48}, {"VK_I", 0x49}, {"VK_J", 0x4A}, {"VK_K", 0x4B},
    {"VK_L", 0x4C}, {"VK_M", 0x4D}, {"VK_N", 0x4E}, {"VK_O", 0x4F}, {"VK_P", 0x50}, {"VK_Q", 0x51},
    {"VK_R", 0x52}, {"VK_S", 0x53}, {"VK_T", 0x54}, {"VK_U", 0x55}, {"VK_V", 0x56}, {"VK_W", 0x57},
    {"VK_X", 0x58}, {"VK_Y", 0x59}, {"VK_Z", 0x5A}, {"VK_LWIN", 0x5B}, {"VK_RWIN", 0x5C}, {"VK_APPS", 0x5D},
    {"VK_SLEEP", 0x5F}, {"VK_NUMPAD0", 0x60}, {"VK_NUMPAD1", 0x61}, {"VK_NUMPAD2", 0x62}, {"VK_NUMPAD3", 0x63},
    {"VK_NUMPAD4", 0x64}, {"VK_NUMPAD5", 0x65}, {"VK_NUMPAD6", 0x66}, {"VK_NUMPAD7", 0x67}, {"VK_NUMPAD8", 0x68},
    {"VK_NUMPAD9", 0x69}, {"VK_MULTIPLY", 0x6A}, {"VK_ADD", 0x6B}, {"VK_SEPARATOR", 0x6C}, {"VK_SUBTRACT", 0x6D},
    {"VK_DECIMAL", 0x6E}, {"VK_DIVIDE", 0x6F}, {"VK_F1", 0x70}, {"VK_F2", 0x71}, {"VK_F3", 0x72},
    {"VK_F4", 0x73}, {"VK_F5", 0x74}, {"VK_F6", 0x75}, {"VK_F7", 0x76}, {"VK_F8", 0x77}, {"VK_F9", 0x78},
    {"VK_F10", 0x79}, {"VK_F11", 0x7A}, {"VK_F12", 0x7B}, {"VK_F13", 0x7C}, {"VK_F14", 0x7D}, {"VK_F15", 0x7E},
    {"VK_F16", 0x7F}, {"VK_F17", 0x80}, {"VK_F18", 0x81}, {"VK_F19", 0x82}, {"VK_F20", 0x83}, {"VK_F21", 0x84},
    {"VK_F22", 0x85}, {"VK_F23", 0x86}, {"VK_F24", 0x87}, {"VK_NUMLOCK", 0x90}, {"VK_SCROLL", 0x91},
    {"VK_LSHIFT", 0xA0}, {"VK_RSHIFT", 0xA1}, {"VK_LCONTROL", 0xA2}, {"VK_RCONTROL", 0xA3}, {"VK_LMENU", 0xA4},
    {"VK_RMENU", 0xA5}, {"VK_OEM_1", 0xBA}, {"VK_OEM_PLUS", 0xBB}, {"VK_OEM_COMMA", 0xBC},
    {"VK_OEM_MINUS", 0xBD}, {"VK_OEM_PERIOD", 0xBE}, {"VK_OEM_2", 0xBF}, {"VK_OEM_3", 0xC0}, {"VK_OEM_4", 0xDB},
    {"VK_OEM_5", 0xDC}, {"VK_OEM_6", 0xDD}, {"VK_OEM_7", 0xDE}, {"VK_OEM_8", 0xDF}, {"VK_OEM_AX", 0xE1},
    {"VK_OEM_102", 0xE2}, {"VK_ICO_HELP", 0xE3}, {"VK_ICO_00", 0xE4}, {"VK_PROCESSKEY", 0xE5},
    {"VK_ICO_CLEAR", 0xE6}, {"VK_OEM_RESET", 0xE9}, {"VK_OEM_JUMP", 0xEA}, {"VK_OEM_PA1", 0xEB},
    {"VK_OEM_PA2", 0xEC}, {"VK_OEM_PA3", 0xED}, {"VK_OEM_WSCTRL", 0xEE}, {"VK_OEM_CUSEL", 0xEF},
    {"VK_OEM_ATTN", 0xF0}, {"VK_OEM_FINISH", 0xF1}, {"VK_OEM_COPY", 0xF2}, {"VK_OEM_AUTO", 0xF3},
    {"VK_OEM_ENLW", 0xF4}, {"VK_OEM_BACKTAB", 0xF5}, {"VK_ATTN", 0xF6}, {"VK_CRSEL", 0xF7}, {"VK_EXSEL", 0xF8},
    {"VK_EREOF", 0xF9}, {"VK_PLAY", 0xFA}, {"VK_ZOOM", 0xFB}, {"VK_NONAME", 0xFC}, {"VK_PA1", 0xFD},
    {"VK_OEM_CLEAR", 0xFE},
};

// The codes are not positions in the array: GK_SKIP stands third and has code 4. The search goes
// by name, so entries may stand in any order, but their number must match kGameKeyNameCount: one
// too many does not compile, and one too few leaves a null name that the comparison in CodeOf
// cannot take.
const ScriptKeyName GameKeyNameTable[kGameKeyNameCount] = {
    {"GK_OK", 0}, {"GK_NO", 1}, {"GK_SKIP", 4}, {"GK_PAGEUP", 2}, {"GK_PAGEDOWN", 3},
};

namespace {

// Takes the table by reference so that N is deduced from it, which lets one function serve tables
// of 166 and 5 entries without a length argument.
template <int N>
int CodeOf(const ScriptKeyName (&table)[N], const std::string& name) {
    for (const ScriptKeyName& entry : table) {
        // Compares the text, not the pointers, because one side is a std::string; "vk_return" does
        // not match "VK_RETURN".
        if (name == entry.name) return entry.code;
    }
    return 0;
}

}  // namespace

// The lowest code in this table is 0x01, so a result of 0 can only mean an unknown name:
// "VK_RETURN" gives 13, "VK_ENTER" gives 0.
int VirtualKeyCodeOfName(const std::string& name) { return CodeOf(VirtualKeyNameTable, name); }
// Here 0 is also the code of GK_OK, so the result alone does not tell that key from an unknown
// name.
int GameKeyOfName(const std::string& name) { return CodeOf(GameKeyNameTable, name); }

}  // namespace DuruZudo
