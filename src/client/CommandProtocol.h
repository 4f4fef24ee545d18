// The command socket between `gridmoor <url>` and the running instance, shared by both ends.
//
// Framing. Every message is one frame: a 4-byte big-endian length, then that many bytes.
// - The client sends one request frame holding the URL (UTF-8, at most `maxURLBytes` bytes).
// - The instance answers with one answer frame and closes. The answer's bytes are a list of
//   fields, each again a 4-byte big-endian length and its bytes: the status ("done", "silent",
//   "refused" or "busy"), then for "done" the report's title followed by one field per problem,
//   for "refused" and "busy" the reason, for "silent" nothing.
//   "done": the command posted a report; "silent": it ran and posted none; "refused": it was not
//   run and should not be sent again; "busy": it was not run and may be sent again.
// - Just before the command starts to run, the instance sends a notice frame whose only field is
//   "running". A client that saw it knows the command was delivered, so an answer lost after it
//   (the instance ended mid-command) is told apart from a command that never arrived.
// A request longer than `maxURLBytes` is refused from its length alone, before its bytes are read.
//
// Places. Per user and X display, in a folder that only the user owns and can enter:
// $XDG_RUNTIME_DIR/gridmoor when that runtime folder is the user's own, else
// $XDG_CACHE_HOME/gridmoor (by default ~/.cache/gridmoor). Inside it, for display D,
// "display-D.lock" is held by the instance for its whole life and decides which instance runs,
// "display-D.socket" is the command socket, only ever touched by the holder of that lock, and
// "display-D.start" keeps clients from starting instances side by side.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gridmoor {

// What the running instance answered for one command.
struct CommandOutcome {
    // `running` is the notice that the command was taken to run, never a final answer; `lost` is
    // the client's own verdict when the notice came but no answer did.
    enum class Status { done, silent, refused, busy, running, lost };
    Status status = Status::refused;
    std::string title;  // done: the report's title; refused, busy and lost: why
    std::vector<std::string> problems;

    // 0: done without problems, or ran and posted nothing; 1: the report has problems (a failed
    // command's report always has); 2: not delivered, so nothing ran and it may be sent again;
    // 3: delivered and taken to run, but its answer was lost, so it may have run.
    int exitCode() const;
    // What `gridmoor <url>` prints on standard output: the report this command posted, or a
    // plain line that it posted none. Nothing when it was not delivered.
    std::string printed() const;
};

namespace CommandProtocol {

// Whether `text` is one of Gridmoor's commands: a URL of the gridmoor:// scheme, the scheme's
// name compared without regard to case as URLs define. Any other URL is never run.
bool isCommandURL(std::string_view text);
// Why `text` is not run, and what a command looks like.
std::string notACommand(std::string_view text);

// The longest URL a command may have, in bytes.
inline constexpr std::size_t maxURLBytes = 64 * 1024;
// The longest answer a client takes; a report is far shorter.
inline constexpr std::size_t maxAnswerBytes = 16 * 1024 * 1024;

std::string frame(std::string_view payload);
std::string encode(const CommandOutcome& outcome);
std::optional<CommandOutcome> decode(std::string_view payload);

// Collects one frame from bytes as they arrive.
class FrameReader {
  public:
    explicit FrameReader(std::size_t limit) : limit_(limit) {}
    // Takes bytes; returns how many it used (it stops at the end of the frame).
    std::size_t feed(std::string_view bytes);
    bool complete() const { return length_ && payload_.size() == *length_; }
    // The announced length is over the limit; the payload is never collected.
    bool tooLong() const { return length_ && *length_ > limit_; }
    bool started() const { return header_.size() > 0; }
    const std::string& payload() const { return payload_; }

  private:
    std::size_t limit_;
    std::string header_;
    std::optional<std::uint64_t> length_;
    std::string payload_;
};

// The environment that decides the places.
struct Environment {
    std::string runtimeDir;  // XDG_RUNTIME_DIR
    std::string cacheHome;   // XDG_CACHE_HOME
    std::string home;        // HOME
    std::string display;     // DISPLAY
    // WAYLAND_DISPLAY: a Wayland session's instance is the session's, whichever X display its
    // Xwayland has.
    std::string waylandDisplay{};
    static Environment ofProcess();
};

struct Places {
    std::string folder;
    std::string socket;
    std::string lock;
    std::string startLock;
    std::string error;  // set when there is no safe folder; then the paths are empty
};

// The display as it may appear in a file name: ":1.0" and ":1" are the same server, "1".
std::string displayName(const std::string& display);
// A Wayland display as it may appear in a file name: "wayland-0", or the path's name, made plain.
std::string waylandName(const std::string& waylandDisplay);
// Makes the folder when it is missing (mode 0700) and checks it: a real folder, owned by this
// user, that nobody else may enter or write. Never a path elsewhere.
Places prepare(const Environment& environment);

// The instance's hold on its display, for as long as it lives.
class InstanceLock {
  public:
    enum class State { taken, heldElsewhere, failed };
    explicit InstanceLock(const std::string& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    State state() const { return state_; }
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    State state_ = State::failed;
    std::string error_;
};

// The listening socket at `path`, made afresh; only the lock's holder may call this. A backlog
// as deep as the system allows keeps a burst of clients waiting instead of turned away.
int listenAt(const std::string& path, std::string* error);

enum class Connect { connected, nobodyListens, busy, failed };
// Connects to the socket, waiting while its backlog is full until `deadline`.
Connect connectTo(const std::string& path, std::chrono::steady_clock::time_point deadline, int* fd);
// Sends the URL and waits for the answer; nothing, with `error` set, when none came and the
// command was not taken to run; `lost`, with `error` as its title, when it was taken but no
// answer followed.
std::optional<CommandOutcome> exchange(int fd, const std::string& url,
                                       std::chrono::milliseconds answerTimeout, std::string* error);

}  // namespace CommandProtocol
}  // namespace gridmoor
