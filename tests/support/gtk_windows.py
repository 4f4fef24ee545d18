#!/usr/bin/python3
# A GTK 3 program for tests on Wayland desktops: COUNT windows titled "TITLE 1".., each of a size
# that changes with its number. Says "shown" once every window is mapped.
import argparse

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--title", default="Window")
parser.add_argument("--count", type=int, default=1)
parser.add_argument("--app-id", default="org.gridmoor.TestWindows")
args = parser.parse_args()

GLib.set_prgname(args.app_id)
pending = set(range(args.count))


def drawn(index):
    pending.discard(index)
    if not pending:
        print("shown", flush=True)


for i in range(args.count):
    window = Gtk.Window(title=f"{args.title} {i + 1}")
    window.set_default_size(300 + 20 * i, 200 + 10 * i)
    window.connect("destroy", Gtk.main_quit)
    window.add(Gtk.Label(label=f"{args.title} {i + 1}"))
    window.connect("map-event", lambda *_, index=i: drawn(index))
    window.show_all()
Gtk.main()
