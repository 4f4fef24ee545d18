#!/usr/bin/python3
# A panel as Wayland desktops draw theirs: a layer-shell surface along the bottom edge of the
# first output that keeps HEIGHT pixels (default 40) for itself. Says "shown" once it is mapped.
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GtkLayerShell", "0.1")
from gi.repository import Gtk, GtkLayerShell  # noqa: E402

height = int(sys.argv[1]) if len(sys.argv) > 1 else 40
window = Gtk.Window(title="Panel")
GtkLayerShell.init_for_window(window)
GtkLayerShell.set_layer(window, GtkLayerShell.Layer.TOP)
for edge in (GtkLayerShell.Edge.BOTTOM, GtkLayerShell.Edge.LEFT, GtkLayerShell.Edge.RIGHT):
    GtkLayerShell.set_anchor(window, edge, True)
GtkLayerShell.set_exclusive_zone(window, height)
window.set_size_request(-1, height)
window.connect("map-event", lambda *_: print("shown", flush=True))
window.show_all()
Gtk.main()
