#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// The link between two processes: this test program runs again as the game
// (one of the disabled tests below, asked for by name) while the test, in
// the tool's place, reads the machine-wide block and its mutex.  The block
// carries a tag after its name, so that test programs running side by side
// never meet in it.
namespace {

constexpr const char* kTagVariable = "GLOAM_SCRIPT_TOOL_TEST_TAG";
constexpr const char* kToolScript = "scr\\FromTool.txt";
constexpr int kGameSteps = 1000;
constexpr int kCounts = 2000;
// In the parts of the block the game leaves alone.
constexpr uint32_t kToolSaw = 0;
constexpr uint32_t kCounter = 300;
constexpr uint32_t kReady[2] = {400, 401};

std::string g_Tag;

class TaggedSharedBlock : public IShareBlock {
public:
    bool Create(const std::string& name, uint32_t size) override { return m_Block.Create(name + g_Tag, size); }
    uint8_t* Map() override { return m_Block.Map(); }
    void Unmap() override { m_Block.Unmap(); }

private:
    CSharedMemoryBlock m_Block;
};

std::unique_ptr<IShareBlock> MakeTaggedBlock() { return std::make_unique<TaggedSharedBlock>(); }

uint8_t ReadByte(CSharedMemoryBlock& block, uint32_t offset) {
    const uint8_t* view = block.Map();
    const uint8_t value = view != nullptr ? view[offset] : 0;
    block.Unmap();
    return value;
}

std::string StepScript(int step) {
    char name[32];
    std::snprintf(name, sizeof name, "scr\\S%04d.txt", step);
    return name;
}

// Starts this program again running only `test`, with `tag` in its
// environment and its standard output dropped; its pid, or -1.
pid_t SpawnRole(const std::string& test, const std::string& tag) {
    std::vector<char> exe(4096, '\0');
    if (readlink("/proc/self/exe", exe.data(), exe.size() - 1) <= 0) return -1;
    std::string filter = "--gtest_filter=" + test, disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
    // The child writes no test report of its own.
    std::vector<std::string> variables = {std::string(kTagVariable) + "=" + tag};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "GTEST_OUTPUT=", 13) != 0 && std::strncmp(*e, kTagVariable, std::strlen(kTagVariable)) != 0)
            variables.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, exe.data(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// Waits for the child (a hang guard only), running `meanwhile` over and over
// until it has ended; its exit status, or -1 when it had to be killed.
template <class F>
int WaitForRole(pid_t pid, F meanwhile) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        meanwhile();
        std::this_thread::yield();
    }
}

// Whether the tool may see these bytes at some moment of the game's run: the
// running flag set, the tool-mode flag too once the game reports steps, and a
// name and serial from one step (the serial of a step follows its name),
// never a name half written; `progress` (tool mode, name step and serial)
// never goes back.
::testing::AssertionResult SeenMidRun(const std::string& bytes, int* progress) {
    const int toolMode = bytes[Block::kToolMode];
    if (bytes[Block::kGameRunning] != 1 || (toolMode != 0 && toolMode != 1)) {
        return ::testing::AssertionFailure() << "flags " << int(bytes[Block::kGameRunning]) << " " << toolMode;
    }
    const std::string field = bytes.substr(Block::kScriptName, Block::kScriptNameSize);
    const std::string name = field.substr(0, field.find('\0'));
    const int serial = static_cast<int>(os::le::Read32(bytes.data() + Block::kSerial));
    int step = 0;
    if (name != kToolScript && (std::sscanf(name.c_str(), "scr\\S%4d.txt", &step) != 1 || StepScript(step) != name)) {
        return ::testing::AssertionFailure() << "a name half written: \"" << name << "\"";
    }
    if (serial != step && serial != step - 1) {
        return ::testing::AssertionFailure() << "serial " << serial << " with the name of step " << step;
    }
    if (step > 0 && toolMode == 0) return ::testing::AssertionFailure() << "step " << step << " out of tool mode";
    if (toolMode + step + serial < *progress) return ::testing::AssertionFailure() << "went back to step " << step;
    *progress = toolMode + step + serial;
    return ::testing::AssertionSuccess();
}

// The game's side, run by TheToolFollowsTheGameInAnotherProcess.
TEST(ScriptToolLink, DISABLED_GameSide) {
    const char* tag = std::getenv(kTagVariable);
    if (tag == nullptr) GTEST_SKIP() << "run by the tool's side";
    g_Tag = tag;
    SetShareBlockMaker(&MakeTaggedBlock);
    {
        CommandLine line("Gloamer SCRIPT_TOOL_EXECUTE");
        CScriptToolHelper helper;
        helper.CheckToolMode();
        ASSERT_TRUE(helper.IsToolMode());
        EXPECT_EQ(helper.GetToolScriptName(), kToolScript);
        CSharedMemoryBlock sign;
        ASSERT_TRUE(sign.Create(std::string(Block::kName) + tag, Block::kSize));
        for (int step = 1; step <= kGameSteps; ++step) {
            helper.NotifyScript(StepScript(step));
            helper.NotifySerial(static_cast<uint32_t>(step));
            if (step != kGameSteps / 2) continue;
            // Halfway, until the tool has seen the game running (a hang
            // guard only).
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (ReadByte(sign, kToolSaw) == 0) {
                ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the tool never looked";
            }
        }
    }
    SetShareBlockMaker(&MakeInProcessShareBlock);
}

