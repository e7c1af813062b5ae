#!/usr/bin/env bash
# The whole benchmark: installs the package at R's default flags into a
# temporary library, runs the Google Benchmark of the kernels against that
# library, then bench/run.R. From the package root: bash bench/run.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmore-bench.XXXXXX")
mkdir -p "$work/lib"
R CMD INSTALL --preclean -l "$work/lib" "$root" > "$work/install.log" 2>&1
(cd "$root" && rm -f src/*.o src/*.so src/quillmorestats/*.o src/quillmorestats/*.so)
cmake -S "$root/bench/native" -B "$work/native" > "$work/cmake.log"
cmake --build "$work/native" >> "$work/cmake.log"
lib="$work/lib/quillmore/libs/quillmore.so"
echo "## Kernels (Google Benchmark, library built at R's default flags)"
QUILLMORE_LIB="$lib" "$work/native/kernel_bench" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 2>&1 | grep -vE '_(mean|stddev|cv)'
echo
echo "## getEs against plain R"
cd "$root" && R_LIBS="$work/lib" Rscript bench/run.R
echo
echo "## Many sets"
cd "$root" && R_LIBS="$work/lib" Rscript bench/many-sets.R
