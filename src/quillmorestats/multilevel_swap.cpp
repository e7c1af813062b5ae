/* The swap-and-score pass of the multilevel chain (multilevel_kernel.inc),
 * vectorised for the machine: SSE2 on every x86-64, AVX2 where the
 * processor has it (chosen at run time), plain C++ elsewhere. All three do
 * the same binary64 operations on every member, so the choice changes the
 * speed only. */
#include <cmath>

#include "multilevel.h"

#define QM_KERNEL_FILE "multilevel_kernel.inc"
#define QM_SCALAR_NAME swapScalar
#define QM_SSE2_NAME swapSse2
#define QM_AVX2_NAME swapAvx2
#include "simd_variants.inc"

namespace {

SwapKernel chooseSwapKernel() {
#ifdef QM_HAVE_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return &swapAvx2;
  return &swapSse2;
#else
  return &swapScalar;
#endif
}

}  // namespace

SwapKernel swapKernel() {
  static const SwapKernel chosen = chooseSwapKernel();
  return chosen;
}

SwapKernel swapKernelPlain() { return &swapScalar; }
