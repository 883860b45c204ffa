# Shared by scripts/run and scripts/test: configure, build and make the asset pack.
# shellcheck shell=bash
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Build and test jobs: every core, or SALON_JOBS (a whole number) on a shared machine.
jobs="$(nproc 2>/dev/null || echo 2)"
[[ "${SALON_JOBS:-}" =~ ^[1-9][0-9]*$ ]] && jobs="$SALON_JOBS"

# configure_tree DIR [cmake options...]: configure when the tree is new or its options
# changed (CONFIGURE names another configure command, e.g. "emcmake cmake").
configure_tree() {
  local dir="$1"; shift
  local opts=("$@")
  [[ "${CI:-}" == "true" ]] && opts+=(-DWERROR=ON)
  local stamp="$dir/.configure-options" wanted
  wanted="$(printf '%s\n' "$root" "${opts[@]}")"
  if [[ ! -f "$dir/CMakeCache.txt" || ! -f "$stamp" || "$(cat "$stamp")" != "$wanted" ]]; then
    echo "== configure $dir"
    mkdir -p "$dir"
    rm -f "$stamp"
    # --fresh: an option dropped from the list must not live on in the old cache.
    local fresh=()
    [[ -f "$dir/CMakeCache.txt" ]] && fresh=(--fresh)
    local configure=(cmake)
    [[ -n "${CONFIGURE:-}" ]] && read -r -a configure <<<"$CONFIGURE"
    "${configure[@]}" "${fresh[@]}" -S "$root" -B "$dir" "${opts[@]}" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
    printf '%s' "$wanted" >"$stamp"
  fi
}

# build_tree DIR [cmake options...]: configure_tree, then build with every core. Returns
# the build's own status.
build_tree() {
  local dir="$1"
  configure_tree "$@" || return 1
  echo "== build $dir ($jobs jobs)"
  # The progress lines are dropped; grep finding nothing is not a failure.
  cmake --build "$dir" -j "$jobs" -- --no-print-directory 2>&1 | { grep -vE '^\[ *[0-9]+%\]' || true; }
  return "${PIPESTATUS[0]}"
}

# make_assets DIR: the generated asset pack in DIR/assets (does nothing when up to date).
make_assets() {
  local dir="$1"
  local gen="$dir/tools/assetgen/assetgen"
  if [[ -x "$gen" ]]; then
    "$gen" --manifest "$root/assets/manifest.json" --assets "$root/assets" --out "$dir/assets"
  else
    echo "== asset generator not built; the pack is not made"
  fi
}

