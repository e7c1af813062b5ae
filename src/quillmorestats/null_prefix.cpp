/* PrefixScorer: the sorted prefix of a random sample, scored after each
 * insertion. Its pass (null_insert_pass.h) is built for every instruction
 * set, and the one simdChosen() names is used. */
#include <cfloat>
#include <cmath>

#include "null.h"
#include "null_insert_pass.h"
#include "simd.h"

namespace {

/* One namespace per instruction set, each pass compiled for its target. */
namespace plain {
template <bool score>
void insert(double *s, double *m, int k, int p, double w, double missesNew, double c, double *hi,
            double *lo) {
  insertPass<1, score>(s, m, k, p, w, missesNew, c, hi, lo);
}
}  // namespace plain

#ifdef QM_SIMD_X86
namespace sse2 {
template <bool score>
void insert(double *s, double *m, int k, int p, double w, double missesNew, double c, double *hi,
            double *lo) {
  insertPass<2, score>(s, m, k, p, w, missesNew, c, hi, lo);
}
}  // namespace sse2
#endif

#ifdef QM_SIMD_AVX
namespace avx2 {
template <bool score>
__attribute__((target("avx2"))) void insert(double *s, double *m, int k, int p, double w,
                                            double missesNew, double c, double *hi, double *lo) {
  insertPass<4, score>(s, m, k, p, w, missesNew, c, hi, lo);
}
}  // namespace avx2

namespace avx512 {
template <bool score>
__attribute__((target("avx512f"))) void insert(double *s, double *m, int k, int p, double w,
                                               double missesNew, double c, double *hi,
                                               double *lo) {
  insertPass<8, score>(s, m, k, p, w, missesNew, c, hi, lo);
}
}  // namespace avx512
#endif

#ifdef QM_SIMD_NEON
namespace neon {
template <bool score>
void insert(double *s, double *m, int k, int p, double w, double missesNew, double c, double *hi,
            double *lo) {
  insertPass<2, score>(s, m, k, p, w, missesNew, c, hi, lo);
}
}  // namespace neon
#endif

InsertKernels insertKernelsFor(SimdLevel level) {
  switch (level) {
#ifdef QM_SIMD_X86
    case SimdLevel::sse2: return {&sse2::insert<false>, &sse2::insert<true>};
#endif
#ifdef QM_SIMD_AVX
    case SimdLevel::avx2: return {&avx2::insert<false>, &avx2::insert<true>};
    case SimdLevel::avx512: return {&avx512::insert<false>, &avx512::insert<true>};
#endif
#ifdef QM_SIMD_NEON
    case SimdLevel::neon: return {&neon::insert<false>, &neon::insert<true>};
#endif
    default: return {&plain::insert<false>, &plain::insert<true>};
  }
}

}  // namespace

std::vector<InsertKernels> insertKernels() {
  std::vector<InsertKernels> all;
  for (SimdLevel level : simdAvailable()) all.push_back(insertKernelsFor(level));
  return all;
}

namespace {

/* The passes of the chosen instruction set. */
const InsertKernels &kernels() {
  static const InsertKernels chosen = insertKernelsFor(simdChosen());
  return chosen;
}

}  // namespace

const InsertKernels &chosenInsertKernels() { return kernels(); }

PrefixScorer::PrefixScorer(int n, int maxSize, const double *weights)
    : n_(n), weights_(weights), k_(0) {
  /* Two arrays in one buffer, s with a 0 before it, each with room for a
   * vector step past its end, 320 bytes more than a multiple of 4 KiB
   * apart: loads from one and stores to the other at the same offset would
   * otherwise alias in the processor's store buffer and stall. */
  const size_t room = (size_t)maxSize + 9;
  const size_t stride = ((room * sizeof(double) + 4095) / 4096) * 512 + 40;
  buffer_.assign(2 * stride, 0.0);
  s_ = buffer_.data() + 1;
  m_ = buffer_.data() + stride;
  kernels();
}

void PrefixScorer::clear() { k_ = 0; }

void PrefixScorer::insert(int r, bool score, double *hi, double *lo) {
  /* The new member's place: the number of members of lower rank, found
   * without data-dependent branches (rank i is m_[i] + i + 1). */
  int p = 0, len = k_;
  const double below = (double)r - 1.0;
  while (len > 1) {
    const int half = len >> 1;
    p = (m_[p + half - 1] + (double)(p + half - 1) < below) ? p + half : p;
    len -= half;
  }
  if (len == 1) p += (m_[p] + (double)p < below) ? 1 : 0;

  const double w = std::fabs(weights_[r - 1]);
  const double nr = (k_ > 0 ? s_[k_ - 1] : 0.0) + w;
  const int k = k_ + 1;
  /* A set of every rank has no misses: c is then 0, not nr / 0. */
  const double c = n_ > k ? nr / (double)(n_ - k) : 0.0;
  const double missesNew = (double)(r - 1 - p);
  if (!score) {
    kernels().plain(s_, m_, k_, p, w, missesNew, c, nullptr, nullptr);
    k_ = k;
    return;
  }
  double up, down;
  kernels().scored(s_, m_, k_, p, w, missesNew, c, &up, &down);
  k_ = k;
  /* Ranks 1 and n need no points of their own. The maximum is at least the
   * last member's score, which is >= 0 as only misses follow it down to
   * the 0 at rank n, so it is never at a miss at rank 1. The minimum is at
   * most the point just before the first member, -(r - 1) c <= 0, which for
   * a member at rank 1 is s[-1] - c m = 0 - 0, standing for rank n's 1 - 1. */
  /* NR = 0 (all weights 0) leaves the score undefined, as in the exact
   * scorer: 0/0 is NaN. */
  *hi = up / nr;
  *lo = down / nr;
}

void PrefixScorer::ranks(int *out) const {
  for (int i = 0; i < k_; ++i) out[i] = (int)m_[i] + i + 1;
}
