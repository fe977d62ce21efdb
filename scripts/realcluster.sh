#!/usr/bin/env bash
# A real Kubernetes API server (kube-apiserver and etcd, built from the pinned
# Go module in tools/kube-apiserver) on loopback, for the end-to-end suite.
#
#   realcluster.sh check             exit 0 when a Go toolchain new enough is found
#   realcluster.sh build             build both binaries once into the cache; print its folder
#   realcluster.sh serve DIR [CTX]   start a fresh cluster with its state in DIR, write
#                                    DIR/operator.kubeconfig (context CTX, default "lab")
#                                    and DIR/ready, run until SIGTERM or SIGINT; on SIGUSR1
#                                    carry out the line in DIR/control ("stop apiserver",
#                                    "start apiserver", "stop etcd", "start etcd": same state,
#                                    certificates and ports), then write DIR/control.done
#                                    ("ok" or what went wrong)
#   realcluster.sh test BUILD_DIR [GTEST_ARGS...]
#                                    build, then run BUILD_DIR/tests/e2e_tests with every
#                                    test against a fresh real cluster
#
# Settings (environment):
#   REALCLUSTER_KUBE_VERSION   the Kubernetes version to build and run; default
#                              v1.37.2, which tools/kube-apiserver/go.mod pins.
#                              Another version needs its own module files
#                              beside it, go-VERSION.mod and go-VERSION.sum
#                              (built with go build -modfile), e.g. v1.34.4.
#   REALCLUSTER_GOFLAGS        more flags for go build
#   REALCLUSTER_APISERVER_FLAGS  more flags for kube-apiserver
#
# The cache is ${XDG_CACHE_HOME:-$HOME/.cache}/tessary, keyed by the Kubernetes
# version and the module files, so later runs on the same machine reuse it.
# Go's own module and build caches stay where Go keeps them.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
module="$root/tools/kube-apiserver"
default_kube_version="v1.37.2"
kube_version="${REALCLUSTER_KUBE_VERSION:-$default_kube_version}"

die() {
  echo "realcluster: $*" >&2
  exit 1
}

# The module files for kube_version: go.mod and go.sum for the default, else
# go-VERSION.mod and go-VERSION.sum, passed to go with -modfile.
if [ "$kube_version" = "$default_kube_version" ]; then
  modfile="$module/go.mod"
  sumfile="$module/go.sum"
  modflag=""
else
  [[ "$kube_version" =~ ^v1\.[0-9]+\.[0-9]+$ ]] || die "REALCLUSTER_KUBE_VERSION=$kube_version is not of the form v1.N.N"
  modfile="$module/go-$kube_version.mod"
  sumfile="$module/go-$kube_version.sum"
  modflag="-modfile=$modfile"
  [ -f "$modfile" ] && [ -f "$sumfile" ] ||
    die "no module files for Kubernetes $kube_version ($modfile and $sumfile)"
fi
kube_minor="${kube_version#v1.}"
kube_minor="${kube_minor%%.*}"

now_ms() { date +%s%3N; }

# The go binary on PATH or in /usr/local/go, if it is at least the version go.mod asks for.
find_go() {
  local need have candidate
  need="$(awk '$1 == "go" { print $2; exit }' "$modfile")"
  for candidate in "$(command -v go || true)" /usr/local/go/bin/go; do
    [ -n "$candidate" ] && [ -x "$candidate" ] || continue
    have="$(GOTOOLCHAIN=local "$candidate" env GOVERSION 2>/dev/null || true)"
    have="${have#go}"
    [ -n "$have" ] || continue
    if [ "$(printf '%s\n%s\n' "$need" "$have" | sort -V | head -n1)" = "$need" ]; then
      echo "$candidate"
      return 0
    fi
  done
  echo "realcluster: no Go toolchain of version $need or later (looked on PATH and in /usr/local/go)" >&2
  return 1
}

cache_dir() {
  local key
  key="$(cat "$modfile" "$sumfile" "$module/etcd/main.go" | sha256sum | cut -c1-16)"
  echo "${XDG_CACHE_HOME:-$HOME/.cache}/tessary/kube-apiserver-$kube_version-$key"
}

