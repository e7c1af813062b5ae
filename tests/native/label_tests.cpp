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
#include "quillmorestats/score_at_members.h"
#include "quillmorestats/label_score.h"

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

// The scorer on the runs gives the exact scorer's score on the full table to
// the bit, for sizes whose sums span many binades and few.
TEST(MissRuns, GiveTheExactScorerItsTableBits) {
  std::mt19937 gen(1);
  std::normal_distribution<double> normal;
  const int sizes[][2] = {{1, 1}, {2, 1}, {3, 3}, {10, 3}, {97, 15}, {1000, 1}, {1000, 999},
                          {20000, 15}, {20000, 243}, {20000, 500}, {12345, 77}, {65537, 5}};
  for (const auto &nk : sizes) {
    const int n = nk[0], k = nk[1];
    std::vector<double> full(n + 1), work(n + 1);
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
      const double a = exactScore(stats.data(), n, set.data(), k, full.data());
      const double b = runScore(stats.data(), n, set.data(), k, runs.data(), nRuns);
      EXPECT_EQ(bitsOf(a), bitsOf(b)) << "n " << n << " k " << k;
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

// runScore() of `sets` (0-based genes) against the exact scorer's, bit for
// bit, for the genes ranked by decreasing metric, ties in gene order.
void expectRunScoreIsExact(const std::vector<double> &metric,
                           const std::vector<std::vector<int>> &sets) {
  const int n = (int)metric.size();
  std::vector<int> order(n), rankOf(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return metric[a] > metric[b]; });
  std::vector<double> stats(n), table(n + 1), work(n + 1);
  for (int r = 0; r < n; ++r) {
    stats[r] = metric[order[r]];
    rankOf[order[r]] = r + 1;
  }
  std::vector<MissRun> runs(256);
  for (size_t s = 0; s < sets.size(); ++s) {
    const int k = (int)sets[s].size();
    const int nRuns = buildMissRuns(n, k, work.data(), runs.data(), 256);
    ASSERT_GT(nRuns, 0);
    std::vector<int> ranks;
    for (int g : sets[s]) ranks.push_back(rankOf[g]);
    std::sort(ranks.begin(), ranks.end());
    fillMissTable(n, k, table.data());
    const double want = exactScore(stats.data(), n, ranks.data(), k, table.data());
    const double got = runScore(stats.data(), n, ranks.data(), k, runs.data(), nRuns);
    EXPECT_EQ(bitsOf(got), bitsOf(want)) << "n " << n << " set " << s;
  }
}

// runScore() is the exact scorer's score, to the bit: random metrics and
// metrics with ties, zeros and -0.0; sets with the gene at rank 1, every gene,
// a single gene, and only zeros (NaN).
TEST(RunScore, IsTheExactScorersBits) {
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
      expectRunScoreIsExact(metric, sets);
    }
  }
}

// Every set of every list of up to 7 genes with values in -1, -0.5, -0, 0,
// 0.5, 1: equal extremes, equal magnitudes of maximum and minimum (the tie
// rule) and signed zeros all occur.
TEST(RunScore, IsExactForEverySetOfSmallTiedLists) {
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
      expectRunScoreIsExact(metric, sets);
    }
  }
}
