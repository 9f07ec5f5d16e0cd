#!/bin/sh
# Installs everything the program, its tests and its build need on Debian 12 (as root).
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# Only what is named and what it depends on: the recommended extras (desktop themes,
# systemd, icon sets) would add a third to the download. Qt Charts' development files
# need OpenGL's, which Debian lists only as recommended.
apt-get install -y -qq --no-install-recommends \
  g++ cmake make ninja-build pkg-config \
  qt6-base-dev libqt6sql6-ibase qt6-charts-dev libqt6opengl6-dev qt6-serialport-dev qt6-translations-l10n libgl-dev \
  firebird3.0-server firebird3.0-utils firebird-dev \
  libsimpleini-dev libssl-dev poppler-utils tzdata \
  xvfb xauth >/dev/null
