#include "engine.h"
#include "entry_support.h"
#include "rng.h"
#include "routines.h"

#include <R_ext/Random.h>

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

/* While on, the engine's seeds come from this stream instead of R's
 * generator (qmSeedStream). Set and read on the R thread only. */
static bool seedStreamOn = false;
static uint64_t seedStreamState = 0;

extern "C" SEXP qmSeedStream(SEXP seed) {
  if (Rf_isNull(seed)) {
    seedStreamOn = false;
    return R_NilValue;
  }
  if (TYPEOF(seed) != INTSXP || XLENGTH(seed) != 1 || INTEGER(seed)[0] == NA_INTEGER ||
      INTEGER(seed)[0] < 0)
    Rf_error("the engine's seed must be one non-negative integer");
  seedStreamState = (uint64_t)INTEGER(seed)[0];
  seedStreamOn = true;
  return R_NilValue;
}

uint64_t seedFromR() {
  if (seedStreamOn) return splitMix64(seedStreamState);
  /* Two draws of 32 bits each: unif_rand() is in [0, 1), so the products
   * truncate to 0..2^32-1. */
  GetRNGstate();
  const uint64_t high = (uint64_t)(unif_rand() * 4294967296.0);
  const uint64_t low = (uint64_t)(unif_rand() * 4294967296.0);
  PutRNGstate();
  return (high << 32) ^ low;
}
