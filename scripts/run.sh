#!/usr/bin/env bash
# The main job with no engraver at hand: builds jorvane and jorvane-emu, then
# runs the real jorvane against the simulated machine. On a terminal the
# keyboard is the joystick; otherwise the bundled demonstration script plays.
# The wire log and the picture of what was engraved land in out/, and so,
# off a terminal, does the program's console.
# Extra arguments go to jorvane-emu (for example: --script my.jog).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build/run -j "$(nproc)" --target jorvane jorvane-emu >/dev/null
mkdir -p out
console=()
if [ -t 0 ] && [ -t 1 ]; then
  [ $# -eq 0 ] && set -- --keyboard
else
  [ $# -eq 0 ] && set -- --script emu/demo.jog
  console=(--console out/console.txt)
fi
status=0
build/run/jorvane-emu --wire-log out/wire.log --svg out/engraved.svg --hpgl out/engraved.plt "${console[@]}" "$@" \
  -- build/run/jorvane || status=$?
echo "run: wire log in out/wire.log, picture of the engraving in out/engraved.svg (HP-GL: out/engraved.plt)" >&2
[ ${#console[@]} -gt 0 ] && echo "run: the program's console in out/console.txt" >&2
exit $status
