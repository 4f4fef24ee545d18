// Loads Gridmoor's script into KWin for the life of the backend, and takes it out again.
#pragma once

#include <QDBusConnection>
#include <QString>

namespace gridmoor::kwin {

class ScriptLoader {
  public:
    static constexpr const char* pluginName = "gridmoor-bridge";
    // The installed script, or the one given by GRIDMOOR_KWIN_SCRIPT; empty when there is none.
    static QString scriptPath();

    explicit ScriptLoader(QDBusConnection bus) : bus_(std::move(bus)) {}
    ~ScriptLoader() { unload(); }
    ScriptLoader(const ScriptLoader&) = delete;
    ScriptLoader& operator=(const ScriptLoader&) = delete;

    // Replaces a copy left loaded by an instance that did not end cleanly, then loads and runs
    // the script; false, with `error` set, when KWin would not.
    bool load(const QString& path, QString* error);
    void unload();

  private:
    QDBusConnection bus_;
    bool loaded_ = false;
};

}  // namespace gridmoor::kwin
