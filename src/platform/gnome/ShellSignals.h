// The shell's and the extension's signals, taken on the main thread for the GNOME backend.
#pragma once

#include <QObject>
#include <QString>

namespace gridmoor::gnome {

class GnomeWindowSystem;

class ShellSignals : public QObject {
    Q_OBJECT
  public:
    explicit ShellSignals(GnomeWindowSystem& ws);

  private slots:
    void changed(const QString& what);
    void acceleratorActivated(uint action);

  private:
    GnomeWindowSystem& ws_;
};

}  // namespace gridmoor::gnome
