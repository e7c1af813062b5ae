/* .Call entry of the permutation stage: null counts of many sets' observed
 * scores. */
#include <climits>
#include <cmath>

#include "checks.h"
#include "entry_support.h"
#include "permute_sets.h"
#include "routines.h"

/* stats: the statistics in rank order; sizes: the set sizes (1..n); scores:
 * the observed scores for the tail, one per set (NaN: not counted); nperm:
 * random samples per set size; tail: 0 both, 1 up, 2 down; threads: worker
 * threads; progress: TRUE to draw a progress bar.
 *
 * Returns list(nMoreExtreme, nNull, nullMean, nDefined), one entry per set
 * (see NullOutput; NA where the score is undefined or nperm is 0).
 * nNull / nperm estimates the probability of the set's sign under the
 * null, among all subsets (those without a score included). One 64-bit seed is drawn from R's generator when there is a null to
 * draw, so set.seed() fixes the result. */
extern "C" SEXP qmPermuteSets(SEXP stats, SEXP sizes, SEXP scores, SEXP nperm, SEXP tail,
                              SEXP threads, SEXP progress) {
  const int n = checkStatsVector(stats);
  const int nSets = checkSizes(sizes, n);
  checkScores(scores, nSets);
  const int np = checkCount(nperm, "nperm", 0, INT_MAX);
  const int tl = checkCount(tail, "tail", 0, 2);
  const int nThreads = checkCount(threads, "threads", 1, 1024);
  const bool showProgress = checkFlag(progress, "progress");

  const int nOut = 4;
  SEXP items[nOut];
  for (int q = 0; q < nOut; ++q) items[q] = Rf_protect(Rf_allocVector(REALSXP, nSets));
  NullInput in = {REAL(stats), n, nSets, INTEGER(sizes), REAL(scores), (Tail)tl, np,
                  np > 0 && nSets > 0 ? seedFromR() : 0, nThreads, showProgress};
  NullOutput out = {REAL(items[0]), REAL(items[1]), REAL(items[2]), REAL(items[3])};
  signalRunStatus(runNull(in, out));

  for (int q = 0; q < nOut; ++q)
    for (int i = 0; i < nSets; ++i)
      if (std::isnan(REAL(items[q])[i])) REAL(items[q])[i] = NA_REAL;
  const char *names[nOut] = {"nMoreExtreme", "nNull", "nullMean", "nDefined"};
  SEXP result = namedList(items, names, nOut);
  Rf_unprotect(nOut); /* items */
  return result;
}

/* The null's size limits (permute_sets.h): c(insert =
 * nullInsertMaxSize, prefix = nullPrefixMaxSize), for R's estimates of the
 * null's time and for the tests. */
extern "C" SEXP qmNullSizeLimits() {
  SEXP out = Rf_protect(Rf_allocVector(INTSXP, 2));
  INTEGER(out)[0] = nullInsertMaxSize;
  INTEGER(out)[1] = nullPrefixMaxSize;
  SEXP names = Rf_protect(Rf_allocVector(STRSXP, 2));
  SET_STRING_ELT(names, 0, Rf_mkChar("insert"));
  SET_STRING_ELT(names, 1, Rf_mkChar("prefix"));
  Rf_setAttrib(out, R_NamesSymbol, names);
  Rf_unprotect(2);
  return out;
}
