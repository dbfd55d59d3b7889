#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (build-fuzz/) and runs each
# for a given time on a copy of its seed corpus, with leak detection on.
#   bash scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Targets: reply packet dictionary config keyfile (default: all). Inputs
# that crash, leak or run slow are kept in build-fuzz/fuzz-run/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

secs=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(reply packet dictionary config keyfile)

bash scripts/install-deps.sh clang-14 libclang-rt-14-dev
CC=$(command -v clang-14 || command -v clang)
CXX=$(command -v clang++-14 || command -v clang++)

build=build-fuzz
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=$CC CXX=$CXX cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSVCKIT_FUZZ=ON -DSVCKIT_BUILD_TESTS=OFF -DSVCKIT_BUILD_BENCH=OFF -DSVCKIT_BUILD_EXAMPLES=OFF \
  "${launcher[@]}"
cmake --build "$build" -j"${JOBS:-3}" --target "${targets[@]/#/fuzz_}"

status=0
summary=()
for t in "${targets[@]}"; do
  run="$build/fuzz-run/$t"
  mkdir -p "$run/corpus" "$run/artifacts"
  cp -n fuzz/corpus/"$t"/* "$run/corpus/" 2>/dev/null || true
  echo "== $t: ${secs}s"
  rc=0
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
  "$build/bin/fuzz_$t" "$run/corpus" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 \
    -print_final_stats=1 -artifact_prefix="$run/artifacts/" >"$run/log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log" | tail -1)
  found=$(ls "$run/artifacts" 2>/dev/null | tr '\n' ' ')
  if ((rc)) || [ -n "$found" ]; then
    status=1
    grep -E "^==[0-9]+==ERROR|^SUMMARY|runtime error|ALARM|out-of-memory|Test unit written" "$run/log" | head -8 || true
    summary+=("$t: ${execs:-?} executions, FAILED (exit $rc) ${found}(log: $run/log)")
  else
    summary+=("$t: ${execs:-?} executions, no crash")
  fi
done
echo
printf '%s\n' "${summary[@]}"
exit $status
