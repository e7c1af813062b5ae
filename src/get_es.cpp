/* The .Call entry point: the running enrichment score at every rank. */
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include <cstring>

#include "arguments.h"
#include "quillmore.h"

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
  const double nr = getNr(s, p, nh);

  SEXP hit = Rf_protect(Rf_allocVector(REALSXP, n));
  double *phit = REAL(hit);
  if (n > 0) std::memset(phit, 0, sizeof(double) * (size_t)n);
  getPhit(s, p, nh, nr, phit);
  cumsum(phit, n);

  SEXP miss = Rf_protect(Rf_allocVector(REALSXP, n));
  double *pmiss = REAL(miss);
  getPmiss(p, n, nh, pmiss);
  cumsum(pmiss, n);

  /* Two running sums accumulated apart, then subtracted rank by rank. */
  double *score = REAL(result);
  for (int j = 0; j < n; ++j) score[j] = phit[j] - pmiss[j];

  Rf_unprotect(5); /* statsReal, positionsInt, result, hit, miss */
  return result;
}
