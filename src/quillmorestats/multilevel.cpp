#include "multilevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine.h"
#include "null.h"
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
 * ES (all members with statistic 0) ranks below every score. The ES is the
 * one scoreAtMembers() gives, to the bit: `mag` holds the magnitudes of the
 * statistics, whose magnitudes are themselves. */
inline double sideScore(const double *mag, int n, const int *ranks, int k,
                        const double *missTable, double side) {
  const SetExtremes x = extremesAtMembers(mag, n, ranks, k, missTable);
  if (std::isnan(x.hi)) return -INFINITY;
  return side * (pickPeak(x.hi, x.iMax, x.lo, x.iMin) == x.iMax ? x.hi : x.lo);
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

/* A uniformly random k-subset of 1..n (2k <= n) into out, ascending:
 * distinct ranks by rejection, marked in the all-clear bit set `seen`, then
 * read off in order, which clears the set again. */
void drawSparse(int n, int k, Rng &rng, uint64_t *seen, int *out) {
  for (int drawn = 0; drawn < k;) {
    const int r = 1 + (int)rng.below((uint32_t)n);
    uint64_t &word = seen[r >> 6];
    const uint64_t bit = (uint64_t)1 << (r & 63);
    if (!(word & bit)) {
      word |= bit;
      ++drawn;
    }
  }
  int o = 0;
  for (int w = 0; o < k; ++w) {
    uint64_t word = seen[w];
    seen[w] = 0;
    while (word) {
      out[o++] = (w << 6) + __builtin_ctzll(word);
      word &= word - 1;
    }
  }
}

/* Rough costs in ns, to choose between fresh draws and chains for a level
 * (bench/README.md): a draw and its scoring, and a chain's proposal. */
inline double drawCost(int n, int k) { return 40.0 + 12.0 * k + 0.5 * n / 64.0; }
inline double proposalCost(int k) { return 60.0 + 0.4 * k; }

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


/* The incremental scorer.
 *
 * Error: with weights off by at most 2^-52 T each (below), every S_i and NR
 * is within 2^-52 k T of its real value, so S_i / NR within 2^-51 k T / NR
 * (u = 2^-53: 4 k u T / NR); c = NR / (n - k), the product c M_i, the
 * difference and the division by NR add at most about 6 u. The exact scorer
 * is within (n + 3k + 2) u of the real score, so the two differ by at most
 * about (4 k T / NR + n + 3k + 8) u <= (4 k T / NR + 5 n) u, within
 * nullTolerance(n) = 20 n u whenever NR / k >= T / (3.75 n): unless the
 * subset's weights average less than T / (3.75 n), a tiny fraction of the
 * largest ones (T / k on average) when k << n. The tolerance then lets a
 * score equal to |e| in exact arithmetic reach it, as in the null.
 *
 * The integer weights of size k: round(|stat| * 2^p), with 2^p the largest
 * power of two for which the k largest magnitudes sum to at most 2^52. Any
 * k of the rounded weights then sum to less than 2^53 (each rounds up by at
 * most 1/2), so every S is an exact sum in binary64, in any order. Integer
 * statistics stay exact; in general each weight is off by at most
 * 2^-p / 2 < 2^-52 T, T the sum of the k largest magnitudes. */
void fillWeights(const double *mag, int n, int k, MultilevelWorkspace &work) {
  if (work.sortedMag.empty()) {
    work.sortedMag.assign(mag, mag + n);
    std::sort(work.sortedMag.begin(), work.sortedMag.end(), [](double x, double y) { return x > y; });
  }
  double top = 0.0;
  for (int i = 0; i < k; ++i) top += work.sortedMag[i];
  work.weights.resize(n);
  if (!(top > 0)) {
    std::fill(work.weights.begin(), work.weights.end(), 0.0);
  } else {
    int e;
    std::frexp(top, &e);  /* top = f 2^e, f in [0.5, 1): top 2^(52 - e) in [2^51, 2^52) */
    for (int i = 0; i < n; ++i) work.weights[i] = std::round(std::ldexp(mag[i], 52 - e));
  }
  work.weightSize = k;
}

/* The incremental scorer's state for one subset: S (cumulative integer
 * weights) and M (misses) of its members in rank order, S[-1] = 0. */
struct ChainState {
  double *s, *m;
};

/* Builds the state of the ascending ranks r. */
inline void buildState(const double *weights, const int *r, int k, ChainState st) {
  double sum = 0.0;
  for (int i = 0; i < k; ++i) {
    sum += weights[r[i] - 1];
    st.s[i] = sum;
    st.m[i] = (double)(r[i] - 1 - i);
  }
}

/* What the incremental scorer needs besides the state. */
struct Scorer {
  const double *mag;     /* the magnitudes, for the exact tie-break */
  const double *weights; /* the integer weights of this size */
  const double *missTable;
  int n, k;
  double side, tol;
  SwapKernel kernel;
  int *ranks;            /* scratch for the exact tie-break */
};

/* The side's score from the extremes of a proposal whose state is st: the
 * extreme of greatest magnitude over NR, signed; when |hi| and |lo| lie
 * within the tolerance, the exact scorer picks between them by its rules
 * (first rank on a tie), so that the incremental score follows the exact
 * one's side whenever it matters. NR = 0 (all weights 0) has no score. */
inline double pickScore(const Scorer &sc, double hi, double lo, double nr, ChainState st) {
  if (!(nr > 0)) return -INFINITY;
  const double gap = hi + lo, room = sc.tol * nr;
  if (gap > room) return sc.side * (hi / nr);
  if (gap < -room) return sc.side * (lo / nr);
  for (int i = 0; i < sc.k; ++i) sc.ranks[i] = (int)st.m[i] + i + 1;
  return sideScore(sc.mag, sc.n, sc.ranks, sc.k, sc.missTable, sc.side);
}

/* The score of the subset in state `from` (built by buildState), through
 * the same pass as every proposal: a swap of its last member for itself,
 * written to `to`. */
inline double stateScore(const Scorer &sc, ChainState from, ChainState to) {
  const int k = sc.k, last = k - 1;
  const double nr = from.s[last];
  const double c = nr / (double)(sc.n - k);
  const double q = from.s[last] - (last > 0 ? from.s[last - 1] : 0.0);
  double hi, lo;
  sc.kernel(from.s, from.m, to.s, to.m, k, last, last, q, q, from.m[last], c, &hi, &lo);
  return pickScore(sc, hi, lo, nr, to);
}

/* The first index whose misses exceed j (k when none do): the members
 * before it are those of rank below the j-th (0-based) non-member, which
 * is rank j + 1 + that index. A binary search without data-dependent
 * branches (the answer lies in base..base + len; k >= 1), since the
 * branches of an ordinary one are unpredictable here. */
inline int missesAbove(const double *m, int k, int j) {
  const double x = (double)j;
  int base = 0, len = k;
  while (len > 1) {
    const int half = len >> 1;
    base = m[base + half - 1] <= x ? base + half : base;
    len -= half;
  }
  return base + (m[base] <= x ? 1 : 0);
}

/* Accepted swaps per subset and level: at least minMoves, and a quarter of
 * the members for sets larger than 4 * minMoves. */
const int minMoves = 100;

}  // namespace

