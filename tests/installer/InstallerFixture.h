// Shared set-up of the installer tests: a temporary tree with a user data
// base, a program folder (the current folder, holding "GameData") and a game
// folder; helpers to write files and setup information records.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileWin32.h"
#include "installer/ScriptedSetupUI.h"
#include "installer/SetupHelper2.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/PathMap.h"

namespace installer_test {

namespace fs = std::filesystem;
using TovoGameSDK4th::Base::Auxiliary::CSetupHelper2;
using TovoGameSDK4th::Base::Auxiliary::CSetupInformation;
namespace UI = TovoGameSDK4th::Installer;

struct Record {
    std::string name;
    std::string installDirectory;  // native
    std::string checkPath;         // native
    std::string extra;
    uint32_t flag = 0;
};

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Pattern(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

// One 1044-byte record; a text longer than its slot fills the slot.
inline std::string EncodeRecord(const Record& r) {
    std::string out(CSetupInformation::kRecordSize, '\0');
    const std::string* texts[] = {&r.name, &r.installDirectory, &r.checkPath, &r.extra};
    for (int i = 0; i < 4; ++i) {
        out.replace(i * 260, std::min<size_t>(texts[i]->size(), 260), texts[i]->substr(0, 260));
    }
    os::le::Write32(&out[1040], r.flag);
    return out;
}

inline std::string EncodeCount(uint32_t count) {
    std::string out(4, '\0');
    os::le::Write32(&out[0], count);
    return out;
}

// What the installer says: the Japanese and then the English, the English
// alone where no installed face covers Japanese.
inline std::string Said(const std::string& japanese, const std::string& english, const std::string& between = "\n\n") {
    return gdi::HasJapaneseFace() ? japanese + between + english : english;
}

// The box of a failed file operation: the file, the failure a line a
// language, the system's words.
inline std::string FileError(const std::string& path, const char* japanese, const char* english, const char* system) {
    return path + "\n" + Said(japanese, english, "\n") + "\nWindowsError:" + system;
}

// A copy engine with the system's answers replaced where a test needs it.
class TestHelper : public CSetupHelper2 {
public:
    uint64_t m_FreeBytes = ~uint64_t{0};
    bool m_FailStart = false;
    std::function<std::unique_ptr<TovoGameSDK4th::Base::File::CFileWin32>()> m_SourceFactory;

    bool Start(int priority) override { return m_FailStart ? false : CSetupHelper2::Start(priority); }

protected:
    uint64_t QueryDiskFreeBytes(const std::string&) override { return m_FreeBytes; }
    std::unique_ptr<TovoGameSDK4th::Base::File::CFileWin32> NewSourceFile() override {
        return m_SourceFactory ? m_SourceFactory() : CSetupHelper2::NewSourceFile();
    }
};

// A source whose reads fail (EIO) while `failures` is above zero.
class FailingReadFile : public TovoGameSDK4th::Base::File::CFileWin32 {
public:
    explicit FailingReadFile(std::shared_ptr<std::atomic<int>> failures) : m_Failures(std::move(failures)) {}

protected:
    ssize_t RawRead(void* buffer, size_t n) override {
        if (m_Failures->load() > 0) {
            --*m_Failures;
            errno = EIO;
            return -1;
        }
        return CFileWin32::RawRead(buffer, n);
    }

private:
    std::shared_ptr<std::atomic<int>> m_Failures;
};

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/gloamsetup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = fs::path(pattern);
        m_OldCwd = fs::current_path();
        SaveEnv("XDG_DATA_HOME");
        SaveEnv("HOME");
        SaveEnv("SUDO_USER");
        SaveEnv("PKEXEC_UID");
        setenv("XDG_DATA_HOME", (m_Root / "data").c_str(), 1);
        unsetenv("SUDO_USER");
        unsetenv("PKEXEC_UID");
        fs::create_directories(ProgramDir());
        fs::create_directories(GameDir());
        fs::current_path(ProgramDir());
    }

    void TearDown() override {
        fs::current_path(m_OldCwd);
        for (const auto& [name, value] : m_Env) {
            if (value.first) {
                setenv(name.c_str(), value.second.c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::error_code ignored;
        fs::permissions(m_Root, fs::perms::all, ignored);
        fs::remove_all(m_Root, ignored);
    }

    fs::path ProgramDir() const { return m_Root / "program"; }
    fs::path GameDir() const { return m_Root / "game"; }
    fs::path SourceDir() const { return ProgramDir() / "GameData"; }
    fs::path RegistryPath() const { return m_Root / "data" / "Pellow" / "SetupInformation" / "Information.reg"; }
    // The engine form of a native path.
    static std::string Engine(const fs::path& native) { return os::FromNativePath(native.string()); }

    void WriteRegistry(const std::vector<Record>& records) {
        std::string bytes = EncodeCount(static_cast<uint32_t>(records.size()));
        for (const Record& r : records) bytes += EncodeRecord(r);
        WriteAll(RegistryPath(), bytes);
    }

    // The record of an installed game in GameDir().
    Record GameRecord() const { return {"Gloamer", GameDir().string(), GameDir().string(), "", 1}; }

    // Runs a started worker to its end, showing its boxes through `ui`.
    static void ServeUntilEnd(CSetupHelper2& helper, UI::ISetupUI& ui) {
        while (helper.IsRunning()) {
            CSetupHelper2::MessageBoxRequest box;
            if (helper.TakeMessageBoxRequest(&box)) {
                helper.AnswerMessageBox(ui.MessageBox(box.owner, box.text, box.caption, box.type));
            }
            ui.Pump();
        }
        helper.Stop();
    }

    static std::vector<std::string> Captions(const UI::CScriptedSetupUI& ui) {
        std::vector<std::string> captions;
        for (const auto& box : ui.Boxes()) captions.push_back(box.caption);
        return captions;
    }

    // Files of a folder, recursively, relative.
    static std::vector<std::string> Listing(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            names.push_back(fs::relative(entry.path(), folder).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_Root;

private:
    void SaveEnv(const char* name) {
        const char* value = getenv(name);
        m_Env.push_back({name, {value != nullptr, value ? value : ""}});
    }

    fs::path m_OldCwd;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_Env;
};

}  // namespace installer_test
