# Test layers of the build itself and of the checks, sourced by run-tests.sh
# (which defines root, work, tarball, lib, section and record). Each layer
# unpacks or checks the built tarball, so it tests the sources as shipped:
#   - strict warnings: every C++ source compiled with g++ and clang++ under
#     -Wall -Wextra -pedantic at -std=c++11, -std=c++14 and the compiler's
#     default; one test per compiler and standard, passed when no source
#     gives any diagnostic;
#   - Windows: every source compiled with Debian's mingw-w64 compiler
#     against R's headers (one test per file, no diagnostic allowed), then
#     both DLLs linked through src/Makevars.win and tools/win-shlib.mk
#     against an import library for R.dll, their export tables checked, and
#     install.libs.R run as on Windows;
#   - clean reinstall: --preclean after a build with other flags rebuilds
#     every object, and --clean leaves none;
#   - R CMD check --as-cran (the tests are the testthat layer's, the manual
#     needs LaTeX): no NOTE but those that need a network or are about the
#     registration of quillmore.so, which is by design;
#   - BiocCheck, offline;
#   - the README's first command, on a copy of the checkout.

rInclude=$(Rscript -e 'cat(R.home("include"))')

# Unpacks the tarball into DIR; the package is then DIR/quillmore.
unpackPackage() {  # unpackPackage DIR
  rm -rf "$1" && mkdir -p "$1" && tar -xzf "$tarball" -C "$1"
}

