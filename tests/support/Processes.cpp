// Processes that tests start, and their ending.
#include "support/Processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace gridmoor::testing {

using namespace std::chrono_literals;

// Starts child processes for tests, waits for them with a limit, reads their output and ends them.
// A child leads its own process group, so endProcess and runForOutput can signal its descendants
// in that group through the negative pid. runForOutput joins the pieces: it hands startProcess the
// write end of a pipe, collects lines with readLine until the end of the output or the deadline,
// then reaps the child.
pid_t startProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& logFile, int stdoutFd, int keepFd) {
    // Built before the fork, because allocating memory in the child would not be
    // async-signal-safe.
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Only async-signal-safe calls from here on.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl; one that died between fork and
    // prctl shows up as a changed parent pid.
    if (getppid() != parent) _exit(126);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(stdoutFd >= 0 ? stdoutFd : devNull, 1);
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(log >= 0 ? log : devNull, 2);
    // The dup2 copies above survive exec without this, but keepFd keeps its own number and so must
    // lose its close-on-exec flag.
    if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

bool waitForExit(pid_t pid, std::chrono::milliseconds timeout, int* status) {
    int st = 0;
    // A pidfd turns readable when the process ends, so poll can sleep until then or the timeout.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd pfd{fd, POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(timeout.count()));
        close(fd);
    }
    const pid_t done = waitpid(pid, &st, WNOHANG);
    if (done == pid && status != nullptr) *status = st;
    // ECHILD means the child was reaped earlier; that counts as ended, but *status stays
    // unwritten.
    return done == pid || (done < 0 && errno == ECHILD);
}

void endProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    // Reaches the child even if it has not yet run setpgid and its group does not exist.
    kill(pid, SIGTERM);
    if (waitForExit(pid, 3000ms)) {
        kill(-pid, SIGKILL);  // leftovers of the group, such as xterm's command
        return;
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitForExit(pid, 3000ms);
}

std::optional<std::string> readLine(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char c;
        const auto n = read(fd, &c, 1);
        if (n == 0) return std::nullopt;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return std::nullopt;
        }
        if (c == '\n') return line;
        line += c;
    }
}

std::optional<std::string> runForOutput(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& env,
                                        const std::string& logFile,
                                        std::chrono::milliseconds timeout) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = startProcess(argv, env, logFile, out[1]);
    // While the parent held this write end open, reading would never meet the end of the output.
    close(out[1]);
    if (pid <= 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto line = readLine(out[0], deadline))
        text += *line + "\n";
    close(out[0]);
    int status = 0;
    // readLine returns nothing both at the end of output and at the deadline, so the clock tells
    // them apart.
    if (std::chrono::steady_clock::now() >= deadline) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        return std::nullopt;
    }
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

}  // namespace gridmoor::testing
