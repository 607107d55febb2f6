// Fixtures of the script frame tests: a keyboard and a mouse driven by the
// test, and a scene script object on the headless device whose script can
// check its own results through a Check native.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Keyboard.h"
#include "engine/base/Mouse.h"
#include "engine/base/VirtualKey.h"
#include "engine/pixel/MulTable.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scriptframe/GameScript.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace gloam::testing {

// Keys held in the latest poll and in the one before.
class FakeKeys {
public:
    void Poll(std::set<int> held) {
        before = now;
        now = std::move(held);
    }
    bool Press(int c) const { return now.count(c) != 0; }
    bool Push(int c) const { return now.count(c) != 0 && before.count(c) == 0; }
    bool Release(int c) const { return now.count(c) == 0 && before.count(c) != 0; }
    std::set<int> now, before;
};

class FakeKeyboard : public TovoGameSDK4th::Base::Input::IKeyboard, public FakeKeys {
public:
    bool Update() override { return true; }
    bool IsPress(int c) override { return Press(c); }
    bool IsPush(int c) override { return Push(c); }
    bool IsRelease(int c) override { return Release(c); }
    int GetState(int c) override { return Press(c) ? 0x80 : 0; }
    void Lock(int) override {}
    void LockFrames(int) override {}
    bool IsLocked() override { return false; }
    bool IsAvailable() override { return true; }
};

// Codes 0 left, 1 right, 2 middle.
class FakeMouse : public TovoGameSDK4th::Base::Input::IMouse, public FakeKeys {
public:
    bool Update() override { return true; }
    bool IsPress(int c) override { return Press(c); }
    bool IsPush(int c) override { return Push(c); }
    bool IsRelease(int c) override { return Release(c); }
    bool SetCursorPos(POINT p) override {
        pos = p;
        return true;
    }
    bool SetCursorPosXY(int x, int y) override { return SetCursorPos(POINT{x, y}); }
    void GetCursorPos(POINT* p) override { *p = pos; }
    void GetCursorPosXY(int* x, int* y) override {
        *x = pos.x;
        *y = pos.y;
    }
    bool IsLeftPress() override { return Press(0); }
    bool IsRightPress() override { return Press(1); }
    bool IsMiddlePress() override { return Press(2); }
    bool IsLeftPush() override { return Push(0); }
    bool IsRightPush() override { return Push(1); }
    bool IsMiddlePush() override { return Push(2); }
    bool IsLeftRelease() override { return Release(0); }
    bool IsRightRelease() override { return Release(1); }
    bool IsMiddleRelease() override { return Release(2); }
    int GetWheel() override { return 0; }
    void Lock(int) override {}
    void LockFrames(int polls) override {
        lockedFrames = static_cast<uint32_t>(polls);
        locked = polls != 0;
        ++lockCalls;
    }
    bool IsLocked() override { return locked; }
    // As the device's lock: one of n polls ends on the (n + 1)th poll (a
    // negative n counts as the unsigned number it is).
    void Poll(std::set<int> held) {
        if (locked && lockedFrames-- == 0) locked = false;
        FakeKeys::Poll(std::move(held));
    }
    bool IsAvailable() override { return true; }
    POINT pos{0, 0};
    uint32_t lockedFrames = 0;
    bool locked = false;
    int lockCalls = 0;
};

// What a script reports through Check(condition, label).
class CheckRecorder {
public:
    int Check(DuruZudo::CSquirrel& sq) {
        ++checks;
        if (!sq.GetBool(0)) failures.push_back(sq.GetString(1));
        return 0;
    }
    int checks = 0;
    std::vector<std::string> failures;
};

// A scene script object over the 64 x 48 headless device, with the
// temporary folder as the current directory: "a.bmp" 8 x 4, "cells.bmp"
// 8 x 6 (2 x 3 cells of 4 x 2) and "button.bmp" 4 x 6 (1 x 3 cells).
class GameScriptTest : public TextureFixtureT<64, 48> {
protected:
    void SetUp() override {
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        TextureFixtureT::SetUp();
        m_Here.emplace(dir.Path());
        BmpSpec image;
        image.width = 8;
        image.height = 4;
        dir.Write("a.bmp", MakeBmp(image));
        image.height = 6;
        dir.Write("cells.bmp", MakeBmp(image));
        image.width = 4;
        dir.Write("button.bmp", MakeBmp(image));
        keys.Bind(0, &mouse, 0);
        keys.Bind(1, &mouse, 1);
        keys.Bind(4, &keyboard, 0x11);
        MakeScript();
    }
    void TearDown() override {
        script.reset();
        m_Here.reset();
        TextureFixtureT::TearDown();
    }
    void MakeScript() {
        script = std::make_unique<DuruZudo::CGameScript>();
        script->SetKeyboard(&keyboard);
        script->SetMouse(&mouse);
        script->SetVirtualKey(&keys);
        script->SetConfigData(&config);
        script->SetTexturePool(&pool);
        ASSERT_TRUE(script->Initialize(1024));
        script->GetSquirrel()->RegisterFunction<CheckRecorder>("Check", &CheckRecorder::Check, &recorder);
    }
    // Writes the text as a script file and loads it.
    bool Load(const std::string& text, const std::string& name = "test.txt") {
        dir.Write(name, text);
        return script->LoadScript(name);
    }
    // One frame of the script object: input first, as the game polls it.
    void Frame() { script->Update(); }

    FakeKeyboard keyboard;
    FakeMouse mouse;
    TovoGameSDK4th::Base::Input::CVirtualKey keys;
    DuruZudo::CConfigData config;
    DuruZudo::CTexturePool pool;
    CheckRecorder recorder;
    std::unique_ptr<DuruZudo::CGameScript> script;

private:
    std::optional<ScopedCurrentDirectory> m_Here;
};

}  // namespace gloam::testing
