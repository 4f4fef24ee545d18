// Loads Gridmoor's script into KWin for the life of the backend, and takes it out again.
#include "platform/kwin/ScriptLoader.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef GRIDMOOR_KWIN_SCRIPT_BUILT
#define GRIDMOOR_KWIN_SCRIPT_BUILT ""
#endif

namespace gridmoor::kwin {
namespace {

const QString kwin = QStringLiteral("org.kde.KWin");
const QString scripting = QStringLiteral("org.kde.kwin.Scripting");

}  // namespace

QString ScriptLoader::scriptPath() {
    const QString given = qEnvironmentVariable("GRIDMOOR_KWIN_SCRIPT");
    if (!given.isEmpty()) return QFileInfo(given).isFile() ? given : QString();
    // Installed: <prefix>/libexec/gridmoor/gridmoor-instance beside <prefix>/share/gridmoor.
    const QString relative = QStringLiteral("gridmoor/kwin/bridge.js");
    const QString beside = QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral("../../share/") + relative);
    if (QFileInfo(beside).isFile()) return QFileInfo(beside).canonicalFilePath();
    const QString data = QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative);
    if (!data.isEmpty()) return data;
    // A build that was not installed runs the copy its build made.
    const QString built = QStringLiteral(GRIDMOOR_KWIN_SCRIPT_BUILT);
    return QFileInfo(built).isFile() ? built : QString();
}

bool ScriptLoader::load(const QString& path, QString* error) {
    unload();
    auto unloadStale = QDBusMessage::createMethodCall(kwin, QStringLiteral("/Scripting"), scripting,
                                                      QStringLiteral("unloadScript"));
    unloadStale << QString::fromLatin1(pluginName);
    bus_.call(unloadStale);

    // loadScript is overloaded; the signature is named so that the (path, name) one is taken.
    auto loadCall = QDBusMessage::createMethodCall(kwin, QStringLiteral("/Scripting"), scripting,
                                                   QStringLiteral("loadScript"));
    loadCall << path << QString::fromLatin1(pluginName);
    const QDBusReply<int> id = bus_.call(loadCall);
    if (!id.isValid() || id.value() < 0) {
        *error = id.isValid() ? QStringLiteral("KWin would not load its script %1").arg(path)
                              : id.error().message();
        return false;
    }
    loaded_ = true;
    // KWin 5.27 puts the script at /<id>; later versions at /Scripting/Script<id>.
    for (const QString& object : {QStringLiteral("/%1").arg(id.value()),
                                  QStringLiteral("/Scripting/Script%1").arg(id.value())}) {
        const QDBusMessage run = bus_.call(QDBusMessage::createMethodCall(
            kwin, object, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run")));
        if (run.type() == QDBusMessage::ReplyMessage) return true;
    }
    *error = QStringLiteral("KWin loaded its script but would not run it");
    return false;
}

void ScriptLoader::unload() {
    if (!loaded_) return;
    loaded_ = false;
    auto call = QDBusMessage::createMethodCall(kwin, QStringLiteral("/Scripting"), scripting,
                                               QStringLiteral("unloadScript"));
    call << QString::fromLatin1(pluginName);
    bus_.call(call, QDBus::Block, 2000);
}

}  // namespace gridmoor::kwin
