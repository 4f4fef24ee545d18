// Writes what the window actions would work on to dump.json, for scripts and support requests.
#pragma once

#include <QString>

namespace gridmoor::DumpFrames {

QString file();
// Posts "Dumped <n> windows", or "Dump failed" with the reason.
void write();

}  // namespace gridmoor::DumpFrames
