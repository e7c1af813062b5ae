// The label mode's compute code that needs no threads, compiled from its
// sources: the miss sums as runs against fillMissTable(), read through the
// exact scorer; the ranking against a stable sort; the splits of two classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "quillmorestats/engine.h"
#include "quillmorestats/label_rank.h"
#include "quillmorestats/label_walk.h"

namespace {

uint64_t bitsOf(double x) {
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

// A random set of k ranks in 1..n, ascending; sometimes with rank 1 and n.
std::vector<int> randomSet(int n, int k, std::mt19937 &gen) {
  std::vector<int> all(n);
  std::iota(all.begin(), all.end(), 1);
  std::shuffle(all.begin(), all.end(), gen);
  std::vector<int> set(all.begin(), all.begin() + k);
  std::sort(set.begin(), set.end());
  return set;
}

}  // namespace

// Every entry the scorer reads, written from the runs, gives the score of the
// full table to the bit; the others stay NaN, so a read of one would show.
TEST(MissRuns, GiveTheExactScorerItsTableBits) {
  std::mt19937 gen(1);
  std::normal_distribution<double> normal;
  const int sizes[][2] = {{1, 1}, {2, 1}, {3, 3}, {10, 3}, {97, 15}, {1000, 1}, {1000, 999},
                          {20000, 15}, {20000, 243}, {20000, 500}, {12345, 77}, {65537, 5}};
  for (const auto &nk : sizes) {
    const int n = nk[0], k = nk[1];
    std::vector<double> full(n + 1), work(n + 1), partial(n + 1);
    std::vector<MissRun> runs(256);
    const int nRuns = buildMissRuns(n, k, work.data(), runs.data(), 256);
    ASSERT_GT(nRuns, 0) << "n " << n << " k " << k;
    EXPECT_LE(nRuns, 4 * 32) << "n " << n << " k " << k;
    fillMissTable(n, k, full.data());
    std::vector<double> stats(n);
    for (double &s : stats) s = std::round(normal(gen) * 8) / 8;  // ties and zeros
    std::sort(stats.begin(), stats.end(), [](double a, double b) { return a > b; });
    for (int rep = 0; rep < 20; ++rep) {
      std::vector<int> set = randomSet(n, k, gen);
      if (rep == 1 && k < n) set[0] = 1;
      std::sort(set.begin(), set.end());
      set.erase(std::unique(set.begin(), set.end()), set.end());
      if ((int)set.size() != k) continue;
      std::fill(partial.begin(), partial.end(), NAN);
      fillMissEntries(runs.data(), nRuns, n, set.data(), k, partial.data());
      const SetScore a = scoreAtMembers(stats.data(), n, set.data(), k, full.data());
      const SetScore b = scoreAtMembers(stats.data(), n, set.data(), k, partial.data());
      EXPECT_EQ(bitsOf(a.es), bitsOf(b.es)) << "n " << n << " k " << k;
      EXPECT_EQ(a.peak, b.peak);
      for (int i = 0; i < k; ++i) {
        const int m = set[i] - 1 - i;
        EXPECT_EQ(bitsOf(partial[m]), bitsOf(full[m]));
      }
    }
  }
}

// Decreasing metric, ties (and -0 with +0) in gene order.
TEST(RankByMetric, IsAStableSortByDecreasingMetric) {
  std::mt19937 gen(2);
  for (int n : {1, 2, 7, 100, 5000}) {
    std::vector<double> metric(n);
    std::uniform_int_distribution<int> pick(-6, 6);
    for (double &x : metric) {
      const int v = pick(gen);
      x = v == 0 ? (gen() % 2 ? 0.0 : -0.0) : v * 0.37 + (v > 4 ? 1e-300 : 0);
    }
    std::vector<uint64_t> work(4 * (size_t)n);
    std::vector<int> counts(rankPasses << rankDigitBits), order(n), expected(n);
    rankByMetric(metric.data(), n, work.data(), counts.data(), order.data());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return metric[a] > metric[b]; });
    EXPECT_EQ(order, expected) << "n " << n;
  }
}

// Every index of choose(8, 4) gives a distinct split of 4 + 4, and back.
TEST(Splits, EnumerateEveryLabellingOnce) {
  std::set<std::string> seen;
  std::vector<double> labels(8);
  for (int t = 0; t < 70; ++t) {
    unrankSplit(t, 8, 4, labels.data());
    EXPECT_EQ(std::count(labels.begin(), labels.end(), 1.0), 4);
    EXPECT_EQ(rankSplit(labels.data(), 8), (double)t);
    std::string key;
    for (double x : labels) key += x != 0 ? '1' : '0';
    seen.insert(key);
  }
  EXPECT_EQ(seen.size(), 70u);
}

