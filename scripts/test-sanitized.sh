#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer: any report ends the test that caused it. The
# fuzz targets' seeds and regression inputs are replayed here too.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/sanitize
jobs=$(nproc)
echo "sanitized: building in $build"
cmake -S . -B "$build" -DJORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
ctest --test-dir "$build" -j "$jobs" --output-on-failure
