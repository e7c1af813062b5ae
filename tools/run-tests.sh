#!/usr/bin/env bash
# Runs every test layer of the package and closes with one line
# "N passed, N failed" summing them all:
#   1. R CMD build + R CMD check --no-manual, which runs the testthat suite.
#      The check itself counts as one test: no ERROR, no WARNING, and no
#      NOTE but the one about native routine registration (quillmore is
#      found by symbol name and registers nothing, by design).
#   2. The native kernel tests (GoogleTest via CMake/ctest) against the
#      library that R CMD check built.
#   3. AddressSanitizer + UBSan: the package rebuilt with tools/sanitizers.mk;
#      the compiled-code tests (getEs, gctorture and the random bad-input run
#      among them, and the engine's) with libasan preloaded into R, and the
#      native tests built likewise.
#   4. ThreadSanitizer: the package rebuilt with tools/tsan.mk; the threaded
#      compiled-code tests with libtsan preloaded into R.
#   5. The same bits from every compiler: the package built from the tarball
#      with gcc -O0, gcc -O3 -march=native -ffp-contract=fast and clang++ -O3
#      -march=native; full tables under a seed (tools/build-tables.R) from each
#      must be identical() to the check's build, and the fixture tables hold.
#   6. valgrind: the compiled-code tests again, under R -d valgrind.
#   7. Instruction sets: the significance and multilevel tests once per set
#      the processor has (QUILLMORE_SIMD), and a few full tables that must
#      be identical() across them; the SIMD sources compiled warning-free
#      and without multiply-adds by g++, clang++ and the cross compilers; the
#      native tests cross-built for aarch64 (NEON) and run under qemu.
#   8. The build itself (tools/build-layers.sh): zero warnings from g++ and
#      clang++ at C++11, C++14 and the default standard; every source
#      cross-compiled for Windows with mingw-w64 and both DLLs linked
#      through Makevars.win with the right exports; --preclean and --clean
#      remove every object, the engine's included; R CMD check --as-cran
#      with no NOTE but the network and registration ones.
# On a fresh Debian machine it first installs what these need (as root).
# Exits non-zero when anything failed.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)

# The Debian packages the layers need; missing ones are installed.
packages="r-base-dev r-cran-testthat r-cran-knitr r-cran-rmarkdown pandoc r-bioc-gseabase
  r-bioc-summarizedexperiment r-bioc-biobase r-bioc-biocparallel
  r-bioc-gsva
  cmake g++ googletest libgtest-dev valgrind clang g++-aarch64-linux-gnu qemu-user
  g++-mingw-w64-x86-64-posix qpdf devscripts"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  if [ "$(id -u)" -ne 0 ]; then
    echo "these Debian packages are missing; run this script as root to install them:$missing"
    echo "0 passed, 1 failed"
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  { apt-get update -q && apt-get install -y -q --no-install-recommends $missing; } || {
    echo "could not install:$missing"; echo "0 passed, 1 failed"; exit 1; }
fi
# The tests of the compiled code, rerun under the memory checkers: all of
# them under ASan, the single-threaded ones under valgrind (which runs
# threads one at a time and would take many minutes over the null).
compiled="getEs|engine|matchSets|significance|multilevel|threads|tables-fixture|label|rankingMetric"
singleThreaded="getEs|engine|matchSets|label|rankingMetric"
threaded="threads|tables-fixture"
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmore-tests.XXXXXX")
export QUILLMORE_ROOT="$root"
# The sanitizer flags of the package build, reused for the native tests.
san="$(sed -n 's/^SAN = //p' "$root/tools/sanitizers.mk") -g"
passed=0
failed=0
summary=""
started=$SECONDS
section() {
  printf '\n==> %s\n' "$*"
  started=$SECONDS
}
record() {  # record NAME PASSED FAILED
  passed=$((passed + $2))
  failed=$((failed + $3))
  summary="$summary$(printf '  %-44s %6d passed %4d failed %5ds' "$1" "$2" "$3" $((SECONDS - started)))\n"
}

