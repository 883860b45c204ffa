#!/usr/bin/env bash
# build_tree (scripts/lib.sh) on a one-file project: a failing compile fails it, changed
# options re-configure the tree, and dropped options do not live on in the cache.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/lib.sh"
jobs=2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$here/fixture" "$work/src"
root="$work/src"   # build_tree configures $root
failures=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}

# A stand-in compiler: the real one, except that it fails on the project's own source
# while BREAK is set (cmake's compiler checks use other files and pass).
cat >"$work/cxx" <<'SH'
#!/bin/sh
if [ -n "${BREAK:-}" ]; then
  case "$*" in *main.cpp*) echo "stand-in compiler: error: broken on purpose" >&2; exit 2 ;; esac
fi
exec c++ "$@"
SH
chmod +x "$work/cxx"
tree="$work/tree"
cached() { grep -E "^$1:" "$tree/CMakeCache.txt" | cut -d= -f2-; }

quiet() { "$@" >/dev/null 2>&1; }

check "a good build succeeds" quiet build_tree "$tree" -DCMAKE_CXX_COMPILER="$work/cxx"
touch -d '+1 minute' "$root/main.cpp"   # so that it is compiled again
BREAK=1 build_tree "$tree" -DCMAKE_CXX_COMPILER="$work/cxx" >"$work/out" 2>&1
rc=$?
check "a failing compile fails build_tree (status $rc)" test "$rc" -ne 0
check "the compiler's message is shown" grep -q "broken on purpose" "$work/out"

quiet build_tree "$tree" -DCMAKE_CXX_COMPILER="$work/cxx" -DFLAVOR=salty
check "a changed option re-configures" test "$(cached FLAVOR)" = salty
quiet build_tree "$tree" -DCMAKE_CXX_COMPILER="$work/cxx"
check "a dropped option goes back to its default" test "$(cached FLAVOR)" = plain

exit $((failures > 0))
