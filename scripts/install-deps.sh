#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing the station needs.
set -euo pipefail

if [ "${KAVORN_SKIP_APT:-0}" = 1 ]; then exit 0; fi

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

packages=(
  # build
  cmake ninja-build g++ pkg-config
  # the windows
  qt6-base-dev libgl-dev fonts-noto-cjk xvfb xauth
  # pictures and stored passwords
  libjpeg62-turbo-dev libsodium-dev
  # sounds (the alarm sound and the event sounds): playbin from base, the wave parser from good
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # tests, test peers and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev python3 libjpeg-turbo-progs
  # keys and window lookups for the whole-program tests of the main window on Xvfb
  xdotool
  # the data-file fuzz target (tests/fuzz): clang with libFuzzer; skipped when absent
  clang libclang-rt-14-dev
)

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