# Runs a command that ends its output with a line "RESULT passed=N failed=M"
# and records it; a crash or a checker's exit code counts as a failure.
resultLayer() {  # resultLayer NAME LOG COMMAND...
  local name=$1 log=$2
  shift 2
  "$@" > "$log" 2>&1
  testthatRecord "$name" "$log" $?
}
# Records the RESULT line of a finished run's log and its exit status.
testthatRecord() {  # testthatRecord NAME LOG EXIT_STATUS
  local name=$1 log=$2 status=$3
  cat "$log"
  local line
  line=$(grep -E '^RESULT passed=[0-9]+ failed=[0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ] && [ "$status" -eq 0 ]; then
    record "$name" "$(sed -E 's/.*passed=([0-9]+).*/\1/' <<< "$line")" \
      "$(sed -E 's/.*failed=([0-9]+).*/\1/' <<< "$line")"
  else
    echo "$name: exit status $status"
    record "$name" 0 1
  fi
}

# Runs tools/run-testthat.R under the given command prefix.
testthatLayer() {  # testthatLayer NAME LOG PATTERN COMMAND...
  local name=$1 log=$2 pattern=$3
  shift 3
  resultLayer "$name" "$log" "$@" "$root/tools/run-testthat.R" --args "$pattern"
}

# Builds the native tests with the given flags and runs them with ctest.
nativeLayer() {  # nativeLayer NAME BUILD_DIR LIBRARY CXXFLAGS [CMAKE_ARGS...]
  local name=$1 dir=$2 lib=$3 flags=$4
  shift 4
  if [ -f "$lib" ] && cmake -S "$root/tests/native" -B "$dir" -DCMAKE_CXX_FLAGS="$flags" "$@" \
        > "$dir.log" 2>&1 && cmake --build "$dir" -j "$(nproc)" >> "$dir.log" 2>&1; then
    (cd "$dir" && QUILLMORE_LIB="$lib" ctest --output-on-failure) > "$dir-ctest.log" 2>&1
    cat "$dir-ctest.log"
    local line
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$dir-ctest.log" | tail -n 1)
    if [ -n "$line" ]; then
      local nfail ntotal
      nfail=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<< "$line")
      ntotal=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<< "$line")
      record "$name" $((ntotal - nfail)) "$nfail"
      return
    fi
  fi
  [ -f "$dir.log" ] && cat "$dir.log"
  echo "$name: could not be built or run (library: $lib)"
  record "$name" 0 1
}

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
line=$( [ -n "$rout" ] && grep -E '\[ FAIL [0-9]+ \| WARN [0-9]+ \| SKIP [0-9]+ \| PASS [0-9]+ \]' "$rout" | tail -n 1)
if [ -n "$line" ]; then
  record "testthat (in R CMD check)" "$(sed -E 's/.*PASS ([0-9]+).*/\1/' <<< "$line")" \
    "$(sed -E 's/.*FAIL ([0-9]+).*/\1/' <<< "$line")"
else
  echo "testthat: no result summary found"
  record "testthat (in R CMD check)" 0 1
fi
# Every check item that ended in NOTE, WARNING or ERROR, except the
# registration NOTE of "checking compiled code".
problems=$(grep -E '^\* checking .* \.\.\. .*(NOTE|WARNING|ERROR)$' "$work/check.log" \
  | grep -vE '^\* checking compiled code \.\.\. NOTE$')
if [ "$checkStatus" -eq 0 ] && [ -z "$problems" ] && grep -q '^Status:' "$work/check.log"; then
  record "R CMD check clean" 1 0
else
  echo "R CMD check: not clean (exit $checkStatus)"
  [ -n "$problems" ] && printf '%s\n' "$problems"
  record "R CMD check clean" 0 1
fi
checkLib="$work/quillmore.Rcheck"
for lib in quillmore quillmorestats; do
  echo "exported symbols of $lib.so:"
  nm -D --defined-only "$checkLib/quillmore/libs/$lib.so" | awk '$2 == "T" { print "  " $3 }'
done

section "native kernel and engine tests (GoogleTest)"
nativeLayer "native kernel and engine tests" "$work/native" "$checkLib/quillmore/libs/quillmore.so" ""

