/*
 * Holds the program's start-up state and serves it to the rest of the engine. The CAppInitializer
 * constructor loads the settings, splits the process command line and publishes itself in
 * g_CurrentInitializer before it runs the start-up callbacks. The free accessors go through that
 * pointer without a lock and fall back to zero, an empty text or an empty script while it is null.
 * The destructor stops the threads and runs the shut-down callbacks before it clears the pointer,
 * so both can still read the settings.
 */
#include "engine/base/AppInitializer.h"

#include <algorithm>
#include <cstring>

#include "engine/base/AllocatorManager.h"  // links the engine's global allocator
#include "engine/base/DebugLog.h"
#include "engine/base/FPSTimer.h"
#include "engine/base/InitializerRegistry.h"
#include "engine/base/ProgramResources.h"
#include "engine/base/ScriptReader.h"
#include "engine/base/ThreadManager.h"
#include "engine/base/Utility.h"
#include "engine/pixel/MulTable.h"
#include "platform/os/CommandLine.h"

namespace TovoGameSDK4th::Base::AppFrame {

namespace {

// Not owned; the initializer built last is the one the accessors see.
CAppInitializer* g_CurrentInitializer = nullptr;

struct CounterSpec {
    const char* object;
    bool processInstance;  // instance is the program's process name
    const char* instance;
    const char* counter;
};

// The position is the counter's number: CounterValue(3) reads "Handle Count". A changed order or
// size must be matched in the accessors below, in _RegisterCounters and in m_CounterIds.
constexpr CounterSpec kCounters[10] = {
    {"Processor", false, "_total", "% Processor Time"},
    {"Memory", false, "", "Available Bytes"},
    {"Process", true, "", "% Processor Time"},
    {"Process", true, "", "Handle Count"},
    {"Process", true, "", "Thread Count"},
    {"Process", true, "", "Working Set"},
    {"Process", true, "", "Working Set Peak"},
    {"Process", true, "", "Private Bytes"},
    {"Process", true, "", "Virtual Bytes"},
    {"Process", true, "", "Virtual Bytes Peak"},
};

// The process instance name of the statistics counters; none on this system.
std::string ProcessInstanceName() { return ""; }

// n must be 0 to 9, because GetCounterId indexes its array unchecked.
int32_t CounterValue(int n) {
    if (g_CurrentInitializer == nullptr) return 0;
    return g_CurrentInitializer->GetCounters().GetValue(g_CurrentInitializer->GetCounterId(n));
}

int64_t CounterValue64(int n) {
    if (g_CurrentInitializer == nullptr) return 0;
    return g_CurrentInitializer->GetCounters().GetValue64(g_CurrentInitializer->GetCounterId(n));
}

// Handed out as a function, so the setting is looked up at the time of the call and not copied at
// start-up.
std::string UserDataDirectoryName() { return GetInitializerScript().GetString("UserDataDirectory"); }

// A quoted word: returns the position after it and stores the word.
size_t TakeQuotedWord(const char* text, size_t len, size_t p, std::string* word) {
    const size_t open = p;
    const size_t start = ++p;
    while (p < len) {
        if (text[p] != '"') {
            ++p;
            continue;
        }
        // A quote closes the word only before a blank or the end of the text. In "a"b" c the quote
        // at 2 is followed by b and stays in the word; the one at 4 is followed by a blank, so the
        // word is a"b and the next word starts at 6.
        const size_t end = p++;
        if (p == len) {
            word->assign(text + start, end - start);
            return p;
        }
        if (text[p] == ' ') {
            word->assign(text + start, end - start);
            return p + 1;
        }
        ++p;  // the character after a quote is never a closing quote
    }
    // No closing quote: the word runs to the end and keeps its opening quote.
    word->assign(text + open, len - open);
    return len;
}

// Exactly one blank is skipped after the word, so two blanks in a row give an empty word between
// them: a, two blanks, b makes three words. A single blank at the end adds none.
size_t TakePlainWord(const char* text, size_t len, size_t p, std::string* word) {
    const size_t start = p;
    while (p < len && text[p] != ' ') ++p;
    word->assign(text + start, p - start);
    return p < len ? p + 1 : p;
}

}  // namespace

// ---- CInitializerScript ----------------------------------------------------

void CInitializerScript::Load(const std::string& path) {
    File::CScriptReader reader;
    m_Read = reader.Load(path);
    if (!m_Read) return;
    m_Name = path;
    // A newly read file may have its out-of-range values told again, even for keys already told.
    m_Told.clear();
    m_IntKeysAsked.clear();
    std::string fields[2];
    while (reader.Read(2, fields)) {
        // Lines past the limit are still read but not added, so the loop runs on to the end of the
        // file.
        if (reader.Take("lines", kMaxLines)) Add(fields[0], fields[1]);
    }
}

void CInitializerScript::Add(const std::string& key, const std::string& value) {
    m_Lines.emplace_back(key, value);
}

std::string CInitializerScript::GetString(const std::string& key) const {
    for (const auto& [k, v] : m_Lines) {
        if (k == key) return v;
    }
    // A missing key looks the same to the caller as a key with an empty value.
    return "";
}

void CInitializerScript::Clear() {
    m_Lines.clear();
    m_Told.clear();
    m_IntKeysAsked.clear();
    // The result is dropped on purpose: values held from the cleared lines must not turn up in the
    // next ReportHeld.
    m_Held.Take();
}

int CInitializerScript::GetInt(const std::string& key) const {
    // Noted even if the file has no such line; the set is mutable so that this const method can do
    // it.
    m_IntKeysAsked.insert(key);
    return Auxiliary::StringToInt(GetString(key));
}

int CInitializerScript::GetInt(const std::string& key, int low, int high) { return Hold(key, GetInt(key), low, high); }

int CInitializerScript::Hold(const std::string& key, int value, int low, int high) {
    if (value >= low && value <= high) return value;
    // insert reports false for a key already told, so repeated reads are only clamped. With 0 to
    // 640, a first 700 is recorded for the log and gives 640; a second gives 640 silently.
    if (!m_Told.insert(key).second) return std::clamp(value, low, high);
    return m_Held.Hold(value, low, high, key);
}

SIZE CInitializerScript::GetWindowSize(SIZE largest) {
    // The bound is at least 1, so a display size of 0 or less still leaves the valid range 0 to 1
    // for GetInt.
    const auto side = [](LONG s) { return static_cast<int>(std::clamp<LONG>(s, 1, DataValue::kFarthestPlace)); };
    return SIZE{GetInt("WindowWidth", 0, side(largest.cx)), GetInt("WindowHeight", 0, side(largest.cy))};
}

int CInitializerScript::GetFPS() { return GetInt("FPS", 0, Timer::kMaxFPS); }

int CInitializerScript::GetPlace(const std::string& key) {
    return GetInt(key, -DataValue::kFarthestPlace, DataValue::kFarthestPlace);
}

void CInitializerScript::ReportHeld() {
    // Taking empties the list, while m_Told keeps its keys, so a second report does not repeat
    // them.
    const std::vector<std::string> held = m_Held.Take();
    if (!held.empty()) DebugLogList(m_Name + ": held ", m_Name + ": held ", held);
}

float CInitializerScript::GetFloat(const std::string& key) const {
    return Auxiliary::StringToFloat(GetString(key));
}

// ---- CPerformanceCounter ---------------------------------------------------

int CPerformanceCounter::AddCounter(const std::string&, const std::string&, const std::string&,
                                    const std::string&, int, const std::string&) {
    // No counter is made, so each registered id is -1; the value getters ignore the id.
    return -1;
}

void CPerformanceCounter::Collect() {}
int32_t CPerformanceCounter::GetValue(int) const { return 0; }
int64_t CPerformanceCounter::GetValue64(int) const { return 0; }

// ---- Command line ----------------------------------------------------------

void SplitCommandLine(const char* text, std::vector<std::string>* words) {
    // words is only appended to; null or empty text leaves it as it was.
    if (text == nullptr || text[0] == '\0') return;
    const size_t len = std::strlen(text);
    size_t p = 0;
    while (p < len) {
        std::string word;
        // Both helpers return a position past p, which is what makes this loop end.
        p = text[p] == '"' ? TakeQuotedWord(text, len, p, &word)
                           : TakePlainWord(text, len, p, &word);
        words->push_back(std::move(word));
    }
}

// ---- CAppInitializer -------------------------------------------------------

CAppInitializer::CAppInitializer(HINSTANCE instance, HINSTANCE prevInstance,
                                 const char* commandLine, int showCommand)
    : m_Instance(instance),
      m_PrevInstance(prevInstance),
      m_CommandLine(commandLine),
      m_ShowCommand(showCommand) {
    m_Script.Load("cfg\\init.ini");
    // The words come from the whole process command line, not from the commandLine parameter,
    // which is only stored.
    const std::string processLine = os::GetCommandLineText();
    SplitCommandLine(processLine.c_str(), &m_Args);
    _RegisterCounters();
    m_Counters.Collect();
    // Must come before the start-up callbacks, since GetInitializerScript returns the empty script
    // until this is set.
    g_CurrentInitializer = this;
    Auxiliary::SetUserDataDirectoryNameSource(&UserDataDirectoryName);
    // Common controls need no initialisation here; the program's icons become
    // known to the window layer.
    RegisterProgramIcons();
    RunStartupCallbacks();
    Graphics::InitBlendTables();
    ClearDebugWindow();
    Auxiliary::SetCurrentDirectoryPath(Auxiliary::GetProgramDirectory());
}

CAppInitializer::~CAppInitializer() {
    // Threads stop first, while the settings and whatever the shut-down callbacks release are
    // still there for them.
    Thread::CThreadManager::GetInstance()->StopAll();
    RunShutdownCallbacks();
    g_CurrentInitializer = nullptr;
    // Ends the use of the function that the constructor handed over, now that no initializer
    // stands behind it.
    Auxiliary::SetUserDataDirectoryNameSource(nullptr);
    m_Counters.Collect();
}

void CAppInitializer::_RegisterCounters() {
    const std::string process = ProcessInstanceName();
    for (int n = 0; n < 10; ++n) {
        const CounterSpec& c = kCounters[n];
        m_CounterIds[n] = m_Counters.AddCounter("", c.object, c.processInstance ? process : c.instance,
                                                "", 0, c.counter);
    }
}

// ---- Accessors -------------------------------------------------------------

CInitializerScript& GetInitializerScript() {
    if (g_CurrentInitializer != nullptr) return g_CurrentInitializer->GetScript();
    // Static, so the returned reference stays valid; all callers without an initializer share this
    // one object.
    static CInitializerScript empty;
    return empty;
}

HINSTANCE GetInstanceHandle() {
    return g_CurrentInitializer != nullptr ? g_CurrentInitializer->GetInstance() : nullptr;
}

int GetCommandLineArgCount() {
    return g_CurrentInitializer != nullptr ? static_cast<int>(g_CurrentInitializer->GetArgs().size())
                                           : 0;
}

std::string GetCommandLineArg(unsigned int index) {
    if (g_CurrentInitializer == nullptr) return "";
    const auto& args = g_CurrentInitializer->GetArgs();
    // The index is unsigned, so a caller's -1 becomes a huge number and gives an empty text here.
    return index < args.size() ? args[index] : "";
}

void UpdatePerformanceCounters() {
    if (g_CurrentInitializer != nullptr) g_CurrentInitializer->GetCounters().Collect();
}

int GetProcessorTime() { return CounterValue(0); }
int64_t GetAvailableMemory() { return CounterValue64(1); }
int GetProcessProcessorTime() { return CounterValue(2); }
int GetHandleCount() { return CounterValue(3); }
int GetThreadCount() { return CounterValue(4); }
int64_t GetWorkingSetSize() { return CounterValue64(5); }
int64_t GetWorkingSetPeak() { return CounterValue64(6); }
int64_t GetPrivateBytes() { return CounterValue64(7); }
int64_t GetVirtualBytes() { return CounterValue64(8); }
int64_t GetVirtualBytesPeak() { return CounterValue64(9); }

// GDI and USER objects do not exist on this system.
int GetGDIObjectCount() { return 0; }
int GetUSERObjectCount() { return 0; }

}  // namespace TovoGameSDK4th::Base::AppFrame
