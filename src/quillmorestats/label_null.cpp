#include "label_null.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "hit_weight.h"
#include "label_score.h"
#include "parallel.h"
#include "rng.h"
#include "score_at_members.h"

namespace {

/* Per-worker work space, allocated once per run. */
struct LabelWorker {
  std::vector<double> labels, metricWork, metric, stats;
  std::vector<uint64_t> sortWork;
  std::vector<int> from, sortCounts, order, fill, ranks;
  double seconds[4] = {0, 0, 0, 0}; /* metric, sort, walk, scoring: for the benchmarks */
  LabelWorker(int m, int n, int nSets, int total)
      : labels(m), metricWork(4 * metricBlock), metric(n), stats(n), sortWork(4 * (size_t)n), from(m), sortCounts(rankPasses << rankDigitBits), order(n), fill(nSets), ranks(total) {}
};

/* The shared, read-only part of a run: the gene-to-set index and the miss
 * runs of every set size. */
struct LabelShared {
  std::vector<int> geneFirst, geneSets;  /* sets of gene g: geneSets[geneFirst[g]..] */
  std::vector<int> sizeClass;            /* per set: its size's entry below */
  std::vector<int> runFirst, runCount;   /* per distinct size */
  std::vector<MissRun> runs;
};

const int runCapacity = 256;

/* Gene-to-set index, sets ascending within each gene; distinct sizes and
 * their miss runs (one task per size). */
RunStatus buildShared(const LabelNullInput &in, LabelShared &sh) {
  const int n = in.data.nGenes;
  sh.geneFirst.assign(n + 1, 0);
  for (int s = 0; s < in.nSets; ++s)
    for (int i = 0; i < in.sizes[s]; ++i) ++sh.geneFirst[in.genes[in.starts[s] + i]];
  for (int g = 0; g < n; ++g) sh.geneFirst[g + 1] += sh.geneFirst[g];
  sh.geneSets.resize(sh.geneFirst[n]);
  std::vector<int> at(sh.geneFirst.begin(), sh.geneFirst.end() - 1);
  for (int s = 0; s < in.nSets; ++s)
    for (int i = 0; i < in.sizes[s]; ++i) sh.geneSets[at[in.genes[in.starts[s] + i] - 1]++] = s;

  std::vector<int> distinct(in.sizes, in.sizes + in.nSets);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  const int nSizes = (int)distinct.size();
  sh.sizeClass.resize(in.nSets);
  for (int s = 0; s < in.nSets; ++s)
    sh.sizeClass[s] =
        (int)(std::lower_bound(distinct.begin(), distinct.end(), in.sizes[s]) - distinct.begin());
  sh.runs.resize((size_t)nSizes * runCapacity);
  sh.runCount.assign(nSizes, 0);
  sh.runFirst.resize(nSizes);
  std::vector<std::vector<double>> tables(in.threads);
  auto work = [&](int c, int worker, const StopToken &) {
    std::vector<double> &table = tables[worker];
    table.resize(n + 1);
    sh.runFirst[c] = c * runCapacity;
    sh.runCount[c] = buildMissRuns(n, distinct[c], table.data(),
                                   sh.runs.data() + (size_t)c * runCapacity, runCapacity);
  };
  const RunStatus status = runParallel(nSizes, in.threads, work);
  if (status != RunStatus::done) return status;
  for (int c = 0; c < nSizes; ++c)
    if (sh.runCount[c] < 0) return RunStatus::failed;
  return RunStatus::done;
}

/* Permutation p of the samples, into `from` (sample j takes the label of
 * sample from[j]), and the labels it gives: the p-th other split when
 * enumerating (the first class's samples, ascending, go to its positions in
 * the split, and likewise for the second), else a uniform shuffle from the
 * stream (seed, p). */
void permutationLabels(const LabelNullInput &in, double observedIndex, int p, int *from,
                       double *labels) {
  const int m = in.data.nSamples;
  if (in.exact) {
    int na = 0;
    for (int j = 0; j < m; ++j) na += in.labels[j] != 0;
    const double t = (double)p < observedIndex ? (double)p : (double)p + 1;
    unrankSplit(t, m, na, labels);
    int a = 0, b = 0;
    for (int j = 0; j < m; ++j) {
      int &next = labels[j] != 0 ? a : b;
      while (next < m && (in.labels[next] != 0) != (labels[j] != 0)) ++next;
      from[j] = next++;
    }
  } else {
    for (int j = 0; j < m; ++j) from[j] = j;
    Rng rng(in.seed, (uint64_t)p);
    for (int i = m - 1; i > 0; --i) std::swap(from[i], from[rng.below((uint32_t)i + 1)]);
  }
  for (int j = 0; j < m; ++j) labels[j] = in.labels[from[j]];
}

/* One permutation: metric, ranking, every set's members in rank order by
 * walking the genes through the gene-to-set index, and the exact scores
 * (runScore(): the exact scorer's bits). */
void scorePermutation(const LabelNullInput &in, const LabelShared &sh, LabelWorker &w,
                      double *scores, int *nonFinite) {
  typedef std::chrono::steady_clock Clock;
  const int n = in.data.nGenes;
  const Clock::time_point t0 = Clock::now();
  labelMetric(in.data, w.labels.data(), w.metricWork.data(), w.metric.data());
  int bad = 0;
  for (int g = 0; g < n; ++g) bad += !std::isfinite(w.metric[g]);
  const Clock::time_point t1 = Clock::now();
  rankByMetric(w.metric.data(), n, w.sortWork.data(), w.sortCounts.data(), w.order.data());
  const Clock::time_point t2 = Clock::now();
  /* fill[s]: where set s's next member goes. */
  std::copy(in.starts, in.starts + in.nSets, w.fill.begin());
  int *fill = w.fill.data(), *ranks = w.ranks.data();
  const int *geneFirst = sh.geneFirst.data(), *geneSets = sh.geneSets.data();
  for (int r = 0; r < n; ++r) {
    const int g = w.order[r];
    const double weight = hitWeight(w.metric[g], in.weight);
    w.stats[r] = weight;
    /* A finite metric whose weight overflows counts as not finite too. */
    bad += std::isfinite(w.metric[g]) && !std::isfinite(weight);
    for (int q = geneFirst[g]; q < geneFirst[g + 1]; ++q) ranks[fill[geneSets[q]]++] = r + 1;
  }
  *nonFinite = bad;
  const Clock::time_point t3 = Clock::now();
  for (int s = 0; s < in.nSets; ++s) {
    const int c = sh.sizeClass[s];
    const int *set = ranks + in.starts[s];
    const int k = in.sizes[s];
    scores[s] = runScore(w.stats.data(), n, set, k, sh.runs.data() + sh.runFirst[c],
                         sh.runCount[c]);
  }
  const Clock::time_point t4 = Clock::now();
  w.seconds[0] += std::chrono::duration<double>(t1 - t0).count();
  w.seconds[1] += std::chrono::duration<double>(t2 - t1).count();
  w.seconds[2] += std::chrono::duration<double>(t3 - t2).count();
  w.seconds[3] += std::chrono::duration<double>(t4 - t3).count();
}

}  // namespace