# The C++ sources of both libraries, relative to src/.
packageSources() {  # packageSources SRC_DIR
  (cd "$1" && ls *.cpp quillmorestats/*.cpp)
}

# Compiles every source of SRC_DIR with the given command, one per core,
# each into SRC_DIR/<source>.o with its output in LOG_DIR/<source>.log and
# its exit status in LOG_DIR/<source>.rc.
compileSources() {  # compileSources SRC_DIR LOG_DIR COMMAND...
  local src=$1 logs=$2 f name cores
  shift 2
  cores=$(nproc)
  mkdir -p "$logs"
  for f in $(packageSources "$src"); do
    name=$(tr / _ <<< "$f")
    ( cd "$src" && "$@" -c "$f" -o "${f%.cpp}.o" > "$logs/$name.log" 2>&1
      echo $? > "$logs/$name.rc" ) &
    while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do sleep 0.1; done
  done
  wait
}

# Diagnostics of one source's compile (empty when it compiled clean).
sourceProblems() {  # sourceProblems LOG_DIR SOURCE
  local name
  name=$(tr / _ <<< "$2")
  grep -E '(warning|error):' "$1/$name.log"
  [ "$(cat "$1/$name.rc")" = 0 ] || echo "$2: compiler exit status $(cat "$1/$name.rc")"
}

strictWarningsLayer() {
  section "strict warnings: g++ and clang++, -Wall -Wextra -pedantic"
  local pkg="$work/strict" cxx std label f problems bad
  unpackPackage "$pkg"
  for cxx in g++ clang++; do
    for std in -std=c++11 -std=c++14 ""; do
      label="$cxx ${std:-(default standard)}"
      rm -f "$pkg"/quillmore/src/*.o "$pkg"/quillmore/src/quillmorestats/*.o
      compileSources "$pkg/quillmore/src" "$pkg/logs-$cxx$std" $cxx $std -O2 -fpic \
        -fvisibility=hidden -pthread -Wall -Wextra -pedantic -DNDEBUG -I"$rInclude" -I.
      bad=0
      for f in $(packageSources "$pkg/quillmore/src"); do
        problems=$(sourceProblems "$pkg/logs-$cxx$std" "$f")
        if [ -n "$problems" ]; then
          bad=$((bad + 1))
          echo "$label: $f"
          sed -E 's/^[^ ]*(warning|error): /  \1: /' <<< "$problems" | sort | uniq -c | head -n 5
        fi
      done
      echo "$label: $bad source(s) with diagnostics"
      if [ "$bad" -eq 0 ]; then record "no warnings: $label" 1 0; else record "no warnings: $label" 0 1; fi
    done
  done
}

# An import library for R.dll that provides the R API symbols the objects
# use (functions by name, variables as DATA), so the DLLs can be linked.
rImportLibrary() {  # rImportLibrary OUT_DIR OBJECT...
  local out=$1
  shift
  mkdir -p "$out"
  { echo "LIBRARY R.dll"; echo "EXPORTS"
    x86_64-w64-mingw32-nm -u "$@" | awk 'NF == 2 { print $2 }' | sort -u | sed -n -E \
      -e 's/^__imp_(R_[A-Za-z0-9_]+)$/\1 DATA/p' -e 't' \
      -e '/^(Rf_|R_|GetRNGstate$|PutRNGstate$|INTEGER|LOGICAL|REAL|COMPLEX|RAW|R?E?printf$|SET_|STRING_|VECTOR_|TYPEOF$|X?LENGTH|unif_rand$|norm_rand$|exp_rand$|vmax)/p'
  } > "$out/R.def"
  x86_64-w64-mingw32-dlltool -d "$out/R.def" -l "$out/libR.a"
}

# The names a DLL exports, one a line, sorted.
dllExports() {  # dllExports DLL
  x86_64-w64-mingw32-objdump -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
    | sed -n -E 's/^[[:space:]]*\[ *[0-9]+\] (.*)$/\1/p' | sort
}

windowsLayer() {
  section "Windows: cross-compile with mingw-w64 and link through Makevars.win"
  local pkg="$work/windows" src f problems
  unpackPackage "$pkg"
  src="$pkg/quillmore/src"
  # R's Windows headers are these files, but Windows' Rconfig.h has no
  # visibility attribute: the export lists must make the symbols visible.
  mkdir -p "$pkg/include"
  printf '#include "%s/Rconfig.h"\n#undef HAVE_VISIBILITY_ATTRIBUTE\n' "$rInclude" \
    > "$pkg/include/Rconfig.h"
  compileSources "$src" "$pkg/logs" x86_64-w64-mingw32-g++-posix -O2 -mfpmath=sse -msse2 \
    -mstackrealign -Wall -Wextra -pedantic -DNDEBUG -pthread -I"$pkg/include" -I"$rInclude" -I.
  for f in $(packageSources "$src"); do
    problems=$(sourceProblems "$pkg/logs" "$f")
    if [ -z "$problems" ]; then
      record "mingw: $f" 1 0
    else
      printf '%s\n' "$problems"
      record "mingw: $f" 0 1
    fi
  done
  rImportLibrary "$pkg/rlib" "$src"/*.o "$src"/quillmorestats/*.o
  (cd "$src" && make -f Makevars.win -f "$root/tools/win-shlib.mk" SHLIB=quillmore.dll \
    R_INCLUDE="$rInclude" RWIN_INCLUDE="$pkg/include" RWIN_LIB="$pkg/rlib") > "$pkg/link.log" 2>&1
  cat "$pkg/link.log"
  windowsExports "$src/quillmore.dll" "absolute cumsum getEs getNr getPhit getPmiss"
  windowsExports "$src/quillmorestats/quillmorestats.dll" "R_init_quillmorestats"
  # install.libs.R as R on Windows runs it: from src/, with SHLIB_EXT ".dll".
  (cd "$src" && Rscript -e 'SHLIB_EXT <- ".dll"; R_ARCH <- "/x64"; R_PACKAGE_DIR <- commandArgs(TRUE)[1]
    source("install.libs.R", local = TRUE)' "$pkg/installed") > "$pkg/install-libs.log" 2>&1
  if [ -f "$pkg/installed/libs/x64/quillmore.dll" ] && [ -f "$pkg/installed/libs/x64/quillmorestats.dll" ]; then
    record "Windows install.libs.R installs both DLLs" 1 0
  else
    cat "$pkg/install-libs.log"
    record "Windows install.libs.R installs both DLLs" 0 1
  fi
}

# One test: DLL was linked and exports exactly the names given.
windowsExports() {  # windowsExports DLL "NAME..."
  local want got
  want=$(tr ' ' '\n' <<< "$2" | sort)
  got=$( [ -f "$1" ] && dllExports "$1")
  echo "exports of $(basename "$1"):" $got
  if [ -f "$1" ] && [ "$got" = "$want" ]; then
    record "Windows DLL $(basename "$1") exports" 1 0
  else
    echo "expected:" $want
    record "Windows DLL $(basename "$1") exports" 0 1
  fi
}

# The object files in the unpacked package's src/ and its subfolders.
builtObjects() {  # builtObjects DIR
  find "$1/quillmore/src" -name '*.o'
}

cleanInstallLayer() {
  section "clean reinstall: --preclean and --clean cover the engine's objects"
  local pkg="$work/preclean" marker n stale
  unpackPackage "$pkg"
  mkdir -p "$pkg/lib"
  # A first build with other flags leaves its objects in the source tree.
  printf 'CXXFLAGS = -O0 -g\n' > "$pkg/O0.mk"
  R_MAKEVARS_USER="$pkg/O0.mk" R CMD INSTALL --no-test-load -l "$pkg/lib" \
    "$pkg/quillmore" > "$pkg/first.log" 2>&1
  marker="$pkg/marker"
  touch "$marker"
  sleep 1
  R CMD INSTALL --preclean --no-test-load -l "$pkg/lib" "$pkg/quillmore" \
    > "$pkg/preclean.log" 2>&1
  n=$(packageSources "$pkg/quillmore/src" | wc -l)
  stale=$(builtObjects "$pkg" | while read -r o; do [ "$o" -nt "$marker" ] || echo "$o"; done)
  if [ "$(builtObjects "$pkg" | wc -l)" -eq "$n" ] && [ -z "$stale" ] && grep -q '^\* DONE' "$pkg/preclean.log"; then
    record "--preclean rebuilds all $n objects" 1 0
  else
    cat "$pkg/first.log" "$pkg/preclean.log"
    echo "objects left from the earlier build:" $stale
    record "--preclean rebuilds all $n objects" 0 1
  fi
  R CMD INSTALL --clean --no-test-load -l "$pkg/lib" "$pkg/quillmore" \
    > "$pkg/clean.log" 2>&1
  stale=$(find "$pkg/quillmore/src" -name '*.o' -o -name '*.so' -o -name '*.dll' -o -name symbols.rds)
  if [ -z "$stale" ] && grep -q '^\* DONE' "$pkg/clean.log"; then
    record "--clean leaves no build output" 1 0
  else
    cat "$pkg/clean.log"
    echo "left after --clean:" $stale
    record "--clean leaves no build output" 0 1
  fi
}

checkLayer() {
  section "R CMD check --as-cran (no manual, no tests)"
  local dir="$work/as-cran" problems
  mkdir -p "$dir"
  (cd "$dir" && _R_CHECK_FORCE_SUGGESTS_=false \
    R CMD check --as-cran --no-manual --no-tests "$tarball") > "$dir/check.log" 2>&1
  cat "$dir/check.log"
  # Allowed: the registration NOTE (by design), the clock check and the
  # CRAN incoming checks, which need a network, and the installed size
  # (DEVELOPING.md, "BiocCheck and a release").
  problems=$(grep -E '^\* checking .* \.\.\. .*(NOTE|WARNING|ERROR)$' "$dir/check.log" \
    | grep -vE '^\* checking (compiled code|for future file timestamps|CRAN incoming feasibility|installed package size) \.\.\.')
  if grep -q '^Status:' "$dir/check.log" && [ -z "$problems" ] \
      && ! grep -qE '^Status:.*(ERROR|WARNING)' "$dir/check.log"; then
    record "R CMD check --as-cran: no NOTE of ours" 1 0
  else
    printf '%s\n' "$problems"
    record "R CMD check --as-cran: no NOTE of ours" 0 1
  fi
  # What that check cannot see here. The vignette index: CRAN's incoming
  # check (network) notes a tarball without it.
  if tar -tzf "$tarball" | grep -q '^quillmore/build/vignette\.rds$'; then
    record "tarball has the vignette index" 1 0
  else
    echo "the tarball has no build/vignette.rds (is build/ in .Rbuildignore?)"
    record "tarball has the vignette index" 0 1
  fi
  # The examples' time as CRAN measures it (over 5 s is a NOTE), and no
  # suggested package loaded outside \donttest{}.
  Rscript "$root/tools/example-timings.R" "$dir/quillmore.Rcheck" > "$dir/timings.log" 2>&1
  cat "$dir/timings.log"
  if grep -q '^RESULT slow=0$' "$dir/timings.log"; then
    record "examples fast enough for CRAN" 1 0
  else
    record "examples fast enough for CRAN" 0 1
  fi
}

# BiocCheck as for a new submission, offline: the Bioconductor version map
# comes from tools/bioc-config.yaml, and the checks that need a network are
# off (is the package on CRAN, is the maintainer on the support site and
# mailing list, which packages are deprecated). Passed with no ERROR, no
# WARNING, and no NOTE but those DEVELOPING.md answers ("BiocCheck"),
# matched here by their first words.
biocCheckAnswered='License .GPL \(>= 2\). unknown|.LazyData:. in the .DESCRIPTION. should be set to false|Consider adding the maintainer.s ORCID|The recommended function length|Usage of dontrun\{\} / donttest\{\}|Consider shorter lines|Consider multiples of 4 spaces|Avoid the use of .paste. in condition signals|Avoid redundant .stop. and .warn\*. in signal conditions|More than 1 NEWS file found'
biocCheckLayer() {
  section "BiocCheck (offline; no CRAN, support-site or deprecation checks)"
  local dir="$work/bioccheck" log notes unanswered
  mkdir -p "$dir"
  log="$dir/bioccheck.log"
  (cd "$dir" && BIOCONDUCTOR_CONFIG_FILE="file://$root/tools/bioc-config.yaml" R_LIBS="$lib" \
    Rscript --vanilla -e 'BiocCheck::BiocCheck(commandArgs(TRUE)[1], checkDir = ".",
      `new-package` = TRUE, `no-check-CRAN` = TRUE, `no-check-bioc-help` = TRUE,
      `no-check-deprecated` = TRUE)' "$tarball") > "$log" 2>&1
  cat "$log"
  notes=$(sed -n -E 's/^ *\* NOTE: //p' "$log")
  unanswered=$(grep -vE "^($biocCheckAnswered)" <<< "$notes")
  if grep -qE '^0 ERRORS \| 0 WARNINGS \| [0-9]+ NOTES?$' "$log" && [ -z "$unanswered" ]; then
    record "BiocCheck: 0 ERROR, 0 WARNING, NOTEs answered" 1 0
  else
    [ -n "$unanswered" ] && printf 'NOTE not answered in DEVELOPING.md: %s\n' "$unanswered"
    record "BiocCheck: 0 ERROR, 0 WARNING, NOTEs answered" 0 1
  fi
}

# The README's first command, as a newcomer runs it in a fresh checkout (a
# copy of this one's files, into its own library and home folder): it must
# succeed, write nothing into the checkout but the build's own objects,
# and leave a checkout that builds the same files as the tarball under test.
readmeLayer() {
  section "the README's first command, then R CMD build, in a copy of the checkout"
  local dir="$work/readme" command before after extra
  rm -rf "$dir" && mkdir -p "$dir/checkout" "$dir/lib" "$dir/home"
  command=$(awk '/^```sh$/ { getline; print; exit }' "$root/README.md")
  echo "first command: $command"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$dir/checkout")
  before=$(cd "$dir/checkout" && find . -type f | sort)
  (cd "$dir/checkout" && HOME="$dir/home" R_LIBS="$dir/lib" sh -c "$command") > "$dir/command.log" 2>&1
  local status=$?
  cat "$dir/command.log"
  # Compiled objects and libraries of R CMD INSTALL . are the build's own.
  after=$(cd "$dir/checkout" && find . -type f | sort | grep -vE '^\./src/.*\.(o|so|dll)$')
  extra=$(comm -13 <(echo "$before") <(echo "$after"))
  if [ "$status" -eq 0 ] && [ -z "$extra" ]; then
    record "README first command: runs, writes nothing into the checkout" 1 0
  else
    echo "exit status $status; files the command left in the checkout:" $extra
    record "README first command: runs, writes nothing into the checkout" 0 1
  fi
  # The vignette's outputs aside (the check layer builds it from the tarball).
  (cd "$dir" && R CMD build --no-manual --no-build-vignettes checkout) > "$dir/build.log" 2>&1
  local shipped='^quillmore/(inst/doc/|inst/doc$|build/vignette\.rds$)'
  if cmp -s <(tar -tzf "$dir"/quillmore_*.tar.gz 2>/dev/null | grep -vE "$shipped" | sort) \
      <(tar -tzf "$tarball" | grep -vE "$shipped" | sort); then
    record "README first command, then R CMD build: the same files" 1 0
  else
    cat "$dir/build.log"
    diff <(tar -tzf "$dir"/quillmore_*.tar.gz 2>/dev/null | grep -vE "$shipped" | sort) \
      <(tar -tzf "$tarball" | grep -vE "$shipped" | sort)
    record "README first command, then R CMD build: the same files" 0 1
  fi
}
