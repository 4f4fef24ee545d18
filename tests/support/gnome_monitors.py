#!/usr/bin/python3
# Switches a GNOME Shell session's monitors as a user would in the display settings, for this
# session only: "one" keeps the first monitor alone, "all" puts every monitor side by side, the
# first on the left as the primary. Says "applied" once the shell took the configuration.
import sys

from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION)
config = Gio.DBusProxy.new_sync(
    bus, Gio.DBusProxyFlags.NONE, None, "org.gnome.Mutter.DisplayConfig",
    "/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig", None)
serial, monitors, _logical, _props = config.call_sync(
    "GetCurrentState", None, Gio.DBusCallFlags.NONE, -1, None).unpack()
chosen = monitors if sys.argv[1] == "all" else monitors[:1]
logical = []
x = 0
for index, (names, modes, _properties) in enumerate(chosen):
    # A monitor that is off has no current mode: its preferred one brings it back.
    mode = next((m for m in modes if m[6].get("is-current")), None)
    mode = mode or next((m for m in modes if m[6].get("is-preferred")), modes[0])
    # names: the connector first, then vendor, product and serial.
    logical.append((x, 0, 1.0, 0, index == 0, [(names[0], mode[0], {})]))
    x += mode[1]
TEMPORARY = 1
config.call_sync(
    "ApplyMonitorsConfig",
    GLib.Variant("(uua(iiduba(ssa{sv}))a{sv})", (serial, TEMPORARY, logical, {})),
    Gio.DBusCallFlags.NONE, -1, None)
print("applied", flush=True)
