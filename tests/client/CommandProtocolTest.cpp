// The command socket's framing, answers, places and instance lock.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "client/CommandProtocol.h"

namespace gridmoor {
namespace {

namespace fs = std::filesystem;
using namespace CommandProtocol;
using Status = CommandOutcome::Status;

// Arguments left out stay empty, so outcome(Status::silent) has neither a title nor problems.
CommandOutcome outcome(Status status, std::string title = {},
                       std::vector<std::string> problems = {}) {
    CommandOutcome o;
    o.status = status;
    o.title = std::move(title);
    o.problems = std::move(problems);
    return o;
}

// A single problem turns a done outcome from exit 0 into exit 1, and each problem prints on a line
// of its own, indented by two spaces. Refused, busy and lost outcomes carry a title too, yet
// printed() must leave it out: a script reading the output gets reports alone and tells the rest
// by 2 or 3.
TEST(CommandOutcomeTest, PrintsOnlyThisCommandsReportAndExitsByIt) {
    const struct {
        CommandOutcome outcome;
        const char* printed;
        int exitCode;
    } cases[] = {
        {outcome(Status::done, "Fit XLogo: 2 windows"), "Fit XLogo: 2 windows\n", 0},
        {outcome(Status::done, "URL failed", {"unknown action in gridmoor://zoom"}),
         "URL failed\n  unknown action in gridmoor://zoom\n", 1},
        {outcome(Status::silent), "The command ran and posted no report\n", 0},
        {outcome(Status::refused, "not a URL: x"), "", 2},
        {outcome(Status::busy, "Gridmoor has too many connections"), "", 2},
        {outcome(Status::lost, "Gridmoor took the command, but its answer was lost"), "", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.outcome.printed(), c.printed) << c.outcome.title;
        EXPECT_EQ(c.outcome.exitCode(), c.exitCode) << c.outcome.title;
    }
}

// The texts hold line breaks, an empty problem between others, quotes, a backslash and UTF-8
// bytes, so an encoding that split its parts at a separator would not bring them back unchanged.
TEST(CommandProtocolTest, AnswersSurviveTheirWayThroughTheSocketUnchanged) {
    const CommandOutcome cases[] = {
        outcome(Status::done, "Saved \"A\": 2 windows"),
        outcome(Status::done, "", {"line one\nline two", "", "Fenster \xc3\xbc \"quoted\" \\"}),
        outcome(Status::silent),
        outcome(Status::refused, "the command is longer than 65536 bytes"),
        outcome(Status::busy, ""),
    };
    for (const CommandOutcome& sent : cases) {
        const auto got = decode(encode(sent));
        ASSERT_TRUE(got) << sent.title;
        EXPECT_EQ(got->status, sent.status);
        EXPECT_EQ(got->title, sent.title);
        EXPECT_EQ(got->problems, sent.problems);
    }
    // A damaged answer must give no outcome at all rather than a half-filled one. In the last row
    // the length announces the 5 bytes of "title", but substr(0, 6) keeps the 4 length bytes and
    // just "ti".
    const std::string garbled[] = {
        "",
        frame("done"),                                // a report without its title
        frame("silent") + frame("x"),                 // silence says nothing
        frame("refused") + frame("a") + frame("b"),   // one reason only
        frame("maybe") + frame("x"),                  // no such status
        frame("done") + frame("title").substr(0, 6),  // cut short
    };
    for (const std::string& bytes : garbled)
        EXPECT_FALSE(decode(bytes)) << bytes.size();
}

// Feeding single bytes splits the length prefix as well as the payload, so the reader has to keep
// a partial length between calls.
TEST(CommandProtocolTest, FrameReaderTakesOneFrameHoweverItArrivesAndJudgesLengthAtOnce) {
    const std::string url = "gridmoor://fit?bundle=XLogo";
    FrameReader bytewise(maxURLBytes);
    for (const char c : frame(url))
        bytewise.feed(std::string_view(&c, 1));
    EXPECT_TRUE(bytewise.complete());
    EXPECT_EQ(bytewise.payload(), url);

    FrameReader first(maxURLBytes);
    const std::string two = frame("a") + frame("b");
    // Each frame is 4 length bytes and 1 byte of payload: 10 bytes go in, 5 are taken. The return
    // value tells the caller where the unread rest begins.
    EXPECT_EQ(first.feed(two), 5u);  // stops at the end of its frame
    EXPECT_EQ(first.payload(), "a");

    // The limit is inclusive: a payload of exactly maxURLBytes is accepted, one byte more is not.
    FrameReader atLimit(maxURLBytes);
    atLimit.feed(frame(std::string(maxURLBytes, 'x')));
    EXPECT_TRUE(atLimit.complete());
    EXPECT_FALSE(atLimit.tooLong());

    // The verdict falls once the length is in, before a byte of the payload, so an oversized
    // command need not be received to be turned down.
    FrameReader over(maxURLBytes);
    over.feed(frame(std::string(maxURLBytes + 1, 'x')).substr(0, 4));  // the length alone
    EXPECT_TRUE(over.tooLong());
    EXPECT_FALSE(over.complete());
}

// What the client makes of the instance's bytes: the notice that the command runs sets apart an
// answer lost afterwards (it may have run: exit 3) from a command that never ran (exit 2).
TEST(CommandProtocolTest, ALostAnswerAfterTheRunningNoticeIsNotANonDelivery) {
    // There are two layers of framing: encode() joins the frames of an answer's parts, and the
    // outer frame() makes one message of them for the socket.
    const std::string notice = frame(encode(outcome(Status::running)));
    const std::string done = frame(encode(outcome(Status::done, "Fit XLogo: 2 windows")));
    // The position of the cut decides. Nine bytes of the answer are its length and 5 bytes of
    // payload, and the complete notice before them makes the command lost. Six bytes of the notice
    // are its length and 2 bytes of payload, so the notice itself never arrived and nothing counts
    // as run. A busy answer comes in place of the notice and keeps its own status.
    const struct {
        std::string sent;  // by the instance, which then closes
        std::optional<Status> status;
        int exitCode;
    } cases[] = {
        {notice + done, Status::done, 0},
        {notice + done.substr(0, 9), Status::lost, 3},  // ended halfway through the answer
        {notice, Status::lost, 3},
        {notice.substr(0, 6), std::nullopt, 2},
        {"", std::nullopt, 2},
        {frame(encode(outcome(Status::busy, "too many"))), Status::busy, 2},
    };
    for (const auto& c : cases) {
        int pair[2];
        // pair[0] is the client's end and pair[1] the instance's. These few bytes fit in the
        // socket's buffer, so they can be sent and the end closed on one thread before the client
        // starts; they stay readable after the close.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        ASSERT_EQ(::send(pair[1], c.sent.data(), c.sent.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.sent.size()));
        ::close(pair[1]);
        std::string error;
        // The peer is already closed here, so a request written to it fails; the answer that waits
        // must be read all the same. End of input follows those bytes, so the five seconds are a
        // bound for a hang and not a wait.
        const auto got = exchange(pair[0], "gridmoor://fit", std::chrono::seconds(5), &error);
        ASSERT_EQ(got.has_value(), c.status.has_value()) << c.sent.size() << " " << error;
        if (got) {
            EXPECT_EQ(got->status, *c.status);
            EXPECT_EQ(got->exitCode(), c.exitCode);
            // The user has to learn that repeating the command could run it twice, so the wording
            // is part of the check.
            if (got->status == Status::lost) {
                EXPECT_NE(got->title.find("may have run"), std::string::npos) << got->title;
            }
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// The scheme is compared without regard to case and must be followed by "://", though nothing need
// come after that. The whole scheme has to match, as gridmoorx shows, and leading blanks are not
// skipped.
TEST(CommandProtocolTest, OnlyTheGridmoorSchemeIsACommand) {
    const std::pair<const char*, bool> cases[] = {
        {"gridmoor://fit", true},
        {"GRIDMOOR://fit", true},
        {"GridMoor://", true},
        {"http://fit", false},
        {"javascript://cascade", false},
        {"mailto://save", false},
        {"gridmoor:fit", false},
        {"gridmoorx://fit", false},
        {"gridmoor", false},
        {" gridmoor://fit", false},
        {"", false},
    };
    for (const auto& [text, command] : cases)
        EXPECT_EQ(isCommandURL(text), command) << text;
}

// The screen number is dropped, since screens of one display share an instance: in
// "host.example:3.1" the ".1" goes, the colon becomes an underscore and the host keeps its dots.
// The display number follows the last colon, which is how "::1:1" can be read. An empty name means
// that the text names no display.
TEST(CommandProtocolTest, DisplayNamesAreFileNamesAndTellDisplaysApart) {
    const struct {
        const char* display;
        const char* name;
    } cases[] = {
        {":1", "1"},
        {":1.0", "1"},
        {"unix:2", "2"},
        {"host.example:3.1", "host.example_3"},
        {"/tmp/launch-x/org.x:0", "_tmp_launch-x_org.x_0"},
        {"", ""},
        {":", ""},
        {"nocolon", ""},
        {":x", ""},
        // Every spelling of a display on this machine is that display: one instance serves it.
        {"localhost:1", "1"},
        {"localhost:1.0", "1"},
        {"127.0.0.1:1", "1"},
        {"[::1]:1", "1"},
        {"::1:1", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayName(c.display), c.name) << c.display;
    // This machine's own host name counts as local too. Passing one byte less than the size keeps
    // the final zero, which gethostname need not write when it cuts a name short.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(displayName(std::string(host) + ":4.0"), "4");
}

// Each test gets an empty folder of its own, so modes, links and owners can be changed without
// touching the user's real folders.
class PlacesTest : public ::testing::Test {
  protected:
    // mkdtemp writes the chosen name into its argument, hence the array rather than a string
    // literal.
    void SetUp() override {
        char dir[] = "/tmp/gridmoor-places-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        root = dir;
    }
    void TearDown() override { fs::remove_all(root); }

    // lstat looks at the path itself, so a symbolic link is not mistaken for the folder it leads
    // to. A missing path gives 0, which no expected mode equals.
    static mode_t modeOf(const std::string& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    // The chmod gives exactly `mode` whatever the umask. It applies to the last folder alone;
    // parents created on the way keep their default mode.
    void folder(const std::string& path, mode_t mode) const {
        fs::create_directories(path);
        ::chmod(path.c_str(), mode);
    }

    std::string root;
};

// The runtime folder comes first, then the cache folder, then .cache in the home. A runtime folder
// that is relative, missing or writable by others is passed over without an error, but a link or
// file in place of the gridmoor folder under the cache is refused with a message.
TEST_F(PlacesTest, TheSocketGoesOnlyIntoAFolderOfTheUsersOwn) {
    const struct {
        const char* name;
        // Cases that need nothing on disk leave this empty, and the loop checks for that before
        // calling it.
        std::function<void(const std::string&)> setUp;
        std::string runtime;  // absolute ones are within the case's own folder
        std::string cache;
        std::string home;
        std::string display;
        std::string folder;  // expected, relative to the case's root; empty when refused
        std::string error;   // a part of the expected message
    } cases[] = {
        {"runtime folder of ours",
         [](const std::string& at) { ::mkdir((at + "/run").c_str(), 0700); }, "/run", "/cache",
         "/home", ":5", "/run/gridmoor", ""},
        {"no runtime folder", {}, "", "/cache", "/home", ":5", "/cache/gridmoor", ""},
        {"runtime folder given relative",
         {},
         "run",
         "/cache",
         "/home",
         ":5",
         "/cache/gridmoor",
         ""},
        {"runtime folder missing", {}, "/run", "/cache", "/home", ":5", "/cache/gridmoor", ""},
        {"runtime folder others may write",
         [](const std::string& at) {
             ::mkdir((at + "/run").c_str(), 0700);
             ::chmod((at + "/run").c_str(), 0777);
         },
         "/run", "/cache", "/home", ":5", "/cache/gridmoor", ""},
        {"no cache folder given", {}, "", "", "/home", ":5", "/home/.cache/gridmoor", ""},
        {"our folder left open",
         [](const std::string& at) {
             ::mkdir((at + "/cache").c_str(), 0700);
             ::mkdir((at + "/cache/gridmoor").c_str(), 0700);
             ::chmod((at + "/cache/gridmoor").c_str(), 0755);
         },
         "", "/cache", "/home", ":5", "/cache/gridmoor", ""},
        {"a symbolic link in its place",
         [](const std::string& at) {
             ::mkdir((at + "/cache").c_str(), 0700);
             ::mkdir((at + "/elsewhere").c_str(), 0700);
             ::symlink((at + "/elsewhere").c_str(), (at + "/cache/gridmoor").c_str());
         },
         "", "/cache", "/home", ":5", "", "/cache/gridmoor is a symbolic link"},
        {"a file in its place",
         [](const std::string& at) {
             ::mkdir((at + "/cache").c_str(), 0700);
             // The temporary stream closes at the end of this statement, so the file exists before
             // prepare() looks.
             std::ofstream(at + "/cache/gridmoor") << "x";
         },
         "", "/cache", "/home", ":5", "", "/cache/gridmoor is not a folder; remove it"},
        {"no display", {}, "", "/cache", "/home", "", "", "DISPLAY is not set"},
        {"a path too long for a socket",
         {},
         "",
         "/" + std::string(100, 'c'),
         "/home",
         ":5",
         "",
         "too long"},
    };
    for (const auto& c : cases) {
        // The index comes from the address of the case, so `c` has to stay a reference into the
        // array; a copy would make the subtraction meaningless.
        const std::string at = root + "/" + std::to_string(&c - cases);
        fs::create_directories(at);
        if (c.setUp) c.setUp(at);
        // Empty and relative paths pass through unchanged, because being unset or relative is what
        // those cases test.
        const auto within = [&](const std::string& path) {
            return path.empty() || path.front() != '/' ? path : at + path;
        };
        const Places places =
            prepare({within(c.runtime), within(c.cache), within(c.home), c.display});
        // The case of the long path ends here: the 100 letters bring its socket path to well over
        // the 108 bytes that Linux allows in a socket address.
        if (c.folder.empty()) {
            EXPECT_TRUE(places.socket.empty()) << c.name;
            EXPECT_NE(places.error.find(c.error), std::string::npos)
                << c.name << ": " << places.error;
            continue;
        }
        EXPECT_EQ(places.error, "") << c.name;
        EXPECT_EQ(places.folder, at + c.folder) << c.name;
        EXPECT_EQ(places.socket, at + c.folder + "/display-5.socket") << c.name;
        EXPECT_EQ(places.lock, at + c.folder + "/display-5.lock") << c.name;
        // This covers the folder that began with mode 0755 as well: prepare() tightens a folder
        // the user owns instead of refusing it.
        EXPECT_EQ(modeOf(places.folder), 0700u) << c.name;
    }
}

// Root could write to both folders, so the refusal shows that the owner is compared, not whether
// writing would succeed. Both have mode 0700, which leaves the owner as the one thing wrong with
// them.
TEST_F(PlacesTest, AFolderOfAnotherUserIsNeverUsed) {
    if (::getuid() != 0) GTEST_SKIP() << "folders of another user need root to make";
    folder(root + "/run", 0700);
    ASSERT_EQ(::chown((root + "/run").c_str(), 65534, 65534), 0);
    folder(root + "/cache/gridmoor", 0700);
    ASSERT_EQ(::chown((root + "/cache/gridmoor").c_str(), 65534, 65534), 0);
    // Not the runtime folder of another user, and not a folder that another user made first.
    const Places places = prepare({root + "/run", root + "/cache", root + "/home", ":5"});
    EXPECT_TRUE(places.socket.empty());
    EXPECT_EQ(places.error, "the folder " + root +
                                "/cache/gridmoor belongs to another user; remove it, or set "
                                "XDG_RUNTIME_DIR to a folder only you can write");
}

// The Wayland name takes precedence over DISPLAY, so :1 and :7 give the same socket. A path is
// reduced to its last part, and DISPLAY may then be empty.
TEST_F(PlacesTest, AWaylandSessionHasOneInstanceWhateverItsXwaylandDisplay) {
    folder(root + "/run", 0700);
    const Places first = prepare({root + "/run", "", "", ":1", "wayland-0"});
    const Places second = prepare({root + "/run", "", "", ":7", "wayland-0"});
    const Places byPath = prepare({root + "/run", "", "", "", root + "/run/wayland-0"});
    const Places other = prepare({root + "/run", "", "", ":1", "wayland-1"});
    EXPECT_EQ(first.socket, root + "/run/gridmoor/display-wayland_wayland-0.socket");
    EXPECT_EQ(second.socket, first.socket);
    EXPECT_EQ(byPath.socket, first.socket);
    EXPECT_NE(other.socket, first.socket);
    // The last part is "..", which is no name. The valid :1 beside it is not used as a fallback.
    const Places dots = prepare({root + "/run", "", "", ":1", "/tmp/.."});
    EXPECT_TRUE(dots.socket.empty());
    EXPECT_EQ(dots.error, "no Wayland display: WAYLAND_DISPLAY \"/tmp/..\" names none");
}

// Both locks are taken within one process, so the lock has to belong to the open file. Record
// locks from fcntl belong to the process and would let the second one succeed.
TEST_F(PlacesTest, OneInstanceHoldsTheLockUntilItEnds) {
    const std::string path = root + "/display-5.lock";
    {
        const InstanceLock first(path);
        EXPECT_EQ(first.state(), InstanceLock::State::taken);
        const InstanceLock second(path);
        EXPECT_EQ(second.state(), InstanceLock::State::heldElsewhere);
    }
    const InstanceLock after(path);
    EXPECT_EQ(after.state(), InstanceLock::State::taken);
    // If the file were removed on release, one process could hold a lock on the deleted file while
    // another locked a new file at the same path.
    EXPECT_TRUE(fs::exists(path));  // never removed

    ::symlink(path.c_str(), (root + "/link.lock").c_str());
    // `after` still holds the lock on the target, so following the link would report
    // heldElsewhere; failed shows that the link itself is turned down.
    const InstanceLock throughLink(root + "/link.lock");
    EXPECT_EQ(throughLink.state(), InstanceLock::State::failed);
}

}  // namespace
}  // namespace gridmoor
