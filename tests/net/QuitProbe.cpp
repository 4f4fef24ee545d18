// A program that lives and quits as the instance does, while its requests to a site given by
// host name may still be looked up: each life has its own application object, and the last one
// ends the process.
#include <QBuffer>
#include <QCoreApplication>
#include <QUrl>
#include <cstdlib>

#include "net/Download.h"
#include "net/Http.h"
#include "net/Manager.h"
#include "platform/Platform.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimDesktop.h"
#include "support/HttpServer.h"

using namespace gridmoor;

namespace {

// A request and a download from the loopback server by host name, then a quit after `turns`
// turns of the event loop, so that each life quits at another stage of the lookup. The network
// ends either as the instance ends it or by the application object's own end.
void live(int argc, char** argv, int turns, bool asTheInstance) {
    QCoreApplication application(argc, argv);
    testing::HttpServer server;
    server.route("/stall", testing::HttpServer::misbehave(testing::HttpServer::Behaviour::stall));
    const QString url = QStringLiteral("http://localhost:%1/stall").arg(server.port());
    net::HttpRequest request;
    request.url = QUrl(url);
    net::send(request, [](const net::HttpReply&) { std::abort(); });
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    net::DownloadRequest file;
    file.url = QUrl(url);
    file.maxBytes = 1024;
    auto handle =
        net::download(file, sink, nullptr, [](const net::DownloadResult&) { std::abort(); });
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
    // As the instance's main does once its event loop has returned.
    if (asTheInstance) net::shutdown();
}

}  // namespace

int main(int argc, char** argv) {
    const int lives = argc > 1 ? std::atoi(argv[1]) : 1;
    SimDesktop desktop;
    ManualClock clock;
    Platform::install(desktop, clock);
    for (int i = 0; i < lives; ++i)
        live(argc, argv, i % 8, i / 8 % 2 == 0);
    return 0;
}