long long multilevelMoves(double moves, int k) {
  /* With fewer, copies of one parent stay measurably correlated on real data
   * (bench/README.md): 18 Gene Ontology sets with tails of 7e-5 to 1e-3
   * spread 1.40, 1.17 and 1.08 times log2err with 50, 100 and 200 swaps and
   * chains on every level, 1.09, 1.02 and 0.96 with fresh draws for the
   * first levels; at tails below 1e-8, sets of 100 to 500 members spread
   * 1.06 to 1.07 times log2err with 100 swaps and 0.95 to 1.02 with 200,
   * sets of 20 to 99 members 1.05 and 1.03: every size takes 100, half the
   * time of 200 for a spread some 5% above log2err. */
  const double perLevel = std::max((double)minMoves, k / 4.0);
  return std::max(1LL, (long long)std::ceil(moves * perLevel));
}

void multilevelTail(const double *mag, int n, int k, const double *es, int count,
                    const MultilevelSettings &settings, Rng &rng, MultilevelWorkspace &work,
                    MultilevelResult *out) {
  /* The run so far, copied into out[j] when set j's score is resolved. */
  MultilevelResult result;
  for (int j = 0; j < count; ++j) out[j] = result;
  if (count == 0) return;
  if (k >= n) {
    /* One subset only: the observed one. */
    for (int j = 0; j < count; ++j) out[j].log2p = 0;
    return;
  }

  const int size = settings.sampleSize;
  const int half = size / 2;  /* m: kept at every level */
  const double side = es[0] < 0 ? -1.0 : 1.0;
  /* A score within the tolerance of |e| reaches it: the incremental scores
   * and the exact observed one differ by rounding (see the scorer above).
   * The sets' thresholds are met in increasing order. */
  const double tol = nullTolerance(n);
  work.targets.resize(count);
  int *targets = work.targets.data();
  for (int j = 0; j < count; ++j) targets[j] = j;
  std::sort(targets, targets + count, [&](int a, int b) { return es[a] * side < es[b] * side; });
  int resolved = 0;
  /* Each level keeps m of the n subsets, and the tail estimate is
   * (m / n)^levels * (share of the sample reaching |e|): with the factor
   * m / n, not its mean 1/2 over a fixed level, the estimate is unbiased
   * whatever the number of levels the run happens to need (the halving
   * factor overestimates by (1 + 1/(2m))^levels, a factor 1.8 at 60 levels
   * for n = 101). The floor: levels after which (m / n)^(levels + 1) <= eps. */
  const double log2Keep = std::log2((double)half / size);
  const int floorLevels = (int)std::ceil(std::log2(settings.eps) / log2Keep);
  const bool exact = settings.exact;

  if ((int)work.perm.size() != n) {
    work.perm.resize(n);
    for (int i = 0; i < n; ++i) work.perm[i] = i + 1;
  }
  if (work.tableSize != k) {
    work.missTable.resize((size_t)n + 1);
    fillMissTable(n, k, work.missTable.data());
    work.tableSize = k;
  }
  if (!exact && work.weightSize != k) fillWeights(mag, n, k, work);
  const double *missTable = work.missTable.data();
  work.ranks.resize((size_t)size * k);
  work.spare.resize((size_t)size * k);
  work.score.resize(size);
  work.u.resize(size);
  work.spareScore.resize(size);
  work.spareU.resize(size);
  work.order.resize(size);
  work.chainRanks.resize(k);
  int *ranks = work.ranks.data();
  double *score = work.score.data();
  double *u = work.u.data();

  /* The chain's two states (current, proposal), four arrays in one buffer,
   * each S with a 0 before it, 320 bytes more than a multiple of 4 KiB
   * apart: loads from one and stores to another at the same offset would
   * otherwise alias in the processor's store buffer and stall. */
  const size_t room = (size_t)k + 1;
  const size_t stride = ((room * sizeof(double) + 4095) / 4096) * 512 + 40;
  work.chain.assign(4 * stride, 0.0);
  ChainState cur = {work.chain.data() + 1, work.chain.data() + stride};
  ChainState prop = {work.chain.data() + 2 * stride + 1, work.chain.data() + 3 * stride};
  Scorer sc = {mag, work.weights.data(), missTable, n, k, side, tol, swapKernel(),
               work.chainRanks.data()};

  /* A fresh uniformly random subset into r, scored as every subset is. */
  work.drawn.assign(((size_t)n >> 6) + 1, 0);
  auto drawScored = [&](int *r) {
    if (2 * k <= n) drawSparse(n, k, rng, work.drawn.data(), r);
    else drawSubset(n, k, rng, work.perm, r);
    if (exact) return sideScore(mag, n, r, k, missTable, side);
    buildState(sc.weights, r, k, cur);
    return stateScore(sc, cur, prop);
  };
  for (int i = 0; i < size; ++i) {
    score[i] = drawScored(ranks + (size_t)i * k);
    u[i] = rng.uniform();
  }

  const long long moves = multilevelMoves(settings.moves, k);
  const long long maxSteps = std::max(8 * moves, (long long)settings.maxWork / k);
  double acceptance = 0.5;  /* of the previous level; a guess for the first */
  const double nonMembers = (double)(n - k);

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

    for (; resolved < count; ++resolved) {
      const int j = targets[resolved];
      const double threshold = side * es[j] - tol;
      if (!(level.score >= threshold)) break;
      int reached = 0;
      for (int i = 0; i < size; ++i) reached += score[i] >= threshold;
      out[j] = result;
      out[j].log2p = result.levels * log2Keep + std::log2((double)reached / size);
    }
    if (resolved == count) return;
    if (result.levels + 1 >= floorLevels) {
      for (; resolved < count; ++resolved) {
        const int j = targets[resolved];
        out[j] = result;
        out[j].atFloor = true;
        out[j].log2p = std::log2(settings.eps);
      }
      return;
    }

    /* Keep the m above the level, in index order; a kept pair equal to the
     * level means copies that never moved apart. */
    std::sort(order, order + half);
    for (int j = 0; j < half; ++j)
      if (!above(score[order[j]], u[order[j]], level)) result.atBound = true;
    int *next = work.spare.data();
    double *nextScore = work.spareScore.data();
    double *nextU = work.spareU.data();
    /* Subset `parent` of this sample as subset i of the next. */
    auto place = [&](int i, int parent) {
      std::memcpy(next + (size_t)i * k, ranks + (size_t)parent * k, sizeof(int) * (size_t)k);
      nextScore[i] = score[parent];
      nextU[i] = u[parent];
    };
    /* Proposals per subset for a level of chains: enough for `moves`
     * accepted moves at the previous level's acceptance rate, within the
     * bounds. The region above the level only shrinks, so after a level
     * without a single accepted move more proposals would be wasted: the
     * least is made. */
    long long steps = settings.minSteps;
    if (acceptance > 0) {
      const double wanted = std::ceil((double)moves / acceptance);
      steps = wanted > (double)maxSteps ? maxSteps
              : std::max((long long)wanted, (long long)settings.minSteps);
    }

    /* While the region above the level is likely, fresh random subsets
     * above it are cheaper than chains and exactly what the chains
     * approximate: the m kept are independent draws above the level already
     * (the order is continuous), so n - m fresh draws above it, by
     * rejection, make an independent sample of the law above the level.
     * Chosen when the expected draws cost less than the chains would
     * (drawCost), within a cap of four times the expected draws and of the
     * chains' proposals, so that the bound on a level's work holds. */
    const double pAbove = std::pow((double)half / size, result.levels + 1);
    const double expectedDraws = (size - half) / pAbove;
    bool direct = settings.freshDraws &&
                  expectedDraws * drawCost(n, k) < (double)size * (double)steps * proposalCost(k);
    if (direct) {
      const double cap = std::min(4 * expectedDraws + 1000, (double)size * (double)steps);
      int filled = 0;
      for (; filled < half; ++filled) place(filled, order[filled]);
      double draws = 0;
      while (filled < size && draws < cap) {
        if (runStopRequested()) return;
        int *r = next + (size_t)filled * k;
        const double s2 = drawScored(r);
        const double v2 = rng.uniform();
        draws += 1;
        if (above(s2, v2, level)) {
          nextScore[filled] = s2;
          nextU[filled] = v2;
          ++filled;
        }
      }
      result.steps += draws;
      direct = filled == size;  /* at the cap: chains after all */
    }
    if (!direct) {
      const int extra = (int)rng.below((uint32_t)half);
      for (int i = 0; i < size; ++i) place(i, order[i < 2 * half ? i % half : extra]);
    }
    work.ranks.swap(work.spare);
    work.score.swap(work.spareScore);
    work.u.swap(work.spareU);
    ranks = work.ranks.data();
    score = work.score.data();
    u = work.u.data();
    if (direct) {
      ++result.levels;
      continue;
    }

    long long accepted = 0;
    for (int i = 0; i < size; ++i) {
      if (runStopRequested()) return;
      int *r = ranks + (size_t)i * k;
      double s = score[i], v = u[i];
      if (exact) {
        for (long long t = 0; t < steps; ++t) {
          const int out = (int)rng.below((uint32_t)k);
          const int old = r[out];
          const int q = nonMember(r, k, (int)rng.below((uint32_t)(n - k)));
          const int at = replaceMember(r, k, out, q);
          const double s2 = sideScore(mag, n, r, k, missTable, side);
          const double v2 = rng.uniform();
          if (above(s2, v2, level)) {
            s = s2;
            v = v2;
            ++accepted;
          } else {
            replaceMember(r, k, at, old);
          }
        }
      } else {
        /* Swap member a for the j-th non-member x: S and M change by
         * constants over the segments between a and x's new index b and
         * after both (multilevel_swap_pass.h), and the proposal's state is
         * written next to the current one, which it replaces if accepted. */
        buildState(sc.weights, r, k, cur);
        for (long long t = 0; t < steps; ++t) {
          const int a = (int)rng.below((uint32_t)k);
          const int j = (int)rng.below((uint32_t)(n - k));
          const int below = missesAbove(cur.m, k, j);
          const int x = j + 1 + below;
          const int b = below - (a < below ? 1 : 0);
          const double qa = sc.weights[(int)cur.m[a] + a], qx = sc.weights[x - 1];
          const double nr = cur.s[k - 1] + (qx - qa);
          double hi, lo;
          sc.kernel(cur.s, cur.m, prop.s, prop.m, k, a, b, qa, qx, (double)(x - 1 - b),
                    nr / nonMembers, &hi, &lo);
          const double s2 = pickScore(sc, hi, lo, nr, prop);
          const double v2 = rng.uniform();
          if (above(s2, v2, level)) {
            std::swap(cur, prop);
            s = s2;
            v = v2;
            ++accepted;
          }
        }
        for (int j = 0; j < k; ++j) r[j] = (int)cur.m[j] + j + 1;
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
