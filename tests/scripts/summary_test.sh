#!/usr/bin/env bash
# The run's summary helpers of scripts/lib.sh: ctest's own summary read from real ctest
# logs (passing, failing, no test at all), the stages' closing lines, the sum over stages
# (a stage without a count or with no test is a failure), and the temporary files a run
# leaves (new entries only, the project's prefixes only).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/lib.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}
is() { [[ "$1" == "$2" ]] || { echo "     got '$1', wanted '$2'"; return 1; }; }

# --- ctest_counts on what ctest itself writes ------------------------------------------------
# ctest_log NAME TESTS...: runs ctest on a hand-written test file ("ok" passes, "bad" fails)
# and keeps its output as $work/NAME.log.
ctest_log() {
  local name="$1" t; shift
  mkdir -p "$work/$name"
  : >"$work/$name/CTestTestfile.cmake"
  for t in "$@"; do
    case "$t" in
      ok*) echo "add_test($t true)" ;;
      bad*) echo "add_test($t false)" ;;
    esac >>"$work/$name/CTestTestfile.cmake"
  done
  ctest --test-dir "$work/$name" >"$work/$name.log" 2>&1
}
ctest_log passing ok1 ok2 ok3
ctest_log failing ok1 bad1 ok2 bad2 bad3
ctest_log empty
check "a passing run: 3 passed, 0 failed" is "$(ctest_counts "$work/passing.log")" "3 0"
check "a failing run: 2 passed, 3 failed" is "$(ctest_counts "$work/failing.log")" "2 3"
check "no test found: no summary, status 1" bash -c "! (source '$root/scripts/lib.sh'; ctest_counts '$work/empty.log')"
check "a missing log: status 1" bash -c "! (source '$root/scripts/lib.sh'; ctest_counts '$work/none.log')"
{ cat "$work/failing.log"; cat "$work/passing.log"; } >"$work/twice.log"
check "two summaries: the last one counts" is "$(ctest_counts "$work/twice.log")" "3 0"

# --- stage_counts: a stage's closing line ---------------------------------------------------
printf '%s\n' "ok   fuzz_plist" "the fuzz: 9 passed, 9 failed is not a closing line" \
  "fuzz: 19 passed, 2 failed" "web: 7 passed, 0 failed" >"$work/stages.log"
check "fuzz's closing line" is "$(stage_counts fuzz "$work/stages.log")" "19 2"
check "web's closing line" is "$(stage_counts web "$work/stages.log")" "7 0"
check "no closing line: status 1" bash -c "! (source '$root/scripts/lib.sh'; stage_counts sanitizer '$work/stages.log')"

# --- the sum over stages --------------------------------------------------------------------
summary_start
stage_counted native "$work/passing.log" 0 "$(ctest_counts "$work/passing.log")"
stage_counted fuzz "$work/stages.log" 1 "$(stage_counts fuzz "$work/stages.log")"
stage_counted web "$work/stages.log" 0 "$(stage_counts web "$work/stages.log")"
summary_print >"$work/sum.out"
rc=$?
check "every stage is summed (3+19+7 passed, 0+2+0 failed)" is "$(tail -1 "$work/sum.out")" "29 passed, 2 failed"
check "a failed test fails the summary" test "$rc" -ne 0
check "each stage keeps its line" grep -qx "fuzz: 19 passed, 2 failed" "$work/sum.out"

summary_start
stage_counted native "$work/passing.log" 0 "$(ctest_counts "$work/passing.log")"
stage_counted sanitizer "$work/empty.log" 8 "$(ctest_counts "$work/empty.log")"
stage_counted web "$work/web.log" 0 "$(stage_counts web "$work/web.log")"
stage_counted fuzz "$work/x.log" 0 "0 0"
stage_counted install "$work/y.log" 2 "4 0"
summary_print >"$work/sum.out"
rc=$?
check "missing summaries, no test run and a failing status each count 1 failed" \
  is "$(tail -1 "$work/sum.out")" "7 passed, 4 failed"
