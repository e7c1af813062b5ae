/* PrefixScorer: the sorted prefix of a random sample, scored after each
 * insertion, with the pass vectorised for the machine: SSE2 on every x86-64,
 * AVX2 or AVX-512 where the processor has them (chosen at run time), plain
 * C++ elsewhere. All do the same binary64 operations on every member, so the
 * choice changes the speed only. */
#include <cfloat>
#include <cmath>

#include "null.h"

#define QM_KERNEL_FILE "null_kernel.inc"
#define QM_SCALAR_NAME insertScalar
#define QM_SSE2_NAME insertSse2
#define QM_AVX2_NAME insertAvx2
#define QM_AVX512_NAME insertAvx512
#include "simd_variants.inc"

std::vector<InsertKernels> insertKernels() {
  return QM_SUPPORTED(InsertKernels, (InsertKernels{&insertScalar<false>, &insertScalar<true>}),
                      (InsertKernels{&insertSse2<false>, &insertSse2<true>}),
                      (InsertKernels{&insertAvx2<false>, &insertAvx2<true>}),
                      (InsertKernels{&insertAvx512<false>, &insertAvx512<true>}));
}

namespace {

/* The widest passes the processor can run. */
const InsertKernels &kernels() {
  static const InsertKernels chosen = insertKernels().back();
  return chosen;
}

}  // namespace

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
