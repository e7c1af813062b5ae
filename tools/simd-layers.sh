# The layers of tools/run-tests.sh that guard the vectorised passes' builds
# for each instruction set (src/quillmorestats/simd.h). Sourced by
# run-tests.sh: uses its root, work, lib and its functions section, record,
# skipLayer, testthatRecord and nativeLayer.

# The significance and multilevel tests once per instruction set the
# processor has but the widest (which the testthat suite runs), all sets at
# once, and a few full tables (each run saves them, the widest's included)
# that must be identical() across the sets.
simdSetsLayer() {
  section "significance and multilevel tests per instruction set (QUILLMORE_SIMD)"
  local simdSets chosen v tables=()
  simdSets=$(R_LIBS="$lib" Rscript --vanilla -e 'cat(quillmore:::simdVariants()$available)' 2>&1)
  chosen=$(R_LIBS="$lib" Rscript --vanilla -e 'cat(quillmore:::simdVariants()$chosen)' 2>&1)
  echo "instruction sets here: $simdSets (the suite ran $chosen)"
  for v in $simdSets; do
    [ "$v" = "$chosen" ] ||
      (QUILLMORE_SIMD=$v R_LIBS="$lib" Rscript --vanilla "$root/tools/run-testthat.R" --args \
         'significance|multilevel' > "$work/simd-$v.log" 2>&1; echo $? > "$work/simd-$v.status") &
    (QUILLMORE_SIMD=$v R_LIBS="$lib" Rscript --vanilla "$root/tools/simd-tables.R" \
       "$work/simd-$v.rds" > "$work/simd-tables-$v.log" 2>&1) &
  done
  wait
  for v in $simdSets; do
    [ "$v" = "$chosen" ] ||
      testthatRecord "significance+multilevel tests, $v" "$work/simd-$v.log" "$(cat "$work/simd-$v.status")"
  done
  for v in $simdSets; do tables+=("$v=$work/simd-$v.rds"); cat "$work/simd-tables-$v.log"; done
  if R_LIBS="$lib" Rscript --vanilla "$root/tools/simd-tables.R" --compare "${tables[@]}"; then
    record "tables identical across instruction sets" 1 0
  else
    record "tables identical across instruction sets" 0 1
  fi
}

# The SIMD sources compiled by every compiler at hand, with the flags that
# would let it fuse multiplies and adds: no warning under -Wall -Wextra
# -pedantic, and no multiply-add instruction in the objects (x86:
# vfmadd...; aarch64: fmadd, fmla...). Windows objects must hold no AVX
# register at all (ymm, zmm: GCC bug 54412).
simdSources="simd.cpp simd_call.cpp null_prefix.cpp null_batch.cpp multilevel_swap.cpp"
simdCompile() {  # simdCompile NAME COMPILER OBJDUMP FORBIDDEN FLAGS...
  local name=$1 cxx=$2 objdump=$3 forbidden=$4
  shift 4
  if ! command -v "$cxx" > /dev/null || ! command -v "$objdump" > /dev/null; then
    skipLayer "$name" "no $cxx"
    return
  fi
  local dir="$work/simd-objects-$cxx" ok=1 f count
  mkdir -p "$dir"
  for f in $simdSources; do
    "$cxx" -std=gnu++17 -Wall -Wextra -pedantic -Werror -DNDEBUG -I"$root/src" \
      -I"$rInclude" "$@" -c "$root/src/quillmorestats/$f" -o "$dir/${f%.cpp}.o" || ok=0
  done
  if [ "$ok" -eq 1 ]; then
    count=$("$objdump" -d "$dir"/*.o | grep -cE "$forbidden")
    echo "$name: $count instructions matching '$forbidden'"
    [ "$count" -eq 0 ] || ok=0
  fi
  record "$name" "$ok" $((1 - ok))
}

simdCompileLayer() {
  section "SIMD sources: no warnings, no multiply-adds, no AVX on Windows"
  local x86fma='vfn?m(add|sub)'
  simdCompile "SIMD sources, g++ -O3 -march=native" g++ objdump "$x86fma" \
    -O3 -march=native -ffp-contract=fast
  simdCompile "SIMD sources, g++ -O2 -mavx512f -mfma" g++ objdump "$x86fma" \
    -O2 -mavx512f -mfma -ffp-contract=fast
  simdCompile "SIMD sources, clang++ -O3 -march=native" clang++ objdump "$x86fma" \
    -O3 -march=native -ffp-contract=fast
  simdCompile "SIMD sources, clang++ -O2 -mavx512f -mfma" clang++ objdump "$x86fma" \
    -O2 -mavx512f -mfma -ffp-contract=fast
  simdCompile "SIMD sources, aarch64 g++ -O3" aarch64-linux-gnu-g++ aarch64-linux-gnu-objdump \
    '\s(fn?m(add|sub)|fml[as])\s' -O3 -ffp-contract=fast
  simdCompile "SIMD sources, mingw-w64 g++ (Windows)" x86_64-w64-mingw32-g++-posix \
    x86_64-w64-mingw32-objdump '%(ymm|zmm)|vfn?m(add|sub)' -O2
}

# The native tests cross-built for aarch64 (NEON and plain passes) with a
# cross-built googletest and kernel library, run under qemu.
qemuLayer() {
  section "native tests for aarch64 (NEON) under qemu"
  local a64
  local -a cross
  if command -v aarch64-linux-gnu-g++ > /dev/null && command -v qemu-aarch64 > /dev/null &&
     [ -d /usr/src/googletest ] && [ -d /usr/aarch64-linux-gnu ]; then
    a64="$work/aarch64"
    cross=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64
           -DCMAKE_C_COMPILER=aarch64-linux-gnu-gcc -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++)
    if { cmake -S /usr/src/googletest -B "$a64/gtest" "${cross[@]}" -DBUILD_GMOCK=OFF \
           -DCMAKE_INSTALL_PREFIX="$a64/root" && cmake --build "$a64/gtest" -j "$(nproc)" &&
         cmake --install "$a64/gtest" &&
         aarch64-linux-gnu-g++ -std=gnu++14 -O2 -fPIC -shared -fvisibility=hidden -I"$root/src" \
           "$root"/src/{absolute,cumsum,hits,misses,exports}.cpp -o "$a64/root/quillmore.so"; } \
         > "$a64.log" 2>&1; then
      QEMU_LD_PREFIX=/usr/aarch64-linux-gnu nativeLayer "native tests, aarch64 under qemu" \
        "$work/native-aarch64" "$a64/root/quillmore.so" "" "${cross[@]}" \
        -DGTest_DIR="$(dirname "$(find "$a64/root" -name GTestConfig.cmake | head -n 1)")" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-aarch64;-L;/usr/aarch64-linux-gnu"
    else
      cat "$a64.log"
      record "aarch64 googletest and kernels built" 0 1
    fi
  else
    skipLayer "native tests, aarch64 under qemu" "no g++-aarch64-linux-gnu, qemu-user or googletest"
  fi
}
