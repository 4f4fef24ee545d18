// Delivering command URLs to one instance under load, with odd folders, long URLs and signals.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/x11/AppX11Fixture.h"

// Runs the real program on a private display and checks that a single instance answers its
// commands. Most tests call start(), which waits for the socket to appear, then command() or
// runTogether(), which fork clients and gather exit code, stdout and stderr into Finished. A
// client can bring up an instance whose pid the test never learns, so instances() finds them by
// scanning /proc. TearDown() uses the same scan to end them.
extern char** environ;

namespace gridmoor::testing {
namespace {

namespace fs = std::filesystem;

struct Finished {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Empty for a process that ended while it was read: reading its /proc files then fails (ESRCH),
// which the stream reports by throwing whatever its exception mask says.
std::string fileText(const std::string& path) {
    try {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

class DeliveryX11Test : public AppX11Test {
  protected:
    void TearDown() override {
        // Instances started by clients live in sessions of their own; end them by pid.
        for (const pid_t pid : instances())
            ::kill(pid, SIGTERM);
        // instances() reads the display from session_, so the sweep above has to come before the
        // base class tears down.
        AppX11Test::TearDown();
    }

    // The display's first character is dropped: ":7" gives display-7.socket under the runtime
    // folder.
    std::string socketPath() const {
        return session_->runtimeDir() + "/gridmoor/display-" + session_->display().substr(1) +
               ".socket";
    }

    // Starts the program, with as many open files as a desktop session usually allows, and waits
    // until it takes commands.
    pid_t start() {
        // prlimit sets the limit on itself and then execs the program, so the pid stays the same
        // and can be signalled and waited for as the instance's own.
        const pid_t pid = session().spawn({"prlimit", "--nofile=1024", GRIDMOOR_BINARY});
        EXPECT_GT(pid, 0);
        // ASSERT needs a function returning void, so a start that fails is only recorded here and
        // the test goes on.
        EXPECT_TRUE(session().waitUntil([&] { return fs::exists(socketPath()); }));
        return pid;
    }

    // Gridmoor instances on this session's display: processes of ours with no argument.
    std::vector<pid_t> instances() const {
        std::vector<pid_t> out;
        const std::string display = "DISPLAY=" + session_->display();
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (!std::all_of(name.begin(), name.end(), ::isdigit)) continue;
            const std::string cmdline = fileText(entry.path() / "cmdline");
            // Each argument in cmdline ends in a zero byte, so a bare instance has exactly one. A
            // client has two, one after the program and one after its URL, and is not counted.
            if (cmdline.empty() || std::count(cmdline.begin(), cmdline.end(), '\0') != 1) continue;
            std::error_code ec;
            const std::string exe = fs::read_symlink(entry.path() / "exe", ec).filename();
            if (ec || !exe.starts_with("gridmoor")) continue;
            const std::string env = fileText(entry.path() / "environ");
            std::size_t at = 0;
            bool ours = false;
            // Compares each zero-ended entry whole: when DISPLAY=:9 is wanted, DISPLAY=:99 does
            // not match, as it would in a substring search.
            for (std::size_t end; !ours && (end = env.find('\0', at)) != std::string::npos;
                 at = end + 1) {
                ours = env.compare(at, end - at, display) == 0;
            }
            if (ours) out.push_back(std::stoi(name));
        }
        return out;
    }

    // Starts every command at once and collects what each printed and how it ended.
    std::vector<Finished> runTogether(const std::vector<std::vector<std::string>>& commands) {
        struct Running {
            pid_t pid;
            int out, err;
            Finished result;
        };
        std::vector<Running> running;
        for (const auto& argv : commands) {
            int out[2], err[2];
            // Close-on-exec leaves the new program only its copies at 1 and 2, for which dup2
            // clears the flag. A spare write end kept open there would hold back end of file here.
            if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) break;
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            const pid_t pid = ::fork();
            // execve does not search PATH, so the first argument has to be a full path. A failed
            // exec ends the child with 127, without running the exit handlers copied by the fork.
            if (pid == 0) {
                ::dup2(out[1], 1);
                ::dup2(err[1], 2);
                ::execve(args[0], args.data(), environ);
                ::_exit(127);
            }
            ::close(out[1]);
            ::close(err[1]);
            // The parent has closed its write ends by now; otherwise read() would never report end
            // of file.
            running.push_back({pid, out[0], err[0], {}});
        }
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Rebuilt each round from the pipes still open; open[i] and sinks[i] belong together
            // by index.
            std::vector<pollfd> open;
            std::vector<std::string*> sinks;
            for (auto& r : running) {
                if (r.out >= 0) open.push_back({r.out, POLLIN, 0}), sinks.push_back(&r.result.out);
                if (r.err >= 0) open.push_back({r.err, POLLIN, 0}), sinks.push_back(&r.result.err);
            }
            if (open.empty()) break;
            // The one-second timeout lets the loop look at the deadline even when nothing arrives.
            if (::poll(open.data(), open.size(), 1000) < 0) break;
            for (std::size_t i = 0; i < open.size(); ++i) {
                if (open[i].revents == 0) continue;
                char buffer[65536];
                // One read per ready pipe and round, so no command holds up the others. A hang-up
                // sets revents too, and read() gives 0 once the pipe is drained.
                const ssize_t n = ::read(open[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                    continue;
                }
                ::close(open[i].fd);
                // -1 marks a pipe as closed, so it drops out of the next round and is not closed
                // again below.
                for (auto& r : running) {
                    if (r.out == open[i].fd) r.out = -1;
                    if (r.err == open[i].fd) r.err = -1;
                }
            }
        }
        std::vector<Finished> results;
        for (auto& r : running) {
            if (r.out >= 0) ::close(r.out);
            if (r.err >= 0) ::close(r.err);
            int status = 0;
            // waitpid also reaps the child. One ended by a signal keeps the -1 from Finished.
            if (::waitpid(r.pid, &status, 0) == r.pid && WIFEXITED(status))
                r.result.exitCode = WEXITSTATUS(status);
            results.push_back(r.result);
        }
        return results;
    }

    Finished command(const std::string& url) { return runTogether({{GRIDMOOR_BINARY, url}})[0]; }
};

const char* const unknownURL = "gridmoor://zoom";
const char* const unknownAnswer = "URL failed\n  unknown action in gridmoor://zoom\n";

TEST_F(DeliveryX11Test, ManyCommandsAtOnceReachTheOneInstance) {
    start();
    const std::vector<std::vector<std::string>> commands(200, {GRIDMOOR_BINARY, unknownURL});
    const std::vector<Finished> results = runTogether(commands);
    std::map<int, int> byExitCode;
    for (const Finished& r : results) {
        ++byExitCode[r.exitCode];
        if (r.exitCode != 1 || r.out != unknownAnswer)
            ADD_FAILURE() << "exit " << r.exitCode << "\nout: " << r.out << "\nerr: " << r.err;
    }
    EXPECT_EQ(byExitCode[1], 200);
    EXPECT_EQ(instances().size(), 1u);
    EXPECT_TRUE(fs::is_socket(socketPath()));
}

// No start() here: the commands themselves have to bring up the instance, racing each other, and
// all of them must still get their answer.
TEST_F(DeliveryX11Test, ManyCommandsWithNoInstanceRunningStartExactlyOne) {
    const std::vector<std::vector<std::string>> commands(200, {GRIDMOOR_BINARY, unknownURL});
    const std::vector<Finished> results = runTogether(commands);
    int answered = 0;
    for (const Finished& r : results) {
        // Adds 1 only when both code and text are right; wrong text with exit code 1 shows in this
        // count alone.
        answered += r.exitCode == 1 && r.out == unknownAnswer;
        if (r.exitCode != 1)
            ADD_FAILURE() << "exit " << r.exitCode << "\nout: " << r.out << "\nerr: " << r.err;
    }
    EXPECT_EQ(answered, 200);
    EXPECT_EQ(instances().size(), 1u);
}

TEST_F(DeliveryX11Test, IdleConnectionsDoNotStopALaterCommand) {
    start();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
    // Blocking connects: each waits for room in the backlog, for a second at most.
    std::vector<int> idle;
    const timeval second{1, 0};
    // More connections than the 1024 files start() allows the instance, so it cannot hold them all
    // open at once.
    for (int i = 0; i < 1100; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &second, sizeof second);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            break;
        }
        idle.push_back(fd);
    }
    EXPECT_EQ(idle.size(), 1100u);
    // Sent while the idle connections are still open; they are closed only afterwards.
    const Finished r = command(unknownURL);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, unknownAnswer);
    for (const int fd : idle)
        ::close(fd);
    EXPECT_EQ(instances().size(), 1u);
    EXPECT_TRUE(fs::is_socket(socketPath()));
}

