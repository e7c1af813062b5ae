/* The gene-set permutation null of many sets, on worker threads.
 *
 * Work is cut into chunks of a fixed number of samples; chunk t draws from
 * Rng(seed, t) and keeps its own sums, which are added up in chunk order at
 * the end. Counts are integers, added up per worker. So every result is the
 * same for any number of threads. */
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "null.h"
#include "parallel.h"
#include "rng.h"

namespace {

/* The sets of one size: their indices, thresholds and sides. */
struct SizeGroup {
  int size;
  int first, count;  /* slice of the per-set arrays, in size order */
};

/* Per worker: a rank array for partial Fisher-Yates (restored after every
 * sample), the prefix, and a miss table for exact rescoring. */
struct Worker {
  std::vector<int> index;
  std::vector<int> swaps;
  std::vector<int> prefixRanks;
  std::vector<double> missTable;
  int missTableSize;
  PrefixScorer prefix;
  std::vector<long long> moreExtreme;  /* per set (size order) */
  Worker(int n, int maxSize, const double *stats, int nSets)
      : index(n), swaps(maxSize), prefixRanks(maxSize), missTable(n + 1), missTableSize(-1),
        prefix(n, maxSize, stats), moreExtreme(nSets, 0) {
    for (int i = 0; i < n; ++i) index[i] = i + 1;
  }
};

}  // namespace

int nullChunkSize(int nperm, int nSizes) {
  /* 64 samples take well under a second for any size; more per chunk only
   * to keep the per-chunk sums (two per size and chunk) within 2^21. */
  const long long maxChunks = std::max(1LL, (1LL << 21) / std::max(1, nSizes));
  long long chunk = 64;
  if ((nperm + chunk - 1) / chunk > maxChunks) chunk = (nperm + maxChunks - 1) / maxChunks;
  return (int)chunk;
}

