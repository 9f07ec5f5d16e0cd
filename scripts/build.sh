#!/bin/sh
# Configures and builds the program, the administration command and the tests in build/.
# Extra arguments go to the configure step (-DORLENTA_WERROR=ON, ...).
# Ninja, which starts a file's compile as soon as its own inputs are ready rather than
# target by target; CMake picks up ccache by itself when it is installed (the scripts do not
# install it: on a new machine its cache is empty and its own work adds a fifth to the build).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"
# A build folder configured by an earlier version with another generator is configured
# anew (its cache only: the programs and the demo in build/bin stay).
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
# Precompiled headers pay only when few compiles run at once (CMakeLists.txt has the figures).
pch=OFF
[ "$(nproc)" -le 2 ] && pch=ON
cmake -G Ninja -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLENTA_PCH=$pch "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
