// Runs one test of the running test program as a process of its own, its
// output dropped: the writer side of the kill tests.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace gloam::testing {

// The test named by `filter` ("Suite.Name") with this environment and
// `extra` ("NAME=value" entries); its process id, or -1.
inline pid_t SpawnSelf(const std::string& filter, const std::vector<std::string>& extra) {
    std::string program(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", program.data(), program.size());
    if (n <= 0) return -1;
    program.resize(static_cast<size_t>(n));
    std::string option = "--gtest_filter=" + filter;
    char* argv[] = {program.data(), option.data(), nullptr};
    std::vector<std::string> more = extra;
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    for (std::string& entry : more) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&quiet, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    return spawned == 0 ? pid : -1;
}

}  // namespace gloam::testing
