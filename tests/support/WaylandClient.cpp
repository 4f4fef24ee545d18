// A Qt client for the Wayland tests: opens windows with the given titles and says when they show.
//
//   gridmoor_wayland_client --title T [--count N] [--size WxH] [--min-size WxH]
//
// The windows are titled "T 1" to "T N"; "shown" goes to standard output once all are exposed.
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QSize sizeOf(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2) return {};
    return QSize(parts[0].toInt(), parts[1].toInt());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("gridmoor-test-client"));
    QString title = QStringLiteral("Client");
    int count = 1;
    QSize size(400, 300), minSize;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--title"))
            title = args[i + 1];
        else if (args[i] == QLatin1String("--count"))
            count = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--size"))
            size = sizeOf(args[i + 1]);
        else if (args[i] == QLatin1String("--min-size"))
            minSize = sizeOf(args[i + 1]);
    }
    std::vector<std::unique_ptr<QWidget>> windows;
    for (int i = 1; i <= count; ++i) {
        auto w = std::make_unique<QWidget>();
        w->setWindowTitle(QStringLiteral("%1 %2").arg(title).arg(i));
        w->resize(size);
        if (minSize.isValid()) w->setMinimumSize(minSize);
        w->show();
        windows.push_back(std::move(w));
    }
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        for (const auto& w : windows)
            if (!w->windowHandle() || !w->windowHandle()->isExposed()) return;
        std::printf("shown\n");
        std::fflush(stdout);
        check.stop();
    });
    check.start(20);
    return QApplication::exec();
}
