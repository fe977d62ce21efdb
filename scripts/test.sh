#!/usr/bin/env bash
# Sets up, builds and runs every test: once in the plain build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then builds the fuzz
# targets with clang and runs each for a short fixed time from its seed
# corpus; then runs the end-to-end suite again against a real API server
# (scripts/realcluster.sh); clang-tidy checks the recently changed sources
# (scripts/tidy.sh) alongside those last two stages, and clang-format checks
# every source file first. Any failure fails the run.
#
# The real API server is built from Go modules once per machine (its cache
# lives outside the clone); that build starts first, in the background and at
# the lowest priority, so that its downloads overlap the C++ builds without
# slowing the timed end-to-end tests. Without a Go toolchain new
# enough the real-server suite is skipped, and says so; under CI=true that
# skip is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

mkdir -p build
real_log=build/realcluster-build.log
real_pid=""
if bash scripts/realcluster.sh check 2>"$real_log"; then
  echo "=== building the real API server in the background (log: $real_log)"
  nice -n 19 bash scripts/realcluster.sh build >>"$real_log" 2>&1 &
  real_pid=$!
fi

jobs=$(nproc)
status=0
# Each stage says how long it took, so the run's time can be followed.
stage_start=$SECONDS
took() {
  echo "=== $1 took $((SECONDS - stage_start)) s (total $SECONDS s)"
  stage_start=$SECONDS
}
# Formatting (.clang-format) takes seconds; a file that differs fails the run.
echo "=== clang-format"
if ! git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror; then
  status=1
fi
took "clang-format"

for preset in dev asan; do
  echo "=== build ($preset)"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  took "build ($preset)"
  echo "=== test ($preset)"
  if ! ctest --preset "$preset" -j "$jobs"; then
    status=1
  fi
  took "test ($preset)"
done

echo "=== build (fuzz)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
took "build (fuzz)"
# clang-tidy (about eight seconds of CPU a file) uses the core the fuzz
# targets, run one after the other, leave idle. It checks the 25 most recently
# changed files (scripts/tidy.sh says which), as many as that core gets
# through before the real-server suite ends: the whole tree, over 200 files,
# would take longer than the rest of the run; scripts/tidy.sh --all is the
# check before landing a change that touches many files.
tidy_log=build/tidy.log
echo "=== clang-tidy in the background (log: $tidy_log)"
TIDY_JOBS=1 TIDY_MAX_FILES=25 nice -n 10 bash scripts/tidy.sh >"$tidy_log" 2>&1 &
tidy_pid=$!

echo "=== fuzz"
if ! bash scripts/fuzz.sh 15; then
  status=1
fi
took "fuzz"

echo "=== end-to-end suite against a real API server"
if [ -z "$real_pid" ]; then
  cat "$real_log"
  echo "=== SKIPPED the real API server suite: it needs the Go toolchain named in tools/kube-apiserver/go.mod"
  if [ "${CI:-}" = "true" ]; then
    status=1
  fi
elif ! wait "$real_pid"; then
  cat "$real_log"
  echo "=== the real API server did not build"
  status=1
else
  cat "$real_log"
  if ! bash scripts/realcluster.sh test build/dev --gtest_brief=1; then
    status=1
  fi
fi
took "real API server suite"

echo "=== clang-tidy"
if ! wait "$tidy_pid"; then
  status=1
fi
cat "$tidy_log"
took "clang-tidy (what it added after the suite)"
exit $status
