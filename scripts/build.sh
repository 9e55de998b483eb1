#!/usr/bin/env bash
# Builds the i386 tree (the PC's own target) and the native tree, which also
# holds the emulator, the benchmarks and the end-to-end tests of both binaries.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build/i386 -DJORVANE_M32=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/i386 -j "$jobs"
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJORVANE_I386_BINARY="$PWD/build/i386/jorvane" >/dev/null
cmake --build build/native -j "$jobs"