TEST(ScriptToolLink, TheToolFollowsTheGameInAnotherProcess) {
    g_Tag = "Test" + std::to_string(getpid());
    CSharedMemoryBlock tool;
    ASSERT_TRUE(tool.Create(std::string(Block::kName) + g_Tag, Block::kSize));
    auto read = [&] {
        uint8_t* view = tool.Map();
        std::string bytes(reinterpret_cast<char*>(view), Block::kSize);
        tool.Unmap();
        return bytes;
    };
    uint8_t* view = tool.Map();
    ASSERT_NE(view, nullptr);
    std::strcpy(reinterpret_cast<char*>(view + Block::kScriptName), kToolScript);
    tool.Unmap();

    const pid_t game = SpawnRole("ScriptToolLink.DISABLED_GameSide", g_Tag);
    ASSERT_GT(game, 0);
    int progress = 0, bad = 0;
    const int status = WaitForRole(game, [&] {
        const std::string bytes = read();
        if (bytes[Block::kGameRunning] == 0) return;  // not yet, or no more
        const auto seen = SeenMidRun(bytes, &progress);
        if (!seen && bad++ < 5) ADD_FAILURE() << seen.message();
        // Halfway the game waits for a sign that it was seen running.
        if (progress > kGameSteps && bytes[kToolSaw] == 0) {
            uint8_t* view = tool.Map();
            view[kToolSaw] = 1;
            tool.Unmap();
        }
    });
    ASSERT_EQ(status, 0) << "the game's side failed";
    // At its end the game left its last step and its shutdown in the block.
    const std::string bytes = read();
    EXPECT_EQ(bytes[Block::kGameRunning], 0);
    EXPECT_EQ(bytes[Block::kToolMode], 1);
    EXPECT_EQ(bytes[Block::kShutdown], 1);
    EXPECT_EQ(bytes[Block::kShutdown2], 1);
    EXPECT_EQ(std::string(bytes.data() + Block::kScriptName), StepScript(kGameSteps));
    EXPECT_EQ(os::le::Read32(bytes.data() + Block::kSerial), static_cast<uint32_t>(kGameSteps));
}

// Counts up a number in the block: read, give the processor away, write
// back one more, all under the mutex.  Counter `side` (0 or 1) first says it
// is ready and waits for the other (a hang guard only), so that the two
// count at the same time.
void CountUnderTheMutex(CSharedMemoryBlock& block, int side) {
    uint8_t* ready = block.Map();
    if (ready == nullptr) return;
    ready[kReady[side]] = 1;
    block.Unmap();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadByte(block, kReady[1 - side]) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) return;
    }
    for (int i = 0; i < kCounts; ++i) {
        uint8_t* view = block.Map();
        if (view == nullptr) return;
        const uint32_t value = os::le::Read32(view + kCounter);
        std::this_thread::yield();
        os::le::Write32(view + kCounter, value + 1);
        block.Unmap();
    }
}

// The other counter, run by TheMutexHoldsAcrossProcesses.
TEST(ScriptToolLink, DISABLED_CounterSide) {
    const char* tag = std::getenv(kTagVariable);
    if (tag == nullptr) GTEST_SKIP() << "run by the other counter";
    CSharedMemoryBlock block;
    ASSERT_TRUE(block.Create(std::string(Block::kName) + tag, Block::kSize));
    CountUnderTheMutex(block, 1);
}

// Two processes counting up the same number through the block lose no
// count: the mutex keeps each read and write back together.
TEST(ScriptToolLink, TheMutexHoldsAcrossProcesses) {
    const std::string tag = "Count" + std::to_string(getpid());
    CSharedMemoryBlock block;
    ASSERT_TRUE(block.Create(std::string(Block::kName) + tag, Block::kSize));
    const pid_t other = SpawnRole("ScriptToolLink.DISABLED_CounterSide", tag);
    ASSERT_GT(other, 0);
    int rounds = 0;
    const int status = WaitForRole(other, [&] {
        if (rounds++ == 0) CountUnderTheMutex(block, 0);
    });
    ASSERT_EQ(status, 0);
    uint8_t* view = block.Map();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(os::le::Read32(view + kCounter), 2u * kCounts);
    block.Unmap();
}

}  // namespace
