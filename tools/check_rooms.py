#!/usr/bin/env python3
"""Lists every include in src/ that reaches from a lower room up to a higher one, and
every source file that lies in no room, and exits 1 when there is any.
docs/DEVELOPING.md ("Rooms") says what each room holds.

A file's room is the longest folder of CORE or WINDOWS that holds it. The windows
(src/ui and every widgets/ folder) stand above the whole core. A road's widgets
(src/<road>/widgets/) stand in the order of their road, app/widgets (the helpers every
window uses) lowest, and below src/ui, the top. A file may include files of its own
room and of the rooms below it.
"""
import os
import re
import sys

# The core, lowest first.
CORE = [
    "platform", "app", "cameras",
    "video/picture", "video/motion", "video/slots", "video/recording", "video/screens",
    "video/monitor", "video/network", "video/capture", "video/playback", "video/bars", "video/presets",
    "events", "servers",
    "station",
    "watchdog",
]
# The windows, lowest first: every src/<road>/widgets/ folder in the order of its road
# (app/widgets, the window floor, lowest), then src/ui, the top.
ROAD_WIDGETS = "<road>/widgets"
WINDOWS = [ROAD_WIDGETS, "ui"]
# Crossings that the station's own rules ask for: (file, included file, why).
ALLOWED = [
    ("app/Share.cpp", "cameras/", "CShare::IsCameraNameUsed looks through the camera bars' camera lists"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def longest(path, rooms):
    stem = os.path.splitext(path)[0]
    best = None
    for room in rooms:
        if (stem == room or path.startswith(room + "/")) and (best is None or len(room) > len(best)):
            best = room
    return best


def rank(path):
    """(layer, place, place within it, name) of a src-relative path."""
    window = path.startswith("ui/") or "/widgets/" in path
    if not window:
        room = longest(path, CORE)
        return None if room is None else (0, CORE.index(room), 0, room)
    room = longest(path, WINDOWS)
    if room is None:  # a road's widgets: src/<road>/widgets/
        road = path.split("/widgets/")[0]
        core = longest(road + "/", CORE)
        return None if core is None else (1, WINDOWS.index(ROAD_WIDGETS), CORE.index(core), road + "/widgets")
    return (1, WINDOWS.index(room), 0, room)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src"))
    found = 0
    for folder, _, names in sorted(os.walk(src)):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), src)
            own = rank(path)
            if own is None:
                print(f"src/{path} lies in no room")
                found += 1
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                includes = INCLUDE.findall(f.read())
            for target in includes:
                if not os.path.exists(os.path.join(src, target)):
                    continue
                other = rank(target)
                if other is None or other[:3] <= own[:3]:
                    continue
                if any(path == a and target.startswith(b) for a, b, _ in ALLOWED):
                    continue
                print(f"src/{path} ({own[3]}) includes {target} ({other[3]}), a room above it")
                found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