RunStatus runLabelNull(const LabelNullInput &in, const LabelNullOutput &out) {
  try {
    LabelShared shared;
    const RunStatus built = buildShared(in, shared);
    if (built != RunStatus::done) return built;
    const int m = in.data.nSamples, n = in.data.nGenes;
    const int nThreads = std::max(1, std::min(in.threads, in.nperm));
    std::vector<LabelWorker> workers;
    workers.reserve(nThreads);
    for (int t = 0; t < nThreads; ++t) workers.emplace_back(m, n, in.nSets, in.total);
    const double observed = in.exact ? rankSplit(in.labels, m) : 0;
    auto work = [&](int p, int worker, const StopToken &) {
      LabelWorker &w = workers[worker];
      permutationLabels(in, observed, p, w.from.data(), w.labels.data());
      scorePermutation(in, shared, w, out.null + (size_t)p * in.nSets, out.nonFinite + p);
      if (out.permutations != nullptr)
        for (int j = 0; j < m; ++j) out.permutations[(size_t)p * m + j] = w.from[j] + 1;
    };
    const RunStatus status =
        runParallel(in.nperm, nThreads, work, in.progress ? "label permutations" : nullptr);
    if (status != RunStatus::done) return status;
    for (int q = 0; q < 4; ++q) {
      out.seconds[q] = 0;
      for (int t = 0; t < nThreads; ++t) out.seconds[q] += workers[t].seconds[q];
    }
    return RunStatus::done;
  } catch (const std::bad_alloc &) {
    return RunStatus::outOfMemory;
  }
}
