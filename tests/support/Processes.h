// Processes that tests start: each in its own group, ended with the test program, and ended
// again, group and all, when the test is done with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace gridmoor::testing {

// Starts `argv` in its own process group; `stdoutFd` (or /dev/null) becomes its standard output,
// its standard error goes to `logFile`, `keepFd` stays open across exec. The child dies with the
// test process.
pid_t startProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& logFile, int stdoutFd = -1, int keepFd = -1);
// Waits for a child to end; true when it did before the deadline (or was reaped already).
bool waitForExit(pid_t pid, std::chrono::milliseconds timeout, int* status = nullptr);
// Ends a child and its group: SIGTERM, then SIGKILL for what is left.
void endProcess(pid_t pid);
// Reads one line from `fd` before `deadline`; nothing when none came.
std::optional<std::string> readLine(int fd, std::chrono::steady_clock::time_point deadline);
// Runs a command to its end and gives its standard output; nothing when it failed or ran past
// `timeout` (then it is killed).
std::optional<std::string> runForOutput(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& env,
                                        const std::string& logFile,
                                        std::chrono::milliseconds timeout);

}  // namespace gridmoor::testing