section "AddressSanitizer + UBSan build"
asanLib="$work/asan-lib"
mkdir -p "$asanLib"
if R_MAKEVARS_USER="$root/tools/sanitizers.mk" R CMD INSTALL --preclean --no-test-load \
    -l "$asanLib" "$tarball" > "$work/asan-install.log" 2>&1; then
  grep -E '^g\+\+ .*-c get_es.cpp' "$work/asan-install.log"
  libasan=$(gcc -print-file-name=libasan.so)
  testthatLayer "compiled-code tests under ASan+UBSan" "$work/asan-testthat.log" "$compiled" \
    env LD_PRELOAD="$libasan" ASAN_OPTIONS=detect_leaks=0 R_LIBS="$asanLib" \
    Rscript --vanilla
  ASAN_OPTIONS=detect_leaks=0 nativeLayer "native tests under ASan+UBSan" \
    "$work/native-asan" "$asanLib/quillmore/libs/quillmore.so" "$san"
else
  cat "$work/asan-install.log"
  record "ASan+UBSan build" 0 1
fi

section "ThreadSanitizer build"
tsanLib="$work/tsan-lib"
mkdir -p "$tsanLib"
if R_MAKEVARS_USER="$root/tools/tsan.mk" R CMD INSTALL --preclean --no-test-load \
    -l "$tsanLib" "$tarball" > "$work/tsan-install.log" 2>&1; then
  # The R binary itself, with R's environment (R CMD), not its shell wrapper:
  # /bin/sh crashes with libtsan preloaded. A report makes R exit with 66.
  testthatLayer "threaded tests under ThreadSanitizer" "$work/tsan-testthat.log" "$threaded" \
    env R_LIBS="$tsanLib" R CMD env LD_PRELOAD="$(gcc -print-file-name=libtsan.so)" \
    TSAN_OPTIONS="exitcode=66 halt_on_error=0" "$(R RHOME)/bin/exec/R" --vanilla --no-echo -f
  grep -A12 'WARNING: ThreadSanitizer' "$work/tsan-testthat.log" | head -n 60
else
  cat "$work/tsan-install.log"
  record "ThreadSanitizer build" 0 1
fi

section "the same bits from every compiler"
R_LIBS="$checkLib" Rscript "$root/tools/build-tables.R" "$work/tables-check.rds" \
  > "$work/tables-check.log" 2>&1 || cat "$work/tables-check.log"
builtTables="$work/tables-check.rds"
for build in "gcc-O0|g++|-g -O0" "gcc-native-fma|g++|-O3 -march=native -ffp-contract=fast" \
    "clang-native|clang++|-O3 -march=native"; do
  IFS='|' read -r name compiler flags <<< "$build"
  section "the same bits from every compiler: $name build"
  for v in CXX CXX11 CXX14 CXX17; do printf '%s = %s\n%sFLAGS = %s\n' "$v" "$compiler" "$v" "$flags"; done \
    > "$work/$name.mk"
  mkdir -p "$work/lib-$name"
  if R_MAKEVARS_USER="$work/$name.mk" R CMD INSTALL --preclean --no-test-load -l "$work/lib-$name" \
      "$tarball" > "$work/install-$name.log" 2>&1 &&
     R_LIBS="$work/lib-$name" Rscript "$root/tools/build-tables.R" "$work/tables-$name.rds" \
      > "$work/tables-$name.log" 2>&1; then
    builtTables="$builtTables $work/tables-$name.rds"
    testthatLayer "fixture tables, $name build" "$work/fixture-$name.log" "tables-fixture" \
      env R_LIBS="$work/lib-$name" Rscript --vanilla
  else
    cat "$work/install-$name.log" "$work/tables-$name.log" 2>/dev/null | tail -n 30
    record "$name build" 0 1
  fi
done
section "the same bits from every compiler: comparison"
# shellcheck disable=SC2086
resultLayer "tables identical() across builds" "$work/tables-compare.log" \
  env R_LIBS="$checkLib" Rscript "$root/tools/build-tables.R" --compare $builtTables

section "valgrind"
testthatLayer "compiled-code tests under valgrind" "$work/valgrind.log" "$singleThreaded" \
  env R_LIBS="$checkLib" R -d "valgrind --error-exitcode=42 --quiet" --vanilla --no-echo -f

. "$root/tools/simd-layers.sh"

# The layers of the build itself: strict warnings, Windows, clean reinstall.
. "$root/tools/build-layers.sh"
strictWarningsLayer
windowsLayer
cleanInstallLayer
asCranLayer

printf '\nlayers:\n%b' "$summary"
printf 'logs in %s\n' "$work"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
