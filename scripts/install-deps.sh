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
  # the notification area (tools/tray_host.py) in which the watchdog's tray icon is
  # tested on Xvfb
  python3-xlib
  # the data-file fuzz target (tests/fuzz): clang with libFuzzer; skipped when absent
  clang libclang-rt-14-dev
  # Qt's own texts (file dialogs, message box buttons, context menus) in Japanese
  qt6-translations-l10n
  # a real window manager for the whole-program tests of window stacking, and xprop to
  # read its window states
  openbox x11-utils
  # SNTP tests: real clients (ntpdig; Debian's sntp is the same program) and chrony,
  # which the tests start themselves on loopback ports with the clock left alone
  ntpsec-ntpdate sntp chrony
  # the map tests: ffmpeg makes the floor plan and takes screenshots of the virtual display
  ffmpeg
  # the polling test of the daily mail-count reset: libfaketime steps the station's own
  # wall clock an hour at a time (the machine's clock is left alone)
  libfaketime
  # the FTP server against real FTP clients (curl, lftp); its pictures come from ffmpeg above
  curl lftp
  # real Exif pictures with a thumbnail, as FTP cameras upload them, for the recording
  # reader's tests and seeds (tools/fixtures/pictures.py): PIL writes them, exiftool puts
  # the thumbnail in (jpegtran comes with libjpeg-turbo-progs above)
  python3-pil libimage-exiftool-perl
)

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
# The chrony package would start chronyd, which sets this machine's clock: without a
# policy of the machine's own, none is allowed to start it during the install.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\n[ "$1" = chrony ] && exit 101\nexit 0\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  trap '$SUDO rm -f "$policy"' EXIT
fi
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"

# The tests start their own dovecot; the system's, which the package enables, would
# only hold ports 110 and 143 open on a machine that does not serve mail.
if [ -d /run/systemd/system ]; then
  $SUDO systemctl disable --now dovecot.service dovecot.socket >/dev/null 2>&1 || true
elif [ -x /etc/init.d/dovecot ]; then
  $SUDO /etc/init.d/dovecot stop >/dev/null 2>&1 || true
  $SUDO update-rc.d dovecot disable >/dev/null 2>&1 || true
fi

# The tests start their own chronyd, which never sets the clock; the system's would.
if [ -d /run/systemd/system ]; then
  $SUDO systemctl disable --now chrony.service chronyd.service >/dev/null 2>&1 || true
elif [ -x /etc/init.d/chrony ]; then
  $SUDO /etc/init.d/chrony stop >/dev/null 2>&1 || true
  $SUDO update-rc.d chrony disable >/dev/null 2>&1 || true
fi
