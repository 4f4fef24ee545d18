// The gridmoor program: with no argument it starts Gridmoor; with a command URL it hands the URL
// to the running instance (starting one if needed) and prints the outcome, linking no toolkit.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "client/CommandProtocol.h"

namespace {

using namespace gridmoor;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a command may wait to be taken (an instance starting, a burst of other commands),
// and how long for its outcome once taken (a command may wait on a prompt).
constexpr auto deliveryTime = 15s;
constexpr auto answerTime = 120s;

void usage(std::FILE* to) {
    std::fprintf(
        to,
        "usage: gridmoor            start Gridmoor, or open its settings when it runs\n"
        "       gridmoor <url>      run a command, e.g. gridmoor 'gridmoor://fit'\n"
        "       gridmoor --version  print the version and build\n"
        "       gridmoor --self-check  check this copy's release signature and updates\n"
        "exit status: 0 done, 1 done with problems or failed, 2 not delivered (nothing\n"
        "ran), 3 delivered but the answer was lost (the command may have run)\n"
        "Every command URL and its parameters: the manual page gridmoor(1), man gridmoor\n");
}

int printVersion() {
    const std::string build = GRIDMOOR_BUILD;
    std::printf("Gridmoor %s (%s)\n", GRIDMOOR_VERSION,
                build.empty() ? "no build number" : ("build " + build).c_str());
    return 0;
}

std::string selfFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string self(path, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/'));
}

// The full program: beside this one in a build, in libexec once installed; never through PATH.
std::string instancePath() {
    const std::string folder = selfFolder();
    if (folder.empty()) return {};
    for (const std::string& candidate :
         {folder + "/gridmoor-instance",
          folder + "/" GRIDMOOR_INSTANCE_FROM_BIN "/gridmoor-instance"}) {
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The instance writes this program, not itself, into the autostart entry.
void tellInstanceWhoStartsIt() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0)
        ::setenv("GRIDMOOR_CLIENT", std::string(path, static_cast<std::size_t>(n)).c_str(), 1);
}

// Runs the instance in this process: to start Gridmoor, or with `option` for a question it answers.
int runInstance(const char* option = nullptr) {
    tellInstanceWhoStartsIt();
    const std::string instance = instancePath();
    if (instance.empty()) {
        std::fprintf(stderr, "gridmoor: gridmoor-instance is missing beside %s/gridmoor\n",
                     selfFolder().c_str());
        return 1;
    }
    char* const args[] = {const_cast<char*>(instance.c_str()), const_cast<char*>(option), nullptr};
    ::execv(instance.c_str(), args);
    std::fprintf(stderr, "gridmoor: cannot run %s: %s\n", instance.c_str(), std::strerror(errno));
    return 1;
}

enum class Started { listening, anotherRuns, failed };

// Starts an instance in a session of its own and waits until it listens, finds another instance
// holding the display, or fails.
Started startInstance(Clock::time_point deadline) {
    const std::string instance = instancePath();
    int pipeFds[2];
    if (instance.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0) return Started::failed;
    tellInstanceWhoStartsIt();
    const pid_t child = ::fork();
    if (child < 0) return Started::failed;
    if (child == 0) {
        ::setsid();
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        const int readyFd = ::dup(pipeFds[1]);  // without close-on-exec
        ::setenv("GRIDMOOR_READY_FD", std::to_string(readyFd).c_str(), 1);
        char* const args[] = {const_cast<char*>(instance.c_str()), nullptr};
        ::execv(instance.c_str(), args);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string said;
    while (said.find('\n') == std::string::npos) {
        pollfd waitFor{pipeFds[0], POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || ::poll(&waitFor, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[32];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, WNOHANG);  // an instance that found another has ended already
    if (said == "ready\n") return Started::listening;
    if (said == "running\n") return Started::anotherRuns;
    return Started::failed;
}

// Waits for the right to start an instance, so that a burst of commands starts one, not many.
std::unique_ptr<CommandProtocol::InstanceLock> startRight(const std::string& path,
                                                          Clock::time_point deadline) {
    while (true) {
        auto lock = std::make_unique<CommandProtocol::InstanceLock>(path);
        if (lock->state() != CommandProtocol::InstanceLock::State::heldElsewhere) return lock;
        if (Clock::now() >= deadline) return lock;
        std::this_thread::sleep_for(10ms);
    }
}

int fail(const std::string& message) {
    std::fprintf(stderr, "gridmoor: %s\n", message.c_str());
    return 2;
}

int sendCommand(const std::string& url) {
    if (url.size() > CommandProtocol::maxURLBytes) {
        return fail("the URL is " + std::to_string(url.size()) +
                    " bytes long; Gridmoor takes URLs of at most 65536 bytes (64 KiB)");
    }
    // Refused here too, so that another scheme's URL never starts an instance.
    if (!CommandProtocol::isCommandURL(url)) return fail(CommandProtocol::notACommand(url));
    const CommandProtocol::Places places =
        CommandProtocol::prepare(CommandProtocol::Environment::ofProcess());
    if (!places.error.empty()) return fail(places.error);

    const auto deadline = Clock::now() + deliveryTime;
    bool anotherRuns = false;  // an instance holds the display but does not listen yet
    while (true) {
        int fd = -1;
        auto connected = CommandProtocol::connectTo(places.socket, deadline, &fd);
        if (connected == CommandProtocol::Connect::nobodyListens && !anotherRuns &&
            Clock::now() < deadline) {
            const auto right = startRight(places.startLock, deadline);
            if (right->state() == CommandProtocol::InstanceLock::State::failed)
                return fail(right->error());
            // Whoever had the right before may have started one meanwhile.
            connected = CommandProtocol::connectTo(places.socket, deadline, &fd);
            if (connected == CommandProtocol::Connect::nobodyListens) {
                const Started started = startInstance(deadline);
                if (started == Started::failed)
                    return fail("could not start Gridmoor to deliver " + url);
                anotherRuns = started == Started::anotherRuns;
                continue;
            }
        }
        if (connected == CommandProtocol::Connect::connected) {
            std::string error;
            const auto outcome = CommandProtocol::exchange(fd, url, answerTime, &error);
            if (!outcome) return fail(error);
            if (outcome->status == CommandOutcome::Status::busy && Clock::now() < deadline) {
                std::this_thread::sleep_for(20ms);  // others hold every slot: let some finish
                continue;
            }
            if (outcome->exitCode() == 2) return fail(outcome->title);
            if (outcome->status == CommandOutcome::Status::lost) {
                std::fprintf(stderr, "gridmoor: %s\n", outcome->title.c_str());
                return outcome->exitCode();
            }
            std::fputs(outcome->printed().c_str(), stdout);
            return outcome->exitCode();
        }
        if (connected == CommandProtocol::Connect::failed) {
            return fail("cannot reach Gridmoor at " + places.socket + ": " + std::strerror(errno));
        }
        if (Clock::now() >= deadline) {
            return fail(connected == CommandProtocol::Connect::busy
                            ? "Gridmoor did not take the command within 15 s"
                            : "Gridmoor runs but does not answer on " + places.socket);
        }
        std::this_thread::sleep_for(20ms);  // the instance is still starting
    }
}

// `gridmoor` alone, as a launcher runs it: a running instance shows its settings window in front,
// which is also the way to everything of its menu on a desktop without a tray; with none
// listening, this process becomes the instance (which says so when one is only starting).
int startOrShowSettings() {
    const CommandProtocol::Places places =
        CommandProtocol::prepare(CommandProtocol::Environment::ofProcess());
    // The instance refuses such a folder itself, in the same words.
    if (!places.error.empty()) return runInstance();
    const auto running = [](const std::string& why) {
        std::printf("Gridmoor is already running; its settings window did not open (%s)\n",
                    why.c_str());
        return 0;
    };
    const auto deadline = Clock::now() + deliveryTime;
    while (true) {
        int fd = -1;
        const auto connected = CommandProtocol::connectTo(places.socket, deadline, &fd);
        if (connected == CommandProtocol::Connect::nobodyListens ||
            connected == CommandProtocol::Connect::failed)
            return runInstance();
        if (connected == CommandProtocol::Connect::busy) return running("it is busy");
        std::string error;
        // Commands wait while one of its dialogs is open; a launcher should not wait that long.
        const auto outcome = CommandProtocol::exchange(
            fd, "gridmoor://settings",
            std::chrono::duration_cast<std::chrono::milliseconds>(deliveryTime), &error);
        if (!outcome) return running(error);
        if (outcome->status == CommandOutcome::Status::busy && Clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            continue;
        }
        if (outcome->status == CommandOutcome::Status::lost)
            return running("it did not answer; one of its dialogs may be open");
        if (outcome->exitCode() != 0)
            return running(outcome->problems.empty() ? outcome->title : outcome->problems.front());
        std::printf("Gridmoor is already running; its settings window is open\n");
        return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) return startOrShowSettings();
    const std::string argument = argv[1];
    if (argc > 2) {
        usage(stderr);
        return 2;
    }
    if (argument == "-h" || argument == "--help") {
        usage(stdout);
        return 0;
    }
    if (argument == "--version") return printVersion();
    if (argument == "--self-check") return runInstance("--self-check");
    return sendCommand(argument);
}
