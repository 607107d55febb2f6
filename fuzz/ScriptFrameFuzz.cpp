// The script frame running a fuzzed scene script with the game's script
// functions bound, on the headless device and the virtual clock, for a
// bounded number of frames; every machine's instructions bounded.
//
// The input is up to two parts: the scene script ("pg\fuzz.txt", started at
// its function scene), and bytes that give the arguments of a call of every
// function the frame binds into a scene's machine.  With the second part
// the frame starts on a generated scene that makes those calls, then jumps
// to the fuzzed script.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/base/AppManager.h"
#include "engine/base/Keyboard.h"
#include "engine/base/Mouse.h"
#include "engine/base/VirtualKey.h"
#include "engine/graphics/Direct3D8.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "engine/scriptframe/GameScript.h"
#include "engine/scriptframe/Squirrel.h"
#include "fuzz/FrameReset.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/HeadlessGame.h"
#include "squirrel/Vm.h"

namespace {

using namespace DuruZudo;

// Instructions a machine may run in its whole life: far more than a scene
// takes for the frames below.
constexpr int64_t kStepLimit = 100000;
constexpr int kFrames = 36;
// Every frame updates; every third one is drawn as well.
constexpr int kDrawEvery = 3;

// Names in the root table of the machine.
std::set<std::string> RootNames(HSQUIRRELVM v) {
    std::set<std::string> names;
    sq_pushroottable(v);
    sq_pushnull(v);
    while (SQ_SUCCEEDED(sq_next(v, -2))) {
        const SQChar* name = nullptr;
        if (sq_gettype(v, -2) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, -2, &name))) names.insert(name);
        sq_pop(v, 2);
    }
    sq_pop(v, 2);
    return names;
}

// What a scene's machine has beyond a bare one: the functions the scene
// object and the frame bind, as their own registration makes them.
std::vector<std::string> BoundNames(CGameFrameWithScript& frame) {
    CSquirrel bare;
    CGameScript scene;
    if (!bare.Open(1024) || !scene.Initialize(1024)) return {};
    frame.RegisterFunctions(&scene);
    const std::set<std::string> base = RootNames(bare.GetVM());
    std::vector<std::string> bound;
    for (const std::string& name : RootNames(scene.GetSquirrel()->GetVM())) {
        if (base.count(name) == 0) bound.push_back(name);
    }
    return bound;
}

// ---- the generated calls ----

// Reads the argument bytes; zeros once they are used up.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : m_Bytes(bytes) {}
    uint8_t Next() { return m_At < m_Bytes.size() ? uint8_t(m_Bytes[m_At++]) : 0; }
    uint32_t Next32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | Next();
        return value;
    }

private:
    std::string_view m_Bytes;
    size_t m_At = 0;
};

// Integers written so that the 32-bit machine reads them without a
// literal it cannot hold.
std::string IntegerText(int64_t value) {
    if (value == INT32_MIN) return "(-2147483647 - 1)";
    std::string text(1, '(');
    text += std::to_string(value);
    text += ')';
    return text;
}

constexpr int64_t kExtremeIntegers[] = {INT32_MIN, INT32_MAX, -1, 0, 1, 2, 255, 256, 1000, 10000,
                                        99999, 100000, -100000, 65535, 1 << 24, -(1 << 24), INT32_MIN + 1, INT32_MAX - 1};
constexpr const char* kFloats[] = {"0.0", "0.5", "-1.0", "1.5", "100.0", "1e30", "-1e30", "1e-30",
                                   "(1e38 * 10.0)", "(-1e38 * 10.0)", "((1e38 * 10.0) - (1e38 * 10.0))"};
// Names the functions know: pictures and sounds of the workspace, scene
// kinds, transitions, keys and scenarios.
constexpr const char* kWords[] = {"",          "a.bmp",         "cells.bmp",     "button.bmp",
                                  "s.wav",     "bgm\\bgm01.ogg", "missing.bmp",   "Config",
                                  "Save",      "Load",          "CgView",        "SoundView",
                                  "PlayView",  "CgView_Inner",  "Talk",          "Clear_JumpTitleScene",
                                  "Trans_Fade", "Trans_None",   "VK_ESCAPE",     "VK_SPACE",
                                  "pg\\fuzz.txt", "scr\\S0010.txt", "DECIDE",   "CANCEL"};

// A verbatim string of raw bytes (no NUL; quotes doubled).  The names
// below are verbatim strings too: their backslashes stay.
std::string RawString(ByteReader& in) {
    std::string text = "@\"";
    for (int n = in.Next() % 32; n > 0; --n) {
        const char c = char(std::max<uint8_t>(in.Next(), 1));
        text += c;
        if (c == '"') text += c;
    }
    return text + "\"";
}

