// The command socket's framing, places, instance lock and client side, in plain C++ and POSIX.
#include "client/CommandProtocol.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace gridmoor {

// 0 is a run without problems or without a report, 1 a run with problems, 2 a command refused, not
// taken for being busy, or still running, and 3 a lost answer, after which the command may or may
// not have run.
int CommandOutcome::exitCode() const {
    switch (status) {
        case Status::done:
            return problems.empty() ? 0 : 1;
        case Status::silent:
            return 0;
        case Status::lost:
            return 3;
        case Status::refused:
        case Status::busy:
        case Status::running:
            break;
    }
    return 2;
}

// Empty for any status but done and silent, so a caller has to take the text of a refusal or a
// lost answer from title. A done outcome prints its title, then each problem on its own line,
// indented by two spaces.
std::string CommandOutcome::printed() const {
    if (status == Status::silent) return "The command ran and posted no report\n";
    if (status != Status::done) return {};
    std::string out = title + "\n";
    for (const std::string& problem : problems)
        out += "  " + problem + "\n";
    return out;
}

namespace CommandProtocol {
namespace {

using Clock = std::chrono::steady_clock;

// Four bytes, highest first: 300 becomes 00 00 01 2c. Only the low 32 bits are written, so the
// length has to fit in them.
void putLength(std::string& out, std::size_t length) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((length >> shift) & 0xff);
}

// Undoes putLength. The caller makes sure that four bytes are there.
std::uint64_t lengthAt(std::string_view bytes) {
    std::uint64_t length = 0;
    // Without the unsigned cast, a byte of 0x80 or more could be sign-extended where char is
    // signed and overwrite the higher bits already gathered.
    for (int i = 0; i < 4; ++i)
        length = (length << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return length;
}

const char* statusName(CommandOutcome::Status status) {
    switch (status) {
        case CommandOutcome::Status::done:
            return "done";
        case CommandOutcome::Status::silent:
            return "silent";
        case CommandOutcome::Status::refused:
            return "refused";
        case CommandOutcome::Status::running:
            return "running";
        case CommandOutcome::Status::lost:  // never sent: the client's own verdict
        case CommandOutcome::Status::busy:
            break;
    }
    return "busy";
}

// Reads errno as it stands, so call it straight after the failing call and before any clean-up
// such as close.
std::string withErrno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A relative HOME is passed over for the password database's entry. The result is empty when
// neither names a folder, which prepare reports as an error.
std::string homeFolder(const Environment& environment) {
    if (!environment.home.empty() && environment.home.front() == '/') return environment.home;
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// The user's runtime folder counts only when it is the user's own and nobody else may write it.
bool usableRuntime(const std::string& path) {
    struct stat info {};
    // 022 are the write bits of group and others: a folder of mode 0755 passes, one of 0775 does
    // not and sends prepare to the cache folder.
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 022) == 0;
}

int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Never below zero, because poll takes a negative timeout as "wait for ever".
    return static_cast<int>(std::max<long long>(0, left.count()));
}

bool socketAddress(const std::string& path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    // The path needs room for its closing zero byte too: with Linux's 108-byte sun_path, 107
    // characters fit and 108 do not.
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

bool isCommandURL(std::string_view text) {
    constexpr std::string_view scheme = "gridmoor://";
    if (text.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i])
            return false;
    }
    return true;
}

std::string notACommand(std::string_view text) {
    return "not a Gridmoor command: " + std::string(text) +
           " (a command looks like gridmoor://fit or gridmoor://restore?name=Work)";
}

// The length counts the payload without its own four bytes: "fit" becomes 00 00 00 03 and the
// three letters, seven bytes in all.
std::string frame(std::string_view payload) {
    std::string out;
    out.reserve(payload.size() + 4);
    putLength(out, payload.size());
    out.append(payload);
    return out;
}

// Joins framed fields: status, then title, then one field for each problem. Done with the title
// "Fit" and no problems takes 8 + 7 = 15 bytes. The whole carries no length of its own, so it has
// to go through frame once more before it is sent, since exchange decodes the payload of an outer
// frame.
std::string encode(const CommandOutcome& outcome) {
    std::string out = frame(statusName(outcome.status));
    // A running notice is its status alone; decode turns down one with further fields.
    if (outcome.status == CommandOutcome::Status::running) return out;
    if (outcome.status != CommandOutcome::Status::silent) out += frame(outcome.title);
    if (outcome.status == CommandOutcome::Status::done) {
        for (const std::string& problem : outcome.problems)
            out += frame(problem);
    }
    return out;
}

