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
  /* Sets are visited by size, so that one miss table serves all sets of a
   * size and is rebuilt only when the size changes. */
  const int *order = orderBySize(size, nSets, n);
  double *missTable = (double *)R_alloc((size_t)n + 1, sizeof(double));

  int tableSize = -1;
  for (int j = 0; j < nSets; ++j) {
    const int i = order[j];
    const int k = size[i];
    if (k != tableSize) {
      fillMissTable(n, k, missTable);
      tableSize = k;
    }
    const SetScore score = scoreAtMembers(s, n, r + from[i], k, missTable);
    REAL(es)[i] = score.es;
    INTEGER(peak)[i] = score.peak > 0 ? score.peak : NA_INTEGER;
    INTEGER(edgeFrom)[i] = score.edgeFrom;
    INTEGER(edgeTo)[i] = score.edgeTo;
  }

  SEXP items[] = {es, peak, edgeFrom, edgeTo};
  const char *names[] = {"es", "peak", "edgeFrom", "edgeTo"};
  SEXP result = namedList(items, names, 4);
  Rf_unprotect(4); /* es, peak, edgeFrom, edgeTo */
  return result;
}
