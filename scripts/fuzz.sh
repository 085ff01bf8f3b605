#!/usr/bin/env bash
# Runs every fuzz target of a TX_FUZZ build for a number of seconds, one after the other, from its
# seeds; a failing input goes to the build's artifacts folder. Fails when any target finds a fault
# or is not built.
# New inputs are dropped after the run, so each run starts from the seeds alone and keeps to its
# time; TX_FUZZ_KEEP_CORPUS=1 keeps them in the build's corpus folder and starts from them too.
#   scripts/fuzz.sh BUILD SECONDS [TARGET...]
set -u
build=${1:?build folder}
seconds=${2:-5}
shift 2 || shift $#
bin=$build/fuzz-bin
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # Every fuzzer source of fuzz/ runs, so one that is no longer built fails the run.
  for f in "$(dirname "$0")"/../fuzz/*_fuzzer.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
for t in "${targets[@]}"; do
  if [ ! -x "$bin/$t" ]; then
    echo "$t is not built: $bin/$t is missing"
    exit 1
  fi
done
mkdir -p "$build/fuzz/artifacts"
# Skin layouts paint plain faces here: loading the skin's pictures for every input is slow.
export TX_FUZZ_SKIN_PICTURES=${TX_FUZZ_SKIN_PICTURES:-0}
status=0
for t in "${targets[@]}"; do
  echo "== $t ($seconds s)"
  if [ "${TX_FUZZ_KEEP_CORPUS:-0}" = 1 ]; then
    corpus=$build/fuzz/corpus/$t
  else
    corpus=$(mktemp -d)
  fi
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$bin/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz/artifacts/$t-" "$corpus" "$build/fuzz/seeds/$t" \
      >"$build/fuzz/$t.log" 2>&1; then
    echo "$t found a fault: see $build/fuzz/$t.log"
    tail -n 40 "$build/fuzz/$t.log"
    status=1
  fi
  grep -E '^stat::(number_of_executed_units|new_units_added)' "$build/fuzz/$t.log" || true
  [ "${TX_FUZZ_KEEP_CORPUS:-0}" = 1 ] || rm -rf "$corpus"
done
exit $status
