/* The scoring stage: the one scorer that turns a set into its enrichment
 * score, peak and leading edge, for every tail. Compute code (no R API). */
#ifndef QUILLMORESTATS_SCORE_AT_MEMBERS_H
#define QUILLMORESTATS_SCORE_AT_MEMBERS_H

#include "engine.h"

/* The miss sums of every set of k members in a list of n: table[m] for
 * m = 0..n-k is the sum of m increments 1/(n-k), added one at a time, the
 * same additions the running score makes. table has n - k + 1 entries. */
void fillMissTable(int n, int k, double *table);

/* The running score's first maximum and first minimum of one set and their
 * ranks, exactly as the running score at every rank would give them, in
 * O(k): the maximum can lie only at rank 1 or at a member, the minimum only
 * at rank 1, just before a member or at rank n. missTable is
 * fillMissTable(n, k). */
struct SetExtremes {
  double hi, lo;  /* NaN when the set's weights are undefined (all zero) */
  int iMax, iMin;
};

SetExtremes extremesAtMembers(const double *stats, int n, const int *ranks, int k,
                              const double *missTable);

/* Whether a set's score for a tail is its maximum (else its minimum): for
 * Tail::both by pickPeak. x must be defined (not NaN). */
inline bool scoresAtMaximum(const SetExtremes &x, Tail tail) {
  if (tail == Tail::up) return true;
  if (tail == Tail::down) return false;
  return pickPeak(x.hi, x.iMax, x.lo, x.iMin) == x.iMax;
}

/* The score, peak and leading edge of a set for a tail, from its extremes
 * (pickPeak for Tail::both). A positive score's leading edge is the members
 * up to its peak, a negative one's those from it. */
SetScore scoreForTail(const SetExtremes &x, Tail tail, const int *ranks, int k);

/* scoreForTail(extremesAtMembers(...), Tail::both, ...). */
SetScore scoreAtMembers(const double *stats, int n, const int *ranks, int k,
                        const double *missTable);

/* The scores of many sets for a tail: set i is the sizes[i] ranks after the
 * first starts[i] of `ranks`. Sets are visited in `order` (by size), so that
 * one miss table (n + 1 doubles of work space) serves all sets of a size and
 * is rebuilt only when the size changes. out[i] is set i's score. */
void scoreSetsBySize(const double *stats, int n, const int *ranks, const int *starts,
                     const int *sizes, const int *order, int nSets, Tail tail,
                     double *missTable, SetScore *out);

#endif /* QUILLMORESTATS_SCORE_AT_MEMBERS_H */