std::string Argument(ByteReader& in) {
    switch (in.Next() % 8) {
        case 0: return IntegerText(in.Next() % 8);  // the ids of the objects made first
        case 1: return IntegerText(kExtremeIntegers[in.Next() % std::size(kExtremeIntegers)]);
        case 2: return IntegerText(int32_t(in.Next32()));
        case 3: return kFloats[in.Next() % std::size(kFloats)];
        case 4: return std::string("@\"") + kWords[in.Next() % std::size(kWords)] + "\"";
        case 5: return RawString(in);
        case 6: return "null";
        default: break;
    }
    constexpr const char* kOthers[] = {"{}", "[1, 2]", "true", "false", "{a = 1}", "[]"};
    return kOthers[in.Next() % std::size(kOthers)];
}

// The scene that makes a few objects for the calls to find, then calls
// every function once with arguments from the bytes (a frame passing every
// few calls) and jumps to the next script.
std::string CallsScript(const std::vector<std::string>& functions, std::string_view bytes, const std::string& next) {
    ByteReader in(bytes);
    std::string body =
        "  LoadSprite(0, \"a.bmp\", false); LoadDivideSprite(1, \"cells.bmp\", false, 2, 3);\n"
        "  LoadButtonSprite(2, 1, \"button.bmp\", false, 1, 3, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0);\n"
        "  LoadSound(3, \"s.wav\", 0); CreateCounter(4, 0);\n";
    int calls = 0;
    for (const std::string& name : functions) {
        if (name == "Suspend") continue;
        std::string arguments;
        for (int n = in.Next() % 17; n > 0; --n) arguments += (arguments.empty() ? "" : ", ") + Argument(in);
        body += "  try { " + name + "(" + arguments + "); } catch (e) {}\n";
        if (++calls % 8 == 0) body += "  Suspend();\n";
    }
    return "function scene()\n{\n" + body + "  JumpScene(@\"" + next + "\", \"Trans_None\", 0);\n}\n";
}

// The frame and what it is given, made once (fuzz/FrameReset.h): each
// input starts its script on the frame put back as a first run finds it.
struct Stage {
    Stage() {
        frame.SetDrawFrame(&draw);
        frame.SetKeyboard(&keyboard);
        frame.SetMouse(&mouse);
        frame.SetVirtualKey(&keys);
        bound = BoundNames(frame);
        // The device goes before the Direct3D manager does at exit (made
        // after it, so its handler runs first): the manager's own end would
        // release the device's textures through itself while it goes.
        std::atexit([] {
            if (HWND window = TovoGameSDK4th::Base::AppFrame::GetCurrentHWnd()) {
                TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DManager::Release(window);
            }
        });
    }

    TovoGameSDK4th::Base::Input::CKeyboard keyboard;
    TovoGameSDK4th::Base::Input::CMouse mouse;
    TovoGameSDK4th::Base::Input::CVirtualKey keys;
    TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame draw;
    CGameFrameWithScript frame;
    std::vector<std::string> bound;
};

void RunFrames(gloam::fuzz::HeadlessGame& game, Stage& stage) {
    for (int i = 0; i < kFrames; ++i) {
        stage.keyboard.Update();
        stage.mouse.Update();
        game.Frame(stage.draw, stage.frame, i % kDrawEvery == kDrawEvery - 1);
    }
}

}  // namespace

// A game's frames reach thousands of features: libFuzzer's plain schedule
// spares the look-up of every rare one in every run.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    gloam::fuzz::PreferPlainSchedule(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gloam::fuzz::HeadlessGame& game = gloam::fuzz::HeadlessGame::Get();
    // Never destroyed, as the game it runs on: its threads wait on the
    // game's clock to the end.
    static Stage& stage = *new Stage;
    gloam::fuzz::BeginFrameInput(stage.frame);
    const std::vector<std::string_view> parts = gloam::fuzz::SplitParts(data, size, 2);
    gloam::fuzz::WriteFile("pg/fuzz.txt", parts[0]);
    if (parts[1].empty()) {
        stage.frame.SetStartScript("pg\\fuzz.txt", "scene");
    } else {
        gloam::fuzz::WriteFile("pg/calls.txt", CallsScript(stage.bound, parts[1], "pg\\fuzz.txt"));
        stage.frame.SetStartScript("pg\\calls.txt", "scene");
    }
    SetDefaultStepLimit(kStepLimit);
    stage.frame.Start();
    RunFrames(game, stage);
    if (gloam::fuzz::StateDigestWanted()) gloam::fuzz::NoteStateDigest(gloam::fuzz::FrameDigest(stage.frame));
    gloam::fuzz::EndFrameInput(stage.frame);
    SetDefaultStepLimit(0);
    return 0;
}
