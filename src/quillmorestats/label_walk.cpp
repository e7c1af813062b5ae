/* The label null's scorer: the exact scorer's arithmetic, made set by set as
 * the walk of the genes in rank order reaches each member. No R API.
 *
 * Why the bits agree with extremesAtMembers(): for each set it makes the
 * same binary64 operations on the same operands in the same order, only
 * interleaved with other sets' operations, which share no value with them.
 * NR is 0.0 plus the magnitudes of the members in ascending rank (as
 * kernelGetNr() adds them); the hit sum of member i is |x| / NR plus the
 * hit sum before it (the first member at rank 1 starts from |x| / NR
 * itself); the scores just before and at each member subtract the same miss
 * sum, which the runs give to the bit (buildMissRuns()); maxima replace only
 * when greater, minima only when smaller, so the first extreme keeps its
 * rank; the score at rank n, the NaN rule and pickPeak() end it as there.
 * The magnitude is the kernels' (-x for x < 0, else x). No product meets a
 * sum but the runs' value + t * step, which is exact, so contraction into
 * a multiply-add cannot change it. */
#include "label_walk.h"

#include <climits>
#include <cmath>

#include "engine.h"

namespace {

inline double magnitude(double x) { return x < 0 ? -x : x; }

inline void loadRun(WalkSet &t, const MissRun *runs, int run, int end) {
  t.run = run;
  t.from = runs[run].from;
  t.value = runs[run].value;
  t.step = runs[run].step;
  t.nextFrom = run + 1 < end ? runs[run + 1].from : INT_MAX;
}

inline double missAt(const WalkSet &t, int m) {
  return t.value + (double)(m - t.from) * t.step;
}

}  // namespace

double exactScore(const double *stats, int n, const int *ranks, int k,
                  const double *missTable) {
  const SetExtremes x = extremesAtMembers(stats, n, ranks, k, missTable);
  if (std::isnan(x.hi)) return NAN;
  return pickPeak(x.hi, x.iMax, x.lo, x.iMin) == x.iMax ? x.hi : x.lo;
}

WalkSet walkStart(const MissRun *runs, int first, int end, int n, int k, double *missLast) {
  WalkSet t;
  const int last = n - k;
  /* The miss sum at m, from the run that holds it. */
  auto miss = [&](int m) {
    int c = first;
    while (c + 1 < end && runs[c + 1].from <= m) ++c;
    WalkSet r;
    loadRun(r, runs, c, end);
    return missAt(r, m);
  };
  *missLast = miss(last);
  loadRun(t, runs, first, end);
  t.hit = 0.0;
  /* Rank 1 is a miss unless the walk finds a member there. */
  t.hi = t.lo = 0.0 - miss(last >= 1 ? 1 : 0);
  t.count = 0;
  t.iMax = t.iMin = 1;
  return t;
}

void walkNr(const WalkSets &sets, const double *metric, const int *order, double *nr) {
  const int *geneFirst = sets.geneFirst, *geneSets = sets.geneSets;
  for (int s = 0; s < sets.nSets; ++s) nr[s] = 0.0;
  for (int r = 0; r < sets.nGenes; ++r) {
    const int g = order[r];
    const double a = magnitude(metric[g]);
    for (int q = geneFirst[g]; q < geneFirst[g + 1]; ++q) {
      const int s = geneSets[q];
      nr[s] = nr[s] + a;
    }
  }
}

void walkScores(const WalkSets &sets, const double *metric, const int *order, const double *nr,
                WalkSet *state, double *scores) {
  const int n = sets.nGenes, nSets = sets.nSets;
  const int *geneFirst = sets.geneFirst, *geneSets = sets.geneSets;
  for (int s = 0; s < nSets; ++s) state[s] = sets.initial[s];
  if (n > 0) {
    /* A member at rank 1: the hit sum starts from its own step. */
    const int g = order[0];
    const double a = magnitude(metric[g]);
    for (int q = geneFirst[g]; q < geneFirst[g + 1]; ++q) {
      WalkSet &t = state[geneSets[q]];
      t.hit = a / nr[geneSets[q]];
      t.hi = t.lo = t.hit - missAt(t, 0);
      t.count = 1;
    }
  }
  for (int r = 1; r < n; ++r) {
    const int g = order[r], rank = r + 1;
    const double a = magnitude(metric[g]);
    for (int q = geneFirst[g]; q < geneFirst[g + 1]; ++q) {
      const int s = geneSets[q];
      WalkSet &t = state[s];
      const int m = rank - 1 - t.count;
      while (m >= t.nextFrom) loadRun(t, sets.runs, t.run + 1, sets.runEnd[s]);
      const double misses = missAt(t, m);
      const double before = t.hit;
      t.hit = a / nr[s] + before;
      /* Selects rather than branches: the extremes change at unpredictable
       * members. */
      const double down = before - misses;
      const bool lower = down < t.lo;
      t.lo = lower ? down : t.lo;
      t.iMin = lower ? rank - 1 : t.iMin;
      const double up = t.hit - misses;
      const bool higher = up > t.hi;
      t.hi = higher ? up : t.hi;
      t.iMax = higher ? rank : t.iMax;
      ++t.count;
    }
  }
  for (int s = 0; s < nSets; ++s) {
    WalkSet &t = state[s];
    const double last = t.hit - sets.missLast[s];
    if (std::isnan(last)) {
      scores[s] = NAN;
      continue;
    }
    if (last < t.lo) {
      t.lo = last;
      t.iMin = n;
    }
    scores[s] = pickPeak(t.hi, t.iMax, t.lo, t.iMin) == t.iMax ? t.hi : t.lo;
  }
}
