#!/usr/bin/python3
"""A minimal notification area (freedesktop system tray) on an X display, for the
whole-program test of the watchdog's tray icon.

As a program:   DISPLAY=:n tray_host.py
    owns the tray selection of the display's screen, prints "READY", then "DOCK <window
    id>" for each icon that asks to dock (the icon is put into the tray's window at the
    bottom left of the screen, below where the programs' windows open, 32 x 32 pixels,
    and shown).
"""

import sys

from Xlib import X, display
from Xlib.protocol import event

SYSTEM_TRAY_REQUEST_DOCK = 0
XEMBED_EMBEDDED_NOTIFY = 0
ICON = 32


def main():
    d = display.Display()
    screen = d.screen()
    root = screen.root
    tray = root.create_window(0, screen.height_in_pixels - ICON, 8 * ICON, ICON, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
                              background_pixel=screen.black_pixel, override_redirect=True,
                              event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
    tray.map()
    selection = d.intern_atom("_NET_SYSTEM_TRAY_S%d" % d.get_default_screen())
    opcode = d.intern_atom("_NET_SYSTEM_TRAY_OPCODE")
    xembed = d.intern_atom("_XEMBED")
    tray.set_selection_owner(selection, X.CurrentTime)
    announce = event.ClientMessage(window=root, client_type=d.intern_atom("MANAGER"),
                                   data=(32, [X.CurrentTime, selection, tray.id, 0, 0]))
    root.send_event(announce, event_mask=X.StructureNotifyMask)
    d.flush()
    print("READY", flush=True)

    docked = 0
    while True:
        e = d.next_event()
        if e.type != X.ClientMessage or e.client_type != opcode:
            continue
        _, data = e.data
        if data[1] != SYSTEM_TRAY_REQUEST_DOCK:
            continue
        icon = d.create_resource_object("window", data[2])
        icon.reparent(tray, docked * ICON, 0)
        icon.configure(width=ICON, height=ICON)
        icon.map()
        notify = event.ClientMessage(window=icon, client_type=xembed,
                                     data=(32, [X.CurrentTime, XEMBED_EMBEDDED_NOTIFY, 0, tray.id, 0]))
        icon.send_event(notify)
        d.flush()
        docked += 1
        print("DOCK %d" % icon.id, flush=True)


if __name__ == "__main__":
    sys.exit(main())
