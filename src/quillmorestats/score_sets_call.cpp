/* .Call entry: exact enrichment scores of many sets in one ranked list. */
#include <cmath>

#include "checks.h"
#include "engine.h"

/* stats: the statistics in rank order (double); ranks: the sets' ranks,
 * set i being the sizes[i] ranks after the first starts[i], ascending.
 * Returns list(es, peak, edgeFrom, edgeTo), one entry per set. */
extern "C" SEXP qmScoreSets(SEXP stats, SEXP ranks, SEXP starts, SEXP sizes) {
  const int n = checkStatsVector(stats);
  const int nSets = checkSets(ranks, starts, sizes, n);
  const double *s = REAL(stats);
  const int *r = INTEGER(ranks);
  const int *from = INTEGER(starts);
  const int *size = INTEGER(sizes);

  SEXP es = Rf_protect(Rf_allocVector(REALSXP, nSets));
  SEXP peak = Rf_protect(Rf_allocVector(INTSXP, nSets));
  SEXP edgeFrom = Rf_protect(Rf_allocVector(INTSXP, nSets));
  SEXP edgeTo = Rf_protect(Rf_allocVector(INTSXP, nSets));
  scoreSetsInto(s, n, r, from, size, nSets, (int)Tail::both, es, peak, edgeFrom, edgeTo);

  SEXP items[] = {es, peak, edgeFrom, edgeTo};
  const char *names[] = {"es", "peak", "edgeFrom", "edgeTo"};
  SEXP result = namedList(items, names, 4);
  Rf_unprotect(4); /* es, peak, edgeFrom, edgeTo */
  return result;
}
