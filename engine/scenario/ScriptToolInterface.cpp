/*
 * Reports the state of the running game through a named shared block that another program can
 * read. CScriptToolHelper takes its own lock, then the client maps the block, which enters the
 * block's mutex; the bytes are written and the block is unmapped again. CheckToolMode has to
 * succeed before the helper's notifications write anything, while the client sets its running flag
 * in either mode. The kind of block is chosen when the interface is constructed, so
 * SetShareBlockMaker must be called before the helper is first used.
 */
#include "engine/scenario/ScriptToolInterface.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "engine/base/AppInitializer.h"
#include "engine/base/DebugLog.h"
#include "engine/base/Singleton.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::DebugLog;
using TovoGameSDK4th::Base::Thread::CCriticalLock;
namespace AppFrame = TovoGameSDK4th::Base::AppFrame;
namespace Block = ScriptToolBlock;

// --- in-process block ---

struct CInProcessShareBlock::Shared {
    std::vector<uint8_t> bytes;
    // Recursive, so one thread can map the same block through two objects without blocking itself.
    std::recursive_mutex mutex;  // the companion mutex
};

namespace {

struct Registry {
    std::mutex lock;
    // Weak, so the registry does not keep a block alive; the name stays in the map after its block
    // is gone.
    std::map<std::string, std::weak_ptr<CInProcessShareBlock::Shared>> blocks;
};

Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

std::atomic<ShareBlockMaker> g_Maker{nullptr};

}  // namespace

CInProcessShareBlock::CInProcessShareBlock() = default;

CInProcessShareBlock::~CInProcessShareBlock() {
    // The mutex has to be left before the hold is dropped, since dropping the last hold destroys
    // it.
    if (m_Mapped) Unmap();
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    m_Shared.reset();
}

bool CInProcessShareBlock::Create(const std::string& name, uint32_t size) {
    // One object opens one block: a second Create fails and leaves the first block open.
    if (m_Shared != nullptr || size == 0) return false;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    std::weak_ptr<Shared>& slot = registry.blocks[name];
    // For a new name, or one whose block has died, this gives null and a zeroed block is made. If
    // a 544-byte block is alive, asking for 544 or 100 opens it and asking for 600 fails.
    m_Shared = slot.lock();
    if (m_Shared == nullptr) {
        m_Shared = std::make_shared<Shared>();
        m_Shared->bytes.assign(size, 0);
        slot = m_Shared;
    }
    // An existing block is opened at its own size; a larger view is refused.
    if (m_Shared->bytes.size() < size) {
        m_Shared.reset();
        return false;
    }
    return true;
}

uint8_t* CInProcessShareBlock::Map() {
    // A second Map on the same object gives null instead of locking again, so one Unmap always
    // balances one Map. Otherwise the call waits until other holders have unmapped.
    if (m_Shared == nullptr || m_Mapped) return nullptr;
    m_Shared->mutex.lock();
    m_Mapped = true;
    return m_Shared->bytes.data();
}

void CInProcessShareBlock::Unmap() {
    if (!m_Mapped) return;
    m_Mapped = false;
    // The mutex belongs to a thread, so Unmap must run on the thread that called Map.
    m_Shared->mutex.unlock();
}

std::unique_ptr<IShareBlock> MakeInProcessShareBlock() { return std::make_unique<CInProcessShareBlock>(); }

// --- machine-wide block ---

CSharedMemoryBlock::CSharedMemoryBlock()
    : m_Mapping(std::make_unique<TovoGameSDK4th::Base::File::CFileMapping>()) {}

CSharedMemoryBlock::~CSharedMemoryBlock() = default;

bool CSharedMemoryBlock::Create(const std::string& name, uint32_t size) {
    return m_Mapping->Create(name.c_str(), size);
}

uint8_t* CSharedMemoryBlock::Map() { return static_cast<uint8_t*>(m_Mapping->Map()); }

void CSharedMemoryBlock::Unmap() { m_Mapping->Unmap(); }

std::unique_ptr<IShareBlock> MakeSharedMemoryBlock() { return std::make_unique<CSharedMemoryBlock>(); }

void SetShareBlockMaker(ShareBlockMaker maker) { g_Maker = maker; }

// --- interface and client ---

CScriptToolInterface::CScriptToolInterface() {
    // Loaded once, so the pointer tested is the pointer called even if another thread sets a new
    // maker in between.
    const ShareBlockMaker maker = g_Maker.load();
    m_Mapping = maker ? maker() : MakeSharedMemoryBlock();
    // When this fails the object still exists, but the client's Map refuses from then on and every
    // write is skipped.
    m_Created = m_Mapping != nullptr && m_Mapping->Create(Block::kName, Block::kSize);
}

