#include "multilevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine.h"
#include "parallel.h"

namespace {

/* A point of the sample in the order the levels use: by score, then by the
 * attached uniform. */
struct Pair {
  double score;
  double u;
};

inline bool above(double score, double u, const Pair &level) {
  return score > level.score || (score == level.score && u > level.u);
}

/* The side's score of a subset: the signed ES, or its negation; an undefined
 * ES (all members with statistic 0) ranks below every score.
 *
 * The ES is the one scoreAtMembers() gives, to the bit: the same operations
 * in the same order (NR summed in rank order, each hit increment
 * magnitude / NR added to the running hit sum, the same miss table, the same
 * peak rule). It skips the leading edge, reads the magnitudes from `mag`
 * (kernelAbsolute of every statistic, computed once) and inlines what
 * scoreAtMembers calls in other translation units, which more than halves
 * the cost of a chain step. */
inline double sideScore(const double *mag, int n, const int *ranks, int k,
                        const double *missTable, double side) {
  double nr = 0.0;
  for (int i = 0; i < k; ++i) nr = nr + mag[ranks[i] - 1];
  double hit, hi, lo;
  int iMax = 1, iMin = 1;
  int i = 0;
  if (ranks[0] == 1) {
    /* Rank 1 is a member: the running score starts at its increment. */
    hit = mag[0] / nr;
    hi = lo = hit - missTable[0];
    i = 1;
  } else {
    hit = 0.0;
    hi = lo = 0.0 - missTable[1];
  }
  for (; i < k; ++i) {
    const int r = ranks[i];
    const double misses = missTable[r - 1 - i];
    const double before = hit;
    hit = mag[r - 1] / nr + hit;
    if (r > 1) {
      const double down = before - misses;
      if (down < lo) { lo = down; iMin = r - 1; }
    }
    const double up = hit - misses;
    if (up > hi) { hi = up; iMax = r; }
  }
  const double last = hit - missTable[n - k];
  if (std::isnan(last)) return -INFINITY;
  if (last < lo) { lo = last; iMin = n; }
  const double es = pickPeak(hi, iMax, lo, iMin) == iMax ? hi : lo;
  return side * es;
}

/* The same score through scoreAtMembers(), leading edge and all: the
 * reference the benchmark compares the inlined scorer with. */
inline double sideScoreGeneric(const double *stats, int n, const int *ranks, int k,
                               const double *missTable, double side) {
  const double es = scoreAtMembers(stats, n, ranks, k, missTable).es;
  return std::isnan(es) ? -INFINITY : side * es;
}

/* A uniformly random k-subset of 1..n into out, ascending: a partial
 * Fisher-Yates shuffle of perm (which holds 1..n in order), undone afterwards
 * so that every draw starts from the same perm. */
void drawSubset(int n, int k, Rng &rng, std::vector<int> &perm, int *out) {
  for (int i = 0; i < k; ++i) {
    const int j = i + (int)rng.below((uint32_t)(n - i));
    std::swap(perm[i], perm[j]);
    out[i] = j;  /* remember the swap */
  }
  /* out[i] holds the position swapped into i. Undo the swaps in reverse
   * order, reading member i just before its own swap is undone (later swaps
   * touch positions above i only). */
  for (int i = k - 1; i >= 0; --i) {
    const int j = out[i];
    out[i] = perm[i];
    std::swap(perm[i], perm[j]);
  }
  std::sort(out, out + k);
}

/* The j-th (0-based) rank of 1..n that is not among the ascending ranks r:
 * the non-members before r[idx] number r[idx] - 1 - idx, which never
 * decreases with idx, so a binary search finds the first member with more
 * than j non-members before it. */
inline int nonMember(const int *r, int k, int j) {
  int lo = 0, hi = k;
  while (lo < hi) {
    const int mid = (lo + hi) >> 1;
    if (r[mid] - 1 - mid > j) hi = mid; else lo = mid + 1;
  }
  return j + 1 + lo;
}

/* Replaces member i of the ascending ranks r by the non-member q, keeping r
 * ascending; returns the index q now has. Applied to that index and the old
 * rank it undoes itself. */
inline int replaceMember(int *r, int k, int i, int q) {
  const int pos = (int)(std::lower_bound(r, r + k, q) - r);
  if (pos > i) {
    std::memmove(r + i, r + i + 1, sizeof(int) * (size_t)(pos - 1 - i));
    r[pos - 1] = q;
    return pos - 1;
  }
  std::memmove(r + pos + 1, r + pos, sizeof(int) * (size_t)(i - pos));
  r[pos] = q;
  return pos;
}

}  // namespace

