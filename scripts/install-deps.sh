#!/bin/sh
# Installs everything the program, its tests and its build need on Debian 12 (as root).
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq \
  g++ cmake make ninja-build pkg-config ccache \
  qt6-base-dev libqt6sql6-ibase qt6-charts-dev qt6-serialport-dev qt6-translations-l10n libgl-dev \
  firebird3.0-server firebird3.0-utils firebird-dev \
  libsimpleini-dev libssl-dev poppler-utils tzdata \
  xvfb xauth >/dev/null
