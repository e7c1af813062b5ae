/* The permutation stage on worker threads.
 *
 * Work is cut into chunks of a fixed number of samples, each of which keeps
 * its own sums, added up in chunk order at the end; counts are integers,
 * added up per worker. So every result is the same for any number of
 * threads. Sample s draws from its own Rng(seed, s): its first k ranks, the
 * null draw of size k, do not depend on the largest size, so the counts of
 * a size do not depend on which other sizes the sets have; nor do its
 * scores, which the batch prefix takes on exact sums, however the sizes
 * batch its ranks. Where the list's units are not usable, a size above
 * nullPrefixMaxSize draws sample s from Rng(mixSeed(seed, k), s), a stream
 * of its own size, for the same reason. */
#include "permute_sets.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "null.h"
#include "null_batch.h"
#include "rng.h"
#include "score_at_members.h"
#include "subset_draw.h"

namespace {

/* The sets of one size: a slice of the sets in size order. */
struct SizeGroup {
  int size;
  int first, count;
};

/* The sets in size order, grouped by size, and what each is counted
 * against: side 0 counts null scores >= threshold (the positive side), 1
 * those <= threshold, -1 none (an undefined score). Thresholds carry the
 * tolerance for scores equal in exact arithmetic. */
struct NullPlan {
  std::vector<int> order;          /* set indices, stable by size */
  std::vector<SizeGroup> groups;   /* by increasing size */
  int batchFrom = 0;               /* groups from here on are scored on the batch prefix */
  int ownFrom = 0;                 /* groups from here on draw on their own */
  int prefixSize = 0;              /* the largest size scored on the insertion prefix */
  int sequenceLength = 0;          /* ranks drawn per sample for the shared prefixes */
  std::vector<int> groupOfSize;    /* 0..sequenceLength: group index or -1 */
  ExactUnits units;                /* the weights as exact integers */
  std::vector<signed char> side;   /* per set, in size order */
  std::vector<double> threshold;
  int maxSize = 0;
  double tol = 0;
};

NullPlan planNull(const NullInput &in) {
  NullPlan plan;
  plan.order.resize(in.nSets);
  for (int i = 0; i < in.nSets; ++i) plan.order[i] = i;
  std::stable_sort(plan.order.begin(), plan.order.end(),
                   [&](int a, int b) { return in.size[a] < in.size[b]; });
  for (int j = 0; j < in.nSets; ++j) {
    const int k = in.size[plan.order[j]];
    if (plan.groups.empty() || plan.groups.back().size != k) plan.groups.push_back({k, j, 0});
    ++plan.groups.back().count;
  }
  plan.maxSize = plan.groups.empty() ? 0 : plan.groups.back().size;
  const int nGroups = (int)plan.groups.size();
  /* Sizes above nullInsertMaxSize are scored on exact units where the list
   * allows it, a choice made from the list alone; otherwise sizes up to
   * nullPrefixMaxSize on the insertion prefix and the rest on their own. */
  if (plan.maxSize > nullInsertMaxSize) plan.units = exactUnits(in.stats, in.n);
  const int insertMax = plan.units.usable ? nullInsertMaxSize : nullPrefixMaxSize;
  plan.batchFrom = 0;
  while (plan.batchFrom < nGroups && plan.groups[plan.batchFrom].size <= insertMax)
    ++plan.batchFrom;
  plan.ownFrom = plan.units.usable ? nGroups : plan.batchFrom;
  plan.prefixSize = plan.batchFrom > 0 ? plan.groups[plan.batchFrom - 1].size : 0;
  plan.sequenceLength = plan.ownFrom > 0 ? plan.groups[plan.ownFrom - 1].size : 0;
  plan.groupOfSize.assign(plan.sequenceLength + 1, -1);
  for (int g = 0; g < plan.ownFrom; ++g) plan.groupOfSize[plan.groups[g].size] = g;
  plan.tol = nullTolerance(in.n);
  plan.side.resize(in.nSets);
  plan.threshold.resize(in.nSets);
  for (int j = 0; j < in.nSets; ++j) {
    const double x = in.score[plan.order[j]];
    if (std::isnan(x)) { plan.side[j] = -1; plan.threshold[j] = 0; continue; }
    const bool positive = in.tail == Tail::up || (in.tail == Tail::both && x >= 0);
    plan.side[j] = positive ? 0 : 1;
    plan.threshold[j] = positive ? x - plan.tol : x + plan.tol;
  }
  return plan;
}

/* One worker's state: a rank array for partial Fisher-Yates (restored after
 * every sample), the prefix, a miss table for exact scoring, the bit set
 * and ranks of the draws of sizes above the prefix, and its counts of null
 * scores at least as extreme, per set in size order. */
class NullWorker {
 public:
  NullWorker(const NullInput &in, const NullPlan &plan)
      : moreExtreme(in.nSets, 0), in_(in), plan_(plan), index_(in.n),
        swaps_(plan.sequenceLength), prefixRanks_(plan.sequenceLength),
        drawn_(plan.ownFrom < (int)plan.groups.size() ? plan.maxSize : 0),
        missTable_(in.n + 1), seen_(((size_t)in.n >> 6) + 1, 0),
        prefix_(in.n, plan.prefixSize, in.stats),
        batch_(in.n, plan.batchFrom < plan.ownFrom ? plan.sequenceLength : 0,
               plan.units.units.data()) {
    for (int i = 0; i < in.n; ++i) index_[i] = i + 1;
  }
  NullWorker(const NullWorker &) = delete;
  NullWorker &operator=(const NullWorker &) = delete;

