/* The swap-and-score pass of the multilevel chain (multilevel_swap_pass.h),
 * built for every instruction set; the one simdChosen() names is used. */
#include <vector>

#include "multilevel.h"
#include "multilevel_swap_pass.h"
#include "simd.h"

namespace {

/* One namespace per instruction set, each pass compiled for its target. */
namespace plain {
// With one lane, a segment that isn't empty goes wholly through step(), so the scalar point() is
// never reached here.
void swap(const double *cs, const double *cm, double *ns, double *nm, int k, int a, int b,
          double qa, double qx, double mx, double c, double *hi, double *lo) {
  swapPass<1>(cs, cm, ns, nm, k, a, b, qa, qx, mx, c, hi, lo);
}
}  // namespace plain

#ifdef QM_SIMD_X86
namespace sse2 {
void swap(const double *cs, const double *cm, double *ns, double *nm, int k, int a, int b,
          double qa, double qx, double mx, double c, double *hi, double *lo) {
  swapPass<2>(cs, cm, ns, nm, k, a, b, qa, qx, mx, c, hi, lo);
}
}  // namespace sse2
#endif

#ifdef QM_SIMD_AVX
namespace avx2 {
// The target attribute covers this function alone, so the rest of the file needs no AVX2. Call it
// only on a processor that has AVX2, or it may stop on an illegal instruction.
__attribute__((target("avx2"))) void swap(const double *cs, const double *cm, double *ns,
                                          double *nm, int k, int a, int b, double qa, double qx,
                                          double mx, double c, double *hi, double *lo) {
  swapPass<4>(cs, cm, ns, nm, k, a, b, qa, qx, mx, c, hi, lo);
}
}  // namespace avx2

namespace avx512 {
__attribute__((target("avx512f"))) void swap(const double *cs, const double *cm, double *ns,
                                             double *nm, int k, int a, int b, double qa,
                                             double qx, double mx, double c, double *hi,
                                             double *lo) {
  // Segments under 8 members go through point(). One of 19 from index 0 takes vectors at 0 and 8,
  // then a last one at 11 that rewrites 11 to 15 with the same values.
  swapPass<8>(cs, cm, ns, nm, k, a, b, qa, qx, mx, c, hi, lo);
}
}  // namespace avx512
#endif

#ifdef QM_SIMD_NEON
namespace neon {
void swap(const double *cs, const double *cm, double *ns, double *nm, int k, int a, int b,
          double qa, double qx, double mx, double c, double *hi, double *lo) {
  swapPass<2>(cs, cm, ns, nm, k, a, b, qa, qx, mx, c, hi, lo);
}
}  // namespace neon
#endif

// A level whose case is not compiled in falls to the plain pass, which costs speed but leaves
// results unchanged.
SwapKernel swapKernelFor(SimdLevel level) {
  switch (level) {
#ifdef QM_SIMD_X86
    case SimdLevel::sse2: return &sse2::swap;
#endif
#ifdef QM_SIMD_AVX
    case SimdLevel::avx2: return &avx2::swap;
    case SimdLevel::avx512: return &avx512::swap;
#endif
#ifdef QM_SIMD_NEON
    case SimdLevel::neon: return &neon::swap;
#endif
    default: return &plain::swap;
  }
}

}  // namespace

SwapKernel swapKernel() {
  // Set once, on the first call, which C++ makes safe between threads; later calls reuse the same
  // pointer.
  static const SwapKernel chosen = swapKernelFor(simdChosen());
  return chosen;
}

std::vector<SwapKernel> swapKernels() {
  std::vector<SwapKernel> all;
  // Keeps the order of simdAvailable(), one entry per level.
  for (SimdLevel level : simdAvailable()) all.push_back(swapKernelFor(level));
  return all;
}