// Splits the payload into fields first, then accepts only the shapes encode makes: one field for
// silent and running, two for refused and busy, two or more for done. An unknown status, a cut-off
// field or an empty payload gives none. So does "lost", which only the client concludes.
std::optional<CommandOutcome> decode(std::string_view payload) {
    std::vector<std::string> fields;
    while (!payload.empty()) {
        if (payload.size() < 4) return std::nullopt;
        const std::uint64_t length = lengthAt(payload);
        // The test above keeps this subtraction from wrapping below zero. A length of zero is
        // allowed and gives an empty field.
        if (length > payload.size() - 4) return std::nullopt;
        fields.emplace_back(payload.substr(4, length));
        payload.remove_prefix(4 + length);
    }
    if (fields.empty()) return std::nullopt;
    CommandOutcome outcome;
    const std::string& status = fields[0];
    if ((status == "silent" || status == "running") && fields.size() == 1) {
        outcome.status =
            status == "silent" ? CommandOutcome::Status::silent : CommandOutcome::Status::running;
        return outcome;
    }
    if (fields.size() < 2) return std::nullopt;
    outcome.title = fields[1];
    if (status == "done") {
        outcome.status = CommandOutcome::Status::done;
        outcome.problems.assign(fields.begin() + 2, fields.end());
    } else if ((status == "refused" || status == "busy") && fields.size() == 2) {
        outcome.status =
            status == "busy" ? CommandOutcome::Status::busy : CommandOutcome::Status::refused;
    } else {
        return std::nullopt;
    }
    return outcome;
}

// Takes bytes of one frame at most and returns how many it used; the caller keeps the rest for the
// next reader. Given the last letter of "fit" together with a following frame, it uses 1 byte.
std::size_t FrameReader::feed(std::string_view bytes) {
    std::size_t used = 0;
    // Gathered byte by byte, because a read may end in the middle of the four length bytes.
    while (!length_ && used < bytes.size()) {
        header_ += bytes[used++];
        if (header_.size() == 4) length_ = lengthAt(header_);
    }
    // An overlong frame stops here with none of its payload stored. feed then returns 0 for
    // further bytes, so a caller that loops has to test tooLong.
    if (length_ && !tooLong() && used < bytes.size()) {
        const std::size_t wanted = static_cast<std::size_t>(*length_) - payload_.size();
        const std::size_t take = std::min(wanted, bytes.size() - used);
        payload_.append(bytes.substr(used, take));
        used += take;
    }
    return used;
}

// An unset variable and an empty one both come out as an empty string. The values are given by
// position, so their order has to match the members of Environment.
Environment Environment::ofProcess() {
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    return {variable("XDG_RUNTIME_DIR"), variable("XDG_CACHE_HOME"), variable("HOME"),
            variable("DISPLAY"), variable("WAYLAND_DISPLAY")};
}

namespace {

// Whether an X display's host part names this machine, so that ":0", "unix:0", "localhost:0",
// "127.0.0.1:0" and "<this host's name>:0" all reach the same server and the same instance.
bool thisMachine(const std::string& host) {
    if (host.empty() || host == "unix" || host == "localhost" || host == "::1" || host == "[::1]" ||
        host.starts_with("127.")) {
        return true;
    }
    // Zeroed and offered one byte short, so the name ends in a zero byte even if gethostname cuts
    // it off.
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 && host == name;
}

// Anything but letters, digits, '.' and '-' becomes '_', for a file name.
void plain(std::string& name) {
    // Replacing '/' as well keeps the result a single path component.
    for (char& c : name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!kept) c = '_';
    }
}

}  // namespace

// ":0", ":0.1" and "localhost:0" all give "0", while "far:10.0" gives "far_10" if far is another
// machine. Empty means that the text names no display.
std::string displayName(const std::string& display) {
    // The last colon separates the number, so a host with colons of its own stays whole: "::1:0"
    // splits into "::1" and "0".
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos || colon + 1 == display.size()) return {};
    std::string host = display.substr(0, colon);
    std::string number = display.substr(colon + 1);
    // Drops the screen, as all screens of a display belong to one server.
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return {};
    std::string name = thisMachine(host) ? number : host + "_" + number;
    plain(name);
    return name;
}

std::string waylandName(const std::string& waylandDisplay) {
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole text is kept.
    // "/run/user/1000/wayland-1" ends up as "wayland_wayland-1".
    std::string name = waylandDisplay.substr(waylandDisplay.rfind('/') + 1);
    plain(name);
    return name.empty() || name.front() == '.' ? std::string() : "wayland_" + name;
}

