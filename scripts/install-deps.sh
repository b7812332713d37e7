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
  # tests, test peers and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev python3 libjpeg-turbo-progs
  # sounds: GStreamer's playbin on wave files, audiotestsrc for the beep, wavparse
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # analog and USB cameras: appsink and video frames (v4l2src comes with plugins-good;
  # the tests use videotestsrc from plugins-base)
  libgstreamer-plugins-base1.0-dev
  # mail tests: a real SMTP server (aiosmtpd) and a real POP3 server (dovecot), both
  # started by the tests themselves on loopback ports of their own
  python3-aiosmtpd dovecot-pop3d
  # keys and window lookups for the whole-program tests of the main window on Xvfb
  xdotool
  # the data-file fuzz target (tests/fuzz): clang with libFuzzer; skipped when absent
  clang libclang-rt-14-dev
)

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"

# The tests start their own dovecot; the system's, which the package enables, would
# only hold ports 110 and 143 open on a machine that does not serve mail.
if [ -d /run/systemd/system ]; then
  $SUDO systemctl disable --now dovecot.service dovecot.socket >/dev/null 2>&1 || true
elif [ -x /etc/init.d/dovecot ]; then
  $SUDO /etc/init.d/dovecot stop >/dev/null 2>&1 || true
  $SUDO update-rc.d dovecot disable >/dev/null 2>&1 || true
fi
