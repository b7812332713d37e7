#!/usr/bin/env bash
# Installs what the station needs, builds it and starts it (under a virtual display
# when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build build --target Kavorn

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/Kavorn "$@"
else
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/Kavorn "$@"
fi
