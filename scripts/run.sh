#!/usr/bin/env bash
# Sets up, builds, starts the local test cluster (seeded with the namespaces
# team-a and team-b, the Roles reader and deployer and the usual ClusterRoles)
# and runs tessary against it through the kubeconfig the cluster wrote.
#
# Without arguments: the terminal UI (on a terminal), else a short session of
# commands against that cluster.
# With arguments: tessary runs once with them (for example: scripts/run.sh list).
# The cluster and every file of the run are gone when the script ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target tessary tessary-testcluster

tessary=./build/release/tessary
workdir=$(mktemp -d)
cluster_pid=""
cleanup() {
  if [ -n "$cluster_pid" ]; then
    kill "$cluster_pid" 2>/dev/null || true
    wait "$cluster_pid" 2>/dev/null || true
  fi
  rm -rf "$workdir"
}
trap cleanup EXIT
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
# Only the test cluster is reachable: its kubeconfig, and a home of our own
# for the files tessary writes.
export KUBECONFIG="$workdir/kubeconfig"
export HOME="$workdir/home"
mkdir -p "$HOME"

if [ $# -gt 0 ]; then
  status=0
  "$tessary" "$@" || status=$?
  exit $status
fi

# On a terminal: the terminal UI (q quits). Elsewhere, or with
# TESSARY_DEMO=session, a short session of the plain commands.
if [ -t 0 ] && [ -t 1 ] && [ "${TESSARY_DEMO:-ui}" != session ]; then
  status=0
  "$tessary" || status=$?
  exit $status
fi

# Prints the command, then runs it; the session stops at the first failure.
step() {
  printf '\n$ tessary %s\n' "$*"
  "$tessary" "$@"
}

echo "Test cluster running; KUBECONFIG=$KUBECONFIG"
step list
step issue --username alice --namespace team-a --access role --role reader --role-namespace team-a \
  --duration 1h --output "$HOME/alice.kubeconfig"
step list
step list --credentials
step access list --namespace team-a --username alice
step access check --namespace team-a --username alice --target-namespace team-a --resource pods --verb list
step revoke --namespace team-a --username alice
step list
