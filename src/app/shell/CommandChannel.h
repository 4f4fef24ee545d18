// The running instance's end of the command socket: one command URL per connection, run in turn,
// answered with the report it posted.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "client/CommandProtocol.h"
#include "platform/Clock.h"

class QSocketNotifier;

namespace gridmoor {

class CommandServer final {
  public:
    using Handler = std::function<void(const std::string& url)>;

    // What one client may hold, so that slow, idle or flooding clients cannot starve the rest.
    struct Limits {
        // Connections open at once; past it the one that has waited longest without sending a
        // command is told to try again, and with none such, new ones wait in the backlog.
        std::size_t connections = 64;
        // For a command to arrive after connecting, and for an answer to be taken.
        double idleSeconds = 10;
    };

    CommandServer(Handler handler, Clock& clock, Limits limits);
    CommandServer(Handler handler, Clock& clock) : CommandServer(std::move(handler), clock, {}) {}
    ~CommandServer();
    CommandServer(const CommandServer&) = delete;
    CommandServer& operator=(const CommandServer&) = delete;

    // Makes the socket at `path` (replacing one left behind) and takes connections of this user.
    // Only the holder of the display's instance lock may call this. False with `error` set when
    // the socket cannot be made.
    bool listen(const std::string& path, std::string* error);
    // Closes every connection and removes the socket.
    void stop();
    // For an instance that must end at once (its display went away): the command being run is
    // answered that it may not have finished, commands still waiting their turn are refused (they
    // never ran, so they may be sent again), and then everything stops as with `stop`. Sends
    // without the event loop, which may never turn again.
    void abandon(const std::string& why);

  private:
    struct Connection;

    void accept();
    void read(std::uint64_t id);
    void write(std::uint64_t id);
    void answer(std::uint64_t id, const CommandOutcome& outcome);
    void close(std::uint64_t id);
    bool letIdleOneGo(std::uint64_t except);
    void timedOut(std::uint64_t id);
    void serveQueued();
    void notifyRunning(std::uint64_t id);
    CommandOutcome run(const std::string& url);

    Handler handler_;
    Clock& clock_;
    Limits limits_;
    std::string path_;
    int listenFd_ = -1;
    std::unique_ptr<QSocketNotifier> listener_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Connection>> open_;  // oldest first
    std::deque<std::uint64_t> queue_;                            // complete commands, in turn
    bool serving_ = false;
    std::uint64_t running_ = 0;  // the connection whose command runs now
    bool waitingForPrompt_ = false;
    // Lets work left waiting for a prompt know whether the server is still there.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Clock::TimerId retry_ = 0;  // listening again after accepting failed with nothing to wait for
};

}  // namespace gridmoor
