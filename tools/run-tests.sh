#!/usr/bin/env bash
# Runs every test layer of the package and closes with one line
# "N passed, N failed" summing them all:
#   1. R CMD build + R CMD check --no-manual (runs the testthat suite);
#      the check itself counts as one test: no ERROR, no WARNING, and no
#      NOTE but the one about native routine registration (quillmore is
#      found by symbol name and registers nothing, by design).
#   2. The native kernel tests (GoogleTest, via CMake and ctest), against
#      the library that R CMD check built.
# Exits non-zero when anything failed.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmore-tests.XXXXXX")
passed=0
failed=0
tally() { passed=$((passed + $1)); failed=$((failed + $2)); }
section() { printf '\n==> %s\n' "$*"; }

section "R CMD build"
(cd "$work" && R CMD build --no-manual "$root") > "$work/build.log" 2>&1 || {
  cat "$work/build.log"; echo "R CMD build failed"; echo "0 passed, 1 failed"; exit 1; }
tarball=$(ls "$work"/quillmore_*.tar.gz)
echo "built $(basename "$tarball")"

section "R CMD check --no-manual (testthat suite inside)"
(cd "$work" && _R_CHECK_TESTS_NLINES_=0 R CMD check --no-manual "$tarball") > "$work/check.log" 2>&1
checkStatus=$?
cat "$work/check.log"
rout=$(ls "$work"/quillmore.Rcheck/tests/testthat.Rout* 2>/dev/null | head -n 1)
summary=$( [ -n "$rout" ] && grep -E '\[ FAIL [0-9]+ \| WARN [0-9]+ \| SKIP [0-9]+ \| PASS [0-9]+ \]' "$rout" | tail -n 1)
if [ -n "$summary" ]; then
  tfail=$(sed -E 's/.*FAIL ([0-9]+).*/\1/' <<< "$summary")
  tpass=$(sed -E 's/.*PASS ([0-9]+).*/\1/' <<< "$summary")
  echo "testthat: $summary"
  tally "$tpass" "$tfail"
else
  echo "testthat: no result summary found"
  tally 0 1
fi
# Every check item that ended in NOTE, WARNING or ERROR, except the
# registration NOTE of "checking compiled code".
problems=$(grep -E '^\* checking .* \.\.\. .*(NOTE|WARNING|ERROR)$' "$work/check.log" \
  | grep -vE '^\* checking compiled code \.\.\. NOTE$')
if [ "$checkStatus" -eq 0 ] && [ -z "$problems" ] && grep -q '^Status:' "$work/check.log"; then
  echo "R CMD check: clean (only the registration NOTE is accepted)"
  tally 1 0
else
  echo "R CMD check: not clean (exit $checkStatus)"
  [ -n "$problems" ] && printf '%s\n' "$problems"
  tally 0 1
fi

section "native kernel tests (GoogleTest)"
lib="$work/quillmore.Rcheck/quillmore/libs/quillmore.so"
if [ -f "$lib" ] && cmake -S "$root/tests/native" -B "$work/native" > "$work/native-build.log" 2>&1 \
    && cmake --build "$work/native" -j "$(nproc)" >> "$work/native-build.log" 2>&1; then
  echo "exported symbols of $lib:"
  nm -D --defined-only "$lib" | awk '$2 == "T" { print "  " $3 }'
  (cd "$work/native" && QUILLMORE_LIB="$lib" ctest --output-on-failure) > "$work/ctest.log" 2>&1
  cat "$work/ctest.log"
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$work/ctest.log" | tail -n 1)
  if [ -n "$line" ]; then
    nfail=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<< "$line")
    ntotal=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<< "$line")
    tally $((ntotal - nfail)) "$nfail"
  else
    tally 0 1
  fi
else
  [ -f "$work/native-build.log" ] && cat "$work/native-build.log"
  echo "native tests could not be built (library: $lib)"
  tally 0 1
fi

printf '\nlogs in %s\n' "$work"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
