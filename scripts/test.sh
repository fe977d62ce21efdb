#!/usr/bin/env bash
# Sets up, builds and runs every test: once in the plain build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the end-to-end suite
# against a real API server (scripts/realcluster.sh) when a Go toolchain new
# enough to build it is on the machine. Any failure fails the run; under
# CI=true so does skipping the real-server suite.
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

echo "=== end-to-end suite against a real API server"
if bash scripts/realcluster.sh check; then
  if ! bash scripts/realcluster.sh test build/dev --gtest_brief=1; then
    status=1
  fi
else
  echo "=== SKIPPED the real API server suite: it needs the Go toolchain named in tools/kube-apiserver/go.mod"
  if [ "${CI:-}" = "true" ]; then
    echo "=== CI=true: the real API server suite may not be skipped"
    status=1
  fi
fi
exit $status
