/* .Call entry: the instruction sets of the vectorised passes. */
#include "checks.h"
#include "entry_support.h"
#include "simd.h"
#include "routines.h"

/* Returns list(chosen, available): the name of the set every vectorised
 * pass uses and those this build and processor have, plain first. The
 * engine calls it when it loads, so the choice is made on the R thread. */
extern "C" SEXP qmSimd(void) {
  const SimdLevel chosen = simdChosen();
  const std::vector<SimdLevel> &available = simdAvailable();
  SEXP name = Rf_protect(Rf_mkString(simdName(chosen)));
  SEXP names = Rf_protect(Rf_allocVector(STRSXP, (R_xlen_t)available.size()));
  for (size_t i = 0; i < available.size(); ++i)
    SET_STRING_ELT(names, (R_xlen_t)i, Rf_mkChar(simdName(available[i])));
  SEXP items[] = {name, names};
  const char *itemNames[] = {"chosen", "available"};
  SEXP result = namedList(items, itemNames, 2);
  Rf_unprotect(2); /* name, names */
  return result;
}
