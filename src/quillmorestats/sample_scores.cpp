#include "sample_scores.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "engine.h"
#include "label_rank.h"
#include "simd_vector.h"

namespace {

/* Sets in contiguous chunks, each with its own gene-to-set index, so that a
 * task (one sample, one chunk) walks the sample's ranking once and touches
 * only its chunk's sets. */
struct Chunk {
  int firstSet, nSets;
  std::vector<int> geneFirst; /* chunk sets of gene g (0-based): */
  std::vector<int> geneSets;  /* geneSets[geneFirst[g]..geneFirst[g + 1]), local */
};

/* The shared, read-only part of a run. */
struct Shared {
  std::vector<Chunk> chunks;
  std::vector<double> weight; /* weight[q]: rankWeight(q, alpha), q in 0..2n */
};

/* Two doubles worked on lane by lane: a set's two compensated sums step
 * together, in one SSE2 or NEON instruction each, each lane doing the
 * binary64 operation the scalar code would. */
typedef Vec<2>::type Lanes2;

/* A set's sums in one sample, each double one with its rounding errors
 * (TwoSum, and the exact products w d), so that each is nearly exact
 * whatever the number of members: lane 0 of w, lane 1 of w d. */
struct SetSums {
  Lanes2 sum, error;
  long long twiceRanks;        /* of 2 d, exact */
  long long found;             /* members measured */
};

/* Per-worker work space. */
struct Worker {
  std::vector<double> values, rankedValues;
  std::vector<int> geneOf, order, sortCounts, rankedGenes;
  std::vector<uint64_t> sortWork;
  std::vector<SetSums> sums; /* per set of a chunk */
  Worker(int n, int maxChunk)
      : values(n), rankedValues(n), geneOf(n), order(n), sortCounts(rankPasses << rankDigitBits),
        rankedGenes(n),
        sortWork(4 * (size_t)n), sums(maxChunk) {}
};

/* Double-double numbers (hi + lo, |lo| <= ulp(hi) / 2) for the last steps
 * of a score, where its terms cancel. */
struct Pair {
  double hi, lo;
};

inline Pair normalized(double hi, double lo) {
  const double s = hi + lo;
  return Pair{s, lo - (s - hi)};
}

/* a * b exactly, as hi + lo: Dekker's product with Veltkamp's split (exact
 * only without contraction into a multiply-add, which engine.h rules out). */
inline Pair exactProduct(double a, double b) {
  const double splitter = 134217729.0; /* 2^27 + 1 */
  const double p = a * b;
  const double ta = splitter * a, tb = splitter * b;
  const double ah = ta - (ta - a), al = a - ah;
  const double bh = tb - (tb - b), bl = b - bh;
  return Pair{p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

inline Pair times(const Pair &a, double b) {
  const Pair p = exactProduct(a.hi, b);
  return normalized(p.hi, p.lo + a.lo * b);
}

inline Pair plus(const Pair &a, const Pair &b) {
  const double s = a.hi + b.hi;
  const double v = s - a.hi;
  return normalized(s, ((a.hi - (s - v)) + (b.hi - v)) + (a.lo + b.lo));
}

/* a / b rounded to a double. */
inline double quotient(const Pair &a, const Pair &b) {
  const double q = a.hi / b.hi;
  const Pair p = exactProduct(q, b.hi);
  return q + ((((a.hi - p.hi) - p.lo) + a.lo) - q * b.lo) / b.hi;
}

/* Chunks of about equal numbers of members; more of them than one when
 * there are too few samples to keep every thread busy. How the sets are cut
 * changes no score. */
void cutChunks(const SampleScoresInput &in, std::vector<Chunk> &chunks) {
  long long total = 0;
  for (int s = 0; s < in.nSets; ++s) total += in.sizes[s];
  int wanted = 1;
  if (in.nSamples < 4 * in.threads)
    wanted = std::min(in.nSets, (4 * in.threads + in.nSamples - 1) / in.nSamples);
  wanted = std::max(wanted, 1);
  long long seen = 0;
  int first = 0;
  for (int s = 0; s < in.nSets; ++s) {
    seen += in.sizes[s];
    const int made = (int)chunks.size();
    if (s == in.nSets - 1 || seen * wanted >= total * (made + 1)) {
      chunks.emplace_back();
      chunks.back().firstSet = first;
      chunks.back().nSets = s + 1 - first;
      first = s + 1;
    }
  }
}

void indexChunk(const SampleScoresInput &in, Chunk &chunk) {
  const int n = in.nGenes;
  chunk.geneFirst.assign((size_t)n + 1, 0);
  const int last = chunk.firstSet + chunk.nSets;
  for (int s = chunk.firstSet; s < last; ++s)
    for (int i = 0; i < in.sizes[s]; ++i) ++chunk.geneFirst[in.genes[in.starts[s] + i]];
  for (int g = 0; g < n; ++g) chunk.geneFirst[g + 1] += chunk.geneFirst[g];
  chunk.geneSets.resize(chunk.geneFirst[n]);
  std::vector<int> at(chunk.geneFirst.begin(), chunk.geneFirst.end() - 1);
  for (int s = chunk.firstSet; s < last; ++s)
    for (int i = 0; i < in.sizes[s]; ++i)
      chunk.geneSets[at[in.genes[in.starts[s] + i] - 1]++] = s - chunk.firstSet;
}

/* order: the n values by decreasing value, ties in index order, the order
 * rankByMetric() gives, in half its passes: a stable radix sort on the top
 * 33 bits of the keys (three passes of 11 bits), then the runs of keys that
 * share those bits, rare in measured data unless the values are equal, put
 * in the order of the whole key. Returns false, with order unset, when such
 * a run is long and out of order. */
bool sortByTopBits(const double *values, int n, uint64_t *work, int *counts, int *order) {
  uint64_t *keys = work, *keys2 = work + n;
  uint64_t *genes = work + 2 * (size_t)n, *genes2 = work + 3 * (size_t)n;
  const int bits = rankDigitBits, passes = 3, low = 64 - passes * bits, buckets = 1 << bits;
  std::fill(counts, counts + (size_t)passes * buckets, 0);
  int *count0 = counts, *count1 = counts + buckets, *count2 = counts + 2 * buckets;
  for (int g = 0; g < n; ++g) {
    const uint64_t key = decreasingKey(values[g]);
    keys[g] = key;
    genes[g] = (uint64_t)g;
    ++count0[(key >> low) & (buckets - 1)];
    ++count1[(key >> (low + bits)) & (buckets - 1)];
    ++count2[key >> (low + 2 * bits)];
  }
  for (int p = 0; p < passes; ++p)
    radixPass(keys, genes, keys2, genes2, counts + (size_t)p * buckets, n, low + p * bits,
              buckets);
  for (int a = 0; a < n;) {
    int b = a + 1;
    bool sorted = true;
    for (; b < n && (keys[b] >> low) == (keys[a] >> low); ++b)
      if (keys[b] < keys[b - 1]) sorted = false;
    if (!sorted) {
      if (b - a > 64) return false;
      /* Insertion by the whole key, stable: equal keys keep index order. */
      for (int i = a + 1; i < b; ++i) {
        const uint64_t key = keys[i], gene = genes[i];
        int at = i;
        for (; at > a && keys[at - 1] > key; --at) {
          keys[at] = keys[at - 1];
          genes[at] = genes[at - 1];
        }
        keys[at] = key;
        genes[at] = gene;
      }
    }
    a = b;
  }
  for (int r = 0; r < n; ++r) order[r] = (int)genes[r];
  return true;
}

/* Sample j's measured genes ranked by decreasing expression, ties in row
 * order: returns their number; rankedGenes[p] is the gene at position p
 * (0-based, top first) and rankedValues[p] its expression, in rank order
 * so that the walk down the ranking reads them in sequence. */
int rankSample(const SampleScoresInput &in, int j, Worker &w) {
  const double *column = in.x + (size_t)j * in.nGenes;
  int measured = 0;
  for (int g = 0; g < in.nGenes; ++g) {
    if (std::isnan(column[g])) continue;
    w.values[measured] = column[g];
    w.geneOf[measured++] = g;
  }
  if (!sortByTopBits(w.values.data(), measured, w.sortWork.data(), w.sortCounts.data(),
                     w.order.data()))
    rankByMetric(w.values.data(), measured, w.sortWork.data(), w.sortCounts.data(),
                 w.order.data());
  for (int p = 0; p < measured; ++p) {
    w.rankedGenes[p] = w.geneOf[w.order[p]];
    w.rankedValues[p] = w.values[w.order[p]];
  }
  return measured;
}

/* The score from a set's sums over n measured genes: the two terms below
 * nearly cancel where the score is near 0, so they are joined in
 * double-double as one fraction, (m sum w d + sum d sum w) / (m sum w),
 * m = n - k, and rounded once: a few units in the last place. NaN for
 * m = 0 (0 / 0). */
double setScore(const SetSums &t, int n, const SampleScoresInput &in) {
  if (t.found == 0) return in.missing;
  const double m = (double)(n - t.found), d = (double)t.twiceRanks * 0.5;
  const Pair weight = normalized(t.sum[0], t.error[0]);
  const Pair centred = normalized(t.sum[1], t.error[1]);
  return quotient(plus(times(centred, m), times(weight, d)), times(weight, m));
}

/* One position's terms to the sums of its gene's sets [from, to): w and
 * w d (TwoSum, lane by lane; then the low part of w d, and 0 to the error
 * of w, which changes no bits: no sum or error here is ever -0). Restricted
 * pointers: the counts would otherwise alias the set lists and make the
 * compiler reload them after each store. */
QM_INLINE void addTerms(const int *__restrict from, const int *__restrict to, const Lanes2 &x,
                        const Lanes2 &low, long long twiceCentred, SetSums *__restrict sums) {
  for (; from < to; ++from) {
    SetSums &t = sums[*from];
    const Lanes2 s = t.sum + x;
    const Lanes2 b = s - t.sum;
    t.error = (t.error + ((t.sum - (s - b)) + (x - b))) + low;
    t.sum = s;
    t.twiceRanks += twiceCentred;
    ++t.found;
  }
}

/* One sample, one chunk. With d = r - (n + 1) / 2 the rank centred on the
 * middle, the sum of the running score over the n positions is
 *   sum_i w_i r_i / sum_i w_i - (sum of the other genes' r) / (n - k)
 *     = sum_i w_i d_i / sum_i w_i + sum_i d_i / (n - k),
 * whose two terms are of the size of the score rather than of n / 2, so
 * that scores near 0 keep their relative accuracy. The walk down the
 * ranking adds each member's terms to its sets' sums, so every sum is taken
 * in rank order (tied genes of the average rule add equal terms: in any
 * order the same bits). */
void scoreChunk(const SampleScoresInput &in, const Shared &sh, const Chunk &chunk, int j,
                Worker &w, double *column) {
  const int n = rankSample(in, j, w);
  const SetSums zero = {Lanes2{0, 0}, Lanes2{0, 0}, 0, 0};
  std::fill(w.sums.begin(), w.sums.begin() + chunk.nSets, zero);
  const bool average = in.ties == SampleTies::average;
  const int *geneFirst = chunk.geneFirst.data(), *geneSets = chunk.geneSets.data();
  SetSums *sums = w.sums.data();
  const double *values = w.rankedValues.data();
  const int *genes = w.rankedGenes.data();
  for (int a = 0; a < n;) {
    int b = a + 1;
    while (b < n && values[b] == values[a]) ++b;
    /* Positions a..b-1 tie: twice their average ascending rank. */
    const long long q = 2LL * n - a - (b - 1);
    const double weight = average ? sh.weight[q] : sh.weight[q & ~1LL];
    for (int p = a; p < b; ++p) {
      const int g = genes[p];
      const long long twiceCentred = (average ? q : 2LL * (n - p)) - n - 1;
      const Pair centred = exactProduct(weight, (double)twiceCentred * 0.5);
      addTerms(geneSets + geneFirst[g], geneSets + geneFirst[g + 1], Lanes2{weight, centred.hi},
               Lanes2{0, centred.lo}, twiceCentred, sums);
    }
    a = b;
  }
  for (int i = 0; i < chunk.nSets; ++i) column[chunk.firstSet + i] = setScore(w.sums[i], n, in);
}

}  // namespace

double rankWeight(long long q, double alpha) {
  const double r = (double)q * 0.5;
  if (alpha == 0) return 1.0;
  if (alpha == 0.25) return std::sqrt(std::sqrt(r));
  if (alpha == 0.5) return std::sqrt(r);
  if (alpha == 1) return r;
  if (alpha == 2) return r * r;
  return std::pow(r, alpha);
}

RunStatus runSampleScores(const SampleScoresInput &in, double *scores) {
  try {
    Shared sh;
    cutChunks(in, sh.chunks);
    int maxChunk = 1;
    for (Chunk &c : sh.chunks) {
      indexChunk(in, c);
      maxChunk = std::max(maxChunk, c.nSets);
    }
    sh.weight.resize(2 * (size_t)in.nGenes + 1);
    for (size_t q = 0; q < sh.weight.size(); ++q) sh.weight[q] = rankWeight((long long)q, in.alpha);
    const int nChunks = (int)sh.chunks.size();
    const long long nTasks = (long long)in.nSamples * nChunks;
    if (nTasks == 0) return RunStatus::done;
    if (nTasks > INT32_MAX) return RunStatus::failed;
    const int nThreads = (int)std::max(1LL, std::min((long long)in.threads, nTasks));
    std::vector<Worker> workers;
    workers.reserve(nThreads);
    for (int t = 0; t < nThreads; ++t) workers.emplace_back(in.nGenes, maxChunk);
    auto work = [&](int task, int worker, const StopToken &) {
      const int j = task / nChunks;
      scoreChunk(in, sh, sh.chunks[task % nChunks], j, workers[worker],
                 scores + (size_t)j * in.nSets);
    };
    return runParallel((int)nTasks, nThreads, work, in.progress ? "samples" : nullptr);
  } catch (const std::bad_alloc &) {
    return RunStatus::outOfMemory;
  }
}
