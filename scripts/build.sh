#!/bin/sh
# Configures and builds the program, the administration command and the tests in build/.
# Extra arguments go to the configure step (-DORLENTA_WERROR=ON, ...).
# CMake picks up ccache by itself when it is installed.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$top/build" -j"$(nproc)"