  /* Samples from..to-1: per size group g, the null scores' sum on each side
   * into sums[2g], sums[2g + 1] (in sample order) and their number into
   * counts. */
  void runSamples(int from, int to, uint64_t seed, double *sums, long long *counts);

  std::vector<long long> moreExtreme;

 private:
  void runPrefix(int from, int to, uint64_t seed, double *sums, long long *counts);
  void runOwnDraws(int g, int from, int to, uint64_t seed, double *sums, long long *counts);
  const double *missTableFor(int k);
  double tailScore(double hi, double lo, int k, bool batched);
  double batchScore(double hi, double lo, double nr, int k);
  void count(double v, int g, double *sums, long long *counts);

  const NullInput &in_;
  const NullPlan &plan_;
  std::vector<int> index_, swaps_, prefixRanks_, drawn_;
  std::vector<double> missTable_;
  int missTableSize_ = -1;
  std::vector<uint64_t> seen_;
  PrefixScorer prefix_;
  BatchPrefix batch_;
};

void NullWorker::runSamples(int from, int to, uint64_t seed, double *sums, long long *counts) {
  if (plan_.sequenceLength > 0) runPrefix(from, to, seed, sums, counts);
  for (int g = plan_.ownFrom; g < (int)plan_.groups.size(); ++g)
    runOwnDraws(g, from, to, seed, sums, counts);
}

/* The sizes on the shared prefixes: one sequence of distinct ranks per
 * sample, whose first k are the draw of size k. Sizes up to prefixSize are
 * scored on the insertion prefix, rank by rank; larger ones on the batch
 * prefix, which takes the ranks drawn since the last size scored on it. */
void NullWorker::runPrefix(int from, int to, uint64_t seed, double *sums, long long *counts) {
  const int n = in_.n, length = plan_.sequenceLength, inserted = plan_.prefixSize;
  int *index = index_.data();
  for (int sample = from; sample < to; ++sample) {
    Rng rng(seed, (uint64_t)sample);
    prefix_.clear();
    batch_.clear();
    int batched = 0;
    for (int j = 0; j < length; ++j) {
      const int q = j + (int)rng.below((uint32_t)(n - j));
      swaps_[j] = q;
      std::swap(index[j], index[q]);
      const int g = plan_.groupOfSize[j + 1];
      double hi, lo, nr;
      if (j < inserted) {
        prefix_.insert(index[j], g >= 0, &hi, &lo);
        if (g < 0 || std::isnan(hi)) continue;  /* no set of this size; or all weights 0 */
        count(tailScore(hi, lo, j + 1, false), g, sums, counts);
      } else if (g >= 0) {
        batch_.add(index + batched, j + 1 - batched, &hi, &lo, &nr);
        batched = j + 1;
        const double v = batchScore(hi, lo, nr, j + 1);
        if (!std::isnan(v)) count(v, g, sums, counts);
      }
    }
    for (int j = length - 1; j >= 0; --j) std::swap(index[j], index[swaps_[j]]);
  }
}

/* The batch prefix's score for the tail, or NaN for none. Its units are
 * off by at most 2^-52 T each (T the sum of all magnitudes), so a score is
 * within (4 k T / NR + n + 3k + 8) u of the real one and the observed
 * score within (n + 3k + 2) u: within nullTolerance(n) = 20 n u while
 * 4 k T <= (18 n - 6 k - 10) NR (the check takes 17 n for a margin), the
 * subset's weights averaging more than about a fifth of the list's. A draw
 * below that (rare where the list's units are usable), and one whose units
 * are all 0, is scored on its real weights in rank order instead, within
 * the tolerance as the insertion prefix is. Either way the score is the
 * draw's own, whatever the batches. */
double NullWorker::batchScore(double hi, double lo, double nr, int k) {
  const double n = in_.n, kk = k;
  if (!(4.0 * kk * plan_.units.total <= (17.0 * n - 6.0 * kk - 10.0) * nr)) {
    batch_.scoreOnWeights(in_.stats, &hi, &lo);
    if (std::isnan(hi)) return NAN;  /* all weights 0 */
  }
  return tailScore(hi, lo, k, true);
}

/* The samples of size group g above the prefix, each a k-subset drawn on
 * its own, in O(k + n / 64), and scored by the exact scorer with one miss
 * table for all of them; for Tail::both its sign follows the first-rank
 * rule, as the observed score's does. */
void NullWorker::runOwnDraws(int g, int from, int to, uint64_t seed, double *sums,
                             long long *counts) {
  const int n = in_.n, k = plan_.groups[g].size;
  const double *table = missTableFor(k);
  const uint64_t sizeSeed = mixSeed(seed, (uint64_t)k);
  int *drawn = drawn_.data();
  for (int sample = from; sample < to; ++sample) {
    Rng rng(sizeSeed, (uint64_t)sample);
    drawByBits(n, k, rng, seen_.data(), drawn);
    const SetExtremes x = extremesAtMembers(in_.stats, n, drawn, k, table);
    if (std::isnan(x.hi)) continue;  /* all weights 0 */
    count(scoresAtMaximum(x, in_.tail) ? x.hi : x.lo, g, sums, counts);
  }
}

/* The miss table of size k, filled when the size changes. */
const double *NullWorker::missTableFor(int k) {
  if (missTableSize_ != k) {
    fillMissTable(in_.n, k, missTable_.data());
    missTableSize_ = k;
  }
  return missTable_.data();
}

/* The prefix's score for the tail from its extremes. When |hi| and |lo| are
 * too close to tell apart from rounding, the exact scorer decides, with the
 * first-rank rule, so that the null's sign follows the observed score's. */
double NullWorker::tailScore(double hi, double lo, int k, bool batched) {
  if (in_.tail == Tail::up) return hi;
  if (in_.tail == Tail::down) return lo;
  if (hi + lo > plan_.tol) return hi;
  if (hi + lo < -plan_.tol) return lo;
  const double *table = missTableFor(k);
  if (batched) {
    batch_.ranks(prefixRanks_.data());
  } else {
    prefix_.ranks(prefixRanks_.data());
  }
  return scoreAtMembers(in_.stats, in_.n, prefixRanks_.data(), k, table).es;
}

/* Counts null score v of size group g: on its side's sum and count, and for
 * every set of the group on that side whose threshold it reaches. */
void NullWorker::count(double v, int g, double *sums, long long *counts) {
  const int cls = (in_.tail == Tail::up || (in_.tail == Tail::both && v >= 0)) ? 0 : 1;
  sums[2 * g + cls] += v;
  ++counts[2 * g + cls];
  const SizeGroup &grp = plan_.groups[g];
  long long *more = moreExtreme.data() + grp.first;
  const signed char *sd = plan_.side.data() + grp.first;
  const double *th = plan_.threshold.data() + grp.first;
  if (cls == 0) {
    for (int i = 0; i < grp.count; ++i) more[i] += (sd[i] == 0) & (v >= th[i]);
  } else {
    for (int i = 0; i < grp.count; ++i) more[i] += (sd[i] == 1) & (v <= th[i]);
  }
}

/* The per-chunk sums (in chunk order) and the per-worker counts into the
 * per-set output. */
void mergeCounts(const NullPlan &plan, int nChunks, const std::vector<double> &chunkSums,
                 const std::vector<std::vector<long long>> &sideCounts,
                 const std::vector<std::unique_ptr<NullWorker>> &workers,
                 const NullOutput &out) {
  const int nGroups = (int)plan.groups.size();
  for (int g = 0; g < nGroups; ++g) {
    double sum[2] = {0.0, 0.0};
    long long count[2] = {0, 0};
    for (int t = 0; t < nChunks; ++t) {
      sum[0] += chunkSums[((size_t)t * nGroups + g) * 2];
      sum[1] += chunkSums[((size_t)t * nGroups + g) * 2 + 1];
    }
    for (const auto &c : sideCounts) {
      count[0] += c[2 * g];
      count[1] += c[2 * g + 1];
    }
    for (int j = plan.groups[g].first; j < plan.groups[g].first + plan.groups[g].count; ++j) {
      const int sd = plan.side[j];
      if (sd < 0) continue;
      long long more = 0;
      for (const auto &w : workers) more += w->moreExtreme[j];
      const int i = plan.order[j];
      out.nMoreExtreme[i] = (double)more;
      out.nNull[i] = (double)count[sd];
      /* A magnitude on the negative side: a score divided by it keeps its
       * sign. */
      out.nullMean[i] = count[sd] > 0 ? (sd == 0 ? sum[0] : -sum[1]) / (double)count[sd] : NAN;
      out.nDefined[i] = (double)(count[0] + count[1]);
    }
  }
}

}  // namespace

