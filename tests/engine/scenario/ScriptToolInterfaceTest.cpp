#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/base/AppInitializer.h"
#include "engine/scenario/ScriptToolInterface.h"
#include "platform/os/CommandLine.h"
#include "platform/os/LittleEndian.h"
#include "support/TempDir.h"
#include "support/LogCapture.h"

using namespace DuruZudo;
namespace Block = DuruZudo::ScriptToolBlock;

namespace {

// Every test here talks to a block private to this process: test programs run
// side by side and must not meet in the machine-wide block.
class InProcessBlocks : public ::testing::Environment {
public:
    void SetUp() override { DuruZudo::SetShareBlockMaker(&DuruZudo::MakeInProcessShareBlock); }
    void TearDown() override { DuruZudo::SetShareBlockMaker(nullptr); }
};
::testing::Environment* const g_InProcessBlocks =
    ::testing::AddGlobalTestEnvironment(new InProcessBlocks);

// The outside tool's view of the block.
class ToolSide {
public:
    ToolSide() { EXPECT_TRUE(m_Block.Create(Block::kName, Block::kSize)); }
    std::string Bytes() {
        uint8_t* view = m_Block.Map();
        std::string copy(reinterpret_cast<char*>(view), Block::kSize);
        m_Block.Unmap();
        return copy;
    }
    uint8_t At(uint32_t offset) { return static_cast<uint8_t>(Bytes()[offset]); }
    void Write(uint32_t offset, const std::string& bytes) {
        uint8_t* view = m_Block.Map();
        std::memcpy(view + offset, bytes.data(), bytes.size());
        m_Block.Unmap();
    }

private:
    CInProcessShareBlock m_Block;
};

// Runs with a given command line through a start-up object.
class CommandLine {
public:
    explicit CommandLine(const std::string& text) : m_Cwd(m_Dir.Path()) {
        os::SetCommandLineText(text);
        m_Init = std::make_unique<TovoGameSDK4th::Base::AppFrame::CAppInitializer>(nullptr, nullptr, "", 1);
    }
    ~CommandLine() {
        m_Init.reset();
        os::SetCommandLineText("");
    }

private:
    TempDir m_Dir;
    ScopedCurrentDirectory m_Cwd;
    std::unique_ptr<TovoGameSDK4th::Base::AppFrame::CAppInitializer> m_Init;
};

TEST(ScriptToolInterface, WithoutToolModeOnlyTheRunningFlagIsWritten) {
    ToolSide tool;
    CommandLine line("Gloamer other");
    {
        CScriptToolHelper helper;
        EXPECT_EQ(tool.At(Block::kGameRunning), 1);
        helper.CheckToolMode();
        EXPECT_FALSE(helper.IsToolMode());
        helper.NotifyScript("scr\\S0010.txt");
        helper.NotifySerial(7);
        EXPECT_EQ(helper.GetToolScriptName(), "");
        EXPECT_FALSE(helper.HasToolArgs());
        EXPECT_EQ(helper.GetToolArgCount(), 0);
    }
    std::string expected(Block::kSize, '\0');
    EXPECT_EQ(tool.Bytes(), expected);
}

TEST(ScriptToolInterface, ToolModeReportsScriptSerialAndShutdown) {
    ToolSide tool;
    gloam::testing::LogCapture logs;
    CommandLine line("Gloamer SCRIPT_TOOL_EXECUTE first second");
    {
        CScriptToolHelper helper;
        helper.CheckToolMode();
        ASSERT_TRUE(helper.IsToolMode());
        EXPECT_EQ(tool.At(Block::kToolMode), 1);
        EXPECT_TRUE(helper.HasToolArgs());
        EXPECT_EQ(helper.GetToolArgCount(), 2);
        EXPECT_EQ(helper.GetToolArg(0), "first");
        EXPECT_EQ(helper.GetToolArg(2), "");

        helper.NotifyScript("scr\\S0010.txt");
        helper.NotifySerial(0x01020304u);
        std::string bytes = tool.Bytes();
        EXPECT_EQ(std::string(bytes.data() + Block::kScriptName), "scr\\S0010.txt");
        EXPECT_EQ(os::le::Read32(bytes.data() + Block::kSerial), 0x01020304u);
        EXPECT_EQ(helper.GetToolScriptName(), "scr\\S0010.txt");

        // A name the field cannot hold is not cut into another name.
        helper.NotifyScript(std::string(260, 'n'));
        EXPECT_EQ(tool.At(Block::kScriptName), 0);
        EXPECT_EQ(logs.Take().size(), 1u);
        helper.NotifyScript(std::string(259, 'n'));
        EXPECT_EQ(helper.GetToolScriptName(), std::string(259, 'n'));

        // A name the tool leaves without a NUL is read within the field.
        tool.Write(Block::kScriptName, std::string(260, 'x'));
        EXPECT_EQ(helper.GetToolScriptName(), std::string(259, 'x'));
        EXPECT_EQ(tool.At(Block::kShutdown), 0);
    }
    EXPECT_EQ(tool.At(Block::kGameRunning), 0);
    EXPECT_EQ(tool.At(Block::kShutdown), 1);
    EXPECT_EQ(tool.At(Block::kShutdown2), 1);
}

// A block that cannot be created.
class BrokenBlock : public IShareBlock {
public:
    bool Create(const std::string&, uint32_t) override { return false; }
    uint8_t* Map() override { return nullptr; }
    void Unmap() override {}
};

TEST(ScriptToolInterface, AnUnusableBlockLeavesToolModeOff) {
    SetShareBlockMaker([]() -> std::unique_ptr<IShareBlock> { return std::make_unique<BrokenBlock>(); });
    CommandLine line("Gloamer SCRIPT_TOOL_EXECUTE");
    {
        CScriptToolHelper helper;
        helper.CheckToolMode();
        EXPECT_FALSE(helper.IsToolMode());
        helper.NotifySerial(3);
    }
    SetShareBlockMaker(&MakeInProcessShareBlock);
}

TEST(ScriptToolInterface, TheProcessHelperIsOne) {
    EXPECT_EQ(CScriptToolHelper::GetInstance(), CScriptToolHelper::GetInstance());
    EXPECT_FALSE(CScriptToolHelper::GetInstance()->IsToolMode());
}

}  // namespace

namespace {

TEST(SharedMemoryBlock, IsSeenByTheNextHolder) {
    const std::string name = "GloamTestShareBlock" + std::to_string(getpid());
    DuruZudo::CSharedMemoryBlock writer;
    ASSERT_TRUE(writer.Create(name, 544));
    uint8_t* view = writer.Map();
    ASSERT_NE(view, nullptr);
    view[264] = 0x5A;
    writer.Unmap();

    DuruZudo::CSharedMemoryBlock reader;
    ASSERT_TRUE(reader.Create(name, 544));
    const uint8_t* seen = reader.Map();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen[264], 0x5A);
    reader.Unmap();
}

}  // namespace