# ctest_counts LOG: prints "PASSED FAILED" from the last summary line ctest wrote into LOG
# ("N% tests passed, N tests failed out of N"); status 1 when LOG has no such line (ctest
# did not run, found no test or was killed), and nothing is printed.
ctest_counts() {
  local line total failed
  line=$(grep -aoE '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" 2>/dev/null | tail -1)
  [[ -n "$line" ]] || return 1
  failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
  total=$(sed -E 's/.* out of ([0-9]+)$/\1/' <<<"$line")
  echo "$((total - failed)) $failed"
}

# stage_counts NAME LOG: prints "PASSED FAILED" from the last line "NAME: N passed, N failed"
# of LOG (the closing line of scripts/fuzz and tests/web/run); status 1 when there is none.
stage_counts() {
  local line
  line=$(grep -aE "^$1: [0-9]+ passed, [0-9]+ failed\$" "$2" 2>/dev/null | tail -1)
  [[ -n "$line" ]] || return 1
  sed -E 's/^[^:]*: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/' <<<"$line"
}

# The run's temporary files. tmp_patterns prints the name prefixes of what the project's
# own sources create straight under /tmp (the literal paths of their mkdtemp templates and
# the like, up to the X's, plus "salon-"), so that what other programs of the machine make
# there is not counted; tmp_entries DIR
# [PREFIX...] lists DIR's top-level entries (those starting with one of the prefixes, when
# given), one a line, sorted; tmp_new DIR BEFORE [PREFIX...] those not in BEFORE (an
# earlier tmp_entries of DIR).
tmp_patterns() {
  {
    echo "salon-"
    grep -rhoE '/tmp/[A-Za-z][A-Za-z0-9_.-]*' "$root"/{apps,bench,Classes,engine,fuzz,host,scripts,tests,tools,web} \
      --include='*.cpp' --include='*.h' --include='*.c' --include='*.sh' --include='*.js' --include='*.mjs' \
      --include='*.py' --include='*.java' --include='*.cmake' --include='CMakeLists.txt' --exclude-dir=node_modules \
      2>/dev/null | sed -E 's|^/tmp/||; s/X{3,}.*$//'
  } | grep -vE '^(stage|salon)$' | sort -u
}
tmp_entries() {
  local dir="$1"; shift
  local name prefix
  for name in "$dir"/* "$dir"/.[!.]* "$dir"/..?*; do
    [[ -e "$name" || -L "$name" ]] || continue
    name="${name##*/}"
    if [[ $# -eq 0 ]]; then echo "$name"; continue; fi
    for prefix in "$@"; do
      [[ "$name" == "$prefix"* ]] && { echo "$name"; break; }
    done
  done | LC_ALL=C sort
}
tmp_new() {
  local dir="$1" before="$2"; shift 2
  LC_ALL=C comm -13 <(sed '/^$/d' <<<"$before") <(tmp_entries "$dir" "$@")
}

# A run's summary over its stages. summary_start clears it; stage_result NAME PASSED
# FAILED [NOTE] adds a stage's line and its counts to the sum; stage_counted NAME LOG RC
# "PASSED FAILED" adds the counts a stage's LOG gave (the last argument empty when it gave
# none), checked against the stage's exit status RC: no counts, no test run, or a failing
# status with no failed test each count as one failure. summary_print prints the lines
# and, last and alone, the sum "N passed, N failed"; its status is 1 on any failure.
summary_start() {
  failed_stages=()
  summary=()
  sum_passed=0
  sum_failed=0
}
stage_result() {
  summary+=("$1: $2 passed, $3 failed${4:+ ($4)}")
  sum_passed=$((sum_passed + $2))
  sum_failed=$((sum_failed + $3))
  [[ $3 -eq 0 ]] || failed_stages+=("$1")
}
stage_counted() {
  local name="$1" log="$2" rc="$3" passed="" failed=""
  read -r passed failed <<<"${4:-}"
  if [[ -z "$passed" || -z "$failed" ]]; then
    stage_result "$name" 0 1 "no summary in $log: counted as 1 failed"
  elif (( passed + failed == 0 )); then
    stage_result "$name" 0 1 "it ran no test: counted as 1 failed"
  elif (( rc != 0 && failed == 0 )); then
    stage_result "$name" "$passed" 1 "exit status $rc although no test failed: counted as 1 failed"
  else
    stage_result "$name" "$passed" "$failed"
  fi
}
summary_print() {
  echo
  echo "== summary: ${failed_stages[*]:-all stages ok}"
  [[ ${#summary[@]} -eq 0 ]] || printf '%s\n' "${summary[@]}"
  echo "$sum_passed passed, $sum_failed failed"
  [[ ${#failed_stages[@]} -eq 0 && $sum_failed -eq 0 ]]
}

# A /tmp and a /dev/shm of one's own: private_tmp_run DIR CMD... runs CMD in a mount
# namespace where /tmp is the folder DIR and /dev/shm an empty tmpfs, so that what CMD
# leaves there is all in DIR (or gone with the tmpfs) and other programs' files are not
# seen; private_tmp_possible DIR says whether the machine allows it (root, namespaces).
private_tmp_mounts='mount --bind "$1" /tmp && mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs /dev/shm && shift && exec "$@"'
private_tmp_possible() {
  [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null &&
    unshare --mount --propagation private bash -c "$private_tmp_mounts" _ "$1" true 2>/dev/null
}
private_tmp_run() {
  local dir="$1"; shift
  unshare --mount --propagation private bash -c "$private_tmp_mounts" _ "$dir" "$@"
}
