/* .Call entry of the scoring stage: the enrichment score, peak and leading
 * edge of many sets in one ranked list, for a tail. */
#include "checks.h"
#include "entry_support.h"
#include "score_at_members.h"
#include "routines.h"

namespace {

/* The indices of the sets in order of size, stable (a counting sort), so
 * that sets of one size share a miss table. Sizes lie in 1..n. */
const int *orderBySize(const int *size, int nSets, int n) {
  int *order = (int *)R_alloc(nSets > 0 ? (size_t)nSets : 1, sizeof(int));
  int *count = (int *)R_alloc((size_t)n + 2, sizeof(int));
  for (int k = 0; k <= n + 1; ++k) count[k] = 0;
  for (int i = 0; i < nSets; ++i) ++count[size[i] + 1];
  for (int k = 1; k <= n + 1; ++k) count[k] += count[k - 1];
  for (int i = 0; i < nSets; ++i) order[count[size[i]]++] = i;
  return order;
}

}  // namespace

/* stats: the statistics in rank order (double); ranks: the sets' ranks,
 * set i being the sizes[i] ranks after the first starts[i], ascending;
 * tail: 0 both, 1 up, 2 down. Returns list(es, peak, edgeFrom, edgeTo), one
 * entry per set; peak is NA where es is undefined (NaN). */
extern "C" SEXP qmScoreSets(SEXP stats, SEXP ranks, SEXP starts, SEXP sizes, SEXP tail) {
  const int n = checkStatsVector(stats);
  const int nSets = checkSets(ranks, starts, sizes, n);
  const Tail side = (Tail)checkCount(tail, "tail", 0, 2);
  const int *size = INTEGER(sizes);

  SEXP items[4];
  items[0] = Rf_protect(Rf_allocVector(REALSXP, nSets));
  for (int q = 1; q < 4; ++q) items[q] = Rf_protect(Rf_allocVector(INTSXP, nSets));
  const int *order = orderBySize(size, nSets, n);
  double *missTable = (double *)R_alloc((size_t)n + 1, sizeof(double));
  SetScore *scores = (SetScore *)R_alloc(nSets > 0 ? (size_t)nSets : 1, sizeof(SetScore));

  scoreSetsBySize(REAL(stats), n, INTEGER(ranks), INTEGER(starts), size, order, nSets, side,
                  missTable, scores);
  for (int i = 0; i < nSets; ++i) {
    REAL(items[0])[i] = scores[i].es;
    INTEGER(items[1])[i] = scores[i].peak > 0 ? scores[i].peak : NA_INTEGER;
    INTEGER(items[2])[i] = scores[i].edgeFrom;
    INTEGER(items[3])[i] = scores[i].edgeTo;
  }
  const char *names[] = {"es", "peak", "edgeFrom", "edgeTo"};
  SEXP result = namedList(items, names, 4);
  Rf_unprotect(4); /* items */
  return result;
}
