/* The swap-and-score pass of the multilevel chain (multilevel_kernel.inc),
 * vectorised for the machine: SSE2 on every x86-64, AVX2 where the
 * processor has it (chosen at run time), plain C++ elsewhere. All three do
 * the same binary64 operations on every member, so the choice changes the
 * speed only. */
#include <cmath>

#include "multilevel.h"

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define QM_HAVE_X86 1
#include <immintrin.h>
#endif

/* Plain C++: one double per "vector". */
namespace {
inline double maxScalar(double a, double b) { return b > a ? b : a; }
inline double minScalar(double a, double b) { return b < a ? b : a; }
}  // namespace

#define QM_KERNEL swapScalar
#define QM_TARGET
#define QM_V double
#define QM_W 1
#define QM_SET1(x) (x)
#define QM_LOAD(p) (*(p))
#define QM_STORE(p, v) (*(p) = (v))
#define QM_ADD(a, b) ((a) + (b))
#define QM_SUB(a, b) ((a) - (b))
#define QM_MUL(a, b) ((a) * (b))
#define QM_MAX(a, b) maxScalar(a, b)
#define QM_MIN(a, b) minScalar(a, b)
#define QM_HMAX(v) (v)
#define QM_HMIN(v) (v)
#include "multilevel_kernel.inc"
#undef QM_KERNEL
#undef QM_TARGET
#undef QM_V
#undef QM_W
#undef QM_SET1
#undef QM_LOAD
#undef QM_STORE
#undef QM_ADD
#undef QM_SUB
#undef QM_MUL
#undef QM_MAX
#undef QM_MIN
#undef QM_HMAX
#undef QM_HMIN

#ifdef QM_HAVE_X86
namespace {
inline double hmax2(__m128d v) {
  const double a = _mm_cvtsd_f64(v), b = _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
  return b > a ? b : a;
}
inline double hmin2(__m128d v) {
  const double a = _mm_cvtsd_f64(v), b = _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
  return b < a ? b : a;
}
__attribute__((target("avx2"))) inline double hmax4(__m256d v) {
  return hmax2(_mm_max_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1)));
}
__attribute__((target("avx2"))) inline double hmin4(__m256d v) {
  return hmin2(_mm_min_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1)));
}
}  // namespace

#define QM_KERNEL swapSse2
#define QM_TARGET
#define QM_V __m128d
#define QM_W 2
#define QM_SET1(x) _mm_set1_pd(x)
#define QM_LOAD(p) _mm_loadu_pd(p)
#define QM_STORE(p, v) _mm_storeu_pd(p, v)
#define QM_ADD(a, b) _mm_add_pd(a, b)
#define QM_SUB(a, b) _mm_sub_pd(a, b)
#define QM_MUL(a, b) _mm_mul_pd(a, b)
#define QM_MAX(a, b) _mm_max_pd(a, b)
#define QM_MIN(a, b) _mm_min_pd(a, b)
#define QM_HMAX(v) hmax2(v)
#define QM_HMIN(v) hmin2(v)
#include "multilevel_kernel.inc"
#undef QM_KERNEL
#undef QM_TARGET
#undef QM_V
#undef QM_W
#undef QM_SET1
#undef QM_LOAD
#undef QM_STORE
#undef QM_ADD
#undef QM_SUB
#undef QM_MUL
#undef QM_MAX
#undef QM_MIN
#undef QM_HMAX
#undef QM_HMIN

/* AVX2 without FMA: no multiply-add is ever contracted, so every result is
 * the SSE2 one. */
#define QM_KERNEL swapAvx2
#define QM_TARGET __attribute__((target("avx2")))
#define QM_V __m256d
#define QM_W 4
#define QM_SET1(x) _mm256_set1_pd(x)
#define QM_LOAD(p) _mm256_loadu_pd(p)
#define QM_STORE(p, v) _mm256_storeu_pd(p, v)
#define QM_ADD(a, b) _mm256_add_pd(a, b)
#define QM_SUB(a, b) _mm256_sub_pd(a, b)
#define QM_MUL(a, b) _mm256_mul_pd(a, b)
#define QM_MAX(a, b) _mm256_max_pd(a, b)
#define QM_MIN(a, b) _mm256_min_pd(a, b)
#define QM_HMAX(v) hmax4(v)
#define QM_HMIN(v) hmin4(v)
#include "multilevel_kernel.inc"
#endif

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
