#!/usr/bin/env bash
# Sets up, builds and runs every test: once in the plain build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then builds the fuzz
# targets with clang and runs each for a short fixed time from its seed
# corpus. Any failure fails the run.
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
exit $status
