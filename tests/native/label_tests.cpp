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