build() {
  local go out tmp start mid
  go="$(find_go)" || exit 1
  out="$(cache_dir)"
  mkdir -p "$(dirname "$out")"
  # One build per machine at a time; the others wait and then reuse it.
  exec 9>"$out.lock"
  flock 9
  if [ -x "$out/kube-apiserver" ] && [ -x "$out/etcd" ]; then
    echo "realcluster: using cached build $out" >&2
    echo "$out"
    return 0
  fi
  tmp="$(mktemp -d "$out.tmp.XXXXXX")"
  echo "realcluster: building kube-apiserver $kube_version and etcd into $out" >&2
  # No symbol table or debug information: the link is much shorter, and the
  # binary is only ever run, never debugged, here.
  local ldflags="-s -w -X k8s.io/component-base/version.gitVersion=$kube_version"
  ldflags+=" -X k8s.io/component-base/version.gitMajor=1 -X k8s.io/component-base/version.gitMinor=$kube_minor"
  start="$(now_ms)"
  (cd "$module" && GOTOOLCHAIN=local GOFLAGS="-mod=readonly -buildvcs=false ${REALCLUSTER_GOFLAGS:-}" \
    "$go" build $modflag -trimpath -ldflags "$ldflags" -o "$tmp/kube-apiserver" k8s.io/kubernetes/cmd/kube-apiserver) ||
    {
      rm -rf "$tmp"
      die "go build of kube-apiserver failed"
    }
  mid="$(now_ms)"
  (cd "$module" && GOTOOLCHAIN=local GOFLAGS="-mod=readonly -buildvcs=false ${REALCLUSTER_GOFLAGS:-}" \
    "$go" build $modflag -trimpath -ldflags "-s -w" -o "$tmp/etcd" ./etcd) ||
    {
      rm -rf "$tmp"
      die "go build of etcd failed"
    }
  echo "realcluster: built kube-apiserver in $(((mid - start) / 1000)) s, etcd in $((($(now_ms) - mid) / 1000)) s" >&2
  rm -rf "$out"
  mv "$tmp" "$out"
  echo "$out"
}

port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A loopback port nobody listens on, not one of those already taken ($@).
# It stays below the kernel's range of ephemeral ports, where a port nobody
# listens on may still be bound by an outgoing connection (etcd's clients).
pick_port() {
  local p taken low
  low="$(awk '{ print $1 }' /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)"
  [ "$low" -gt 12000 ] || low=32768
  while :; do
    p=$((10000 + RANDOM % (low - 10000)))
    for taken in "$@"; do
      [ "$p" != "$taken" ] || continue 2
    done
    if port_free "$p"; then
      echo "$p"
      return
    fi
  done
}

# Makes the CA, the serving certificate, the admin client certificate and the
# ServiceAccount signing key in $1.
make_certs() {
  local d="$1"
  (
    cd "$d"
    umask 077
    openssl ecparam -name prime256v1 -genkey -noout -out ca.key 2>/dev/null
    openssl req -x509 -new -key ca.key -subj "/CN=tessary-realcluster-ca" -days 2 -out ca.crt \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    issue() { # name subject extensions
      openssl ecparam -name prime256v1 -genkey -noout -out "$1.key" 2>/dev/null
      openssl req -new -key "$1.key" -subj "$2" -out "$1.csr" 2>/dev/null
      printf '%s\n' "$3" >"$1.ext"
      openssl x509 -req -in "$1.csr" -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
        -extfile "$1.ext" -out "$1.crt" 2>/dev/null
    }
    issue serving "/CN=kube-apiserver" \
      "subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:kubernetes.default.svc
extendedKeyUsage=serverAuth
keyUsage=critical,digitalSignature"
    issue admin "/O=system:masters/CN=admin" \
      "extendedKeyUsage=clientAuth
keyUsage=critical,digitalSignature"
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out sa.key 2>/dev/null
    openssl pkey -in sa.key -pubout -out sa.pub 2>/dev/null
  )
}