TEST_F(DeliveryX11Test, URLsUpTo64KiBAreTakenAndLongerOnesRefusedAtOnce) {
    start();
    const auto urlOf = [](std::size_t length) {
        std::string url = "gridmoor://zoom?pad=";
        // The prefix is 20 bytes, so a length of 65536 adds 65516 letters.
        url.resize(length, 'a');
        return url;
    };
    // The limit counts the whole URL: 65536 bytes are taken, 65537 refused. Linux with 4 KiB pages
    // allows 131072 bytes for one argument, ending zero included, so 131071 still gets through
    // execve.
    const struct {
        std::size_t length;
        int exitCode;
    } cases[] = {{65535, 1}, {65536, 1}, {65537, 2}, {100000, 2}, {131071, 2}};
    for (const auto& c : cases) {
        const std::string url = urlOf(c.length);
        const Finished r = command(url);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.length << ": " << r.err;
        if (c.exitCode == 1) {
            // Compared inside EXPECT_TRUE so that a mismatch prints 100 bytes rather than two
            // texts of 64 KiB.
            EXPECT_TRUE(r.out == "URL failed\n  unknown action in " + url + "\n")
                << c.length << ": " << r.out.substr(0, 100);
        } else {
            EXPECT_TRUE(r.out.empty()) << c.length << ": " << r.out.substr(0, 100);
            EXPECT_EQ(r.err, "gridmoor: the URL is " + std::to_string(c.length) +
                                 " bytes long; Gridmoor takes URLs of at most 65536 bytes (64 "
                                 "KiB)\n");
        }
    }
    EXPECT_EQ(instances().size(), 1u);
}

