#include "checks.h"
#include "engine.h"

#include <climits>
#include <cmath>

int checkStatsVector(SEXP stats) {
  if (TYPEOF(stats) != REALSXP)
    Rf_error("'stats' must be a double vector, not of type %s", Rf_type2char(TYPEOF(stats)));
  if (Rf_xlength(stats) > INT_MAX)
    Rf_error("'stats' has %.0f elements; at most %d are supported",
             (double)Rf_xlength(stats), INT_MAX);
  const int n = Rf_length(stats);
  const double *s = REAL(stats);
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(s[i])) Rf_error("'stats' must be finite; element %d is not", i + 1);
  return n;
}

int checkSets(SEXP ranks, SEXP starts, SEXP sizes, int n) {
  const char *names[] = {"ranks", "starts", "sizes"};
  SEXP args[] = {ranks, starts, sizes};
  for (int a = 0; a < 3; ++a) {
    if (TYPEOF(args[a]) != INTSXP)
      Rf_error("'%s' must be an integer vector, not of type %s", names[a],
               Rf_type2char(TYPEOF(args[a])));
    if (Rf_xlength(args[a]) > INT_MAX)
      Rf_error("'%s' has %.0f elements; at most %d are supported", names[a],
               (double)Rf_xlength(args[a]), INT_MAX);
  }
  const int total = Rf_length(ranks);
  const int nSets = Rf_length(starts);
  if (Rf_length(sizes) != nSets)
    Rf_error("'starts' and 'sizes' must have the same length; they have %d and %d", nSets,
             Rf_length(sizes));
  const int *r = INTEGER(ranks);
  const int *from = INTEGER(starts);
  const int *k = INTEGER(sizes);
  for (int s = 0; s < nSets; ++s) {
    if (k[s] == NA_INTEGER || k[s] < 1)
      Rf_error("'sizes' must be at least 1; element %d is %s", s + 1,
               k[s] == NA_INTEGER ? "NA" : "smaller");
    if (from[s] == NA_INTEGER || from[s] < 0 || from[s] > total - k[s])
      Rf_error("set %d must lie inside 'ranks' (length %d): it starts after %d and has %d ranks",
               s + 1, total, from[s] == NA_INTEGER ? -1 : from[s], k[s]);
    const int *set = r + from[s];
    for (int i = 0; i < k[s]; ++i) {
      if (set[i] < 1 || set[i] > n)
        Rf_error("'ranks' must lie in 1..%d; rank %d of set %d is %s", n, i + 1, s + 1,
                 set[i] == NA_INTEGER ? "NA" : "outside");
      if (i > 0 && set[i] <= set[i - 1])
        Rf_error("the ranks of set %d must increase strictly; rank %d is %d after %d", s + 1,
                 i + 1, set[i], set[i - 1]);
    }
  }
  return nSets;
}

int checkCount(SEXP x, const char *name, int lo, int hi) {
  if (Rf_length(x) != 1 || (TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP))
    Rf_error("'%s' must be a single number", name);
  const double v = Rf_asReal(x);
  if (ISNAN(v) || v != std::floor(v) || v < lo || v > hi)
    Rf_error("'%s' must be a whole number in %d..%d", name, lo, hi);
  return (int)v;
}

bool checkFlag(SEXP x, const char *name) {
  if (TYPEOF(x) != LGLSXP || Rf_length(x) != 1 || LOGICAL(x)[0] == NA_LOGICAL)
    Rf_error("'%s' must be TRUE or FALSE", name);
  return LOGICAL(x)[0] != 0;
}

SEXP namedList(SEXP *items, const char **names, int n) {
  SEXP result = Rf_protect(Rf_allocVector(VECSXP, n));
  SEXP nm = Rf_protect(Rf_allocVector(STRSXP, n));
  for (int i = 0; i < n; ++i) {
    SET_VECTOR_ELT(result, i, items[i]);
    SET_STRING_ELT(nm, i, Rf_mkChar(names[i]));
  }
  Rf_setAttrib(result, R_NamesSymbol, nm);
  Rf_unprotect(2); /* result, nm */
  return result;
}

int *orderBySize(const int *size, int nSets, int n) {
  int *order = (int *)R_alloc(nSets > 0 ? (size_t)nSets : 1, sizeof(int));
  int *count = (int *)R_alloc((size_t)n + 2, sizeof(int));
  for (int k = 0; k <= n + 1; ++k) count[k] = 0;
  for (int i = 0; i < nSets; ++i) ++count[size[i] + 1];
  for (int k = 1; k <= n + 1; ++k) count[k] += count[k - 1];
  for (int i = 0; i < nSets; ++i) order[count[size[i]]++] = i;
  return order;
}

const int *scoreSetsInto(const double *stats, int n, const int *ranks, const int *starts,
                         const int *sizes, int nSets, int tail, SEXP es, SEXP peak,
                         SEXP edgeFrom, SEXP edgeTo) {
  const int *order = orderBySize(sizes, nSets, n);
  double *missTable = (double *)R_alloc((size_t)n + 1, sizeof(double));
  SetScore *scores = (SetScore *)R_alloc(nSets > 0 ? (size_t)nSets : 1, sizeof(SetScore));
  scoreSetsBySize(stats, n, ranks, starts, sizes, order, nSets, (Tail)tail, missTable, scores);
  for (int i = 0; i < nSets; ++i) {
    REAL(es)[i] = scores[i].es;
    INTEGER(peak)[i] = scores[i].peak > 0 ? scores[i].peak : NA_INTEGER;
    INTEGER(edgeFrom)[i] = scores[i].edgeFrom;
    INTEGER(edgeTo)[i] = scores[i].edgeTo;
  }
  return order;
}
