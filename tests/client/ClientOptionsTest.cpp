// The gridmoor program's options, run as a user would: what each prints and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "client/CommandProtocol.h"

namespace {

using namespace gridmoor;

struct Ran {
    std::string out;
    int status = -1;
};

// Runs the built program with `arguments` (shell words), standard error thrown away; `prefix`
// goes before it (an `env` that sets its environment).
Ran run(const std::string& arguments, const std::string& prefix = "") {
    const std::string command = prefix + " '" GRIDMOOR_BINARY "' " + arguments + " 2>/dev/null";
    Ran result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string versionLine() {
    const std::string build = GRIDMOOR_TEST_BUILD;
    return "Gridmoor " GRIDMOOR_TEST_VERSION " (" +
           (build.empty() ? std::string("no build number") : "build " + build) + ")\n";
}

TEST(ClientOptionsTest, EachOptionAnswersOnStandardOutput) {
    struct Case {
        std::string arguments;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"--version", 0, versionLine()},
        {"--help", 0, "the manual page gridmoor(1), man gridmoor"},
        {"-h", 0, "gridmoor --version"},
        // The instance answers this one, without a display; a build with no key is not signed.
        {"--self-check", 0,
         std::string(GRIDMOOR_TEST_KEY).empty()
             ? "release signature: not signed (this build carries no release key)"
             : "release key: " GRIDMOOR_TEST_KEY},
        {"--version extra", 2, ""},
    };
    for (const Case& c : cases) {
        const Ran r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        if (c.says.empty()) {
            EXPECT_EQ(r.out, "") << c.arguments;
        } else {
            EXPECT_NE(r.out.find(c.says), std::string::npos) << c.arguments << ": " << r.out;
        }
    }
}

// Started again while an instance listens, as a launcher starts it, the program asks that
// instance for its settings window and leaves with success whatever the answer: the instance
// stands in here as a socket that answers as it is told.
TEST(ClientOptionsTest, StartedAgainItAsksTheRunningInstanceForItsSettings) {
    char dir[] = "/tmp/gridmoor-again-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string runtime = dir;
    const CommandProtocol::Places places =
        CommandProtocol::prepare({runtime, "", runtime, ":97", ""});
    ASSERT_EQ(places.error, "");
    std::string error;
    const int listening = CommandProtocol::listenAt(places.socket, &error);
    ASSERT_GE(listening, 0) << error;
    // The instance takes connections from its event loop; this one waits for each.
    ::fcntl(listening, F_SETFL, ::fcntl(listening, F_GETFL) & ~O_NONBLOCK);

    using Status = CommandOutcome::Status;
    const struct {
        const char* name;
        std::optional<CommandOutcome> answer;  // none: the connection closes unanswered
        std::string says;
    } cases[] = {
        {"opened", CommandOutcome{Status::silent, "", {}},
         "Gridmoor is already running; its settings window is open\n"},
        {"failed", CommandOutcome{Status::done, "Settings failed", {"there is no settings window"}},
         "Gridmoor is already running; its settings window did not open (there is no settings "
         "window)\n"},
        {"refused", CommandOutcome{Status::refused, "Gridmoor is quitting", {}},
         "Gridmoor is already running; its settings window did not open (Gridmoor is "
         "quitting)\n"},
        {"unanswered", std::nullopt,
         "Gridmoor is already running; its settings window did not open (Gridmoor closed the "
         "connection without an answer)\n"},
    };
    for (const auto& c : cases) {
        std::string asked;
        std::thread instance([&] {
            const int fd = ::accept(listening, nullptr, nullptr);
            if (fd < 0) return;
            CommandProtocol::FrameReader request(CommandProtocol::maxURLBytes);
            char buffer[256];
            while (!request.complete()) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                request.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            }
            asked = request.payload();
            if (c.answer) {
                const std::string answer =
                    CommandProtocol::frame(CommandProtocol::encode(*c.answer));
                [[maybe_unused]] const auto sent = ::write(fd, answer.data(), answer.size());
            }
            ::close(fd);
        });
        const Ran r = run("", "env -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=" + runtime + " DISPLAY=:97");
        instance.join();
        EXPECT_EQ(asked, "gridmoor://settings") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.out, c.says) << c.name;
    }
    ::close(listening);
    std::filesystem::remove_all(runtime);
}

}  // namespace