TEST_F(DeliveryX11Test, TermAndInterruptEndTheInstanceCleanlyAndANewOneStartsAtOnce) {
    for (const int signal : {SIGTERM, SIGINT}) {
        const pid_t pid = start();
        ::kill(pid, signal);
        int status = 0;
        // The condition itself reaps the process, which is how status gets filled. A signal left
        // to its default action would fail WIFEXITED below.
        ASSERT_TRUE(session().waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }))
            << signal;
        session().end(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal << ": " << status;
        // A socket file left behind would let the next start() return before its instance listens.
        EXPECT_FALSE(fs::exists(socketPath())) << signal;
        EXPECT_TRUE(instances().empty()) << signal;
    }
    start();
    const Finished r = command(unknownURL);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, unknownAnswer);
}

// Without XDG_RUNTIME_DIR the socket lives in the user's cache folder, where no other user can
// have put anything first; the shared /tmp is never used, whoever made a folder there.
TEST_F(DeliveryX11Test, WithoutARuntimeFolderTheCacheFolderIsUsed) {
    const std::string taken = "/tmp/gridmoor-" + std::to_string(::getuid());
    struct Remove {
        std::string path;
        // Runs on a failed ASSERT too. An empty path means the folder was not made here, so it is
        // left alone.
        ~Remove() {
            if (!path.empty()) ::rmdir(path.c_str());
        }
    } remove;
    // Giving a folder to another user takes root; for others, or when the folder already exists,
    // this part is left out.
    if (::getuid() == 0 && ::mkdir(taken.c_str(), 0755) == 0) {
        remove.path = taken;
        ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
    }
    const std::string socket =
        session().home() + "/cache/gridmoor/display-" + session().display().substr(1) + ".socket";
    ASSERT_GT(session().spawn({"env", "-u", "XDG_RUNTIME_DIR", GRIDMOOR_BINARY}), 0);
    ASSERT_TRUE(session().waitUntil([&] { return fs::is_socket(socket); }));
    struct stat info {};
    ASSERT_EQ(::stat((session().home() + "/cache/gridmoor").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The client drops the variable too, so that it looks for the socket in the same place as the
    // instance. env is named in full since runTogether() does not search PATH.
    const Finished r =
        runTogether({{"/usr/bin/env", "-u", "XDG_RUNTIME_DIR", GRIDMOOR_BINARY, unknownURL}})[0];
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, unknownAnswer);
}

}  // namespace
}  // namespace gridmoor::testing
