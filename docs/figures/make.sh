#!/usr/bin/env bash
# Engraves the three canned figures with the real jorvane-figure (the PC's
# i386 build) on the simulated machine under jorvane-emu, and keeps what the
# machine engraved: an SVG picture and an HP-GL plot of each. Run after
# scripts/build.sh; JORVANE_EMU and JORVANE_FIGURE name other builds.
set -euo pipefail
cd "$(dirname "$0")/../.."
emu=${JORVANE_EMU:-build/native/jorvane-emu}
figure=${JORVANE_FIGURE:-build/i386/figure/jorvane-figure}
out=docs/figures
engrave() {
  local name=$1
  shift
  "$emu" --quiet --script "$out/figure.script" --console /dev/null \
    --svg "$out/$name.svg" --hpgl "$out/$name.plt" -- "$figure" "$@"
}
engrave cube cube
engrave lettering lettering
engrave circle circle --radius 3000 --centre 6000 8000
