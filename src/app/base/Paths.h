// Where Gridmoor keeps its files: the XDG data folder and the XDG autostart folder.
#pragma once

#include <QString>

namespace gridmoor::Paths {

// $XDG_DATA_HOME/Gridmoor, by default ~/.local/share/Gridmoor. Not created here.
QString dataDir();
// A file inside the data folder.
QString dataFile(const QString& name);
// $XDG_CONFIG_HOME/autostart, by default ~/.config/autostart.
QString autostartDir();

}  // namespace gridmoor::Paths
