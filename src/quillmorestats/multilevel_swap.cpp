/* The swap-and-score pass of the multilevel chain (multilevel_kernel.inc),
 * vectorised for the machine: SSE2 on every x86-64, AVX2 or AVX-512 where
 * the processor has them (chosen at run time), plain C++ elsewhere. All do
 * the same binary64 operations on every member, so the choice changes the
 * speed only. */
#include <cmath>
#include <vector>

#include "multilevel.h"

#define QM_KERNEL_FILE "multilevel_kernel.inc"
#define QM_SCALAR_NAME swapScalar
#define QM_SSE2_NAME swapSse2
#define QM_AVX2_NAME swapAvx2
#define QM_AVX512_NAME swapAvx512
#include "simd_variants.inc"

SwapKernel swapKernel() {
  static const SwapKernel chosen = swapKernels().back();
  return chosen;
}

std::vector<SwapKernel> swapKernels() {
  return QM_SUPPORTED(SwapKernel, &swapScalar, &swapSse2, &swapAvx2, &swapAvx512);
}
