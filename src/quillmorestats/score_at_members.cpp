#include <cmath>

#include "score_at_members.h"
#include "quillmore.h"

void fillMissTable(int n, int k, double *table) {
  table[0] = 0.0;
  /* The same kernels as the running score: n - k increments 1/(n - k), then
   * their running sum. */
  kernelGetPmiss(nullptr, n - k, 0, table + 1);
  kernelCumsum(table + 1, n - k);
}

SetExtremes extremesAtMembers(const double *stats, int n, const int *ranks, int k,
                              const double *missTable) {
  const double nr = kernelGetNr(stats, ranks, k);
  /* hit: the hit sum after member i; the running sum starts from the +0.0
   * of the zero-filled hit vector unless the first member is rank 1, where
   * it starts from the member's own increment. */
  double hit = 0.0;
  /* Rank 1: a member or a miss. */
  int first = ranks[0];
  double hi, lo;
  int iMax = 1, iMin = 1;
  if (first == 1) {
    hit = kernelAbsolute(stats[0]) / nr;
    hi = lo = hit - missTable[0];
  } else {
    hi = lo = 0.0 - missTable[1];
  }
  double before = 0.0;  /* hit sum before member i */
  for (int i = 0; i < k; ++i) {
    const int r = ranks[i];
    const double misses = missTable[r - 1 - i];
    if (i > 0 || first != 1) {
      before = hit;
      hit = kernelAbsolute(stats[r - 1]) / nr + hit;
      /* Just before the member (rank r - 1 > 1 is a miss or the previous
       * member; both have this score). */
      if (r > 1) {
        const double down = before - misses;
        if (down < lo) { lo = down; iMin = r - 1; }
      }
    }
    const double up = hit - misses;
    if (up > hi) { hi = up; iMax = r; }
  }
  const double last = hit - missTable[n - k];
  SetExtremes out;
  if (std::isnan(last)) {
    out.hi = out.lo = NAN;
    out.iMax = out.iMin = 0;
    return out;
  }
  if (last < lo) { lo = last; iMin = n; }
  out.hi = hi;
  out.lo = lo;
  out.iMax = iMax;
  out.iMin = iMin;
  return out;
}

SetScore scoreForTail(const SetExtremes &x, Tail tail, const int *ranks, int k) {
  SetScore out;
  out.edgeFrom = 1;
  out.edgeTo = 0;
  if (std::isnan(x.hi)) {
    out.es = NAN;
    out.peak = 0;
    return out;
  }
  const bool high = scoresAtMaximum(x, tail);
  out.peak = high ? x.iMax : x.iMin;
  out.es = high ? x.hi : x.lo;
  /* A positive score's leading edge is the members up to its peak, a
   * negative one's those from it; a zero score has none. */
  if (out.es > 0) {
    int count = 0;
    while (count < k && ranks[count] <= out.peak) ++count;
    out.edgeTo = count;
  } else if (out.es < 0) {
    int start = 0;
    while (start < k && ranks[start] < out.peak) ++start;
    out.edgeFrom = start + 1;
    out.edgeTo = k;
  }
  return out;
}

SetScore scoreAtMembers(const double *stats, int n, const int *ranks, int k,
                        const double *missTable) {
  return scoreForTail(extremesAtMembers(stats, n, ranks, k, missTable), Tail::both, ranks, k);
}

void scoreSetsBySize(const double *stats, int n, const int *ranks, const int *starts,
                     const int *sizes, const int *order, int nSets, Tail tail,
                     double *missTable, SetScore *out) {
  int tableSize = -1;
  for (int j = 0; j < nSets; ++j) {
    const int i = order[j];
    const int k = sizes[i];
    if (k != tableSize) {
      fillMissTable(n, k, missTable);
      tableSize = k;
    }
    const int *set = ranks + starts[i];
    out[i] = scoreForTail(extremesAtMembers(stats, n, set, k, missTable), tail, set, k);
  }
}
