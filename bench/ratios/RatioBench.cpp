// One run on one private desktop: Gridmoor's costs beside a minimal xcb program and a small X
// tool of the same run, as medians and ratios, each goal printed with whether it is met.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchStats.h"
#include "app/actions/LayoutActions.h"
#include "app/settings/SettingsStore.h"
#include "client/CommandProtocol.h"
#include "core/FitPlanner.h"
#include "platform/Platform.h"
#include "platform/QtClock.h"
#include "platform/x11/X11WindowSystem.h"
#include "support/X11Session.h"

namespace {

using namespace gridmoor;
using namespace gridmoor::bench;
using namespace std::chrono_literals;

std::string fixed(double value, int decimals = 1) {
    char text[64];
    // snprintf cuts the text at the buffer's size instead of writing past it. With two decimals,
    // 1.2345 becomes "1.23".
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct Goal {
    std::string what;
    std::string measured;
    bool met;
};
// Filled through goal() while main measures and printed at the very end, in the order of adding,
// so the verdicts stand together below the tables.
std::vector<Goal> goals;

void goal(const std::string& what, const std::string& measured, bool met) {
    goals.push_back({what, measured, met});
}

// Runs a program in the session's environment to its end; its standard output, or nothing when
// it failed.
std::optional<std::string> runTool(testing::X11Session& session,
                                   const std::vector<std::string>& argv) {
    const testing::RunResult result = session.run(argv, 30s);
    if (result.exitCode < 0) return std::nullopt;
    return result.output;
}

double timeTool(testing::X11Session& session, const std::vector<std::string>& argv) {
    std::vector<double> times;
    // One run more than is kept: with 15 rounds this makes 16 runs and leaves 15 times, an odd
    // number, so the median is a time that was really measured.
    for (int i = 0; i < rounds + 1; ++i) {
        const auto start = Steady::now();
        runTool(session, argv);
        if (i > 0) times.push_back(msSince(start));  // the first run loads the files
    }
    return median(times);
}

// Where each window is now, as the reference program takes its targets: WINDOW:X,Y,WIDTH,HEIGHT.
std::vector<std::string> framesNow(x11::X11WindowSystem& ws,
                                   const std::vector<xcb_window_t>& windows) {
    std::vector<std::string> targets;
    for (xcb_window_t w : windows) {
        const auto position = ws.attribute(Element{w}, Attr::position);
        const auto size = ws.attribute(Element{w}, Attr::size);
        // One unreadable window empties the whole list, which main takes as a failure. A shorter
        // list would let the reference move fewer windows than the fit it is compared with.
        if (!position || !size) return {};
        const Point p = std::get<Point>(*position);
        const Size s = std::get<Size>(*size);
        // Coordinates are rounded to whole pixels, halves away from zero: window 77 at 10.4,20.5
        // with a size of 300x200 becomes "77:10,21,300,200".
        targets.push_back(std::to_string(w) + ":" + std::to_string(std::lround(p.x)) + "," +
                          std::to_string(std::lround(p.y)) + "," +
                          std::to_string(std::lround(s.width)) + "," +
                          std::to_string(std::lround(s.height)));
    }
    return targets;
}

// The reference's command line: `rounds` rounds, or -1 for a round per request on its input.
std::vector<std::string> referenceCommand(const testing::X11Session& session, int rounds,
                                          const std::vector<std::string>& targets) {
    // The order is the program, the display, the round count or "-", then one argument per window.
    // The parameter hides the shared constant of the same name, so the caller decides the count.
    std::vector<std::string> argv{GRIDMOOR_BENCH_XCB_MOVE, session.display(),
                                  rounds < 0 ? "-" : std::to_string(rounds)};
    argv.insert(argv.end(), targets.begin(), targets.end());
    return argv;
}

// The reference program running beside the benchmark, making one round (its scatter, then the
// timed move to the fit's frames) whenever asked, so that its rounds and Gridmoor's take turns and
// a machine that speeds up or slows down during the run weighs on both alike.
class Reference {
  public:
    Reference(const testing::X11Session& session, const std::vector<std::string>& targets) {
        const std::vector<std::string> argv = referenceCommand(session, -1, targets);
        // execv wants an array of plain char pointers that ends in a null pointer. The pointers
        // lead into argv's strings, so argv must stay unchanged from here until the child has
        // called execv.
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int toChild[2], fromChild[2];
        // Close-on-exec keeps the child from holding the write end of its own input. With that
        // copy open it would not see end of input when the destructor closes in_, and waitpid
        // could block for good. dup2 clears the flag on descriptors 0 and 1, so those two survive
        // the exec.
        if (pipe2(toChild, O_CLOEXEC) != 0) return;
        if (pipe2(fromChild, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            execv(args[0], args.data());
            // Reached only when execv fails. _exit leaves without running the exit handlers or
            // flushing the output buffers that fork copied from the benchmark, which would
            // otherwise print its text twice.
            _exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // The parent has given up the child's two ends by now. Had it kept the write end of the
        // child's output, fgets in round() would wait forever after the child exits instead of
        // seeing end of file.
        in_ = toChild[1];
        out_ = fdopen(fromChild[0], "r");
    }
    ~Reference() {
        // The pipes close before the wait, because waitpid blocks until the child has exited and
        // the closed input is what tells it that no further round will come. The wait also reaps
        // the child, so it does not remain as a zombie.
        if (in_ >= 0) ::close(in_);
        if (out_ != nullptr) std::fclose(out_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    // A copy would close the same descriptors and wait for the same child a second time.
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    // One round's time in milliseconds; negative when the program is gone.
    double round() {
        // One newline asks for one round and one line answers it, so each call must read its
        // answer before the next asks; a line left over would pass as the following round's time.
        // write() is unbuffered and needs no flush, and fgets blocks until the round is done.
        char line[64];
        if (in_ < 0 || out_ == nullptr || ::write(in_, "\n", 1) != 1 ||
            std::fgets(line, sizeof line, out_) == nullptr)
            return -1;
        return std::atof(line);
    }

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    std::FILE* out_ = nullptr;
};

// Puts the windows back into a staircase, so that the next move has real work to do: window 3 goes
// to 180,115 at 300x200. The list must not be empty, since the closing read takes its last window.
// Callers start their clock after this returns, which keeps the scattering out of the figures.
void scatter(x11::X11WindowSystem& ws, const std::vector<xcb_window_t>& windows) {
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const double d = static_cast<double>(i);
        const Element e{windows[i]};
        ws.setAttribute(e, Attr::size, Size{300, 200});
        ws.setAttribute(e, Attr::position, Point{30.0 + 50 * d, 40.0 + 25 * d});
    }
    (void)ws.attribute(Element{windows.back()}, Attr::position);
}

std::string instancePath() {
    return GRIDMOOR_INSTANCE;
}

// The paths come from this process's own environment, so main must export the session's
// environment before the first call; otherwise the socket looked for would not be the session's.
CommandProtocol::Places places() {
    return CommandProtocol::prepare(CommandProtocol::Environment::ofProcess());
}

// Starts the instance and waits until its socket takes a connection; the time it took, or
// nothing when it never did.
std::optional<double> startInstance(testing::X11Session& session, pid_t* pid) {
    const std::string socket = places().socket;
    const auto start = Steady::now();
    *pid = session.spawn({instancePath()});
    // Tries again about every millisecond, with a connect deadline of 1 ms and a sleep of 1 ms
    // between attempts, so the result is coarse by a few milliseconds. The caller's pid is set
    // before the loop and therefore also holds when the 15 seconds run out.
    while (Steady::now() - start < 15s) {
        int fd = -1;
        const auto connected = CommandProtocol::connectTo(socket, Steady::now() + 1ms, &fd);
        if (connected == CommandProtocol::Connect::connected) {
            // The time is taken at the moment of connecting, before the close. The connection is
            // only a probe and carries no command.
            const double took = msSince(start);
            ::close(fd);
            return took;
        }
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

// Sends one URL straight over the socket, as the client does, without starting a process.
bool send(const std::string& socket, const std::string& url) {
    int fd = -1;
    // Connecting may take 5 seconds and the exchange 30, each with its own limit.
    if (CommandProtocol::connectTo(socket, Steady::now() + 5s, &fd) !=
        CommandProtocol::Connect::connected)
        return false;
    std::string error;
    const auto outcome = CommandProtocol::exchange(fd, url, 30s, &error);
    ::close(fd);
    // An exchange that brought no outcome and an outcome other than done both count as not
    // delivered, which is what the count of 1,000 fits relies on.
    return outcome && outcome->status == CommandOutcome::Status::done;
}

// Adds up the counters of each thread, because the process's own status file covers only its main
// thread. The kernel counts from a thread's start, so a single total says little; main takes the
// difference of two. A process that is gone gives an empty listing through the error code, and so
// 0.
std::uint64_t contextSwitches(pid_t pid) {
    std::uint64_t total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("voluntary_ctxt_switches:") ||
                line.starts_with("nonvoluntary_ctxt_switches:"))
                total += std::stoull(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

double residentMB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The kernel gives this figure in kB. The text after the six characters of "VmRSS:" is parsed
    // up to the unit, so 51200 kB gives 50.0. Without such a line the result is 0.
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Uses the seed, ranges and drawing order of randomFrames in CoreBench.cpp, so it plans the same
// 256 frames as the largest BM_PlanFit run.
double planFit256() {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> x(0, 1600), y(0, 800), len(100, 900);
    std::vector<Rect> frames;
    for (int i = 0; i < 256; ++i)
        frames.push_back({x(rng), y(rng), len(rng), len(rng)});
    std::vector<double> times;
    // Of 31 runs the first is left out; 30 times remain, and the median is the mean of the middle
    // two.
    for (int i = 0; i < 31; ++i) {
        const auto start = Steady::now();
        const auto plan = planFit(frames, {0, 0, 1920, 1080}, 6);
        // A plan of the wrong size makes the time meaningless. The caller has to test for the
        // negative result, since -1 by itself would pass as under 5 ms.
        if (plan.size() != frames.size()) return -1;
        if (i > 0) times.push_back(msSince(start));
    }
    return median(times);
}

// One set of opened windows: xlogo has a process per window, the test client one process for all
// of them, so the two lists can differ in length. The bundle is what a fit URL names to reach
// these windows.
struct Windows {
    std::vector<pid_t> pids;
    std::vector<xcb_window_t> windows;
    std::string bundle;
};

std::optional<Windows> openWindows(testing::X11Session& session, bool painting, int count) {
    Windows out;
    if (painting) {
        out.bundle = "XLogo";
        for (int i = 0; i < count; ++i) {
            auto c = session.launchXlogo({"-geometry", "200x150+" + std::to_string(20 + 60 * i) +
                                                           "+" + std::to_string(20 + 30 * i)});
            if (!c) return std::nullopt;
            out.pids.push_back(c->pid);
            out.windows.push_back(c->window);
        }
        return out;
    }
    out.bundle = "GridmoorTestClient";
    auto c = session.launchTestClient({"--count", std::to_string(count), "--size", "200x150"});
    if (!c) return std::nullopt;
    // The client's windows need not appear together, so the list is read only once it has the full
    // count; an earlier reading could leave some out of the scatter and the targets.
    if (!session.waitUntil([&] { return session.windowsOf(c->pid).size() == std::size_t(count); }))
        return std::nullopt;
    out.pids.push_back(c->pid);
    out.windows = session.windowsOf(c->pid);
    return out;
}

void closeWindows(testing::X11Session& session, const Windows& w) {
    for (pid_t pid : w.pids)
        session.end(pid);
}

// Prints to standard output because main sends standard error to a log file, where the reason
// would go unseen. Returning 1 lets main end with a single return statement.
int fail(const std::string& why) {
    std::printf("bench_ratios: %s\n", why.c_str());
    return 1;
}

// A valid arrangements file of about `bytes`, written compactly as a script might: arrangements of
// one to four windows each, across a few hundred applications. Returns the file's size.
std::size_t writeArrangements(const std::string& path, std::size_t bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string text = "[";
    // The size is checked between arrangements, so the text ends with a whole entry and exceeds
    // the wanted size by less than one entry and the closing bracket.
    for (int i = 0; text.size() < bytes; ++i) {
        if (i > 0) text += ",";
        const std::string n = std::to_string(i);
        // Application names repeat after 300 while arrangement names do not: entries 0 and 300
        // both belong to "App 0" but are "Arrangement 0" and "Arrangement 300".
        text += R"({"appName":"App )" + std::to_string(i % 300) +
                R"(","bundleId":"org.example.App)" + std::to_string(i % 300) +
                R"(","displayKey":"K1","displayLabel":"Main","name":"Arrangement )" + n +
                R"(","updated":"2025-03-01T09:30:00Z","windows":[)";
        // The remainder runs from 0 to 3 and the comparison includes it, giving one to four
        // windows: for i = 6 the remainder is 2 and the windows are 0, 1 and 2, the last with the
        // frame [[20,40],[640,480]].
        for (int w = 0; w <= i % 4; ++w) {
            if (w > 0) text += ",";
            text += R"({"title":"Window )" + std::to_string(w) + " of " + n + R"(","order":)" +
                    std::to_string(w) + R"(,"frame":[[)" + std::to_string(10 * w) + "," +
                    std::to_string(20 * w) + "],[640,480]]}";
        }
        text += "]}";
    }
    text += "]";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so it is complete before an instance is started on it.
    std::ofstream(path, std::ios::binary) << text;
    return text.size();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::X11Session session;
    if (!session.ok()) return fail(session.error());
    session.exportEnvironment();
    // The in-process fits log every report to standard error; the table is what matters here.
    if (std::freopen((session.home() + "/bench.log").c_str(), "a", stderr) == nullptr)
        return fail("cannot open the log in " + session.home());
    std::printf(
        "Gridmoor beside a minimal xcb program, one run on one private Xvfb with openbox\n"
        "(medians of %d rounds; ratio = Gridmoor's median / the reference's median)\n\n",
        rounds);

    const double plan = planFit256();
    // The lower bound turns planFit256's -1 into a missed goal.
    goal("planFit of 256 windows under 5 ms", fixed(plan, 2) + " ms", plan >= 0 && plan < 5);

    // Start-up to ready, the median of five starts; the last instance stays for the commands.
    std::vector<double> starts;
    pid_t instance = 0;
    for (int i = 0; i < 5; ++i) {
        // The old instance ends first, so that the probe in startInstance cannot connect to it and
        // report a start that is too fast.
        if (instance != 0) session.end(instance);
        const auto took = startInstance(session, &instance);
        if (!took) return fail("gridmoor-instance did not answer on its socket");
        starts.push_back(*took);
    }
    const double startUp = median(starts);
    // The baseline for the arrangements figure, read before this instance has been sent any
    // command.
    const double emptyMB = residentMB(instance);

    // A large arrangements file: the time until commands are taken, and the memory it costs
    // beyond an instance with none.
    const std::string arrangementsFile = session.dataHome() + "/Gridmoor/arrangements.json";
    // 5u << 20 is 5,242,880 bytes, so this comes to just over 5.0. The file is written before the
    // restart below, so that the next instance finds it from its first moment.
    const double fileMB =
        static_cast<double>(writeArrangements(arrangementsFile, 5u << 20)) / (1024.0 * 1024.0);
    session.end(instance);
    const auto loaded = startInstance(session, &instance);
    if (!loaded) return fail("gridmoor-instance did not start with a 5 MB arrangements file");
    const double loadedMB = residentMB(instance);
    // Only the growth counts: 40 MB with the file against 20 MB without it, over a file of 5 MB,
    // is a factor of 4.
    const double factor = (loadedMB - emptyMB) / fileMB;
    std::filesystem::remove(arrangementsFile);
    // A fresh start without the file, so that the idle and memory figures further down do not
    // include the large arrangements.
    session.end(instance);
    if (!startInstance(session, &instance)) return fail("gridmoor-instance did not start again");

    auto ws = x11::X11WindowSystem::connect(session.display().c_str());
    QtClock clock;
    // Both objects are locals of main and outlive the last in-process fit below.
    Platform::install(*ws, clock);
    SettingsStore::load();

    std::printf("%-8s %-8s %10s %12s %7s %12s %12s %7s\n", "clients", "windows", "xcb (ms)",
                "in-process", "ratio", "xcb process", "gridmoor url", "ratio");
    // The goals are judged by the worst of the six combinations of client and window count, not by
    // an average that could hide one slow case.
    double worstInProcess = 0, worstURL = 0;
    std::string worstInProcessAt, worstURLAt;
    for (const bool painting : {true, false}) {
        for (const int count : {4, 12, 24}) {
            const auto opened = openWindows(session, painting, count);
            if (!opened) return fail("the windows did not open");
            const std::vector<xcb_window_t>& windows = opened->windows;
            session.xdotool({"windowactivate", "--sync", std::to_string(windows.front())});

            std::optional<RunningApp> app;
            for (const RunningApp& a : ws->runningApps())
                if (a.pid == opened->pids.front()) app = a;
            // The reference makes the same moves as the fit: from the scatter to the fit's frames.
            scatter(*ws, windows);
            LayoutActions::fit(app);
            const std::vector<std::string> targets = framesNow(*ws, windows);
            if (targets.empty()) return fail("the fitted frames could not be read");

            // Turns: a reference round, then a fit; the first of each is left out (cold).
            std::vector<double> inProcess, minimalRounds;
            {
                // The inner block ends the reference program, through its destructor, before the
                // whole-process rounds start, so it does not run beside them.
                Reference reference(session, targets);
                for (int i = 0; i < rounds + 1; ++i) {
                    // The reference scatters and times itself, and Gridmoor's scatter comes after
                    // it, so both begin their move from scattered windows.
                    const double move = reference.round();
                    scatter(*ws, windows);
                    const auto start = Steady::now();
                    LayoutActions::fit(app);
                    if (i > 0) inProcess.push_back(msSince(start));
                    // A round that failed reports a negative time, which would pull the median
                    // down if it were kept.
                    if (i > 0 && move >= 0) minimalRounds.push_back(move);
                }
            }

            // Both as whole processes, in turns: starting, connecting, moving, waiting, exiting.
            const std::vector<std::string> command{GRIDMOOR_CLIENT,
                                                   "gridmoor://fit?bundle=" + opened->bundle};
            std::vector<double> viaURL, minimalProcess;
            for (int i = 0; i < rounds + 1; ++i) {
                scatter(*ws, windows);
                // The clock covers the whole life of the process. The windows are scattered again
                // before each of the two commands, because the one before has left them at their
                // targets and the next would have nothing to move.
                auto start = Steady::now();
                runTool(session, referenceCommand(session, 0, targets));
                if (i > 0) minimalProcess.push_back(msSince(start));
                scatter(*ws, windows);
                start = Steady::now();
                runTool(session, command);
                if (i > 0) viaURL.push_back(msSince(start));
            }
            closeWindows(session, *opened);

            const double minimal = median(minimalRounds);
            const double in = median(inProcess), url = median(viaURL);
            const double process = median(minimalProcess);
            // Like is set against like: the in-process fit against a round of the running
            // reference, the URL against the reference started as a process. 12 ms over 10 ms
            // gives 1.2.
            const double inRatio = in / minimal, urlRatio = url / process;
            const std::string at =
                std::string(painting ? "xlogo" : "no paint") + " " + std::to_string(count);
            // Starting from 0, the first ratio above it takes the place, and a tie keeps the
            // earlier label. After 1.10 at "xlogo 4", 1.25 at "xlogo 12" replaces both value and
            // label.
            if (inRatio > worstInProcess) worstInProcess = inRatio, worstInProcessAt = at;
            if (urlRatio > worstURL) worstURL = urlRatio, worstURLAt = at;
            std::printf("%-8s %-8d %10.1f %12.1f %6.2fx %12.1f %12.1f %6.2fx\n",
                        painting ? "xlogo" : "no paint", count, minimal, in, inRatio, process, url,
                        urlRatio);
            std::fflush(stdout);
        }
    }
    // The limit is applied to the unrounded ratio, so 1.304 prints as 1.30x and still misses.
    goal("in-process verified fit at most 1.3x the minimal program (worst: " + worstInProcessAt +
             ")",
         fixed(worstInProcess, 2) + "x", worstInProcess <= 1.3);
    goal("gridmoor <url> at most 2x the minimal program, both as processes (worst: " + worstURLAt +
             ")",
         fixed(worstURL, 2) + "x", worstURL <= 2.0);

    // Terminals size themselves in character cells: a fit of four of them against a fit of four
    // windows without size rules, in turns, on the same manager.
    {
        std::vector<pid_t> terminalPids;
        std::vector<xcb_window_t> terminals;
        for (int i = 0; i < 4; ++i) {
            auto c = session.launchXterm({"-geometry", "60x15+" + std::to_string(30 + 60 * i) +
                                                           "+" + std::to_string(30 + 30 * i)});
            if (!c) return fail("the terminals did not open");
            terminalPids.push_back(c->pid);
            terminals.push_back(c->window);
        }
        const auto plain = openWindows(session, false, 4);
        if (!plain) return fail("the plain windows did not open");
        // Looked up after both sets are open, so that one pass over the running applications can
        // find the two.
        std::optional<RunningApp> terminalApp, plainApp;
        for (const RunningApp& a : ws->runningApps()) {
            if (a.pid == terminalPids.front()) terminalApp = a;
            if (a.pid == plain->pids.front()) plainApp = a;
        }
        std::vector<double> terminalFits, plainFits;
        for (int i = 0; i < rounds + 1; ++i) {
            scatter(*ws, terminals);
            // Both sets stay open, so each turn brings its own to the front. --sync waits until
            // the window is active, and the clock starts only afterwards, leaving the switch out
            // of the time.
            session.xdotool({"windowactivate", "--sync", std::to_string(terminals.front())});
            auto start = Steady::now();
            LayoutActions::fit(terminalApp);
            if (i > 0) terminalFits.push_back(msSince(start));
            scatter(*ws, plain->windows);
            session.xdotool({"windowactivate", "--sync", std::to_string(plain->windows.front())});
            start = Steady::now();
            LayoutActions::fit(plainApp);
            if (i > 0) plainFits.push_back(msSince(start));
        }
        for (pid_t pid : terminalPids)
            session.end(pid);
        closeWindows(session, *plain);
        const double terminal = median(terminalFits), hintFree = median(plainFits);
        std::printf("\n%-36s %8.1f ms\n%-36s %8.1f ms  (%.2fx)\n", "fit of 4 plain windows",
                    hintFree, "fit of 4 xterm windows", terminal, terminal / hintFree);
        goal("fit of 4 xterm windows at most 1.5x a fit of 4 plain windows",
             fixed(terminal / hintFree, 2) + "x", terminal / hintFree <= 1.5);
    }

    const double help = timeTool(session, {GRIDMOOR_CLIENT, "--help"});
    const double xdotool = timeTool(session, {"xdotool", "getactivewindow"});
    std::printf("\n%-36s %8.1f ms\n%-36s %8.1f ms  (%.2fx)\n", "xdotool getactivewindow", xdotool,
                "gridmoor --help", help, help / xdotool);
    goal("gridmoor --help at most 2x xdotool getactivewindow", fixed(help / xdotool, 2) + "x",
         help / xdotool <= 2.0);

    std::printf("%-36s %8.1f ms  (median of %zu starts)\n", "gridmoor-instance start to ready",
                startUp, starts.size());
    goal("start to ready under 300 ms", fixed(startUp) + " ms", startUp < 300);
    std::printf("%-36s %8.1f ms  (%.1f MB file)\n", "start to ready, large arrangements", *loaded,
                fileMB);
    std::printf("%-36s %8.1f MB  (%.1f MB without; %.1fx the file)\n",
                "resident memory, large arrangements", loadedMB, emptyMB, factor);
    goal("start to ready with a 5 MB arrangements file under 1 s", fixed(*loaded) + " ms",
         *loaded < 1000);
    goal("memory for an arrangements file under 5x its size", fixed(factor, 1) + "x", factor < 5);

    // Idle: ten windows open, nothing happening, the instance's wake-ups over ten seconds.
    const auto ten = openWindows(session, false, 10);
    if (!ten) return fail("the ten idle windows did not open");
    const std::string socket = places().socket;
    send(socket, "gridmoor://fit?bundle=GridmoorTestClient");
    // A launch brings an automatic restore 1.5 s later (the default delay); idle starts after it.
    std::this_thread::sleep_for(3s);
    // Read after the pause, so that the work of the fit and the restore is already in the starting
    // total and drops out of the difference.
    const std::uint64_t before = contextSwitches(instance);
    constexpr int idleSeconds = 10;
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    // Scaled to a minute: 5 switches in 10 seconds give 5 * 60 / 10 = 30. A single one already
    // gives 6 and misses the goal of exactly zero.
    const double wakeUps =
        static_cast<double>(contextSwitches(instance) - before) * 60.0 / idleSeconds;
    std::printf("%-36s %8.0f per minute (%d s, every thread)\n", "idle wake-ups, 10 windows",
                wakeUps, idleSeconds);
    goal("zero wake-ups while idle", fixed(wakeUps, 0) + " per minute", wakeUps == 0);

    const double rssBefore = residentMB(instance);
    // Each send waits for its reply before the next begins, so the fits run one after another.
    int delivered = 0;
    for (int i = 0; i < 1000; ++i)
        delivered += send(socket, "gridmoor://fit?bundle=GridmoorTestClient") ? 1 : 0;
    const double rss = residentMB(instance);
    std::printf("%-36s %8.1f MB (%.1f MB before; %d of 1000 done)\n",
                "resident memory after 1,000 fits", rss, rssBefore, delivered);
    // Low memory alone is not enough: fits that were not carried out would keep it low as well, so
    // all 1,000 must be done.
    goal("resident memory under 60 MB after 1,000 actions", fixed(rss) + " MB",
         rss < 60 && delivered == 1000);
    closeWindows(session, *ten);
    session.end(instance);

    std::printf("\nGoals\n");
    int met = 0;
    for (const Goal& g : goals) {
        std::printf("  %-4s %-82s %s\n", g.met ? "met" : "MISS", g.what.c_str(),
                    g.measured.c_str());
        met += g.met ? 1 : 0;
    }
    std::printf("%d of %zu goals met\n", met, goals.size());
    // A missed goal does not change the exit status; 1 comes only from fail(), when something
    // could not be set up or read. Whoever runs this has to look at the table.
    return 0;
}
