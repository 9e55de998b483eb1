#!/usr/bin/env bash
# Soak run of the jog loop, native and i386: a held stick and held buttons
# for SOAK_PASSES loop passes (default 20000; the full run is 1000000)
# against the simulated machine. Fails on heap or descriptor growth, a link
# fault, a lost or refused frame, or a Position triple out of step.
# It builds its target in the trees scripts/build.sh makes.
set -euo pipefail
cd "$(dirname "$0")/.."
passes=${SOAK_PASSES:-20000}
for tree in native i386; do
  build=build/$tree
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$tree" = i386 ] && flags+=(-DJORVANE_M32=ON)
  cmake -S . -B "$build" "${flags[@]}" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target jorvane_soak >/dev/null
  echo "soak: $tree, $passes passes"
  "$build/bench/jorvane_soak" "$passes"
done