MultilevelResult multilevelTail(const double *mag, int n, int k, double es,
                                const MultilevelSettings &settings, Rng &rng,
                                MultilevelWorkspace &work) {
  MultilevelResult result;
  result.log2p = NAN;
  result.levels = 0;
  result.atFloor = false;
  result.atBound = false;
  result.steps = 0;
  if (std::isnan(es)) return result;
  if (k >= n) {
    /* One subset only: the observed one. */
    result.log2p = 0;
    return result;
  }

  const int size = settings.sampleSize;
  const int half = size / 2;  /* m: kept at every level */
  const double side = es < 0 ? -1.0 : 1.0;
  const double target = side * es;
  /* Levels after which 2^-(levels + 1) <= eps: the floor. */
  const int floorLevels = (int)std::ceil(-std::log2(settings.eps));

  if ((int)work.perm.size() != n) {
    work.perm.resize(n);
    for (int i = 0; i < n; ++i) work.perm[i] = i + 1;
  }
  if (work.tableSize != k) {
    work.missTable.resize((size_t)n + 1);
    fillMissTable(n, k, work.missTable.data());
    work.tableSize = k;
  }
  const double *missTable = work.missTable.data();
  work.ranks.resize((size_t)size * k);
  work.spare.resize((size_t)size * k);
  work.score.resize(size);
  work.u.resize(size);
  work.spareScore.resize(size);
  work.spareU.resize(size);
  work.order.resize(size);
  int *ranks = work.ranks.data();
  double *score = work.score.data();
  double *u = work.u.data();

  for (int i = 0; i < size; ++i) {
    int *r = ranks + (size_t)i * k;
    drawSubset(n, k, rng, work.perm, r);
    score[i] = sideScore(mag, n, r, k, missTable, side);
    u[i] = rng.uniform();
  }

  const long long moves = (long long)std::ceil(settings.movesPerMember * k);
  const long long maxSteps = std::max(8 * moves, (long long)settings.maxWork / k);
  double acceptance = 0.5;  /* of the previous level; a guess for the first */

  for (;;) {
    /* The median pair: the (m + 1)-th largest. The order is total (ties of
     * the pair broken by index), so the kept subsets do not depend on how
     * nth_element permutes. */
    int *order = work.order.data();
    for (int i = 0; i < size; ++i) order[i] = i;
    auto before = [&](int a, int b) {
      if (score[a] != score[b]) return score[a] > score[b];
      if (u[a] != u[b]) return u[a] > u[b];
      return a < b;
    };
    std::nth_element(order, order + half, order + size, before);
    const Pair level = {score[order[half]], u[order[half]]};

    if (level.score >= target) {
      int count = 0;
      for (int i = 0; i < size; ++i) count += score[i] >= target;
      result.log2p = -(double)result.levels + std::log2((double)count / size);
      return result;
    }
    if (result.levels + 1 >= floorLevels) {
      result.atFloor = true;
      result.log2p = std::log2(settings.eps);
      return result;
    }

    /* Keep the m above the level, in index order; a kept pair equal to the
     * level means copies that never moved apart. */
    std::sort(order, order + half);
    for (int j = 0; j < half; ++j)
      if (!above(score[order[j]], u[order[j]], level)) result.atBound = true;
    int *next = work.spare.data();
    double *nextScore = work.spareScore.data();
    double *nextU = work.spareU.data();
    const int extra = (int)rng.below((uint32_t)half);
    for (int i = 0; i < size; ++i) {
      const int parent = order[i < 2 * half ? i % half : extra];
      std::memcpy(next + (size_t)i * k, ranks + (size_t)parent * k, sizeof(int) * (size_t)k);
      nextScore[i] = score[parent];
      nextU[i] = u[parent];
    }
    work.ranks.swap(work.spare);
    work.score.swap(work.spareScore);
    work.u.swap(work.spareU);
    ranks = work.ranks.data();
    score = work.score.data();
    u = work.u.data();

    /* Proposals per subset: enough for `moves` accepted moves at the
     * previous level's acceptance rate, within the bounds. The region above
     * the level only shrinks, so after a level without a single accepted
     * move more proposals would be wasted: the least is made. */
    long long steps = settings.minSteps;
    if (acceptance > 0) {
      const double wanted = std::ceil((double)moves / acceptance);
      steps = wanted > (double)maxSteps ? maxSteps
              : std::max((long long)wanted, (long long)settings.minSteps);
    }

    long long accepted = 0;
    for (int i = 0; i < size; ++i) {
      if (runStopRequested()) return result;
      int *r = ranks + (size_t)i * k;
      double s = score[i], v = u[i];
      for (long long t = 0; t < steps; ++t) {
        const int out = (int)rng.below((uint32_t)k);
        const int old = r[out];
        const int q = nonMember(r, k, (int)rng.below((uint32_t)(n - k)));
        const int at = replaceMember(r, k, out, q);
        const double s2 = settings.stats != nullptr
                                ? sideScoreGeneric(settings.stats, n, r, k, missTable, side)
                                : sideScore(mag, n, r, k, missTable, side);
        const double v2 = rng.uniform();
        if (above(s2, v2, level)) {
          s = s2;
          v = v2;
          ++accepted;
        } else {
          replaceMember(r, k, at, old);
        }
      }
      /* A fresh uniform for the subset where it stands, kept if the pair
       * stays above the level: the same invariant law, and copies that never
       * moved still part, so that no two pairs of the sample are equal. */
      const double v2 = rng.uniform();
      if (above(s, v2, level)) v = v2;
      score[i] = s;
      u[i] = v;
    }
    result.steps += (double)steps * size;
    acceptance = (double)accepted / ((double)steps * size);
    /* Fewer accepted moves than subsets: many are still copies of their
     * parents, and the levels above are not independent halvings. */
    if (accepted < size) result.atBound = true;
    ++result.levels;
  }
}
