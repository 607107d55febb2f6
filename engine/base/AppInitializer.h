// Program start-up: settings from "cfg\init.ini", the split command line,
// start-up and shut-down callbacks, and the program folder as current folder.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/DataValue.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::AppFrame {

// The (key, value) lines of "cfg\init.ini" in file order; the first line with
// a key wins.
class CInitializerScript {
public:
    // The lines a settings file gives, many times the keys there are; the
    // rest are left out.
    static constexpr int kMaxLines = 1024;

    virtual ~CInitializerScript() = default;

    // Reads a settings file; a file that cannot be loaded leaves the list empty.
    void Load(const std::string& path);
    // Whether the last Load found its file and read it (empty or not).
    bool IsRead() const { return m_Read; }
    void Add(const std::string& key, const std::string& value);
    void Clear();

    std::string GetString(const std::string& key) const;
    int GetInt(const std::string& key) const;
    float GetFloat(const std::string& key) const;
    // The value of `key` brought into [low, high].  A value outside is told
    // in the next ReportHeld, once for each key while the file stays loaded
    // (the readers of a key may be made many times).
    int GetInt(const std::string& key, int low, int high);
    // A place on the screen, within DataValue::kFarthestPlace either way.
    int GetPlace(const std::string& key);
    // A value of `key` in this file that another reader took out of it (the
    // script frame reads some keys itself), held and told as GetInt holds
    // and tells the values it reads.
    int Hold(const std::string& key, int value, int low, int high);
    // The client size of the game window, "WindowWidth" by "WindowHeight",
    // each side held to 0 .. that side of `largest` (the largest size the
    // display shows, at most DataValue::kFarthestPlace); 0 or less is no size.
    SIZE GetWindowSize(SIZE largest);
    // The frames a second of "FPS", held to 0 .. Timer::kMaxFPS (0 keeps the
    // timer's own pace).
    int GetFPS();
    // A log line naming the file and the values held since the last (more
    // lines when they do not fit in one); nothing when none was.
    void ReportHeld();
    // Every key asked for as a number since the last load or clear: what the
    // program reads of the file as numbers, for the checks that a sweep of
    // the file's values leaves none out.
    const std::set<std::string>& GetIntKeysAsked() const { return m_IntKeysAsked; }

private:
    std::vector<std::pair<std::string, std::string>> m_Lines;
    bool m_Read = false;
    std::string m_Name = "cfg\\init.ini";
    DataValue::HeldValues m_Held;
    std::set<std::string> m_Told;
    mutable std::set<std::string> m_IntKeysAsked;
};

// Source of the process statistics shown by the debug overlay.  No
// statistics are collected on this system: every counter reads 0.
class CPerformanceCounter {
public:
    virtual ~CPerformanceCounter() = default;
    int AddCounter(const std::string& machine, const std::string& object,
                   const std::string& instance, const std::string& parentInstance,
                   int instanceIndex, const std::string& counter);
    void Collect();
    int32_t GetValue(int id) const;
    int64_t GetValue64(int id) const;
};

class CAppInitializer {
public:
    CAppInitializer(HINSTANCE instance, HINSTANCE prevInstance, const char* commandLine,
                    int showCommand);
    virtual ~CAppInitializer();
    CAppInitializer(const CAppInitializer&) = delete;
    CAppInitializer& operator=(const CAppInitializer&) = delete;

    HINSTANCE GetInstance() const { return m_Instance; }
    CInitializerScript& GetScript() { return m_Script; }
    const std::vector<std::string>& GetArgs() const { return m_Args; }
    CPerformanceCounter& GetCounters() { return m_Counters; }
    int GetCounterId(int n) const { return m_CounterIds[n]; }

private:
    void _RegisterCounters();

    HINSTANCE m_Instance;
    HINSTANCE m_PrevInstance;
    const char* m_CommandLine;
    int m_ShowCommand;
    CInitializerScript m_Script;
    CPerformanceCounter m_Counters;
    int m_CounterIds[10] = {};
    std::vector<std::string> m_Args;
};

// Splits a command-line text into words (quoted words may hold blanks).
void SplitCommandLine(const char* text, std::vector<std::string>* words);

// Process-wide accessors; they read the current initializer.  Without one the
// settings are empty and there are no arguments.
CInitializerScript& GetInitializerScript();
HINSTANCE GetInstanceHandle();
int GetCommandLineArgCount();
std::string GetCommandLineArg(unsigned int index);

// Process statistics for the debug overlay.
void UpdatePerformanceCounters();
int GetProcessorTime();
int64_t GetAvailableMemory();
int GetProcessProcessorTime();
int GetHandleCount();
int GetThreadCount();
int64_t GetWorkingSetSize();
int64_t GetWorkingSetPeak();
int64_t GetPrivateBytes();
int64_t GetVirtualBytes();
int64_t GetVirtualBytesPeak();
int GetGDIObjectCount();
int GetUSERObjectCount();

}  // namespace TovoGameSDK4th::Base::AppFrame
