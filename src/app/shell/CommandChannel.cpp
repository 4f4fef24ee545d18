// The command socket's server side in the instance's event loop.
#include "app/shell/CommandChannel.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstring>

#include "app/base/ModalGate.h"
#include "app/base/Report.h"
#include "app/commands/CommandURL.h"
#include "platform/Platform.h"

namespace gridmoor {

struct CommandServer::Connection {
    int fd = -1;
    CommandProtocol::FrameReader request{CommandProtocol::maxURLBytes};
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QSocketNotifier> writable;
    std::string answer;
    std::size_t written = 0;
    Clock::TimerId idle = 0;
    bool taken = false;  // its command arrived whole or was refused: it is no longer idle
};

namespace {

bool samePeerUser(int fd) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::getuid();
}

// A notifier may be the one whose signal is being delivered: it goes once the loop is back.
void retire(std::unique_ptr<QSocketNotifier>& notifier) {
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

CommandOutcome refusal(CommandOutcome::Status status, std::string why) {
    CommandOutcome outcome;
    outcome.status = status;
    outcome.title = std::move(why);
    return outcome;
}

}  // namespace

CommandServer::CommandServer(Handler handler, Clock& clock, Limits limits)
    : handler_(std::move(handler)), clock_(clock), limits_(limits) {}

CommandServer::~CommandServer() {
    stop();
}

bool CommandServer::listen(const std::string& path, std::string* error) {
    listenFd_ = CommandProtocol::listenAt(path, error);
    if (listenFd_ < 0) return false;
    path_ = path;
    listener_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    QObject::connect(listener_.get(), &QSocketNotifier::activated, [this] { accept(); });
    return true;
}

void CommandServer::stop() {
    if (retry_ != 0) clock_.cancel(retry_);
    retry_ = 0;
    while (!open_.empty())
        close(open_.begin()->first);
    queue_.clear();
    retire(listener_);
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(path_.c_str());
    }
}

void CommandServer::abandon(const std::string& why) {
    for (auto& [id, connection] : open_) {
        Connection& c = *connection;
        CommandOutcome outcome = refusal(CommandOutcome::Status::refused, why);
        if (id == running_) {
            outcome.status = CommandOutcome::Status::done;
            outcome.title = "Gridmoor quit: " + why;
            outcome.problems = {"the command may not have finished"};
        }
        c.answer.erase(0, c.written);
        c.answer += CommandProtocol::frame(CommandProtocol::encode(outcome));
        c.written = 0;
        // An answer is far smaller than the socket's buffer: one try is enough.
        while (c.written < c.answer.size()) {
            const ssize_t n = ::send(c.fd, c.answer.data() + c.written, c.answer.size() - c.written,
                                     MSG_NOSIGNAL);
            if (n > 0) {
                c.written += static_cast<std::size_t>(n);
            } else if (!(n < 0 && errno == EINTR)) {
                break;
            }
        }
    }
    running_ = 0;
    stop();
}

void CommandServer::accept() {
    while (listenFd_ >= 0) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // Out of descriptors, say: make room, or let the backlog wait until a connection
            // ends or a second has passed. The socket stays whatever happens.
            if (letIdleOneGo(0)) continue;
            Platform::ws().log(std::string("Gridmoor: command socket: cannot accept: ") +
                               std::strerror(errno));
            listener_->setEnabled(false);
            if (open_.empty() && retry_ == 0) {
                retry_ = clock_.after(1.0, [this] {
                    retry_ = 0;
                    if (listener_) listener_->setEnabled(true);
                });
            }
            return;
        }
        if (!samePeerUser(fd)) {
            ::close(fd);
            continue;
        }
        const std::uint64_t id = nextId_++;
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(connection->readable.get(), &QSocketNotifier::activated,
                         [this, id] { read(id); });
        connection->idle = clock_.after(limits_.idleSeconds, [this, id] { timedOut(id); });
        open_.emplace(id, std::move(connection));
        read(id);
        if (open_.size() > limits_.connections && !letIdleOneGo(id)) {
            listener_->setEnabled(false);  // every slot holds a command: the rest wait their turn
            return;
        }
    }
}

bool CommandServer::letIdleOneGo(std::uint64_t except) {
    for (const auto& [id, connection] : open_) {
        if (id != except && !connection->taken) {
            answer(id, refusal(CommandOutcome::Status::busy, "Gridmoor has too many connections"));
            return true;
        }
    }
    return false;
}

void CommandServer::read(std::uint64_t id) {
    const auto it = open_.find(id);
    if (it == open_.end()) return;
    Connection& c = *it->second;
    char buffer[65536];
    while (!c.request.complete() && !c.request.tooLong()) {
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            c.request.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            close(id);  // gone before its command was whole
            return;
        }
    }
    retire(c.readable);
    c.taken = true;
    if (c.request.tooLong()) {
        answer(id, refusal(CommandOutcome::Status::refused,
                           "the command is longer than 65536 bytes (64 KiB), the most Gridmoor "
                           "takes"));
        return;
    }
    clock_.cancel(c.idle);
    c.idle = 0;
    queue_.push_back(id);
    serveQueued();
}

