#include "checks.h"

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

int checkSets(SEXP ranks, SEXP offsets, int n) {
  if (TYPEOF(ranks) != INTSXP)
    Rf_error("'ranks' must be an integer vector, not of type %s", Rf_type2char(TYPEOF(ranks)));
  if (TYPEOF(offsets) != INTSXP)
    Rf_error("'offsets' must be an integer vector, not of type %s",
             Rf_type2char(TYPEOF(offsets)));
  if (Rf_xlength(ranks) > INT_MAX)
    Rf_error("'ranks' has %.0f elements; at most %d are supported",
             (double)Rf_xlength(ranks), INT_MAX);
  const int total = Rf_length(ranks);
  const int nOffsets = Rf_length(offsets);
  if (nOffsets < 1) Rf_error("'offsets' must have at least one element");
  const int *r = INTEGER(ranks);
  const int *o = INTEGER(offsets);
  if (o[0] != 0) Rf_error("'offsets' must start at 0; element 1 is %d", o[0]);
  if (o[nOffsets - 1] != total)
    Rf_error("'offsets' must end at length(ranks) = %d; the last element is %d", total,
             o[nOffsets - 1]);
  for (int s = 0; s + 1 < nOffsets; ++s) {
    if (o[s + 1] == NA_INTEGER || o[s + 1] <= o[s] || o[s + 1] > total)
      Rf_error("'offsets' must increase strictly (every set non-empty) up to %d; "
               "element %d is %d after %d", total, s + 2, o[s + 1], o[s]);
    for (int i = o[s]; i < o[s + 1]; ++i) {
      if (r[i] < 1 || r[i] > n)
        Rf_error("'ranks' must lie in 1..%d; element %d (set %d) is %d", n, i + 1, s + 1,
                 r[i] == NA_INTEGER ? -1 : r[i]);
      if (i > o[s] && r[i] <= r[i - 1])
        Rf_error("the ranks of set %d must increase strictly; element %d is %d after %d",
                 s + 1, i + 1, r[i], r[i - 1]);
    }
  }
  return nOffsets - 1;
}

int checkCount(SEXP x, const char *name, int lo, int hi) {
  if (Rf_length(x) != 1 || (TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP))
    Rf_error("'%s' must be a single number", name);
  const double v = Rf_asReal(x);
  if (ISNAN(v) || v != std::floor(v) || v < lo || v > hi)
    Rf_error("'%s' must be a whole number in %d..%d", name, lo, hi);
  return (int)v;
}
