// What the fuzz targets that run game scenes share: a headless window with
// its software device registered as the thread's application, the virtual
// clock, message boxes answered unattended, the user data folder inside the
// workspace, and small stand-ins for the pictures and sounds the demo's
// scripts and the seed saves name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DuruZudo {
class ITask;
}
namespace TovoGameSDK4th::Base::Graphics::Graphics3D {
class CDirect3DDrawFrame;
}

namespace gloam::fuzz {

// Screen size of the headless device: small, so that frames draw fast.
constexpr int kScreenWidth = 200;
constexpr int kScreenHeight = 150;
// One frame of the virtual clock.
constexpr uint64_t kFrameMillis = 16;

// Set up on the first call, kept for the life of the process (the current
// directory is the workspace).
class HeadlessGame {
public:
    static HeadlessGame& Get();
    // Moves the virtual clock on by one frame.
    void Tick();
    // One frame of a scene: its update, its picture drawn when asked (the
    // drawing costs the most, and its paths are much the same from frame to
    // frame), then the clock moved on.
    void Frame(TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame& draw, DuruZudo::ITask& scene,
               bool drawn = true);

private:
    HeadlessGame();
    struct Parts;
    std::unique_ptr<Parts> m_Parts;
};

// Picture and sound stand-ins (engine paths relative to the workspace),
// written by HeadlessGame: the demo title's pictures, its music, the
// message window parts and the pictures and sounds of the seed saves.
const std::vector<std::string>& FixturePictures();
const std::vector<std::string>& FixtureSounds();

// A text file of the demo game's source folder ("pg/title.txt"); empty
// when it cannot be read.
std::string DemoText(const std::string& relative);

}  // namespace gloam::fuzz
