// The gridmoor program: with no argument it runs Gridmoor; with a command URL it hands the URL
// to the running instance (starting one if needed) and prints the outcome.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/commands/URLTrigger.h"
#include "app/shell/App.h"
#include "app/shell/CommandChannel.h"
#include "platform/Platform.h"
#include "platform/QtClock.h"
#include "platform/x11/X11WindowSystem.h"

namespace {

using namespace gridmoor;

constexpr const char* readyVariable = "GRIDMOOR_READY_FD";

void usage() {
    std::fprintf(stderr,
                 "usage: gridmoor            start Gridmoor\n"
                 "       gridmoor <url>      run a command, e.g. gridmoor 'gridmoor://fit'\n");
}

// Tells a waiting `gridmoor <url>` that this instance listens for commands now.
void signalReady() {
    const char* fdText = std::getenv(readyVariable);
    if (fdText == nullptr) return;
    const int fd = std::atoi(fdText);
    if (fd > 2) {
        [[maybe_unused]] const auto written = ::write(fd, "ready\n", 6);
        ::close(fd);
    }
    ::unsetenv(readyVariable);
}

// Whether an X server answers on $DISPLAY; asked before Qt, which gives up on its own terms.
bool displayAnswers() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

int runInstance(int argc, char** argv) {
    if (!displayAnswers()) {
        std::fprintf(stderr, "Gridmoor: cannot connect to the X display \"%s\"\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("Gridmoor");
    QApplication::setQuitOnLastWindowClosed(false);

    if (CommandChannel::instanceRunning()) {
        std::printf("Gridmoor is already running\n");
        signalReady();  // a waiting `gridmoor <url>` can hand its command to that one
        return 0;
    }
    auto windowSystem = x11::X11WindowSystem::connect(nullptr);
    if (!windowSystem) {
        std::fprintf(stderr, "Gridmoor: cannot connect to the X display \"%s\"\n",
                     qgetenv("DISPLAY").constData());
        return 1;
    }
    QtClock clock;
    Platform::install(*windowSystem, clock);

    CommandServer server([](const std::string& url) { URLTrigger::handle(url); });
    bool listening = false;
    App::start([&] {
        QString error;
        listening = server.listen(&error);
        if (!listening) {
            Platform::ws().log("Gridmoor: cannot take command URLs: " + error.toStdString());
        }
    });
    if (!listening) return 1;
    Platform::ws().log("Gridmoor: running; send commands with gridmoor 'gridmoor://fit'");
    signalReady();
    return application.exec();
}

// Starts an instance in the background and waits until it listens, or fails, or time runs out.
bool startInstance() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::close(pipeFds[0]);
        ::setsid();
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        const int readyFd = ::dup(pipeFds[1]);  // without close-on-exec
        ::setenv(readyVariable, std::to_string(readyFd).c_str(), 1);
        char self[] = "/proc/self/exe";
        char* const args[] = {const_cast<char*>("gridmoor"), nullptr};
        ::execv(self, args);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    pollfd waitFor{pipeFds[0], POLLIN, 0};
    char buffer[16] = {};
    bool ready = false;
    if (::poll(&waitFor, 1, 15000) > 0) ready = ::read(pipeFds[0], buffer, sizeof buffer - 1) > 0;
    ::close(pipeFds[0]);
    return ready && std::strncmp(buffer, "ready", 5) == 0;
}

int sendCommand(int argc, char** argv, const std::string& url) {
    QCoreApplication application(argc, argv);
    auto outcome = CommandChannel::send(url, 120000);
    if (!outcome) {
        if (!startInstance()) {
            std::fprintf(stderr, "gridmoor: could not start Gridmoor to deliver %s\n", url.c_str());
            return 2;
        }
        outcome = CommandChannel::send(url, 120000);
    }
    if (!outcome) {
        std::fprintf(stderr, "gridmoor: Gridmoor does not answer\n");
        return 2;
    }
    if (!outcome->delivered) {
        std::fprintf(stderr, "gridmoor: %s\n", outcome->error.c_str());
        return 2;
    }
    std::printf("%s\n", outcome->title.c_str());
    for (const std::string& problem : outcome->problems)
        std::printf("  %s\n", problem.c_str());
    return outcome->exitCode();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) return runInstance(argc, argv);
    const std::string argument = argv[1];
    if (argc > 2 || argument == "-h" || argument == "--help") {
        usage();
        return argc > 2 ? 2 : 0;
    }
    return sendCommand(argc, argv, argument);
}
