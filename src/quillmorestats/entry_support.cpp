#include "engine.h"
#include "entry_support.h"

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

uint64_t seedFromR() {
  /* Two draws of 32 bits each: unif_rand() is in [0, 1), so the products
   * truncate to 0..2^32-1. */
  GetRNGstate();
  const uint64_t high = (uint64_t)(unif_rand() * 4294967296.0);
  const uint64_t low = (uint64_t)(unif_rand() * 4294967296.0);
  PutRNGstate();
  return (high << 32) ^ low;
}
