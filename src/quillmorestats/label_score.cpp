/* The label null's scorer. No R API.
 *
 * Why runScore() gives extremesAtMembers()'s bits: it makes the same binary64
 * operations on the same operands in the same order. NR is 0.0 plus the
 * members' magnitudes in rank order (as kernelGetNr() adds them); the hit sum
 * of member i is |x| / NR plus the hit sum before it (a first member at rank
 * 1 starts from |x| / NR itself); the scores just before and at each member
 * subtract the same miss sum, which the runs give to the bit
 * (buildMissRuns() checks every entry); maxima replace only when greater and
 * minima only when smaller, so the first extreme keeps its rank; the score at
 * rank n, the NaN rule and pickPeak() end it as there. The magnitude is the
 * kernels' (-x for x < 0, else x), inline. What it leaves out is work only:
 * the table of misses, written and read back, and the out-of-line calls. No
 * product meets a sum but a run's value + t * step, which is exact, so
 * contraction into a multiply-add cannot change it. */
#include "label_score.h"

#include <climits>
#include <cmath>

#include "engine.h"
#include "score_at_members.h"

namespace {

inline double magnitude(double x) { return x < 0 ? -x : x; }

/* The miss sums at increasing m, from the runs, with a cursor. */
struct MissCursor {
  const MissRun *runs;
  int nRuns, c, nextFrom;
  MissCursor(const MissRun *r, int count)
      : runs(r), nRuns(count), c(0), nextFrom(count > 1 ? r[1].from : INT_MAX) {}
  double at(int m) {
    while (m >= nextFrom) {
      ++c;
      nextFrom = c + 1 < nRuns ? runs[c + 1].from : INT_MAX;
    }
    return runs[c].value + (double)(m - runs[c].from) * runs[c].step;
  }
};

}  // namespace

double exactScore(const double *stats, int n, const int *ranks, int k,
                  const double *missTable) {
  const SetExtremes x = extremesAtMembers(stats, n, ranks, k, missTable);
  if (std::isnan(x.hi)) return NAN;
  return pickPeak(x.hi, x.iMax, x.lo, x.iMin) == x.iMax ? x.hi : x.lo;
}

double runScore(const double *stats, int n, const int *ranks, int k, const MissRun *runs,
                int nRuns) {
  double nr = 0.0;
  for (int i = 0; i < k; ++i) nr = nr + magnitude(stats[ranks[i] - 1]);
  MissCursor miss(runs, nRuns);
  double hit = 0.0, hi, lo;
  int iMax = 1, iMin = 1, first = 0;
  if (ranks[0] == 1) {
    hit = magnitude(stats[0]) / nr;
    hi = lo = hit - miss.at(0);
    first = 1;
  } else {
    hi = lo = 0.0 - miss.at(n - k >= 1 ? 1 : 0);
  }
  for (int i = first; i < k; ++i) {
    const int r = ranks[i];
    const double misses = miss.at(r - 1 - i);
    const double before = hit;
    hit = magnitude(stats[r - 1]) / nr + hit;
    /* Selects rather than branches: the extremes change at unpredictable
     * members. */
    const double down = before - misses;
    const bool lower = down < lo;
    lo = lower ? down : lo;
    iMin = lower ? r - 1 : iMin;
    const double up = hit - misses;
    const bool higher = up > hi;
    hi = higher ? up : hi;
    iMax = higher ? r : iMax;
  }
  const double last = hit - miss.at(n - k);
  if (std::isnan(last)) return NAN;
  if (last < lo) {
    lo = last;
    iMin = n;
  }
  return pickPeak(hi, iMax, lo, iMin) == iMax ? hi : lo;
}
