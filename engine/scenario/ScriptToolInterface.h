// The link with the outside scenario authoring tool: a named block of 544
// bytes shared by both programs, guarded by a named mutex.  The game reports
// there the scenario it plays, the serial of the command it runs, whether it
// runs in tool mode and when it shuts down.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/CriticalSection.h"
#include "engine/base/FileMapping.h"

namespace DuruZudo {

// A named shared block with its companion mutex (the block's name followed by
// "MutexName").  Map enters the mutex and gives the view, Unmap leaves it.
class IShareBlock {
public:
    // Creates the block or opens the existing one of that name.
    virtual bool Create(const std::string& name, uint32_t size) = 0;
    // The view, null on failure (then the mutex is not held).
    virtual uint8_t* Map() = 0;
    virtual void Unmap() = 0;
    virtual ~IShareBlock() = default;
};

// A block shared by the objects of this process that open the same name; it
// lives while one of them is open, as a named mapping does.
class CInProcessShareBlock : public IShareBlock {
public:
    CInProcessShareBlock();
    ~CInProcessShareBlock() override;
    bool Create(const std::string& name, uint32_t size) override;
    uint8_t* Map() override;
    void Unmap() override;

    struct Shared;

private:
    std::shared_ptr<Shared> m_Shared;
    bool m_Mapped = false;
};

// The machine-wide named block that the outside tool sees (shared memory with
// its named companion mutex).
class CSharedMemoryBlock : public IShareBlock {
public:
    CSharedMemoryBlock();
    ~CSharedMemoryBlock() override;
    bool Create(const std::string& name, uint32_t size) override;
    uint8_t* Map() override;
    void Unmap() override;

private:
    std::unique_ptr<TovoGameSDK4th::Base::File::CFileMapping> m_Mapping;
};

std::unique_ptr<IShareBlock> MakeSharedMemoryBlock();
std::unique_ptr<IShareBlock> MakeInProcessShareBlock();

// Which block the link opens; null restores the default, the machine-wide
// shared memory.
using ShareBlockMaker = std::unique_ptr<IShareBlock> (*)();
void SetShareBlockMaker(ShareBlockMaker maker);

namespace ScriptToolBlock {
constexpr const char* kName = "ScriptToolInterfaceShareMapping";
constexpr uint32_t kSize = 544;
constexpr uint32_t kGameRunning = 1;
constexpr uint32_t kScriptName = 4;
constexpr uint32_t kScriptNameSize = 260;  // with its NUL
constexpr uint32_t kSerial = 264;
constexpr uint32_t kToolMode = 268;
constexpr uint32_t kShutdown = 269;
constexpr uint32_t kShutdown2 = 542;
}  // namespace ScriptToolBlock

class CScriptToolInterface {
public:
    CScriptToolInterface();
    virtual ~CScriptToolInterface();
    CScriptToolInterface(const CScriptToolInterface&) = delete;
    CScriptToolInterface& operator=(const CScriptToolInterface&) = delete;

protected:
    std::unique_ptr<IShareBlock> m_Mapping;
    bool m_Created = false;
};

// The game's side: "game running" while it exists.
class CScriptToolInterfaceClient : public CScriptToolInterface {
public:
    CScriptToolInterfaceClient();
    ~CScriptToolInterfaceClient() override;

    // Maps the view under the mutex; false when the block is unusable.
    bool Map();
    void Unmap();
    uint8_t* GetView() const { return m_View; }

private:
    uint8_t* m_View = nullptr;
};

class CScriptToolHelper {
public:
    // The process-wide helper, built on first use.
    static CScriptToolHelper* GetInstance();

    CScriptToolHelper() = default;
    virtual ~CScriptToolHelper();
    CScriptToolHelper(const CScriptToolHelper&) = delete;
    CScriptToolHelper& operator=(const CScriptToolHelper&) = delete;

    // Tool mode: the first command-line word is "SCRIPT_TOOL_EXECUTE" and the
    // block can be mapped.
    void CheckToolMode();
    bool IsToolMode() const { return m_ToolMode; }
    void NotifyScript(const std::string& name);
    void NotifySerial(uint32_t serial);
    std::string GetToolScriptName();
    bool HasToolArgs() const;
    std::string GetToolArg(int index) const;
    int GetToolArgCount() const;

private:
    // Runs `write` on the mapped view in tool mode.
    template <class Write>
    void _WriteInToolMode(Write write);

    TovoGameSDK4th::Base::Thread::CCriticalSection m_Lock;
    CScriptToolInterfaceClient m_Client;
    bool m_ToolMode = false;
};

}  // namespace DuruZudo