void CommandServer::serveQueued() {
    // A command may run a nested event loop (a prompt); commands arriving then wait their turn.
    if (serving_) return;
    // A prompt that a hotkey or a menu row opened runs a nested event loop too; commands wait
    // until it is answered, and their senders keep waiting for the outcome.
    if (ModalGate::held()) {
        if (!waitingForPrompt_) {
            waitingForPrompt_ = true;
            ModalGate::runOrQueue([this, alive = std::weak_ptr<bool>(alive_)] {
                if (alive.expired()) return;
                waitingForPrompt_ = false;
                serveQueued();
            });
        }
        return;
    }
    serving_ = true;
    while (!queue_.empty()) {
        const std::uint64_t id = queue_.front();
        queue_.pop_front();
        const auto it = open_.find(id);
        if (it == open_.end()) continue;
        const std::string url = it->second->request.payload();
        if (!CommandProtocol::isCommandURL(url) || !CommandURL::parse(url)) {
            answer(id, refusal(CommandOutcome::Status::refused, CommandProtocol::notACommand(url)));
            continue;
        }
        notifyRunning(id);
        running_ = id;
        const CommandOutcome outcome = run(url);
        running_ = 0;
        if (open_.contains(id)) answer(id, outcome);
    }
    serving_ = false;
}

// Tells the client its command is about to run, before anything of it can happen: from here on a
// lost answer does not mean the command never arrived. The socket's buffer is empty, so the short
// notice goes out whole; what a full buffer keeps goes ahead of the answer.
void CommandServer::notifyRunning(std::uint64_t id) {
    Connection& c = *open_.at(id);
    CommandOutcome notice;
    notice.status = CommandOutcome::Status::running;
    c.answer = CommandProtocol::frame(CommandProtocol::encode(notice));
    c.written = 0;
    while (c.written < c.answer.size()) {
        const ssize_t n =
            ::send(c.fd, c.answer.data() + c.written, c.answer.size() - c.written, MSG_NOSIGNAL);
        if (n > 0) {
            c.written += static_cast<std::size_t>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

CommandOutcome CommandServer::run(const std::string& url) {
    const std::uint64_t postsBefore = Report::postCount();
    handler_(url);
    CommandOutcome outcome;
    // Only a report this command posted is its outcome; an earlier one is not.
    if (Report::postCount() == postsBefore || !Report::last()) {
        outcome.status = CommandOutcome::Status::silent;
        return outcome;
    }
    outcome.status = CommandOutcome::Status::done;
    outcome.title = Report::last()->title;
    outcome.problems = Report::last()->problems;
    return outcome;
}

void CommandServer::answer(std::uint64_t id, const CommandOutcome& outcome) {
    Connection& c = *open_.at(id);
    retire(c.readable);
    c.taken = true;
    c.answer.erase(0, c.written);  // what is left of the running notice goes first
    c.answer += CommandProtocol::frame(CommandProtocol::encode(outcome));
    c.written = 0;
    write(id);
}

void CommandServer::write(std::uint64_t id) {
    const auto it = open_.find(id);
    if (it == open_.end()) return;
    Connection& c = *it->second;
    while (c.written < c.answer.size()) {
        const ssize_t n =
            ::send(c.fd, c.answer.data() + c.written, c.answer.size() - c.written, MSG_NOSIGNAL);
        if (n > 0) {
            c.written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A client slow to take its answer gets the idle time again for each part it takes.
            if (!c.writable) {
                c.writable = std::make_unique<QSocketNotifier>(c.fd, QSocketNotifier::Write);
                QObject::connect(c.writable.get(), &QSocketNotifier::activated,
                                 [this, id] { write(id); });
            }
            clock_.cancel(c.idle);
            c.idle = clock_.after(limits_.idleSeconds, [this, id] { timedOut(id); });
            return;
        } else {
            break;
        }
    }
    close(id);
}

void CommandServer::timedOut(std::uint64_t id) {
    const auto it = open_.find(id);
    if (it == open_.end()) return;
    it->second->idle = 0;
    if (it->second->taken) {
        close(id);  // its answer was not taken in time
        return;
    }
    answer(id, refusal(CommandOutcome::Status::refused,
                       "no command arrived within " +
                           std::to_string(static_cast<int>(limits_.idleSeconds)) + " s"));
}

void CommandServer::close(std::uint64_t id) {
    const auto it = open_.find(id);
    if (it == open_.end()) return;
    Connection& c = *it->second;
    if (c.idle != 0) clock_.cancel(c.idle);
    retire(c.readable);
    retire(c.writable);
    ::close(c.fd);
    open_.erase(it);
    if (listener_ && !listener_->isEnabled()) listener_->setEnabled(true);
}

}  // namespace gridmoor
