// Hands command URLs from `gridmoor <url>` to the running instance over a per-user local socket,
// and the outcome back.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace gridmoor {

// What the running instance answers for one command.
struct CommandOutcome {
    bool delivered = false;
    std::string error;      // why it was not delivered
    bool reported = false;  // whether the command posted a report of its own
    std::string title;
    std::vector<std::string> problems;

    // 0: done without problems; 1: failed or has problems; 2: not delivered.
    int exitCode() const;
};

namespace CommandChannel {
// $XDG_RUNTIME_DIR/gridmoor/command.socket, else a private folder of this user under /tmp.
QString socketPath();
// Sends one URL and waits for its outcome; nothing when no instance answers.
std::optional<CommandOutcome> send(const std::string& url, int timeoutMs);
// Whether an instance answers on the socket.
bool instanceRunning();
}  // namespace CommandChannel

// The running instance's end: accepts connections of this user only, one URL per connection.
class CommandServer final : public QObject {
  public:
    using Handler = std::function<void(const std::string& url)>;

    explicit CommandServer(Handler handler);
    ~CommandServer() override;

    // False with `error` set when the socket cannot be made.
    bool listen(QString* error);

  private:
    void accept();
    void serve(QLocalSocket* socket);

    Handler handler_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace gridmoor
