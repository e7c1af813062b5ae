# Test layers of the installed package, sourced by run-tests.sh (which
# defines root, work, tarball, lib, tablesOfBuild and the functions section,
# record, testthatLayer, resultLayer and nativeLayer).

testthatSuiteLayer() {
  section "testthat suite"
  testthatLayer "testthat suite" "$work/testthat.log" "." env R_LIBS="$lib" Rscript --vanilla
}

nativeTestsLayer() {
  section "native kernel and engine tests (GoogleTest)"
  nativeLayer "native kernel and engine tests" "$work/native" "$lib/quillmore/libs/quillmore.so" ""
}

# The same bits from another compiler or flags: the package built from the
# tarball with them, full tables under seeds (tools/build-tables.R) that
# must be identical() to the default build's, and the fixture tables.
compilerLayer() {  # compilerLayer NAME COMPILER FLAGS
  local name=$1 compiler=$2 flags=$3 v
  section "the same bits from another compiler: $name build"
  if [ ! -f "$tablesOfBuild" ]; then
    R_LIBS="$lib" Rscript "$root/tools/build-tables.R" "$tablesOfBuild" \
      > "$work/tables-default.log" 2>&1 || cat "$work/tables-default.log"
  fi
  for v in CXX CXX11 CXX14 CXX17; do printf '%s = %s\n%sFLAGS = %s\n' "$v" "$compiler" "$v" "$flags"; done \
    > "$work/$name.mk"
  mkdir -p "$work/lib-$name"
  if R_MAKEVARS_USER="$work/$name.mk" R CMD INSTALL --preclean --no-test-load -l "$work/lib-$name" \
      "$tarball" > "$work/install-$name.log" 2>&1 &&
     R_LIBS="$work/lib-$name" Rscript "$root/tools/build-tables.R" "$work/tables-$name.rds" \
      > "$work/tables-$name.log" 2>&1; then
    resultLayer "tables identical(), $name build" "$work/tables-compare-$name.log" \
      env R_LIBS="$lib" Rscript "$root/tools/build-tables.R" --compare "$tablesOfBuild" \
      "$work/tables-$name.rds"
    testthatLayer "fixture tables, $name build" "$work/fixture-$name.log" "tables-fixture" \
      env R_LIBS="$work/lib-$name" Rscript --vanilla
  else
    cat "$work/install-$name.log" "$work/tables-$name.log" 2>/dev/null | tail -n 30
    record "$name build" 0 1
  fi
}

# AddressSanitizer + UBSan: the package rebuilt with tools/sanitizers.mk; the
# compiled-code tests (getEs, gctorture and the random bad-input run among
# them, and the engine's) with libasan preloaded into R, and the native
# tests built likewise.
asanLayer() {
  section "AddressSanitizer + UBSan build"
  local asanLib="$work/asan-lib" san
  san="$(sed -n 's/^SAN = //p' "$root/tools/sanitizers.mk") -g"
  mkdir -p "$asanLib"
  if R_MAKEVARS_USER="$root/tools/sanitizers.mk" R CMD INSTALL --preclean --no-test-load \
      -l "$asanLib" "$tarball" > "$work/asan-install.log" 2>&1; then
    grep -E '^g\+\+ .*-c get_es.cpp' "$work/asan-install.log"
    testthatLayer "compiled-code tests under ASan+UBSan" "$work/asan-testthat.log" "$compiled" \
      env LD_PRELOAD="$(gcc -print-file-name=libasan.so)" ASAN_OPTIONS=detect_leaks=0 \
      R_LIBS="$asanLib" Rscript --vanilla
    ASAN_OPTIONS=detect_leaks=0 nativeLayer "native tests under ASan+UBSan" \
      "$work/native-asan" "$asanLib/quillmore/libs/quillmore.so" "$san"
  else
    cat "$work/asan-install.log"
    record "ASan+UBSan build" 0 1
  fi
}

# ThreadSanitizer: the package rebuilt with tools/tsan.mk; the threaded
# tests with libtsan preloaded into R.
tsanLayer() {
  section "ThreadSanitizer build"
  local tsanLib="$work/tsan-lib"
  mkdir -p "$tsanLib"
  if R_MAKEVARS_USER="$root/tools/tsan.mk" R CMD INSTALL --preclean --no-test-load \
      -l "$tsanLib" "$tarball" > "$work/tsan-install.log" 2>&1; then
    # The R binary itself, with R's environment (R CMD), not its shell
    # wrapper: /bin/sh crashes with libtsan preloaded. A report makes R exit
    # with 66.
    testthatLayer "threaded tests under ThreadSanitizer" "$work/tsan-testthat.log" "$threaded" \
      env R_LIBS="$tsanLib" R CMD env LD_PRELOAD="$(gcc -print-file-name=libtsan.so)" \
      TSAN_OPTIONS="exitcode=66 halt_on_error=0" "$(R RHOME)/bin/exec/R" --vanilla --no-echo -f
    grep -A12 'WARNING: ThreadSanitizer' "$work/tsan-testthat.log" | head -n 60
  else
    cat "$work/tsan-install.log"
    record "ThreadSanitizer build" 0 1
  fi
}

valgrindLayer() {
  section "valgrind"
  testthatLayer "compiled-code tests under valgrind" "$work/valgrind.log" "$singleThreaded" \
    env QUILLMORE_VALGRIND=1 R_LIBS="$lib" R -d "valgrind --error-exitcode=42 --quiet" --vanilla \
    --no-echo -f
}