check "... and say why" bash -c "grep -q 'sanitizer: 0 passed, 1 failed (no summary in' '$work/sum.out' &&
  grep -q 'fuzz: 0 passed, 1 failed (it ran no test' '$work/sum.out' &&
  grep -q 'install: 4 passed, 1 failed (exit status 2' '$work/sum.out'"
check "... and fail the summary" test "$rc" -ne 0

summary_start
stage_counted native "$work/passing.log" 0 "$(ctest_counts "$work/passing.log")"
summary_print >"$work/sum.out"
check "all passing: status 0" test $? -eq 0
check "the sum is the last line, alone" is "$(tail -1 "$work/sum.out")" "3 passed, 0 failed"

# --- temporary files ------------------------------------------------------------------------
dir="$work/tmp"
mkdir -p "$dir/salon-old-1" "$dir/other-program"
touch "$dir/font_source_test_a1"
before="$(tmp_entries "$dir" salon- font_source_test_)"
mkdir -p "$dir/salon-native-x" "$dir/.hidden" "$dir/unrelated-tool-42"
touch "$dir/font_source_test_b2"
check "new entries with the project's prefixes are found, old and foreign ones are not" \
  is "$(tmp_new "$dir" "$before" salon- font_source_test_ | tr '\n' ' ')" "font_source_test_b2 salon-native-x "
check "without prefixes every entry is listed, hidden ones too" \
  is "$(tmp_entries "$dir" | tr '\n' ' ')" ".hidden font_source_test_a1 font_source_test_b2 other-program salon-native-x salon-old-1 unrelated-tool-42 "
mkdir -p "$work/nothing"
check "an empty folder lists nothing" is "$(tmp_entries "$work/nothing")" ""
# The prefixes come from the sources' literal /tmp paths, up to the template's X's.
mkdir -p "$work/src/tests" "$work/src/bench/web" "$work/src/docs"
printf '%s\n' 'char t[] = "/tmp/thing_test_XXXXXX";' 'std::string p = "/tmp/salon-" + name;' >"$work/src/tests/a_test.cpp"
printf '%s\n' 'work="$(mktemp -d /tmp/bench-frames-XXXXXXXX)"' >"$work/src/bench/web/run.sh"
printf '%s\n' '"/tmp/doc-only-XXXXXX"' >"$work/src/docs/notes.cpp"
check "the prefixes are the sources' /tmp templates and salon-" \
  is "$(root="$work/src" tmp_patterns | tr '\n' ' ')" "bench-frames- salon- thing_test_ "

# A /tmp of its own: what the command makes in /tmp and /dev/shm stays out of the
# machine's, and it sees none of the machine's files; refused without root.
own="$work/own-tmp"
mkdir -p "$own"
marker="salon-summary-test-$$-$RANDOM"
if [[ $(id -u) -ne 0 ]]; then
  check "without root, no /tmp of one's own" bash -c "! (source '$root/scripts/lib.sh'; private_tmp_possible '$own')"
elif private_tmp_possible "$own"; then
  touch "/tmp/$marker.outside"
  seen="$(private_tmp_run "$own" bash -c "ls -A /tmp /dev/shm && touch /tmp/$marker /dev/shm/$marker")"
  rc=$?
  rm -f "/tmp/$marker.outside"
  check "the command runs (status $rc)" test "$rc" -eq 0
  check "its /tmp and /dev/shm start empty" is "$(echo $seen)" "/dev/shm: /tmp:"
  check "what it makes in /tmp is in the folder" test -e "$own/$marker"
  check "... and not in the machine's /tmp or /dev/shm" bash -c "[[ ! -e /tmp/$marker && ! -e /dev/shm/$marker ]]"
else
  echo "     (this machine allows no mount namespace: the shared /tmp's checks above are the ones used)"
fi

echo "$failures failure(s)"
[[ $failures -eq 0 ]]
