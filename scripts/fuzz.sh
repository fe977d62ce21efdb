#!/usr/bin/env bash
# Runs the libFuzzer targets of the fuzz preset, one after the other, each for
# a fixed time from a copy of its checked-in seed corpus (fuzz/corpus/NAME/;
# the copy grows, the checked-in corpus never changes). A crash, a leak, a
# time-out or a broken property fails the run; the input that caused it is
# kept in build/fuzz/artifacts/NAME/.
#
#   scripts/fuzz.sh [SECONDS] [NAME...]     default: 15 seconds, every target
#
# Build first: cmake --preset fuzz && cmake --build --preset fuzz.
# FUZZ_WORK_DIR keeps the grown corpora there instead of in a temporary
# directory that is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-15}
shift || true
bin=build/fuzz/fuzz
if (($#)); then
  names=("$@")
else
  names=()
  for dir in fuzz/corpus/*/; do
    names+=("$(basename "$dir")")
  done
fi

if [ -n "${FUZZ_WORK_DIR:-}" ]; then
  work=$FUZZ_WORK_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
status=0
for name in "${names[@]}"; do
  target=$bin/${name}_fuzz
  if [ ! -x "$target" ]; then
    echo "fuzz: $target is not built" >&2
    status=1
    continue
  fi
  corpus=$work/$name
  mkdir -p "$corpus"
  cp -n fuzz/corpus/"$name"/* "$corpus"/
  artifacts=build/fuzz/artifacts/$name
  mkdir -p "$artifacts"
  log=$work/$name.log
  echo "=== fuzz $name (${seconds}s)"
  if "$target" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 \
      -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
  else
    status=1
    tail -n 60 "$log"
    echo "fuzz: $name failed; the input is in $artifacts/" >&2
  fi
done
exit $status
