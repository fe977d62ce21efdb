#!/usr/bin/env bash
# Builds the Debian package from a configured build tree, unpacks it into a
# scratch directory, runs the packaged program and checks what it declares.
set -euo pipefail
build=${1:?usage: package_test.sh BUILD_DIR}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || {
  cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)
dpkg-deb -x "$deb" "$scratch/root"

fail() { echo "package: $*"; exit 1; }
[ -x "$scratch/root/usr/bin/tessary" ] || fail "usr/bin/tessary missing"
extra=$(cd "$scratch/root" && find . -type f ! -path ./usr/bin/tessary)
[ -z "$extra" ] || fail "unexpected files: $extra"
"$scratch/root/usr/bin/tessary" --help >"$scratch/help.txt" 2>&1 || true
grep -q "issue" "$scratch/help.txt" || { cat "$scratch/help.txt"; fail "tessary --help printed no usage"; }

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libcurl4 libssl3 libyaml-cpp libicu libc6 libstdc++6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
echo "package: $(basename "$deb") ok; Depends: $depends"