b64() { base64 -w0 <"$1"; }

serve() {
  local dir="${1:?serve needs a directory}" context="${2:-lab}"
  local bin="${TESSARY_REAL_CLUSTER_BIN:-}"
  if [ -z "$bin" ]; then
    bin="$(build)"
  fi
  [ -x "$bin/kube-apiserver" ] && [ -x "$bin/etcd" ] || die "no kube-apiserver and etcd in $bin"
  local start etcd_pid="" api_pid=""
  start="$(now_ms)"
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
  rm -f "$dir/ready" "$dir/control" "$dir/control.done"
  stop() {
    local pid
    for pid in $api_pid $etcd_pid; do
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    done
    rm -rf "$dir/etcd-data"
  }
  trap stop EXIT
  trap 'exit 0' TERM INT

  make_certs "$dir"
  local etcd_port peer_port api_port
  etcd_port="$(pick_port)"
  peer_port="$(pick_port "$etcd_port")"
  api_port="$(pick_port "$etcd_port" "$peer_port")"
  local url="https://127.0.0.1:$api_port"

  # Both start again with the same state, certificates and ports after a
  # "stop" on the control channel; their logs go on in the same files.
  start_etcd() {
    "$bin/etcd" --name realcluster --data-dir "$dir/etcd-data" \
      --listen-client-urls "http://127.0.0.1:$etcd_port" --advertise-client-urls "http://127.0.0.1:$etcd_port" \
      --listen-peer-urls "http://127.0.0.1:$peer_port" --initial-advertise-peer-urls "http://127.0.0.1:$peer_port" \
      --initial-cluster "realcluster=http://127.0.0.1:$peer_port" --unsafe-no-fsync --log-level warn \
      >>"$dir/etcd.log" 2>&1 &
    etcd_pid=$!
  }
  start_apiserver() {
    "$bin/kube-apiserver" \
      --bind-address=127.0.0.1 --secure-port="$api_port" --advertise-address=127.0.0.1 \
      --etcd-servers="http://127.0.0.1:$etcd_port" \
      --authorization-mode=RBAC --anonymous-auth=false \
      --client-ca-file="$dir/ca.crt" \
      --tls-cert-file="$dir/serving.crt" --tls-private-key-file="$dir/serving.key" \
      --cert-dir="$dir/apiserver-certs" \
      --service-account-issuer="https://kubernetes.default.svc" \
      --service-account-key-file="$dir/sa.pub" --service-account-signing-key-file="$dir/sa.key" \
      --service-cluster-ip-range=10.96.0.0/16 --endpoint-reconciler-type=none \
      --audit-log-path="$dir/audit.log" --audit-policy-file="$dir/audit-policy.yaml" \
      --audit-log-format=json --audit-log-mode=blocking \
      --profiling=false ${REALCLUSTER_APISERVER_FLAGS:-} \
      >>"$dir/kube-apiserver.log" 2>&1 &
    api_pid=$!
  }
  # True while every server that should run does.
  running() {
    { [ -z "$api_pid" ] || kill -0 "$api_pid" 2>/dev/null; } &&
      { [ -z "$etcd_pid" ] || kill -0 "$etcd_pid" 2>/dev/null; }
  }
  # Waits until the API server answers ready (so etcd too), or until etcd
  # does while the API server is stopped. Fails when a server that should run
  # stopped, or after 120 s.
  wait_ready() {
    local i
    for ((i = 0; i < 1200; i++)); do
      if [ -n "$api_pid" ]; then
        curl -fsS --max-time 2 --cacert "$dir/ca.crt" --cert "$dir/admin.crt" --key "$dir/admin.key" \
          "$url/readyz" >/dev/null 2>&1 && return 0
      elif [ -n "$etcd_pid" ]; then
        curl -fsS --max-time 2 "http://127.0.0.1:$etcd_port/health" >/dev/null 2>&1 && return 0
      else
        return 0
      fi
      if ! running; then
        tail -n 20 "$dir/etcd.log" "$dir/kube-apiserver.log" >&2 || true
        return 1
      fi
      sleep 0.1
    done
    return 1
  }
  # The control channel: on SIGUSR1, carries out the line in DIR/control
  # ("stop apiserver", "start apiserver", "stop etcd", "start etcd"), then
  # writes DIR/control.done: "ok" or what went wrong.
  control() {
    local command result="ok"
    command="$(head -n1 "$dir/control" 2>/dev/null || true)"
    case "$command" in
      "stop apiserver")
        if [ -n "$api_pid" ]; then
          kill -TERM "$api_pid" 2>/dev/null || true
          wait "$api_pid" 2>/dev/null || true
          api_pid=""
        fi
        ;;
      "stop etcd")
        if [ -n "$etcd_pid" ]; then
          kill -TERM "$etcd_pid" 2>/dev/null || true
          wait "$etcd_pid" 2>/dev/null || true
          etcd_pid=""
        fi
        ;;
      "start apiserver")
        [ -n "$api_pid" ] || start_apiserver
        wait_ready || result="kube-apiserver did not become ready (logs in $dir)"
        ;;
      "start etcd")
        [ -n "$etcd_pid" ] || start_etcd
        wait_ready || result="etcd did not become ready (logs in $dir)"
        ;;
      *) result="unknown command: $command" ;;
    esac
    echo "realcluster: $command: $result"
    echo "$result" >"$dir/control.tmp"
    mv "$dir/control.tmp" "$dir/control.done"
  }

  start_etcd
  cat >"$dir/audit-policy.yaml" <<'EOF'