// The walk's scores of `sets` (0-based genes) against the exact scorer's,
// bit for bit, for the genes ranked by decreasing metric, ties in gene order.
void expectWalkIsExact(const std::vector<double> &metric,
                       const std::vector<std::vector<int>> &sets) {
  const int n = (int)metric.size(), nSets = (int)sets.size();
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return metric[a] > metric[b]; });
  std::vector<int> geneFirst(n + 1, 0), geneSets, runEnd(nSets);
  for (const auto &set : sets)
    for (int g : set) ++geneFirst[g + 1];
  for (int g = 0; g < n; ++g) geneFirst[g + 1] += geneFirst[g];
  geneSets.resize(geneFirst[n]);
  std::vector<int> at(geneFirst.begin(), geneFirst.end() - 1);
  for (int s = 0; s < nSets; ++s)
    for (int g : sets[s]) geneSets[at[g]++] = s;
  std::vector<MissRun> runs(256 * (size_t)nSets);
  std::vector<double> table(n + 1), missLast(nSets), reference(nSets), stats(n);
  std::vector<WalkSet> initial(nSets);
  std::vector<int> rankOf(n);
  for (int r = 0; r < n; ++r) {
    stats[r] = metric[order[r]];
    rankOf[order[r]] = r + 1;
  }
  for (int s = 0; s < nSets; ++s) {
    const int k = (int)sets[s].size();
    const int count = buildMissRuns(n, k, table.data(), runs.data() + 256 * s, 256);
    ASSERT_GT(count, 0);
    runEnd[s] = 256 * s + count;
    initial[s] = walkStart(runs.data(), 256 * s, runEnd[s], n, k, &missLast[s]);
    std::vector<int> ranks;
    for (int g : sets[s]) ranks.push_back(rankOf[g]);
    std::sort(ranks.begin(), ranks.end());
    fillMissTable(n, k, table.data());
    reference[s] = exactScore(stats.data(), n, ranks.data(), k, table.data());
  }
  const WalkSets walk = {n,           nSets,         geneFirst.data(), geneSets.data(),
                         runs.data(), runEnd.data(), initial.data(),   missLast.data()};
  std::vector<double> nr(nSets), scores(nSets);
  std::vector<WalkSet> state(nSets);
  walkNr(walk, metric.data(), order.data(), nr.data());
  walkScores(walk, metric.data(), order.data(), nr.data(), state.data(), scores.data());
  for (int s = 0; s < nSets; ++s)
    EXPECT_EQ(bitsOf(scores[s]), bitsOf(reference[s])) << "n " << n << " set " << s;
}

// The walk's score of every set is the exact scorer's, to the bit: random
// metrics and metrics with ties, zeros and -0.0; sets with the gene at rank
// 1, every gene, a single gene, and only zeros (NaN).
TEST(WalkScores, AreTheExactScorersBits) {
  std::mt19937 gen(3);
  std::normal_distribution<double> normal;
  for (int n : {1, 2, 5, 60, 2000}) {
    for (int tied = 0; tied < 2; ++tied) {
      std::vector<double> metric(n);
      for (double &x : metric) {
        x = normal(gen);
        if (tied) x = std::round(x * 2) / 2 * (gen() % 2 ? 1 : -1);
        if (tied && x == 0 && gen() % 2) x = -0.0;
      }
      std::vector<std::vector<int>> sets;
      for (int s = 0; s < 40; ++s) {
        std::vector<int> set = randomSet(n, 1 + (int)(gen() % n), gen);
        for (int &g : set) --g;
        sets.push_back(set);
      }
      const int top = (int)(std::max_element(metric.begin(), metric.end()) - metric.begin());
      sets.push_back({top});
      std::vector<int> all(n), zeros;
      std::iota(all.begin(), all.end(), 0);
      sets.push_back(all);
      for (int g = 0; g < n; ++g)
        if (metric[g] == 0) zeros.push_back(g);
      if (!zeros.empty()) sets.push_back(zeros);
      expectWalkIsExact(metric, sets);
    }
  }
}

// Every set of every list of up to 7 genes with values in -1, -0.5, -0, 0,
// 0.5, 1: equal extremes, equal magnitudes of maximum and minimum (the tie
// rule) and signed zeros all occur.
TEST(WalkScores, AreExactForEverySetOfSmallTiedLists) {
  const double values[] = {-1, -0.5, -0.0, 0, 0.5, 1};
  std::mt19937 gen(4);
  for (int n = 1; n <= 7; ++n) {
    std::vector<std::vector<int>> sets;
    for (int mask = 1; mask < (1 << n); ++mask) {
      std::vector<int> set;
      for (int g = 0; g < n; ++g)
        if (mask >> g & 1) set.push_back(g);
      sets.push_back(set);
    }
    for (int rep = 0; rep < 60; ++rep) {
      std::vector<double> metric(n);
      for (double &x : metric) x = values[gen() % (rep % 3 == 0 ? 3 : 6)];
      expectWalkIsExact(metric, sets);
    }
  }
}
