#!/usr/bin/env bash
# Sets up, builds, starts the local test cluster and runs tessary against it.
# Extra arguments go to tessary (for example: scripts/run.sh list).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target tessary tessary-testcluster

workdir=$(mktemp -d)
trap 'kill "$cluster_pid" 2>/dev/null || true; rm -rf "$workdir"' EXIT
./build/release/tessary-testcluster --kubeconfig "$workdir/kubeconfig" --seed >"$workdir/cluster.log" 2>&1 &
cluster_pid=$!
for _ in $(seq 100); do
  [ -s "$workdir/kubeconfig" ] && break
  sleep 0.1
done
if [ ! -s "$workdir/kubeconfig" ]; then
  cat "$workdir/cluster.log" >&2
  echo "run: the test cluster did not start" >&2
  exit 1
fi
export KUBECONFIG="$workdir/kubeconfig"
export HOME="$workdir/home"
mkdir -p "$HOME"
if [ $# -gt 0 ]; then
  exec_status=0
  ./build/release/tessary "$@" || exec_status=$?
  exit $exec_status
fi
./build/release/tessary help