// Names the display, picks and makes the folder, checks that it is private, then builds the paths.
// Each failure returns at once with only error filled in, so callers have to look at error before
// using a path.
Places prepare(const Environment& environment) {
    Places places;
    const std::string display = environment.waylandDisplay.empty()
                                    ? displayName(environment.display)
                                    : waylandName(environment.waylandDisplay);
    // A set WAYLAND_DISPLAY decides alone; a bad one is an error and does not fall back to
    // DISPLAY.
    if (!environment.waylandDisplay.empty() && display.empty()) {
        places.error =
            "no Wayland display: WAYLAND_DISPLAY \"" + environment.waylandDisplay + "\" names none";
        return places;
    }
    if (display.empty()) {
        places.error = environment.display.empty()
                           ? "no X display: DISPLAY is not set"
                           : "no X display: DISPLAY \"" + environment.display + "\" names none";
        return places;
    }
    std::string folder;
    if (usableRuntime(environment.runtimeDir)) {
        folder = environment.runtimeDir + "/gridmoor";
    } else {
        std::string cache = environment.cacheHome;
        // A relative cache folder would depend on where the process was started, so client and
        // instance could look in different places.
        if (cache.empty() || cache.front() != '/') {
            const std::string home = homeFolder(environment);
            if (home.empty()) {
                places.error = "no folder for the command socket: set XDG_RUNTIME_DIR or HOME";
                return places;
            }
            cache = home + "/.cache";
        }
        // Made like `mkdir -p`; whatever stands there is judged through the folder below.
        for (std::size_t slash = cache.find('/', 1); slash != std::string::npos;
             slash = cache.find('/', slash + 1)) {
            ::mkdir(cache.substr(0, slash).c_str(), 0700);
        }
        ::mkdir(cache.c_str(), 0700);
        folder = cache + "/gridmoor";
    }
    const std::string fix = "; remove it, or set XDG_RUNTIME_DIR to a folder only you can write";
    // A folder already there is no failure yet; the checks below decide whether it will do.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        places.error = withErrno("cannot make the folder " + folder + " for the command socket");
        return places;
    }
    struct stat info {};
    // lstat looks at the entry itself. stat would follow a symbolic link and report on its target
    // instead.
    if (::lstat(folder.c_str(), &info) != 0) {
        places.error = withErrno("cannot use the folder " + folder);
        return places;
    }
    if (S_ISLNK(info.st_mode)) {
        places.error = folder + " is a symbolic link, not a folder of your own" + fix;
        return places;
    }
    if (!S_ISDIR(info.st_mode)) {
        places.error = folder + " is not a folder" + fix;
        return places;
    }
    if (info.st_uid != ::getuid()) {
        places.error = "the folder " + folder + " belongs to another user" + fix;
        return places;
    }
    // Ours, but others may look in or write: close it before anything of ours goes inside.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        places.error = withErrno("cannot make " + folder + " private");
        return places;
    }
    const std::string stem = folder + "/display-" + display;
    // Tested before anything is bound, so that the message can name the remedy. With 108 bytes, a
    // stem of 100 characters plus ".socket" makes 107 and fits; one of 101 does not.
    if (stem.size() + std::strlen(".socket") >= sizeof(sockaddr_un::sun_path)) {
        places.error = "the command socket's path " + stem + ".socket is too long for a socket" +
                       "; set XDG_RUNTIME_DIR to a shorter folder only you can write";
        return places;
    }
    places.folder = folder;
    places.socket = stem + ".socket";
    places.lock = stem + ".lock";
    places.startLock = stem + ".start";
    return places;
}

// The lock belongs to the open descriptor, not to the file's existence: the kernel drops it when
// the process ends, so a file left by a crash blocks nobody. O_NOFOLLOW refuses a symbolic link at
// the path, and O_CLOEXEC keeps programs started later from holding the lock on.
InstanceLock::InstanceLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        error_ = withErrno("cannot open the lock " + path);
        return;
    }
    struct stat info {};
    // Checks the opened descriptor, not the path, so the file judged is the very one locked next.
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        error_ = path + " is not a lock file of yours; remove it";
    } else if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        // Returns with the descriptor open, since closing it would give up the lock.
        state_ = State::taken;
        return;
    } else if (errno == EWOULDBLOCK) {
        // Another instance holding the lock is an expected result, so error_ stays unset.
        state_ = State::heldElsewhere;
    } else {
        error_ = withErrno("cannot lock " + path);
    }
    ::close(fd_);
    // Marks the descriptor as closed, so the destructor does not close that number again.
    fd_ = -1;
}

InstanceLock::~InstanceLock() {
    // Never unlinked: a lock file removed while others wait on it would let two hold "it".
    if (fd_ >= 0) ::close(fd_);
}

