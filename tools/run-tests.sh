#!/usr/bin/env bash
# The package's test layers, in two tiers, closing with one line
# "N passed, N failed" summing every layer that ran:
#   bash tools/run-tests.sh               the default tier, for a person: the
#                                         testthat suite, the native tests and
#                                         one other compiler's build
#   bash tools/run-tests.sh --tier full   every layer (what .ci/run runs)
#   bash tools/run-tests.sh --only a,b    the named layers only (any tier)
#   bash tools/run-tests.sh --list        the layers, their tier and purpose
# Every run builds the tarball and installs it once (all cores); the layers
# test that build. Each layer a run leaves out gets a line saying so.
# On a fresh Debian machine, as root, it first installs what the layers need.
# Exits non-zero when anything failed.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)

# The layers: name | tier | what it guards | function. "default" layers run
# in both tiers, "full" ones in the full tier only.
layerTable="
testthat|default|the whole testthat suite in one process, against the built tarball|testthatSuiteLayer
native|default|the kernel and engine tests (GoogleTest via CMake/ctest) against the built library|nativeTestsLayer
clang|default|clang++ -O3 -march=native build: full tables identical() to the gcc build's; fixture tables hold|compilerLayer clang-native clang++ '-O3 -march=native'
gcc-O0|full|gcc -O0 build: full tables identical() to the default build's; fixture tables hold|compilerLayer gcc-O0 g++ '-g -O0'
gcc-fma|full|gcc -O3 -march=native -ffp-contract=fast build: tables identical(); fixture tables hold|compilerLayer gcc-native-fma g++ '-O3 -march=native -ffp-contract=fast'
check|full|R CMD check --as-cran --no-manual --no-tests: no NOTE but registration and network ones; vignette index; examples' CPU time|checkLayer
bioccheck|full|BiocCheck offline: 0 ERROR, 0 WARNING, no NOTE beyond those answered in DEVELOPING.md|biocCheckLayer
readme|full|the README's first command on a copy of the checkout writes nothing into it, and the copy builds the same tarball|readmeLayer
asan|full|AddressSanitizer + UBSan: compiled-code tests (R) and the native tests|asanLayer
tsan|full|ThreadSanitizer: the threaded tests|tsanLayer
valgrind|full|the single-threaded compiled-code tests under R -d valgrind|valgrindLayer
simd-sets|full|significance and multilevel tests per extra instruction set; tables identical() across all sets|simdSetsLayer
simd-compile|full|SIMD sources warning-free and without multiply-adds (g++, clang++, aarch64, mingw)|simdCompileLayer
qemu|full|native tests cross-built for aarch64 (NEON) and run under qemu|qemuLayer
strict|full|zero warnings from g++ and clang++ at C++11, C++14 and the default standard|strictWarningsLayer
mingw|full|every source cross-compiled for Windows; both DLLs linked with the right exports|windowsLayer
clean-install|full|--preclean rebuilds every object, --clean leaves none|cleanInstallLayer
"

tier=default
only=""
listOnly=0
while [ $# -gt 0 ]; do
  case "$1" in
    --tier) tier=${2:-}; shift 2 ;;
    --tier=*) tier=${1#--tier=}; shift ;;
    --only) only=${2:-}; shift 2 ;;
    --only=*) only=${1#--only=}; shift ;;
    --list) listOnly=1; shift ;;
    *) echo "unknown argument '$1' (use --tier default|full, --only NAME,NAME, --list)"; exit 2 ;;
  esac
