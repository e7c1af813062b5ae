// Micro-benchmark of the label null's walk and scorer variants, outside R:
// 20,000 genes, 4,000 random sets of 15-500 genes, random rankings; every
// variant that claims the scorer's bits is checked against runScore() with
// memcmp. Build from the package root:
//   S=src; g++ -std=gnu++14 -O2 -I$S -I$S/quillmorestats -DQUILLMORE_INTERNAL= \
//     bench/label-walk-score/mb.cpp $S/quillmorestats/label_rank.cpp \
//     $S/quillmorestats/label_score.cpp $S/quillmorestats/score_at_members.cpp \
//     $S/absolute.cpp $S/cumsum.cpp $S/hits.cpp $S/misses.cpp -o /tmp/mb
// then `cd /tmp && sh bench/label-walk-score/run.sh CORE REPS` (run.sh
// calls ./mb). Variants by environment: W (lanes, 8 or 4), APPROX (misses as
// m * d in the scan, exact at the near members), NOBUCKET (the cursor),
// VARIANT (steps of the bucket lookup), SKIPVEC (1: the fill only, 2: and
// the scan's vector passes).
#include "engine.h"
#include "label_rank.h"
#include "label_score.h"
#include "score_at_members.h"
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>
typedef std::chrono::steady_clock Clock;
static double secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }
inline double magnitude(double x) { return x < 0 ? -x : x; }

// Evaluates a piecewise linear table of miss sums, one run at a time. c only moves forward, so
// successive calls must pass non-decreasing m. Strictly ascending ranks guarantee that: ranks 3,
// 4, 9 ask for m = 2, 2, 6. At least one run must exist, because at() reads runs[c]
// unconditionally. nextFrom caches where the following run begins, and is INT_MAX on the last run
// so that the search stops there.
struct Cursor {
  const MissRun *runs; int nRuns, c, nextFrom;
  Cursor(const MissRun *r, int count) : runs(r), nRuns(count), c(0), nextFrom(count > 1 ? r[1].from : INT_MAX) {}
  inline double at(int m) {
    // A loop rather than a single test, because the gap between two members can span several runs.
    while (m >= nextFrom) { ++c; nextFrom = c + 1 < nRuns ? runs[c + 1].from : INT_MAX; }
    return runs[c].value + (double)(m - runs[c].from) * runs[c].step;
  }
};

// The normalising sum alone. noCursor and noDivision open with the same loop, so its time is a
// share of theirs.
double nrOnly(const double *stats, const int *ranks, int k) {
  double nr = 0.0;
  for (int i = 0; i < k; ++i) nr = nr + magnitude(stats[ranks[i] - 1]);
  return nr;
}
// runScore with the misses linear (no cursor): the cursor's cost.
double noCursor(const double *stats, int n, const int *ranks, int k, double d) {
  double nr = 0.0;
  for (int i = 0; i < k; ++i) nr = nr + magnitude(stats[ranks[i] - 1]);
  double hit = 0.0, hi = -1e300, lo = 1e300; int iMax = 1, iMin = 1;
  for (int i = 0; i < k; ++i) {
    const int r = ranks[i];
    // r - 1 ranks precede this member and i of them are members, which leaves the misses so far: r
    // = 9 with i = 2 gives 6.
    const double misses = (double)(r - 1 - i) * d;
    const double before = hit;
    hit = magnitude(stats[r - 1]) / nr + hit;
    // The running score falls between members, so its low points lie just before a member, at rank
    // r - 1, and its high points at the member itself. Strict comparisons keep the first of equal
    // extremes. With equal weights at ranks 1 and 4 and d = 0.5, up is 0.5 then 0, and down is 0
    // then -0.5, giving hi 0.5 at rank 1 and lo -0.5 at rank 3.
    const double down = before - misses; const bool lower = down < lo; lo = lower ? down : lo; iMin = lower ? r - 1 : iMin;
    const double up = hit - misses; const bool higher = up > hi; hi = higher ? up : hi; iMax = higher ? r : iMax;
  }
  // Not a score: the sum depends on both extremes and both ranks, so none of that work can be
  // dropped as unused.
  return hi + lo + iMax + iMin;
}
// Division replaced by a product: the division's cost.
double noDivision(const double *stats, int n, const int *ranks, int k, const MissRun *runs, int nRuns) {
  double nr = 0.0;
  for (int i = 0; i < k; ++i) nr = nr + magnitude(stats[ranks[i] - 1]);
  // One division per set instead of one per member. Multiplying by a rounded inverse can change
  // the last bits, so this result is only timed and never compared with runScore.
  const double inv = 1 / nr;
  Cursor miss(runs, nRuns);
  double hit = 0.0, hi = -1e300, lo = 1e300; int iMax = 1, iMin = 1;
  for (int i = 0; i < k; ++i) {
    const int r = ranks[i];
    const double misses = miss.at(r - 1 - i);
    const double before = hit;
    hit = magnitude(stats[r - 1]) * inv + hit;
    const double down = before - misses; const bool lower = down < lo; lo = lower ? down : lo; iMin = lower ? r - 1 : iMin;
    const double up = hit - misses; const bool higher = up > hi; hi = higher ? up : hi; iMax = higher ? r : iMax;
  }
  return hi + lo + iMax + iMin;
}

#include "lanes.h"

