/* Definitions shared by the engine's compute stages and entry points.
 *
 * Layout of this folder: files ending in _call.cpp are the .Call entry
 * points (they check and allocate through R, then call compute code);
 * score_at_members, permute_sets and multilevel are the compute stages
 * (raw arrays, no R API, may run on worker threads); checks, entry_support,
 * parallel and rng are support code; routines.h declares the entry points;
 * simd.h and the *_pass.h headers are the vectorised kernels of the stages.
 *
 * Ranks are 1-based, as R gives them; a set's ranks are strictly ascending.
 */
#ifndef QUILLMORESTATS_ENGINE_H
#define QUILLMORESTATS_ENGINE_H

/* No product and sum contracted into one multiply-add, which rounds once
 * instead of twice, in any file that includes this header, whatever flags
 * the build adds (-march=native, -ffp-contract=fast under GCC): results
 * must be the same bits from every compiler. Clang honours the pragma
 * unless given -ffp-contract=fast, which overrides every pragma. */
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include <cfloat>

/* Which deviation a score reports: the signed one of greatest magnitude, or
 * only the maximum (up) or the minimum (down) of the running score. */
enum class Tail { both = 0, up = 1, down = 2 };

/* The score of one set for a tail and where it lies. */
struct SetScore {
  double es;     /* NaN when the set's weights are undefined (all zero) */
  int peak;      /* rank of es, 1-based; 0 when es is NaN */
  int edgeFrom;  /* leading edge: members edgeFrom..edgeTo (1-based indices */
  int edgeTo;    /* into the set's ranks); empty when edgeTo < edgeFrom */
};

/* The tie rule of every scorer: between the first maximum `hi` at rank
 * iMax and the first minimum `lo` at rank iMin, the greater magnitude in
 * binary64 wins, and between equal magnitudes the first rank. Returns the
 * peak rank. */
inline int pickPeak(double hi, int iMax, double lo, int iMin) {
  if (hi > -lo) return iMax;
  if (hi < -lo) return iMin;
  return iMax < iMin ? iMax : iMin;
}

/* The bound on |null score - exact score| + |observed score - exact score|
 * for a list of n ranks: two scores that are equal in exact arithmetic never
 * differ by more, so the null stages count them as equal.
 *
 * The exact score adds n - k miss increments and k hit increments, each
 * rounded, and NR: within (n + 3k + 2) u of the real score (u = 2^-53). A
 * null score sums each S and E of at most k weights in another order, and
 * NR, then multiplies, subtracts and divides once each: within
 * (3k + 4) u (1 + M c / NR) <= (6k + 8) u. Their sum is at most
 * (n + 9k + 10) u <= 10 n u = 5 n DBL_EPSILON for k <= n, n >= 10; twice
 * that leaves room. */
inline double nullTolerance(int n) {
  const double nn = n < 10 ? 10.0 : (double)n;
  return 10.0 * nn * DBL_EPSILON;
}

#endif /* QUILLMORESTATS_ENGINE_H */
