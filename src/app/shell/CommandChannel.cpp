// The local command channel between `gridmoor <url>` and the running instance.
#include "app/shell/CommandChannel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

#include "app/base/Report.h"
#include "app/commands/CommandURL.h"

namespace gridmoor {
namespace {

// A folder only this user can enter, made if needed; empty when that cannot be had.
QString privateFolder(const QString& path) {
    QDir().mkpath(path);
    struct stat info {};
    if (::lstat(path.toLocal8Bit().constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid()) {
        return {};
    }
    if ((info.st_mode & 0077) != 0) ::chmod(path.toLocal8Bit().constData(), 0700);
    return path;
}

bool samePeerUser(QLocalSocket* socket) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                     &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

QByteArray outcomeLine(const CommandOutcome& o) {
    QJsonObject object;
    object["delivered"] = o.delivered;
    if (!o.error.empty()) object["error"] = QString::fromStdString(o.error);
    object["reported"] = o.reported;
    object["title"] = QString::fromStdString(o.title);
    QJsonArray problems;
    for (const auto& p : o.problems)
        problems.append(QString::fromStdString(p));
    object["problems"] = problems;
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n";
}

CommandOutcome outcomeFrom(const QByteArray& line) {
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    CommandOutcome o;
    o.delivered = object["delivered"].toBool();
    o.error = object["error"].toString().toStdString();
    o.reported = object["reported"].toBool();
    o.title = object["title"].toString().toStdString();
    for (const QJsonValue& p : object["problems"].toArray()) {
        o.problems.push_back(p.toString().toStdString());
    }
    return o;
}

}  // namespace

int CommandOutcome::exitCode() const {
    if (!delivered) return 2;
    // A command that posted nothing (a cancelled prompt) did not fail, whatever came before it.
    return reported && !problems.empty() ? 1 : 0;
}

namespace CommandChannel {

QString socketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder;
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        folder = privateFolder(runtime + "/gridmoor");
    }
    if (folder.isEmpty()) folder = privateFolder(QString("/tmp/gridmoor-%1").arg(::getuid()));
    return folder + "/command.socket";
}

std::optional<CommandOutcome> send(const std::string& url, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(2000)) return std::nullopt;
    socket.write(QByteArray::fromStdString(url) + "\n");
    socket.flush();
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            CommandOutcome o;
            o.error = "Gridmoor did not answer";
            return o;
        }
        answer += socket.readAll();
    }
    return outcomeFrom(answer.left(answer.indexOf('\n')));
}

bool instanceRunning() {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    return socket.waitForConnected(1000);
}

}  // namespace CommandChannel

CommandServer::CommandServer(Handler handler)
    : handler_(std::move(handler)), server_(std::make_unique<QLocalServer>()) {}

CommandServer::~CommandServer() = default;

bool CommandServer::listen(QString* error) {
    const QString path = CommandChannel::socketPath();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by an instance that died answers nobody; one that answers is not ours to take.
    if (CommandChannel::instanceRunning()) {
        *error = "another Gridmoor answers on " + path;
        return false;
    }
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        *error = server_->errorString();
        return false;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, this, [this] { accept(); });
    return true;
}

void CommandServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!samePeerUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->canReadLine()) serve(socket);
    }
}

void CommandServer::serve(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        // A sender that never ends its line gets nothing; keep the buffer bounded.
        if (socket->bytesAvailable() > 64 * 1024) socket->abort();
        return;
    }
    const std::string url = socket->readLine().trimmed().toStdString();
    QObject::disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    CommandOutcome outcome;
    if (!CommandURL::parse(url)) {
        outcome.error = "not a URL: " + url;
    } else {
        const std::uint64_t postsBefore = Report::postCount();
        handler_(url);
        outcome.delivered = true;
        outcome.reported = Report::postCount() != postsBefore;
        if (const auto& after = Report::last()) {
            outcome.title = after->title;
            outcome.problems = after->problems;
        } else {
            outcome.title = "none";
        }
    }
    socket->write(outcomeLine(outcome));
    socket->flush();
    socket->disconnectFromServer();
}

}  // namespace gridmoor
