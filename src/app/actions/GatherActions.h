// Gather Here and Tidy Screen: tiling windows from everywhere, or of every app, on one screen.
#pragma once

namespace gridmoor::GatherActions {

// Brings the scope's windows from every screen onto the focused window's screen and tiles them.
void gather();
// Tiles every regular, visible application's windows on the focused window's screen.
void tidyAll();

}  // namespace gridmoor::GatherActions
