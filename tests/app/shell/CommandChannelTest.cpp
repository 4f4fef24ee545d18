// The instance's command socket: what each command is answered, and the limits that keep slow,
// idle and oversized clients from starving the rest.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/base/ModalGate.h"
#include "app/base/Report.h"
#include "app/shell/CommandChannel.h"
#include "app/support/SimFixture.h"

namespace gridmoor {
namespace {

namespace fs = std::filesystem;
using Status = CommandOutcome::Status;

class CommandChannelTest : public test::SimFixture {
  protected:
    CommandChannelTest() { socketPath = (home->path() + "/display-0.socket").toStdString(); }
    ~CommandChannelTest() override {
        for (const int fd : clients)
            ::close(fd);
        server.reset();
        // The server lets go of its notifiers through the event loop; let it finish.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void listen(CommandServer::Limits limits = {}) {
        server = std::make_unique<CommandServer>(
            [this](const std::string& url) {
                ran.push_back(url);
                if (onRun) onRun(url);
                if (url == "gridmoor://report")
                    Report::post(Report::make("Fit XLogo: 2 windows", {"one window did not move"}),
                                 false);
            },
            clock, limits);
        std::string error;
        ASSERT_TRUE(server->listen(socketPath, &error)) << error;
    }

    // A client that has connected and sent `bytes`, without waiting for anything.
    int client(const std::string& bytes = {}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        if (!bytes.empty()) {
            EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(bytes.size()));
        }
        clients.push_back(fd);
        return fd;
    }

    // Runs the event loop until the client has its whole answer and the server has closed.
    std::optional<CommandOutcome> answer(int fd) {
        std::string bytes;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 10) <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        // A command that ran is announced first; the answer follows.
        noticed = false;
        std::string_view rest = bytes;
        while (true) {
            CommandProtocol::FrameReader reader(CommandProtocol::maxAnswerBytes);
            rest.remove_prefix(reader.feed(rest));
            if (!reader.complete()) return std::nullopt;
            auto outcome = CommandProtocol::decode(reader.payload());
            if (!outcome || outcome->status != Status::running || noticed) return outcome;
            noticed = true;
        }
    }

    // Whether the server has had its say on this connection yet, after a turn of the loop.
    bool quiet(int fd) {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        pollfd readable{fd, POLLIN, 0};
        return ::poll(&readable, 1, 0) == 0;
    }

    std::string socketPath;
    std::unique_ptr<CommandServer> server;
    std::vector<std::string> ran;
    std::vector<int> clients;
    bool noticed = false;  // the last answer came after the notice that its command runs
    std::function<void(const std::string&)> onRun;
};

TEST_F(CommandChannelTest, EachCommandIsAnsweredWithTheReportItPostedOrNone) {
    listen();
    const auto reported = answer(client(CommandProtocol::frame("gridmoor://report")));
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->status, Status::done);
    EXPECT_EQ(reported->title, "Fit XLogo: 2 windows");
    EXPECT_EQ(reported->problems, std::vector<std::string>{"one window did not move"});
    EXPECT_TRUE(noticed);

    // The earlier report is still the last one; it is not this command's.
    const auto silent = answer(client(CommandProtocol::frame("gridmoor://nothing")));
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->status, Status::silent);
    EXPECT_EQ(silent->title, "");
    EXPECT_TRUE(silent->problems.empty());

    // Only the gridmoor scheme, in any case, is a command; nothing else runs, and nothing else is
    // announced as running.
    for (const std::string url : {"not a url", "http://fit", "javascript://cascade",
                                  "mailto://save?name=M", "gridmoor:fit", "gridmoorx://fit"}) {
        const auto refused = answer(client(CommandProtocol::frame(url)));
        ASSERT_TRUE(refused) << url;
        EXPECT_EQ(refused->status, Status::refused) << url;
        EXPECT_EQ(refused->title, "not a Gridmoor command: " + url +
                                      " (a command looks like gridmoor://fit or "
                                      "gridmoor://restore?name=Work)");
        EXPECT_FALSE(noticed) << url;
    }
    ASSERT_TRUE(answer(client(CommandProtocol::frame("GridMoor://upper"))));
    EXPECT_EQ(ran, (std::vector<std::string>{"gridmoor://report", "gridmoor://nothing",
                                             "GridMoor://upper"}));
}

