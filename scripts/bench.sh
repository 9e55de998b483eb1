#!/usr/bin/env bash
# Benchmarks of the link, the command set and the jog loop, in virtual time.
# Then the jog figures of the real jorvane under jorvane-emu.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/bench -j "$(nproc)" --target jorvane_bench jorvane jorvane-emu jorvane_jog_figures
build/bench/bench/jorvane_bench "$@"
build/bench/bench/jorvane_jog_figures --emu build/bench/jorvane-emu --jorvane build/bench/jorvane
