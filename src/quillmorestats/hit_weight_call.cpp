/* .Call entry of the hit weights: the statistics, in rank order, as the
 * signed weights every stage scores (hit_weight.h). One definition of the
 * weights for the scores, the null, the multilevel chain and runningScore(),
 * whose getEs reads the magnitudes of what it is given. */
#include "checks.h"
#include "hit_weight.h"
#include "routines.h"

/* stats: a double vector (any values); weight: the exponent, finite and at
 * least 0. Returns a new double vector of the signed weights. */
extern "C" SEXP qmHitWeights(SEXP stats, SEXP weight) {
  if (TYPEOF(stats) != REALSXP) Rf_error("'stats' must be a double vector");
  const double exponent = checkExponent(weight, "weight");
  const R_xlen_t n = Rf_xlength(stats);
  SEXP out = Rf_protect(Rf_allocVector(REALSXP, n));
  const double *x = REAL(stats);
  double *w = REAL(out);
  for (R_xlen_t i = 0; i < n; ++i) w[i] = hitWeight(x[i], exponent);
  Rf_unprotect(1); /* out */
  return out;
}