// An instance whose display goes tells each client what became of its command before it ends.
TEST_F(CommandChannelTest, AnAbandonedServerTellsTheRunningCommandAndRefusesTheWaiting) {
    listen();
    int waiting = -1;
    onRun = [&](const std::string& url) {
        if (url != "gridmoor://abandon") return;
        waiting = client(CommandProtocol::frame("gridmoor://fit"));
        // Taken in while this command runs, it waits its turn.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        server->abandon("the X display went away");
    };
    const auto running = answer(client(CommandProtocol::frame("gridmoor://abandon")));
    ASSERT_TRUE(running);
    EXPECT_TRUE(noticed);
    EXPECT_EQ(running->status, Status::done);
    EXPECT_EQ(running->title, "Gridmoor quit: the X display went away");
    EXPECT_EQ(running->exitCode(), 1);
    const auto refused = answer(waiting);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(noticed);
    EXPECT_EQ(refused->status, Status::refused);
    EXPECT_EQ(refused->title, "the X display went away");
    EXPECT_EQ(ran, std::vector<std::string>{"gridmoor://abandon"});
    EXPECT_FALSE(fs::exists(socketPath));
}

TEST_F(CommandChannelTest, ARequestOver64KiBIsRefusedFromItsLengthAlone) {
    listen();
    std::string longest = "gridmoor://zoom?pad=";
    longest.resize(CommandProtocol::maxURLBytes, 'a');
    const auto taken = answer(client(CommandProtocol::frame(longest)));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, Status::silent);

    // Only the length is sent: the refusal cannot wait for the rest.
    const auto refused = answer(client(CommandProtocol::frame(longest + "a").substr(0, 4)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, Status::refused);
    EXPECT_EQ(refused->title,
              "the command is longer than 65536 bytes (64 KiB), the most Gridmoor takes");
    EXPECT_EQ(ran, std::vector<std::string>{longest});
}

TEST_F(CommandChannelTest, IdleConnectionsGiveWayToNewOnesAndTimeOut) {
    listen({.connections = 2, .idleSeconds = 5});
    const int oldest = client();
    const int idle = client(CommandProtocol::frame("gridmoor://report").substr(0, 6));
    EXPECT_TRUE(quiet(oldest));

    // A third connection is over the limit: the longest idle one is told to come back.
    const std::string request = CommandProtocol::frame("gridmoor://report");
    const int third = client(request.substr(0, 6));
    const auto gaveWay = answer(oldest);
    ASSERT_TRUE(gaveWay);
    EXPECT_EQ(gaveWay->status, Status::busy);
    ASSERT_EQ(::send(third, request.data() + 6, request.size() - 6, MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size() - 6));
    const auto served = answer(third);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, Status::done);

    // Half a command is no command: after the idle time it is refused.
    clock.advance(4.9);
    EXPECT_TRUE(quiet(idle));
    clock.advance(0.2);
    const auto timedOut = answer(idle);
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->status, Status::refused);
    EXPECT_EQ(timedOut->title, "no command arrived within 5 s");
    EXPECT_EQ(ran, std::vector<std::string>{"gridmoor://report"});
}

// A prompt opened by a hotkey or the menu is answered before any command runs; the sender
// waits for its outcome meanwhile.
TEST_F(CommandChannelTest, CommandsWaitWhileAPromptIsOpen) {
    listen();
    const int first = client(CommandProtocol::frame("gridmoor://report"));
    const int second = client(CommandProtocol::frame("gridmoor://nothing"));
    {
        const ModalGate::Hold prompt;
        EXPECT_TRUE(quiet(first));
        EXPECT_TRUE(quiet(second));
        EXPECT_TRUE(ran.empty());
    }
    clock.advance(0);
    const auto reported = answer(first);
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->status, Status::done);
    ASSERT_TRUE(answer(second));
    EXPECT_EQ(ran, (std::vector<std::string>{"gridmoor://report", "gridmoor://nothing"}));
}

TEST_F(CommandChannelTest, AStaleSocketIsReplacedAndStoppingRemovesIt) {
    // What an instance that died leaves behind: a socket nobody listens on.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    listen();
    EXPECT_TRUE(answer(client(CommandProtocol::frame("gridmoor://report"))));
    server->stop();
    EXPECT_FALSE(fs::exists(socketPath));

    // Anything else in its place is not ours to remove.
    std::ofstream(socketPath) << "notes";
    CommandServer other([](const std::string&) {}, clock);
    std::string error;
    EXPECT_FALSE(other.listen(socketPath, &error));
    EXPECT_EQ(error, socketPath + " is in the way of the command socket; remove it");
    EXPECT_TRUE(fs::exists(socketPath));
}

}  // namespace
}  // namespace gridmoor

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