done
case "$tier" in default|full) ;; *) echo "--tier must be 'default' or 'full', not '$tier'"; exit 2 ;; esac
layerNames=$(awk -F'|' 'NF { print $1 }' <<< "$layerTable")
for name in ${only//,/ }; do
  grep -qx "$name" <<< "$layerNames" || {
    echo "--only: no layer '$name' (layers: $(echo $layerNames))"; exit 2; }
done
if [ "$listOnly" -eq 1 ]; then
  awk -F'|' 'NF { printf "  %-14s %-8s %s\n", $1, $2, $3 }' <<< "$layerTable"
  exit 0
fi
# Whether a layer runs: named by --only, or else in the tier.
wanted() {  # wanted NAME TIER
  if [ -n "$only" ]; then grep -qx "$1" <<< "${only//,/$'\n'}"; return; fi
  [ "$2" = default ] || [ "$tier" = full ]
}

# The Debian packages the layers need; missing ones are installed (as root).
# The suggested R packages are installed too, so that no test skips in CI.
packages="r-base-dev r-cran-testthat r-cran-knitr r-cran-rmarkdown pandoc r-bioc-gseabase
  r-bioc-summarizedexperiment r-bioc-biobase r-bioc-biocparallel
  r-bioc-gsva r-bioc-bioccheck r-bioc-biocstyle r-cran-dplyr r-cran-tibble r-cran-data.table
  r-cran-openxlsx r-cran-htmltools r-cran-dt r-bioc-limma r-bioc-deseq2 r-bioc-edger
  r-cran-seurat r-cran-matrix chromium chromium-driver
  cmake g++ googletest libgtest-dev valgrind clang g++-aarch64-linux-gnu qemu-user
  r-cran-png r-cran-jsonlite r-cran-commonmark r-cran-xml2 r-bioc-s4vectors
  g++-mingw-w64-x86-64-posix qpdf devscripts git"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    { apt-get update -q && apt-get install -y -q --no-install-recommends $missing; } || {
      echo "could not install:$missing"; echo "0 passed, 1 failed"; exit 1; }
  elif [ "$tier" = full ]; then
    echo "these Debian packages are missing; run this script as root to install them:$missing"
    echo "0 passed, 1 failed"
    exit 1
  else
    echo "not installed (layers and tests that need them skip or fail):$missing"
  fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmore-tests.XXXXXX")
export QUILLMORE_ROOT="$root"
export MAKEFLAGS="-j$(nproc)"
# The tests of the compiled code, rerun under the memory checkers: all of
# them under ASan, the single-threaded ones under valgrind (which runs
# threads one at a time and would take many minutes over the null).
compiled="getEs|engine|matchSets|significance|multilevel|threads|tables-fixture|label|rankingMetric"
singleThreaded="getEs|engine|matchSets|label|rankingMetric"
threaded="threads|tables-fixture"
passed=0
failed=0
summary=""
started=$SECONDS
began=$SECONDS
section() {
  printf '\n==> %s\n' "$*"
  started=$SECONDS
}
record() {  # record NAME PASSED FAILED
  passed=$((passed + $2))
  failed=$((failed + $3))
  summary="$summary$(printf '  %-44s %6d passed %4d failed %5ds' "$1" "$2" "$3" $((SECONDS - started)))\n"
}
skipLayer() {  # skipLayer NAME REASON: a line in the summary, neither passed nor failed
  echo "$1: skipped ($2)"
  summary="$summary$(printf '  %-44s skipped: %s' "$1" "$2")\n"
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

# The layers of the package's own build (testthat, native tests, compilers,
# memory and thread checkers), of the instruction sets, and of the build
# system and the checks (build-layers.sh).
. "$root/tools/package-layers.sh"
. "$root/tools/simd-layers.sh"
. "$root/tools/build-layers.sh"

# The tarball all layers test: the vignette is built in the full tier only
# (the default tier's layers do not need it), then installed once.
section "R CMD build and install"
buildArgs="--no-manual"
[ "$tier" = full ] || [ -n "$only" ] || buildArgs="$buildArgs --no-build-vignettes"
(cd "$work" && R CMD build $buildArgs "$root") > "$work/build.log" 2>&1 || {
  cat "$work/build.log"; echo "R CMD build failed"; echo "0 passed, 1 failed"; exit 1; }
tarball=$(ls "$work"/quillmore_*.tar.gz)
lib="$work/lib"
mkdir -p "$lib"
R CMD INSTALL --no-test-load -l "$lib" "$tarball" > "$work/install.log" 2>&1 || {
  cat "$work/install.log"; echo "R CMD INSTALL failed"; echo "0 passed, 1 failed"; exit 1; }
echo "built and installed $(basename "$tarball") ($((SECONDS - started)) s)"
for so in quillmore quillmorestats; do
  echo "exported symbols of $so.so:"
  nm -D --defined-only "$lib/quillmore/libs/$so.so" | awk '$2 == "T" { print "  " $3 }'
done
# The gcc build's tables, against which each compiler layer compares its own.
tablesOfBuild="$work/tables-default.rds"

while IFS='|' read -r name layerTier guards command; do
  [ -n "$name" ] || continue
  if wanted "$name" "$layerTier"; then
    eval "$command"
  else
    left="${only:+not in --only}"
    skipLayer "$name" "${left:-$layerTier tier}: $guards"
  fi
done <<< "$layerTable"

printf '\nlayers (tier %s%s, %d s):\n%b' "$tier" "${only:+, only $only}" $((SECONDS - began)) "$summary"
printf 'logs in %s\n' "$work"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
