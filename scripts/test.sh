#!/usr/bin/env bash
# The whole test run: unit and end-to-end tests native and i386, the suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer, bounded fuzzing
# and a short soak. JORVANE_QUICK=1 leaves out the sanitizer, fuzz and soak runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
jobs=$(nproc)
echo "== tests, i386"
ctest --test-dir build/i386 -j "$jobs" --output-on-failure
echo "== tests, native (with the end-to-end runs of both binaries)"
ctest --test-dir build/native -j "$jobs" --output-on-failure
if [ "${JORVANE_QUICK:-0}" = 1 ]; then exit 0; fi
for extra in scripts/test-sanitized.sh scripts/fuzz.sh scripts/soak.sh; do
  if [ -x "$extra" ]; then
    echo "== $extra"
    "$extra"
  fi
done