apiVersion: audit.k8s.io/v1
kind: Policy
omitStages: ["RequestReceived"]
rules:
- level: Metadata
  nonResourceURLs: ["/readyz*", "/livez*", "/healthz*"]
  users: ["admin"]
  omitStages: ["RequestReceived", "ResponseComplete"]
- level: Metadata
EOF
  start_apiserver

  umask 077
  cat >"$dir/operator.kubeconfig" <<EOF
apiVersion: v1
kind: Config
clusters:
- name: realcluster
  cluster:
    server: $url
    certificate-authority-data: $(b64 "$dir/ca.crt")
users:
- name: admin
  user:
    client-certificate-data: $(b64 "$dir/admin.crt")
    client-key-data: $(b64 "$dir/admin.key")
contexts:
- name: $context
  context:
    cluster: realcluster
    user: admin
current-context: $context
EOF

  wait_ready || die "the cluster did not become ready (logs in $dir)"
  echo "realcluster: $url ready in $(($(now_ms) - start)) ms (state in $dir)"
  echo "$url" >"$dir/ready"
  trap control USR1
  # Runs until signalled or until a server stops that was not told to. A
  # control command interrupts the wait, which then starts again.
  while :; do
    if [ -n "$api_pid$etcd_pid" ]; then
      # shellcheck disable=SC2086 # one or two process ids
      wait -n $api_pid $etcd_pid || true
    else
      # Both stopped on purpose: nothing to wait for but the next command.
      sleep 1 &
      wait $! || true
    fi
    running || die "a server stopped (logs in $dir)"
  done
}

run_tests() {
  local build_dir="${1:?test needs the build directory}"
  shift
  local bin tests
  tests="$build_dir/tests/e2e_tests"
  [ -x "$tests" ] || die "no $tests; build the e2e_tests target first"
  bin="$(build)"
  echo "realcluster: end-to-end suite against the real API server"
  local start
  start="$(now_ms)"
  TESSARY_REAL_CLUSTER_BIN="$bin" "$tests" "$@"
  echo "realcluster: suite took $((($(now_ms) - start) / 1000)) s"
}

case "${1:-}" in
  check) find_go >/dev/null ;;
  build) build ;;
  serve)
    shift
    serve "$@"
    ;;
  test)
    shift
    run_tests "$@"
    ;;
  *)
    sed -n '2,29p' "$0" >&2
    exit 2
    ;;
esac
