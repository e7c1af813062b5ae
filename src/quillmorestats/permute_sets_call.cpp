/* .Call entry: exact scores of many sets and their gene-set permutation
 * null. */
#include <climits>
#include <cmath>
#include <cstdint>

#include "checks.h"
#include "engine.h"
#include "null.h"
#include "parallel.h"

#include <R_ext/Random.h>

namespace {


}  // namespace

/* stats: the statistics in rank order; ranks, starts, sizes: the sets, as
 * for qmScoreSets; nperm: random samples per set size (0: no null); tail: 0
 * both, 1 up, 2 down; threads: worker threads.
 *
 * Returns list(score, peak, edgeFrom, edgeTo, nMoreExtreme, nNull, nullMean,
 * nDefined, tolerance), one entry per set but the last: the exact score of
 * the tail with its peak and leading edge, then the null counts (see
 * NullOutput; NA when the score is undefined or nperm is 0). nNull / nDefined
 * estimates the probability of the set's sign under the null. One 64-bit seed
 * is drawn from R's generator, so set.seed() fixes the result. */
extern "C" SEXP qmPermuteSets(SEXP stats, SEXP ranks, SEXP starts, SEXP sizes, SEXP nperm,
                              SEXP tail, SEXP threads) {
  const int n = checkStatsVector(stats);
  const int nSets = checkSets(ranks, starts, sizes, n);
  const int np = checkCount(nperm, "nperm", 0, INT_MAX);
  const int tl = checkCount(tail, "tail", 0, 2);
  const int nThreads = checkCount(threads, "threads", 1, 1024);
  const double *s = REAL(stats);
  const int *r = INTEGER(ranks);
  const int *from = INTEGER(starts);
  const int *size = INTEGER(sizes);

  const int nOut = 9;
  SEXP items[nOut];
  items[0] = Rf_protect(Rf_allocVector(REALSXP, nSets));
  items[1] = Rf_protect(Rf_allocVector(INTSXP, nSets));
  items[2] = Rf_protect(Rf_allocVector(INTSXP, nSets));
  items[3] = Rf_protect(Rf_allocVector(INTSXP, nSets));
  for (int i = 4; i < 8; ++i) items[i] = Rf_protect(Rf_allocVector(REALSXP, nSets));
  items[8] = Rf_protect(Rf_ScalarReal(nullTolerance(n)));

  const int one = nSets > 0 ? nSets : 1;
  int *sizeSorted = (int *)R_alloc(one, sizeof(int));
  double *scoreSorted = (double *)R_alloc(one, sizeof(double));
  double *outSorted = (double *)R_alloc((size_t)4 * one, sizeof(double));

  /* Observed scores, exact; the null works through the sets by size. */
  const int *order = scoreSetsInto(s, n, r, from, size, nSets, tl, items[0], items[1],
                                   items[2], items[3]);
  for (int j = 0; j < nSets; ++j) {
    sizeSorted[j] = size[order[j]];
    scoreSorted[j] = REAL(items[0])[order[j]];
  }

  uint64_t seed = 0;
  if (np > 0 && nSets > 0) {
    GetRNGstate();
    const uint64_t a = (uint64_t)std::floor(unif_rand() * 4294967296.0);
    const uint64_t b = (uint64_t)std::floor(unif_rand() * 4294967296.0);
    PutRNGstate();
    seed = (a << 32) ^ b;
  }

  NullInput in;
  in.stats = s;
  in.n = n;
  in.nSets = nSets;
  in.size = sizeSorted;
  in.score = scoreSorted;
  in.tail = (Tail)tl;
  in.nperm = np;
  in.seed = seed;
  in.threads = nThreads;
  NullOutput out;
  out.nMoreExtreme = outSorted;
  out.nNull = outSorted + one;
  out.nullMean = outSorted + 2 * (size_t)one;
  out.nDefined = outSorted + 3 * (size_t)one;
  const int status = runNull(in, out);
  if (status == 1) signalRunStatus(RunStatus::interrupted);
  if (status == 2) signalRunStatus(RunStatus::failed);

  for (int j = 0; j < nSets; ++j) {
    const int i = order[j];
    for (int q = 0; q < 4; ++q) {
      const double v = outSorted[(size_t)q * one + j];
      REAL(items[4 + q])[i] = std::isnan(v) ? NA_REAL : v;
    }
  }
  const char *names[nOut] = {"score", "peak", "edgeFrom", "edgeTo", "nMoreExtreme",
                             "nNull", "nullMean", "nDefined", "tolerance"};
  SEXP result = Rf_protect(namedList(items, names, nOut));
  Rf_unprotect(nOut + 1); /* items, result */
  return result;
}