int main(int argc, char **argv) {
  const int n = 20000, nSets = 4000, reps = argc > 1 ? atoi(argv[1]) : 30;
  std::mt19937_64 gen(1);
  std::vector<int> sizes(nSets), starts(nSets);
  std::vector<int> genes;
  std::vector<int> perm(n); for (int g = 0; g < n; ++g) perm[g] = g;
  int total = 0;
  for (int s = 0; s < nSets; ++s) {
    // The remainder is 0..485, so sizes run from 15 to 500.
    sizes[s] = 15 + (int)(gen() % 486);
    std::shuffle(perm.begin(), perm.end(), gen);
    std::vector<int> m(perm.begin(), perm.begin() + sizes[s]);
    std::sort(m.begin(), m.end());
    starts[s] = total; total += sizes[s];
    for (int g : m) genes.push_back(g + 1);
  }
  printf("members %d\n", total);
  // Index and runs.
  std::vector<int> geneFirst(n + 1, 0), geneSets(total);
  // Gene numbers are 1-based here, so each count lands one slot above the zero-based gene. After
  // the running sum below, geneFirst[g] is where zero-based gene g begins: counts 2, 0, 1 become
  // 0, 2, 2, 3, and the middle gene owns no entries.
  for (int s = 0; s < nSets; ++s) for (int i = 0; i < sizes[s]; ++i) ++geneFirst[genes[starts[s] + i]];
  for (int g = 0; g < n; ++g) geneFirst[g + 1] += geneFirst[g];
  { std::vector<int> at(geneFirst.begin(), geneFirst.end() - 1);
    // The write positions advance in a copy, because geneFirst must still hold the starts when the
    // walk reads it.
    for (int s = 0; s < nSets; ++s) for (int i = 0; i < sizes[s]; ++i) geneSets[at[genes[starts[s] + i] - 1]++] = s; }
  std::vector<MissRun> runs((size_t)nSets * 256); std::vector<int> nRuns(nSets);
  std::vector<double> table(n + 1);
  // Set s owns the 256 slots from s * 256 on. The calls that read the runs below must use the same
  // stride.
  for (int s = 0; s < nSets; ++s) nRuns[s] = buildMissRuns(n, sizes[s], table.data(), runs.data() + (size_t)s * 256, 256);
  std::normal_distribution<double> N;
  std::vector<double> stats(n); for (auto &x : stats) x = N(gen);
  std::sort(stats.begin(), stats.end(), [](double a, double b) { return a > b; });
  std::vector<int> ranks(total), fill(nSets), order(n);
  std::vector<double> out(nSets), ref(nSets);
  LaneScorer lanes(n, nSets, sizes.data(), starts.data(), runs.data(), nRuns.data());
  double tw = 0, t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5 = 0;
  volatile double sink = 0;
  for (int rep = 0; rep < reps; ++rep) {
    for (int g = 0; g < n; ++g) order[g] = g;
    std::shuffle(order.begin(), order.end(), gen);
    auto a = Clock::now();
    // The walk moves every fill position to the end of its set's slice, so they are reset for each
    // permutation.
    std::copy(starts.begin(), starts.end(), fill.begin());
    // Visiting ranks in ascending order appends to each set's slice in ascending order, so the
    // slices need no sort. Cursor and the scorers rely on that order.
    for (int r = 0; r < n; ++r) { const int g = order[r];
      for (int q = geneFirst[g]; q < geneFirst[g + 1]; ++q) ranks[fill[geneSets[q]]++] = r + 1; }
    auto b = Clock::now(); tw += secs(a, b);
    for (int s = 0; s < nSets; ++s) ref[s] = runScore(stats.data(), n, ranks.data() + starts[s], sizes[s], runs.data() + (size_t)s * 256, nRuns[s]);
    auto c = Clock::now(); t0 += secs(b, c);
    double acc = 0;
    for (int s = 0; s < nSets; ++s) acc += nrOnly(stats.data(), ranks.data() + starts[s], sizes[s]);
    auto d = Clock::now(); t1 += secs(c, d);
    for (int s = 0; s < nSets; ++s) acc += noCursor(stats.data(), n, ranks.data() + starts[s], sizes[s], 1.0 / (n - sizes[s]));
    auto e = Clock::now(); t2 += secs(d, e);
    for (int s = 0; s < nSets; ++s) acc += noDivision(stats.data(), n, ranks.data() + starts[s], sizes[s], runs.data() + (size_t)s * 256, nRuns[s]);
    auto f = Clock::now(); t3 += secs(e, f);
    lanes.score(stats.data(), ranks.data(), out.data());
    auto h = Clock::now(); t4 += secs(f, h);
    // Outside the timed spans. Comparing bytes is stricter than ==: 0.0 and -0.0 count as
    // different. Setting SKIPVEC to any value turns the comparison off.
    for (int s = 0; s < nSets; ++s) if (!getenv("SKIPVEC") && memcmp(&out[s], &ref[s], 8) != 0) { printf("MISMATCH set %d: %.17g %.17g\n", s, out[s], ref[s]); return 1; }
    // The volatile store keeps the summed results of the timed variants in use.
    sink = acc;
  }
  // Turns summed seconds into mean microseconds per permutation over all sets: 0.06 s over 30
  // repetitions prints as 2000.
  const double per = 1e6 / reps;
  printf("us per permutation: walk %.0f | runScore %.0f | nr only %.0f | no cursor %.0f | no division %.0f | lanes %.0f\n",
         tw * per, t0 * per, t1 * per, t2 * per, t3 * per, t4 * per);
  printf("extra %ld\n", g_extra);
  return 0;
}