CScriptToolInterface::~CScriptToolInterface() = default;

CScriptToolInterfaceClient::CScriptToolInterfaceClient() {
    if (!Map()) return;
    m_View[Block::kGameRunning] = 1;
    Unmap();
}

CScriptToolInterfaceClient::~CScriptToolInterfaceClient() {
    // The base class still holds the block while this body runs, so it can be mapped one last
    // time.
    if (!Map()) return;
    m_View[Block::kGameRunning] = 0;
    Unmap();
}

bool CScriptToolInterfaceClient::Map() {
    // Nested mapping is refused; each successful Map needs its Unmap before the next one.
    if (!m_Created || m_View != nullptr) return false;
    m_View = m_Mapping->Map();
    return m_View != nullptr;
}

void CScriptToolInterfaceClient::Unmap() {
    if (m_View == nullptr) return;
    m_View = nullptr;
    m_Mapping->Unmap();
}

// --- helper ---

CScriptToolHelper* CScriptToolHelper::GetInstance() {
    return TovoGameSDK4th::Base::Thread::LazySingleton<CScriptToolHelper>::GetInstance();
}

CScriptToolHelper::~CScriptToolHelper() {
    // Runs before m_Client is destroyed, so in tool mode the shutdown flags are set first and the
    // running flag is cleared after them.
    _WriteInToolMode([](uint8_t* view) {
        view[Block::kShutdown] = 1;
        view[Block::kShutdown2] = 1;
    });
}

// The write runs with both m_Lock and the block's mutex held, so it should be short. It is skipped
// silently outside tool mode or when mapping fails. CheckToolMode calls this with m_Lock already
// held, which relies on that lock letting its owner enter again.
template <class Write>
void CScriptToolHelper::_WriteInToolMode(Write write) {
    CCriticalLock lock(m_Lock);
    if (!m_ToolMode || !m_Client.Map()) return;
    write(m_Client.GetView());
    m_Client.Unmap();
}

void CScriptToolHelper::CheckToolMode() {
    CCriticalLock lock(m_Lock);
    m_ToolMode = false;
    if (AppFrame::GetCommandLineArg(1) != "SCRIPT_TOOL_EXECUTE" || !m_Client.Map()) return;
    // The trial mapping must be undone first, and m_ToolMode set, or the write below would be
    // skipped.
    m_Client.Unmap();
    m_ToolMode = true;
    _WriteInToolMode([](uint8_t* view) { view[Block::kToolMode] = 1; });
}

void CScriptToolHelper::NotifyScript(const std::string& name) {
    // The field holds 259 bytes and a NUL.  A longer name is not cut (it
    // would name another file): the field is emptied instead.
    const bool fits = name.size() < Block::kScriptNameSize;
    if (!fits && m_ToolMode) {
        DebugLog(SJIS("CScriptToolHelper::NotifyScript() ファイル名が長すぎる[%s]"), name.c_str());
    }
    _WriteInToolMode([&](uint8_t* view) {
        uint8_t* field = view + Block::kScriptName;
        // Clearing the whole field removes the tail of a longer earlier name and supplies the NUL.
        std::memset(field, 0, Block::kScriptNameSize);
        if (fits) std::memcpy(field, name.data(), name.size());
    });
}

void CScriptToolHelper::NotifySerial(uint32_t serial) {
    // Fills bytes 264 to 267, ending just before the tool mode flag at 268.
    _WriteInToolMode([serial](uint8_t* view) { os::le::Write32(view + Block::kSerial, serial); });
}

std::string CScriptToolHelper::GetToolScriptName() {
    std::string name;
    // Uses the write path only to read; the name stays empty when the view cannot be had.
    _WriteInToolMode([&name](uint8_t* view) {
        // The tool may leave the field without a NUL: never read past it.
        const char* field = reinterpret_cast<const char*>(view + Block::kScriptName);
        name.assign(field, strnlen(field, Block::kScriptNameSize - 1));
    });
    return name;
}

// Tool arguments begin at word 2, after the mode word.
bool CScriptToolHelper::HasToolArgs() const { return AppFrame::GetCommandLineArgCount() > 2; }

std::string CScriptToolHelper::GetToolArg(int index) const {
    // Without this test an index of -1 would wrap round to word 1 and return the mode word.
    if (index < 0) return "";
    return AppFrame::GetCommandLineArg(static_cast<unsigned>(index) + 2);
}

int CScriptToolHelper::GetToolArgCount() const {
    // Counting stops at the first empty word, so an empty argument hides those after it.
    if (!HasToolArgs()) return 0;
    int count = 0;
    while (!GetToolArg(count).empty()) ++count;
    return count;
}

}  // namespace DuruZudo
