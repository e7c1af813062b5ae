#include "arguments.h"

#include <climits>
#include <cstdio>

void checkLength(SEXP x, const char *name) {
  const R_xlen_t len = Rf_xlength(x);
  if (len > INT_MAX)
    Rf_error("'%s' has %.0f elements; at most %d are supported", name, (double)len, INT_MAX);
}

/* Names the first offending element (1-based), its value and the limit. */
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

void checkPositions(const int *positions, int nh, int n, SEXP given) {
  for (int i = 0; i < nh; ++i) {
    /* NA_INTEGER is INT_MIN, so the range test rejects it too. */
    if (positions[i] < 1 || positions[i] > n) badPosition(i, positions[i], n, given);
  }
}
