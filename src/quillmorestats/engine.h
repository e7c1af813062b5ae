/* The many-set and significance engine of quillmore: internal interface.
 *
 * Everything here is compute code over raw arrays: it never calls the R API,
 * so it may run on worker threads and may use C++ objects freely. The .Call
 * entry points (files ending in _call.cpp) check and allocate through R
 * first, then call into it.
 *
 * Ranks are 1-based, as R gives them; a set's ranks are strictly ascending.
 */
#ifndef QUILLMORESTATS_ENGINE_H
#define QUILLMORESTATS_ENGINE_H

#include <cstdint>

/* The score of greatest magnitude of one set and where it lies. */
struct SetScore {
  double es;     /* NaN when the set's weights are undefined (all zero) */
  int peak;      /* rank of es, 1-based; 0 when es is NaN */
  int edgeFrom;  /* leading edge: members edgeFrom..edgeTo (1-based indices */
  int edgeTo;    /* into the set's ranks); empty when edgeTo < edgeFrom */
};

/* The miss sums of every set of k members in a list of n: table[m] for
 * m = 0..n-k is the sum of m increments 1/(n-k), added one at a time, the
 * same additions the running score makes. table has n - k + 1 entries. */
void fillMissTable(int n, int k, double *table);

/* The enrichment score of one set, exactly as the running score at every rank
 * would give it, in O(k): the running score can reach its maximum only at rank
 * 1 or at a member, and its minimum only at rank 1, just before a member or at
 * rank n. missTable is fillMissTable(n, k). The score of greatest magnitude
 * wins, judged on the binary64 values; between equal magnitudes the first
 * rank. */
SetScore scoreAtMembers(const double *stats, int n, const int *ranks, int k,
                        const double *missTable);

/* The running score's first maximum and first minimum of one set, and their
 * ranks, from the same arithmetic as scoreAtMembers. */
struct SetExtremes {
  double hi, lo;  /* NaN when the set's weights are undefined (all zero) */
  int iMax, iMin;
};

SetExtremes extremesAtMembers(const double *stats, int n, const int *ranks, int k,
                              const double *missTable);

/* Which deviation a score reports: the signed one of greatest magnitude, or
 * only the maximum (up) or the minimum (down) of the running score. */
enum class Tail { both = 0, up = 1, down = 2 };

/* The score, peak and leading edge of a set for a tail, from its extremes:
 * Tail::both gives what scoreAtMembers gives. A positive score's leading
 * edge is the members up to its peak, a negative one's those from it. */
SetScore scoreForTail(const SetExtremes &x, Tail tail, const int *ranks, int k);

/* The scores of many sets for a tail: set i is the sizes[i] ranks after the
 * first starts[i] of `ranks`. Sets are visited in `order` (by size), so that
 * one miss table (n + 1 doubles of work space) serves all sets of a size and
 * is rebuilt only when the size changes. out[i] is set i's score. */
void scoreSetsBySize(const double *stats, int n, const int *ranks, const int *starts,
                     const int *sizes, const int *order, int nSets, Tail tail,
                     double *missTable, SetScore *out);

/* Picks between the first maximum `hi` at rank iMax and the first minimum `lo`
 * at rank iMin by the rule above; returns the peak rank. Shared by every
 * scorer so that the exact scores and the null follow one rule. */
inline int pickPeak(double hi, int iMax, double lo, int iMin) {
  if (hi > -lo) return iMax;
  if (hi < -lo) return iMin;
  return iMax < iMin ? iMax : iMin;
}

#endif /* QUILLMORESTATS_ENGINE_H */
