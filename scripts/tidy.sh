#!/usr/bin/env bash
# Runs clang-tidy (config: .clang-tidy, every finding an error) over the
# sources of src/ and of the test cluster (tools/).
#
#   scripts/tidy.sh                 the files changed against BASE (below)
#   scripts/tidy.sh --all           every source file (several minutes on two cores)
#   scripts/tidy.sh FILE...         those files
#
# BASE is $TIDY_BASE when set, else the merge base with origin/main when this
# clone has one and HEAD differs from it, else the commit ten before HEAD: on
# a fresh clone of main that is the recent work, which is what a check before
# landing wants. The compile database is configured in build/tidy without
# precompiled headers (GCC's cannot be read by clang) and without unity
# batches (each file checked on its own); nothing is built there.
# TIDY_JOBS sets how many files are checked at once (default: every core);
# TIDY_MAX_FILES caps how many changed files are checked (default: no cap).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/tidy -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
  -DTESSARY_UNITY_BUILD=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

files=()
if [ "${1:-}" = "--all" ]; then
  mapfile -t files < <(git ls-files 'src/*.cpp' 'tools/*.cpp')
elif (($#)); then
  files=("$@")
else
  base=${TIDY_BASE:-}
  if [ -z "$base" ] && git rev-parse -q --verify origin/main >/dev/null; then
    base=$(git merge-base HEAD origin/main)
    [ "$base" != "$(git rev-parse HEAD)" ] || base=""
  fi
  if [ -z "$base" ]; then
    base=$(git rev-list --max-count=1 --skip=10 HEAD)
    [ -n "$base" ] || base=$(git rev-list --max-parents=0 HEAD | tail -n1)
  fi
  # A header's findings show in the files that include it; a changed header
  # is checked through the source file of the same name. Newest change first,
  # so that a cap (TIDY_MAX_FILES) keeps the most recent work.
  mapfile -t changed < <(git log --name-only --format= "$base..HEAD" -- 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h')
  declare -A seen=()
  for f in "${changed[@]}"; do
    f="${f%.h}"
    f="${f%.cpp}.cpp"
    if [ -f "$f" ] && [ -z "${seen[$f]:-}" ]; then
      seen[$f]=1
      files+=("$f")
    fi
  done
  echo "tidy: ${#files[@]} source files changed since $(git rev-parse --short "$base")"
  max=${TIDY_MAX_FILES:-0}
  if ((max > 0 && ${#files[@]} > max)); then
    echo "tidy: checking the $max most recently changed; scripts/tidy.sh --all checks every file"
    files=("${files[@]:0:max}")
  fi
fi

if ((${#files[@]} == 0)); then
  exit 0
fi
# Only the files' own findings and those of our headers count (HeaderFilterRegex).
printf '%s\n' "${files[@]}" |
  xargs -P "${TIDY_JOBS:-$(nproc)}" -n 4 clang-tidy -p build/tidy --quiet 2> >(grep -v '^[0-9]* warnings\? generated' >&2)
