/* BatchPrefix: the sorted prefix of a random sample on exact integer
 * weights, grown by batches. Its passes (null_batch_pass.h) are built for
 * every instruction set, and the one simdChosen() names is used. */
#include "null_batch.h"

#include <algorithm>
#include <cmath>

#include "null.h"
#include "null_batch_pass.h"
#include "simd.h"

namespace {

/* One namespace per instruction set, each pass compiled for its target
 * (popcnt comes with every AVX2 processor). */
#define QM_BATCH_PASSES(TARGET, W)                                                          \
  TARGET void insert(double *s, double *m, int k, const int *rank, const int *place,        \
                     const double *cum, int d) {                                            \
    insertBatchPass<W>(s, m, k, rank, place, cum, d);                                       \
  }                                                                                         \
  TARGET int read(uint64_t *members, uint64_t *fresh, int words, const double *units,       \
                  int *rank, int *place, double *cum) {                                     \
    return readBatchBits(members, fresh, words, units, rank, place, cum);                   \
  }                                                                                         \
  TARGET int rebuild(uint64_t *members, uint64_t *fresh, int words, const double *units,    \
                     double *s, double *m) {                                                \
    return rebuildPass(members, fresh, words, units, s, m);                                 \
  }                                                                                         \
  TARGET void score(const double *s, const double *m, int k, double c, double *hi,          \
                    double *lo) {                                                           \
    scorePass<W>(s, m, k, c, hi, lo);                                                       \
  }

#define QM_NO_TARGET

namespace plain {
QM_BATCH_PASSES(QM_NO_TARGET, 1)
}  // namespace plain

#ifdef QM_SIMD_X86
namespace sse2 {
QM_BATCH_PASSES(QM_NO_TARGET, 2)
}  // namespace sse2
#endif

#ifdef QM_SIMD_AVX
namespace avx2 {
QM_BATCH_PASSES(__attribute__((target("avx2,popcnt"))), 4)
}  // namespace avx2

namespace avx512 {
QM_BATCH_PASSES(__attribute__((target("avx512f,popcnt"))), 8)
}  // namespace avx512
#endif

#ifdef QM_SIMD_NEON
namespace neon {
QM_BATCH_PASSES(QM_NO_TARGET, 2)
}  // namespace neon
#endif

BatchKernels batchKernelsFor(SimdLevel level) {
  switch (level) {
#ifdef QM_SIMD_X86
    case SimdLevel::sse2: return {&sse2::insert, &sse2::read, &sse2::rebuild, &sse2::score};
#endif
#ifdef QM_SIMD_AVX
    case SimdLevel::avx2: return {&avx2::insert, &avx2::read, &avx2::rebuild, &avx2::score};
    case SimdLevel::avx512: return {&avx512::insert, &avx512::read, &avx512::rebuild, &avx512::score};
#endif
#ifdef QM_SIMD_NEON
    case SimdLevel::neon: return {&neon::insert, &neon::read, &neon::rebuild, &neon::score};
#endif
    default: return {&plain::insert, &plain::read, &plain::rebuild, &plain::score};
  }
}

const BatchKernels &kernels() {
  static const BatchKernels chosen = batchKernelsFor(simdChosen());
  return chosen;
}

}  // namespace

std::vector<BatchKernels> batchKernels() {
  std::vector<BatchKernels> all;
  for (SimdLevel level : simdAvailable()) all.push_back(batchKernelsFor(level));
  return all;
}

ExactUnits exactUnits(const double *weights, int n) {
  ExactUnits out;
  out.units.assign(n, 0.0);
  double top = 0.0;
  for (int i = 0; i < n; ++i) top = std::max(top, std::fabs(weights[i]));
  if (!(top > 0) || !std::isfinite(top)) return out;
  /* In units of the largest magnitude, so that no sum overflows. */
  double sum = 0.0, squares = 0.0;
  for (int i = 0; i < n; ++i) {
    const double x = std::fabs(weights[i]) / top;
    sum += x;
    squares += x * x;
  }
  const double mean = sum / n;
  out.usable = squares / n <= 100.0 * mean * mean;
  /* The sum of the magnitudes is sum * top = f 2^e, f in [0.5, 1). */
  int eTop, eSum, eProduct;
  const double fTop = std::frexp(top, &eTop), fSum = std::frexp(sum, &eSum);
  std::frexp(fTop * fSum, &eProduct);
  const int e = eProduct + eTop + eSum;
  for (int i = 0; i < n; ++i) {
    out.units[i] = std::round(std::ldexp(std::fabs(weights[i]), 52 - e));
    out.total += out.units[i];
  }
  return out;
}

BatchPrefix::BatchPrefix(int n, int maxSize, const double *units)
    : BatchPrefix(n, maxSize, units, kernels()) {}

