// Reading demo game folders the way the game does: the current directory is
// the game's folder and every name goes through the engine's file layer
// (loose files, single-file archives, folder archives).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/base/File.h"
#include "engine/graphics/ImageFile.h"
#include "engine/sound/AudioFile.h"
#include "support/TempDir.h"

namespace demo_test {

namespace File = TovoGameSDK4th::Base::File;
namespace Graphics2D = TovoGameSDK4th::Base::Graphics::Graphics2D;
namespace Sound = TovoGameSDK4th::Base::Sound;

// The folder the build wrote.
inline std::filesystem::path BuiltGame() { return GLOAM_DEMO_DIR; }

// The bytes of a game file through the file layer; false when it does not load.
inline bool LoadBytes(const std::string& gamePath, std::string* bytes) {
    File::CFile file;
    if (file.Load(gamePath) != 1) return false;
    bytes->assign(file.GetSize(), '\0');
    return bytes->empty() || file.Read(bytes->data(), static_cast<uint32_t>(bytes->size()), 1) == 1;
}

inline bool Loads(const std::string& gamePath) {
    std::string ignored;
    return LoadBytes(gamePath, &ignored);
}

// Runs the test body with a game folder as the current directory.
class GameFolderTest : public ::testing::Test {
protected:
    void Enter(const std::filesystem::path& folder) {
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        m_Inside.emplace(folder.string());
    }

private:
    std::optional<ScopedCurrentDirectory> m_Inside;
};

}  // namespace demo_test