// Call only while holding the instance lock, since the socket found at the path is removed. The
// returned descriptor is the caller's to close; on failure the result is -1 and error says why.
int listenAt(const std::string& path, std::string* error) {
    sockaddr_un address{};
    if (!socketAddress(path, &address)) {
        *error = "the socket path " + path + " is too long";
        return -1;
    }
    struct stat info {};
    // Only a socket may be replaced; a file or folder of that name is left for the user to deal
    // with.
    if (::lstat(path.c_str(), &info) == 0 && !S_ISSOCK(info.st_mode)) {
        *error = path + " is in the way of the command socket; remove it";
        return -1;
    }
    ::unlink(path.c_str());  // a socket left by an instance that died; the lock says it is ours
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = withErrno("cannot make a socket");
        return -1;
    }
    // The mode is set between bind and listen: until listen, connections are refused, so nobody
    // gets in before the socket is private.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 4096) != 0) {
        *error = withErrno("cannot listen on " + path);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Only connected leaves an open descriptor, which the caller then owns. nobodyListens means there
// is no instance at the path, busy that one may be there but made no room in time.
Connect connectTo(const std::string& path, Clock::time_point deadline, int* fd) {
    sockaddr_un address{};
    if (!socketAddress(path, &address)) return Connect::failed;
    *fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (*fd < 0) return Connect::failed;
    // A full backlog makes connect wait for room, as long as the send timeout allows.
    const int ms = std::max(1, remainingMs(deadline));
    // The 1 ms minimum matters because a zero timeout means no limit at all. 2500 ms becomes 2 s
    // and 500000 µs.
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(*fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    int result;
    do {
        result = ::connect(*fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR && Clock::now() < deadline);
    if (result == 0) return Connect::connected;
    // Kept across close, which may change errno, and put back so the caller can still describe the
    // failure.
    const int why = errno;
    ::close(*fd);
    *fd = -1;
    errno = why;
    // ENOENT is a missing socket file, ECONNREFUSED one left behind with no listener.
    if (why == ENOENT || why == ECONNREFUSED) return Connect::nobodyListens;
    if (why == EAGAIN || why == EINPROGRESS || why == ETIMEDOUT || why == EINTR)
        return Connect::busy;
    return Connect::failed;
}

// Sends the framed command and reads frames until a final answer, an error or the deadline. None
// means that no notice of taking arrived and error says what went wrong. The descriptor is closed
// on every way out, so the caller must not use it again.
std::optional<CommandOutcome> exchange(int fd, const std::string& url,
                                       std::chrono::milliseconds answerTimeout,
                                       std::string* error) {
    const auto deadline = Clock::now() + answerTimeout;
    const std::string request = frame(url);
    std::size_t sent = 0;
    const int ms = static_cast<int>(answerTimeout.count());
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
        // end the process.
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            break;  // the instance may have refused the request and said why: read on
        }
    }
    // The notice that the command was taken, then its answer; bytes of both may come in one read.
    auto answer = std::make_unique<FrameReader>(maxAnswerBytes);
    std::optional<CommandOutcome> outcome;
    bool taken = false;
    std::string pending;
    while (!outcome) {
        // Reads only when nothing is left over. If notice and answer came together, polling here
        // could wait for bytes already in pending.
        if (pending.empty()) {
            pollfd readable{fd, POLLIN, 0};
            // The time left is worked out anew each round, so signals and partial reads do not
            // extend the wait.
            const int ready = ::poll(&readable, 1, remainingMs(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                *error = "Gridmoor did not answer within " +
                         std::to_string(answerTimeout.count() / 1000) + " s";
                break;
            }
            char buffer[65536];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                *error = "Gridmoor closed the connection without an answer";
                break;
            }
            pending.assign(buffer, static_cast<std::size_t>(n));
        }
        // Bytes beyond the current frame stay in pending for the next round.
        pending.erase(0, answer->feed(pending));
        if (answer->tooLong()) {
            *error = "Gridmoor's answer is longer than any report";
            break;
        }
        if (!answer->complete()) continue;
        outcome = decode(answer->payload());
        if (!outcome) {
            *error = "Gridmoor's answer makes no sense";
            break;
        }
        // The notice is not the result: it is remembered and cleared so the loop goes on. A
        // finished reader takes no more bytes, hence the new one for the answer.
        if (outcome->status == CommandOutcome::Status::running) {
            taken = true;
            outcome.reset();
            answer = std::make_unique<FrameReader>(maxAnswerBytes);
        }
    }
    // Once the command was taken, any failure becomes lost instead of none, so a caller can tell
    // that repeating it might run it twice. The text quotes error, so each break above has to set
    // it first.
    if (!outcome && taken) {
        outcome = CommandOutcome{CommandOutcome::Status::lost,
                                 "Gridmoor took the command, but its answer was lost (" + *error +
                                     "): the command may have run",
                                 {}};
    }
    ::close(fd);
    return outcome;
}

}  // namespace CommandProtocol
}  // namespace gridmoor
