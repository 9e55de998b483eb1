#!/usr/bin/env bash
# Bounded fuzzing of both fuzz targets with libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer, the two side by side. FUZZ_SECONDS (default
# 60) per target. A crash, a sanitizer report, a broken property or a hang
# fails the run, and the input that caused it is copied to
# fuzz/regressions/<target>/, where every test run replays it: commit it with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=build/fuzz
targets=(fuzz_replies fuzz_jog)

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found; install clang and libclang-rt-14-dev (scripts/setup.sh) and run again" >&2
  exit 1
fi
echo "fuzz: building ${targets[*]} with clang in $build"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DJORVANE_FUZZ=ON -DJORVANE_SANITIZE=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

pids=()
for target in "${targets[@]}"; do
  work=$build/runs/$target  # the grown corpus stays out of the repository
  rm -rf "$work/artifacts"
  mkdir -p "$work/corpus" "$work/artifacts"
  inputs=("$work/corpus" "fuzz/corpus/$target")
  [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
  echo "fuzz: $target for $seconds s (log: $work/log)"
  # -timeout: one input running longer than this in real time is a hang.
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "${inputs[@]}" >"$work/log" 2>&1 &
  pids+=($!)
done

failed=0
for k in "${!targets[@]}"; do
  target=${targets[$k]}
  work=$build/runs/$target
  status=0
  wait "${pids[$k]}" || status=$?
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$work/log" | sed "s/^/fuzz: $target: /" || true
  found=$(find "$work/artifacts" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'leak-*' -o -name 'oom-*' \))
  if [ "$status" -ne 0 ] || [ -n "$found" ]; then
    failed=1
    echo "fuzz: $target FAILED (exit status $status); the report:" >&2
    grep -E '^(fuzz: |  \[)|runtime error|ERROR: |SUMMARY|^ +#[0-9]+ |ALARM|Test unit written' "$work/log" | head -60 >&2 ||
      tail -40 "$work/log" >&2
    if [ -n "$found" ]; then
      mkdir -p "fuzz/regressions/$target"
      cp $found "fuzz/regressions/$target/"
      echo "fuzz: $target: input(s) kept in fuzz/regressions/$target/: $(basename -a $found | tr '\n' ' ')" >&2
      echo "fuzz: replay one with $build/fuzz/$target <file>; FUZZ_TRACE=1 prints its wire log" >&2
    fi
  else
    echo "fuzz: $target: no fault found"
  fi
done
exit $failed
