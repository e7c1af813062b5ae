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
  int *order = (int *)R_alloc(nSets > 0 ? nSets : 1, sizeof(int));
  int *count = (int *)R_alloc((size_t)n + 2, sizeof(int));
  double *missTable = (double *)R_alloc((size_t)n + 1, sizeof(double));

  for (int k = 0; k <= n + 1; ++k) count[k] = 0;
  for (int i = 0; i < nSets; ++i) ++count[size[i] + 1];
  for (int k = 1; k <= n + 1; ++k) count[k] += count[k - 1];
  for (int i = 0; i < nSets; ++i) order[count[size[i]]++] = i;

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

  SEXP result = Rf_protect(Rf_allocVector(VECSXP, 4));
  SET_VECTOR_ELT(result, 0, es);
  SET_VECTOR_ELT(result, 1, peak);
  SET_VECTOR_ELT(result, 2, edgeFrom);
  SET_VECTOR_ELT(result, 3, edgeTo);
  SEXP names = Rf_protect(Rf_allocVector(STRSXP, 4));
  SET_STRING_ELT(names, 0, Rf_mkChar("es"));
  SET_STRING_ELT(names, 1, Rf_mkChar("peak"));
  SET_STRING_ELT(names, 2, Rf_mkChar("edgeFrom"));
  SET_STRING_ELT(names, 3, Rf_mkChar("edgeTo"));
  Rf_setAttrib(result, R_NamesSymbol, names);
  Rf_unprotect(6); /* es, peak, edgeFrom, edgeTo, result, names */
  return result;
}