BatchPrefix::BatchPrefix(int n, int maxSize, const double *units, const BatchKernels &kernels)
    : n_(n), units_(units), k_(0), members_(((size_t)n >> 6) + 1, 0),
      fresh_(((size_t)n >> 6) + 1, 0), newRank_(maxSize > 0 ? maxSize : 1),
      newPlace_(maxSize > 0 ? maxSize : 1), newCum_(maxSize > 0 ? maxSize : 1),
      scratch_(2 * (size_t)(maxSize > 0 ? maxSize : 1) + 1) {
  /* As PrefixScorer's: s with a 0 before it, the two arrays 320 bytes more
   * than a multiple of 4 KiB apart, so that loads from one and stores to
   * the other do not alias in the store buffer. */
  const size_t room = (size_t)(maxSize > 0 ? maxSize : 1) + 17;
  const size_t stride = ((room * sizeof(double) + 4095) / 4096) * 512 + 40;
  buffer_.assign(2 * stride, 0.0);
  s_ = buffer_.data() + 1;
  m_ = buffer_.data() + stride;
  kernels_ = kernels;
  insertKernels_ = chosenInsertKernels();
}

void BatchPrefix::clear() {
  k_ = 0;
  std::fill(members_.begin(), members_.end(), 0);
}

/* A small batch: sorted by insertion, each new rank's old place (the
 * members of lower rank) by binary search on the old arrays. */
void BatchPrefix::placeFew(const int *ranks, int d) {
  int *r = newRank_.data();
  for (int j = 0; j < d; ++j) {
    int i = j;
    for (; i > 0 && r[i - 1] > ranks[j]; --i) r[i] = r[i - 1];
    r[i] = ranks[j];
  }
  double added = 0.0;
  for (int j = 0; j < d; ++j) {
    /* Without data-dependent branches, as PrefixScorer's (rank i is m_[i] +
     * i + 1): a mispredicted step costs more than the search. */
    const double below = (double)r[j] - 1.0;
    int p = 0, len = k_;
    while (len > 1) {
      const int half = len >> 1;
      p = (m_[p + half - 1] + (double)(p + half - 1) < below) ? p + half : p;
      len -= half;
    }
    if (len == 1) p += (m_[p] + (double)p < below) ? 1 : 0;
    newPlace_[j] = p;
    members_[(r[j] - 1) >> 6] |= 1ULL << ((r[j] - 1) & 63);
    added += units_[r[j] - 1];
    newCum_[j] = added;
  }
}

/* The batch's ranks into the bit set fresh_ (bit r - 1 for rank r). */
void BatchPrefix::markFresh(const int *ranks, int d) {
  for (int j = 0; j < d; ++j) fresh_[(ranks[j] - 1) >> 6] |= 1ULL << ((ranks[j] - 1) & 63);
}

/* A large batch: marked in a bit set and read off in rank order, each new
 * rank's old place counted from the members' bit set. */
void BatchPrefix::placeMany(const int *ranks, int d) {
  markFresh(ranks, d);
  kernels_.read(members_.data(), fresh_.data(), (int)fresh_.size(), units_, newRank_.data(),
                newPlace_.data(), newCum_.data());
}

void BatchPrefix::add(const int *ranks, int d, double *hi, double *lo, double *nr) {
  double total, up, down;
  if (d == 1) {
    /* One rank: the insertion prefix's pass, which moves and scores in one
     * sweep, on the same exact sums. */
    placeFew(ranks, 1);
    const int p = newPlace_[0], k = k_ + 1;
    const double w = units_[ranks[0] - 1];
    total = (k_ > 0 ? s_[k_ - 1] : 0.0) + w;
    const double c = n_ > k ? total / (double)(n_ - k) : 0.0;
    insertKernels_.scored(s_, m_, k_, p, w, (double)(ranks[0] - 1 - p), c, &up, &down);
    k_ = k;
  } else {
    /* Moving the old members costs little a member but a mispredicted
     * branch a new one: for a batch large against the prefix, the arrays
     * are rebuilt from the bit sets instead. Reading off the bit set costs
     * n / 64 words; a binary search per rank is cheaper for a few. All give
     * the same arrays. */
    if ((long long)d * 8 > (long long)k_) {
      markFresh(ranks, d);
      kernels_.rebuild(members_.data(), fresh_.data(), (int)fresh_.size(), units_, s_, m_);
    } else {
      if ((long long)d * 512 <= (long long)n_) {
        placeFew(ranks, d);
      } else {
        placeMany(ranks, d);
      }
      kernels_.insert(s_, m_, k_, newRank_.data(), newPlace_.data(), newCum_.data(), d);
    }
    k_ += d;
    const int k = k_;
    total = s_[k - 1];
    /* A set of every rank has no misses: c is then 0, not NR / 0. */
    const double c = n_ > k ? total / (double)(n_ - k) : 0.0;
    kernels_.score(s_, m_, k, c, &up, &down);
  }
  /* NR = 0 leaves the score undefined, as in the other scorers. */
  *hi = up / total;
  *lo = down / total;
  *nr = total;
}

void BatchPrefix::scoreOnWeights(const double *weights, double *hi, double *lo) {
  const int k = k_;
  double *s = scratch_.data() + 1, *m = s + k;
  s[-1] = 0.0;
  double sum = 0.0;
  for (int i = 0; i < k; ++i) {
    const int r = (int)m_[i] + i + 1;
    sum += std::fabs(weights[r - 1]);
    s[i] = sum;
    m[i] = m_[i];
  }
  const double c = n_ > k ? sum / (double)(n_ - k) : 0.0;
  double up, down;
  kernels_.score(s, m, k, c, &up, &down);
  *hi = up / sum;
  *lo = down / sum;
}

void BatchPrefix::ranks(int *out) const {
  for (int i = 0; i < k_; ++i) out[i] = (int)m_[i] + i + 1;
}
