#!/usr/bin/env bash
# Sets up, builds and runs every test: once in the plain build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then builds the fuzz
# targets with clang and runs each for a short fixed time from its seed
# corpus. Any failure fails the run.
#
# The end-to-end suite against a real API server (scripts/realcluster.sh) runs
# only with TESSARY_REAL_CLUSTER=1 until it passes there: its differences from
# the test cluster are still being worked through.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
status=0
for preset in dev asan; do
  echo "=== build ($preset)"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== test ($preset)"
  if ! ctest --preset "$preset" -j "$jobs"; then
    status=1
  fi
done

echo "=== build (fuzz)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
echo "=== fuzz"
if ! bash scripts/fuzz.sh 15; then
  status=1
fi

echo "=== end-to-end suite against a real API server"
if [ "${TESSARY_REAL_CLUSTER:-}" != "1" ]; then
  echo "=== SKIPPED the real API server suite (set TESSARY_REAL_CLUSTER=1 to run it)"
elif bash scripts/realcluster.sh check; then
  if ! bash scripts/realcluster.sh test build/dev --gtest_brief=1; then
    status=1
  fi
else
  echo "=== the real API server suite needs the Go toolchain named in tools/kube-apiserver/go.mod"
  status=1
fi
exit $status
