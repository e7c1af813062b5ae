/* The .Call entry point: the running enrichment score at every rank. */
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "quillmore.h"

/* The argument checks raise R errors (a longjmp), so they run before anything
 * is allocated and while no C++ object is alive. */

/* Errors unless x has at most INT_MAX elements. Reads only the length, so a
 * compact sequence such as seq_len(2^31) is never expanded. */
static void checkLength(SEXP x, const char *name) {
  const R_xlen_t len = Rf_xlength(x);
  if (len > INT_MAX)
    Rf_error("'%s' has %.0f elements; at most %d are supported", name, (double)len, INT_MAX);
}

/* Names the first offending element (1-based), its value and the limit.
 * `given` is the caller's own object, so that a double is reported as it was
 * given rather than as the NA or truncated integer coercion made of it. */
static void badPosition(int index, int coerced, int n, SEXP given) {
  char value[32];
  if (TYPEOF(given) == REALSXP) {
    /* Spelled as R prints them, not as the C library does. */
    const double v = REAL(given)[index];
    if (ISNA(v))
      snprintf(value, sizeof value, "NA");
    else if (ISNAN(v))
      snprintf(value, sizeof value, "NaN");
    else if (!R_FINITE(v))
      snprintf(value, sizeof value, v > 0 ? "Inf" : "-Inf");
    else
      snprintf(value, sizeof value, "%.15g", v);
  } else if (coerced == NA_INTEGER) {
    snprintf(value, sizeof value, "NA");
  } else {
    snprintf(value, sizeof value, "%d", coerced);
  }
  if (n == 0)
    Rf_error("'positions' must be empty when 'stats' has length 0; element %d is %s",
             index + 1, value);
  Rf_error("'positions' must lie in 1..%d; element %d is %s", n, index + 1, value);
}

/* Every position must address an entry of the statistics. */
static void checkPositions(const int *positions, int nh, int n, SEXP given) {
  for (int i = 0; i < nh; ++i) {
    /* NA_INTEGER is INT_MIN, so the range test rejects it too. */
    if (positions[i] < 1 || positions[i] > n) badPosition(i, positions[i], n, given);
  }
}

/* score[j] = hit[j] - miss[j]. Four ranks per step, all loads before the
 * stores, so that the basic-block vectoriser of R's default -O2 build emits
 * vector subtractions without needing to rule out aliasing. */
static void subtract(const double *hit, const double *miss, int n, double *score) {
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const double h0 = hit[j], h1 = hit[j + 1], h2 = hit[j + 2], h3 = hit[j + 3];
    const double m0 = miss[j], m1 = miss[j + 1], m2 = miss[j + 2], m3 = miss[j + 3];
    score[j] = h0 - m0;
    score[j + 1] = h1 - m1;
    score[j + 2] = h2 - m2;
    score[j + 3] = h3 - m3;
  }
  for (; j < n; ++j) score[j] = hit[j] - miss[j];
}

extern "C" QUILLMORE_EXPORT SEXP getEs(SEXP stats, SEXP positions) {
  checkLength(stats, "stats");
  checkLength(positions, "positions");

  SEXP statsReal = Rf_protect(Rf_coerceVector(stats, REALSXP));
  SEXP positionsInt = Rf_protect(Rf_coerceVector(positions, INTSXP));
  /* Coercion may hand back the caller's own vectors: read only. */
  const double *s = REAL(statsReal);
  const int *p = INTEGER(positionsInt);
  const int n = Rf_length(statsReal);
  const int nh = Rf_length(positionsInt);
  checkPositions(p, nh, n, positions);

  SEXP result = Rf_protect(Rf_allocVector(REALSXP, n));
  const double nr = kernelGetNr(s, p, nh);

  SEXP hit = Rf_protect(Rf_allocVector(REALSXP, n));
  double *phit = REAL(hit);
  if (n > 0) std::memset(phit, 0, sizeof(double) * (size_t)n);
  kernelGetPhit(s, p, nh, nr, phit);
  kernelCumsum(phit, n);

  SEXP miss = Rf_protect(Rf_allocVector(REALSXP, n));
  double *pmiss = REAL(miss);
  kernelGetPmiss(p, n, nh, pmiss);
  kernelCumsum(pmiss, n);

  /* Two running sums accumulated apart, then subtracted rank by rank. */
  subtract(phit, pmiss, n, REAL(result));

  Rf_unprotect(5); /* statsReal, positionsInt, result, hit, miss */
  return result;
}