int runNull(const NullInput &in, const NullOutput &out) {
  try {
    const int n = in.n;
    /* Sets are given in size order: group them. */
    std::vector<SizeGroup> groups;
    for (int i = 0; i < in.nSets; ++i) {
      if (groups.empty() || groups.back().size != in.size[i]) groups.push_back({in.size[i], i, 0});
      ++groups.back().count;
    }
    const int nGroups = (int)groups.size();
    const int maxSize = nGroups > 0 ? groups.back().size : 0;
    for (int i = 0; i < in.nSets; ++i) {
      out.nMoreExtreme[i] = out.nNull[i] = out.nullMean[i] = out.nDefined[i] = NAN;
    }
    if (nGroups == 0 || in.nperm <= 0) return 0;
    std::vector<int> groupOfSize(maxSize + 1, -1);
    for (int g = 0; g < nGroups; ++g) groupOfSize[groups[g].size] = g;

    /* Side of each set: 0 counts null scores >= score (positive side), 1
     * those <= score (negative side); -1 an undefined score. Thresholds
     * carry the tolerance. */
    const double tol = nullTolerance(n);
    std::vector<signed char> side(in.nSets);
    std::vector<double> threshold(in.nSets);
    for (int i = 0; i < in.nSets; ++i) {
      const double x = in.score[i];
      if (std::isnan(x)) { side[i] = -1; threshold[i] = 0; continue; }
      const bool positive = in.tail == Tail::up || (in.tail == Tail::both && x >= 0);
      side[i] = positive ? 0 : 1;
      threshold[i] = positive ? x - tol : x + tol;
    }

    const int chunkSize = nullChunkSize(in.nperm, nGroups);
    const int nChunks = (int)(((long long)in.nperm + chunkSize - 1) / chunkSize);
    /* Per chunk and size: sum of the null scores on each side; per worker
     * and size: how many. */
    std::vector<double> chunkSums((size_t)nChunks * nGroups * 2, 0.0);
    const int nThreads = std::max(1, std::min(in.threads, nChunks));
    std::vector<std::vector<long long>> sideCounts(nThreads,
                                                   std::vector<long long>((size_t)nGroups * 2, 0));
    std::vector<Worker *> workers(nThreads, nullptr);
    struct Cleanup {
      std::vector<Worker *> &w;
      ~Cleanup() { for (auto *x : w) delete x; }
    } cleanup{workers};
    for (int t = 0; t < nThreads; ++t) workers[t] = new Worker(n, maxSize, in.stats, in.nSets);

    auto work = [&](int chunk, int id) {
      Worker &wk = *workers[id];
      Rng rng(in.seed, (uint64_t)chunk);
      double *sums = &chunkSums[(size_t)chunk * nGroups * 2];
      long long *counts = sideCounts[id].data();
      const int from = chunk * chunkSize;
      const int to = std::min(in.nperm, from + chunkSize);
      int *index = wk.index.data();
      for (int sample = from; sample < to; ++sample) {
        wk.prefix.clear();
        for (int j = 0; j < maxSize; ++j) {
          const int q = j + (int)rng.below((uint32_t)(n - j));
          wk.swaps[j] = q;
          std::swap(index[j], index[q]);
          const int k = j + 1;
          const int g = groupOfSize[k];
          double hi, lo;
          wk.prefix.insert(index[j], g >= 0, &hi, &lo);
          if (g < 0) continue;
          if (std::isnan(hi)) continue;  /* all weights 0: no score */
          double v;
          if (in.tail == Tail::up) {
            v = hi;
          } else if (in.tail == Tail::down) {
            v = lo;
          } else if (hi + lo > tol) {
            v = hi;
          } else if (hi + lo < -tol) {
            v = lo;
          } else {
            /* |hi| and |lo| too close to tell apart from rounding: the
             * exact scorer decides, with the first-rank rule. */
            if (wk.missTableSize != k) {
              fillMissTable(n, k, wk.missTable.data());
              wk.missTableSize = k;
            }
            wk.prefix.ranks(wk.prefixRanks.data());
            v = scoreAtMembers(in.stats, n, wk.prefixRanks.data(), k, wk.missTable.data()).es;
          }
          const int cls = (in.tail == Tail::up || (in.tail == Tail::both && v >= 0)) ? 0 : 1;
          sums[2 * g + cls] += v;
          ++counts[2 * g + cls];
          const SizeGroup &grp = groups[g];
          long long *more = wk.moreExtreme.data() + grp.first;
          const signed char *sd = side.data() + grp.first;
          const double *th = threshold.data() + grp.first;
          if (cls == 0) {
            for (int i = 0; i < grp.count; ++i) more[i] += (sd[i] == 0) & (v >= th[i]);
          } else {
            for (int i = 0; i < grp.count; ++i) more[i] += (sd[i] == 1) & (v <= th[i]);
          }
        }
        for (int j = maxSize - 1; j >= 0; --j) std::swap(index[j], index[wk.swaps[j]]);
      }
    };
    const RunStatus status = runParallel(nChunks, nThreads, work);
    if (status == RunStatus::interrupted) return 1;
    if (status == RunStatus::failed) return 2;

    for (int g = 0; g < nGroups; ++g) {
      double sum[2] = {0.0, 0.0};
      long long count[2] = {0, 0};
      for (int t = 0; t < nChunks; ++t) {
        sum[0] += chunkSums[((size_t)t * nGroups + g) * 2];
        sum[1] += chunkSums[((size_t)t * nGroups + g) * 2 + 1];
      }
      for (int t = 0; t < nThreads; ++t) {
        count[0] += sideCounts[t][2 * g];
        count[1] += sideCounts[t][2 * g + 1];
      }
      for (int i = groups[g].first; i < groups[g].first + groups[g].count; ++i) {
        if (side[i] < 0) continue;
        long long more = 0;
        for (int t = 0; t < nThreads; ++t) more += workers[t]->moreExtreme[i];
        const int sd = side[i];
        out.nMoreExtreme[i] = (double)more;
        out.nNull[i] = (double)count[sd];
        /* The mean null score of the side, as a magnitude on the negative
         * side: a score divided by it keeps its sign. */
        out.nullMean[i] = count[sd] > 0 ? (sd == 0 ? sum[0] : -sum[1]) / (double)count[sd] : NAN;
        out.nDefined[i] = (double)(count[0] + count[1]);
      }
    }
    return 0;
  } catch (const std::bad_alloc &) {
    return 2;
  }
}