int nullChunkSize(int nperm, int nSizes) {
  /* 64 samples take well under a second for any size; more per chunk only
   * to keep the per-chunk sums (two per size and chunk) within 2^21. */
  const long long maxChunks = std::max(1LL, (1LL << 21) / std::max(1, nSizes));
  long long chunk = 64;
  if ((nperm + chunk - 1) / chunk > maxChunks) chunk = (nperm + maxChunks - 1) / maxChunks;
  return (int)chunk;
}

RunStatus runNull(const NullInput &in, const NullOutput &out) {
  for (int i = 0; i < in.nSets; ++i)
    out.nMoreExtreme[i] = out.nNull[i] = out.nullMean[i] = out.nDefined[i] = NAN;
  if (in.nSets == 0 || in.nperm <= 0) return RunStatus::done;
  try {
    const NullPlan plan = planNull(in);
    const int nGroups = (int)plan.groups.size();
    const int chunkSize = nullChunkSize(in.nperm, nGroups);
    const int nChunks = (int)(((long long)in.nperm + chunkSize - 1) / chunkSize);
    const int nThreads = std::max(1, std::min(in.threads, nChunks));
    std::vector<double> chunkSums((size_t)nChunks * nGroups * 2, 0.0);
    std::vector<std::vector<long long>> sideCounts(nThreads,
                                                   std::vector<long long>((size_t)nGroups * 2, 0));
    std::vector<std::unique_ptr<NullWorker>> workers;
    for (int t = 0; t < nThreads; ++t)  /* C++11 has no std::make_unique */
      workers.push_back(std::unique_ptr<NullWorker>(new NullWorker(in, plan)));

    const RunStatus status = runParallel(nChunks, nThreads,
                                         [&](int chunk, int id, const StopToken &) {
      const int from = chunk * chunkSize;
      workers[id]->runSamples(from, std::min(in.nperm, from + chunkSize), in.seed,
                              &chunkSums[(size_t)chunk * nGroups * 2], sideCounts[id].data());
    }, in.progress ? "permutations" : nullptr);
    if (status != RunStatus::done) return status;
    mergeCounts(plan, nChunks, chunkSums, sideCounts, workers, out);
    return RunStatus::done;
  } catch (const std::bad_alloc &) {
    return RunStatus::outOfMemory;
  }
}
