/*
 * Rejects unusable R arguments with an error that names the argument and, for most element faults,
 * its 1-based position. Type and length are tested before any data pointer is read, and Rf_error
 * does not return, so each later line may rely on the tests above it. Checks that succeed hand
 * back the length, count or plain C value they established. A list length such as checkStatsVector
 * returns serves as the bound n for ranks and set sizes, and a set count as the expected length in
 * checkScores.
 */
#include "engine.h"
#include "checks.h"

#include <climits>
#include <cmath>

namespace {

/* A vector of `type`, at most INT_MAX long. */
void checkVector(SEXP x, const char *name, int type) {
  // The message can name only two types, so callers pass INTSXP or REALSXP.
  if (TYPEOF(x) != type)
    Rf_error("'%s' must be %s vector, not of type %s", name,
             type == INTSXP ? "an integer" : "a double", Rf_type2char(TYPEOF(x)));
  // Once this passes, Rf_length gives the callers the full length as an int.
  if (Rf_xlength(x) > INT_MAX)
    Rf_error("'%s' has %.0f elements; at most %d are supported", name, (double)Rf_xlength(x),
             INT_MAX);
}

}  // namespace

int checkStatsVector(SEXP stats) {
  checkVector(stats, "stats", REALSXP);
  const int n = Rf_length(stats);
  const double *s = REAL(stats);
  // NA is stored as a NaN, so this rejects it along with NaN and both infinities.
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(s[i])) Rf_error("'stats' must be finite; element %d is not", i + 1);
  return n;
}

// Only ranks that some set covers are examined. Slices may overlap or leave gaps in the vector.
int checkSets(SEXP ranks, SEXP starts, SEXP sizes, int n) {
  checkVector(ranks, "ranks", INTSXP);
  checkVector(starts, "starts", INTSXP);
  checkVector(sizes, "sizes", INTSXP);
  const int total = Rf_length(ranks);
  const int nSets = Rf_length(starts);
  if (Rf_length(sizes) != nSets)
    Rf_error("'starts' and 'sizes' must have the same length; they have %d and %d", nSets,
             Rf_length(sizes));
  const int *r = INTEGER(ranks);
  const int *from = INTEGER(starts);
  const int *k = INTEGER(sizes);
  for (int s = 0; s < nSets; ++s) {
    // NA_INTEGER is the smallest int and would fail the next test too; testing it first lets the
    // message say NA.
    if (k[s] == NA_INTEGER) Rf_error("'sizes' must be at least 1; element %d is NA", s + 1);
    if (k[s] < 1) Rf_error("'sizes' must be at least 1; element %d is %d", s + 1, k[s]);
    if (from[s] == NA_INTEGER)
      Rf_error("set %d must lie inside 'ranks' (length %d): its start is NA", s + 1, total);
    // Subtracting avoids the int overflow that start plus size could cause. With 10 ranks and a
    // size of 4 the last valid start is 6; a size above the total makes the limit negative, so no
    // start passes.
    if (from[s] < 0 || from[s] > total - k[s])
      Rf_error("set %d must lie inside 'ranks' (length %d): it starts after %d and has %d ranks",
               s + 1, total, from[s], k[s]);
    const int *set = r + from[s];
    for (int i = 0; i < k[s]; ++i) {
      if (set[i] == NA_INTEGER)
        Rf_error("'ranks' must lie in 1..%d; rank %d of set %d is NA", n, i + 1, s + 1);
      if (set[i] < 1 || set[i] > n)
        Rf_error("'ranks' must lie in 1..%d; rank %d of set %d is %d", n, i + 1, s + 1, set[i]);
      // Equal neighbours fail as well, so a set holds no duplicates and, with the range test, at
      // most n ranks.
      if (i > 0 && set[i] <= set[i - 1])
        Rf_error("the ranks of set %d must increase strictly; rank %d is %d after %d", s + 1,
                 i + 1, set[i], set[i - 1]);
    }
  }
  return nSets;
}

int checkSizes(SEXP sizes, int n) {
  checkVector(sizes, "sizes", INTSXP);
  const int nSets = Rf_length(sizes);
  const int *k = INTEGER(sizes);
  for (int i = 0; i < nSets; ++i) {
    if (k[i] == NA_INTEGER) Rf_error("'sizes' must lie in 1..%d; element %d is NA", n, i + 1);
    if (k[i] < 1 || k[i] > n)
      Rf_error("'sizes' must lie in 1..%d; element %d is %d", n, i + 1, k[i]);
  }
  return nSets;
}

void checkScores(SEXP scores, int nSets) {
  checkVector(scores, "scores", REALSXP);
  if (Rf_length(scores) != nSets)
    Rf_error("'scores' must have one element per set (%d), not %d", nSets, Rf_length(scores));
}

int checkCount(SEXP x, const char *name, int lo, int hi) {
  if (Rf_length(x) != 1 || (TYPEOF(x) != INTSXP && TYPEOF(x) != REALSXP))
    Rf_error("'%s' must be a single number", name);
  const double v = Rf_asReal(x);
  // Infinity equals its own floor, so it is the range test that stops it, while 2.5 fails the
  // floor test. The bounds are ints, which keeps the cast below in range.
  if (ISNAN(v) || v != std::floor(v) || v < lo || v > hi)
    Rf_error("'%s' must be a whole number in %d..%d", name, lo, hi);
  return (int)v;
}

double checkNumber(SEXP x, const char *name, double lo, double hi) {
  if (TYPEOF(x) != REALSXP || Rf_length(x) != 1) Rf_error("'%s' must be a single double", name);
  const double v = REAL(x)[0];
  // Written as a negated conjunction so that NaN, for which both comparisons are false, is
  // rejected.
  if (!(v > lo && v <= hi)) Rf_error("'%s' must be a single number in (%g, %g]", name, lo, hi);
  return v;
}

double checkExponent(SEXP x, const char *name) {
  if (TYPEOF(x) != REALSXP || Rf_length(x) != 1) Rf_error("'%s' must be a single double", name);
  const double v = REAL(x)[0];
  // The DBL_MAX limit excludes infinity and the negation excludes NaN; an exponent of 0 passes.
  if (!(v >= 0 && v <= DBL_MAX)) Rf_error("'%s' must be a finite number of at least 0", name);
  return v;
}

bool checkFlag(SEXP x, const char *name) {
  if (TYPEOF(x) != LGLSXP || Rf_length(x) != 1 || LOGICAL(x)[0] == NA_LOGICAL)
    Rf_error("'%s' must be TRUE or FALSE", name);
  return LOGICAL(x)[0] != 0;
}

SetList checkSetList(SEXP sets, SEXP ids) {
  if (TYPEOF(sets) != VECSXP) Rf_error("'sets' must be a list");
  if (TYPEOF(ids) != STRSXP) Rf_error("'ids' must be a character vector");
  if (Rf_xlength(ids) > INT_MAX || Rf_xlength(sets) > INT_MAX)
    Rf_error("'sets' and 'ids' may have at most %d elements", INT_MAX);
  SetList shape = {Rf_length(sets), Rf_length(ids), 0, 0};
  for (int s = 0; s < shape.nSets; ++s) {
    SEXP set = VECTOR_ELT(sets, s);
    if (TYPEOF(set) != STRSXP) Rf_error("set %d of 'sets' is not a character vector", s + 1);
    // Summed in long long, so a total beyond INT_MAX is still exact when it is tested after the
    // loop. Repeated members count each time.
    shape.total += Rf_xlength(set);
    if (Rf_xlength(set) > shape.maxLength) shape.maxLength = Rf_xlength(set);
  }
  if (shape.total > INT_MAX) Rf_error("'sets' have more than %d members in all", INT_MAX);
  return shape;
}

void checkPieces(SEXP x, SEXP counts) {
  if (TYPEOF(x) != STRSXP && TYPEOF(x) != INTSXP)
    Rf_error("'x' must be a character or integer vector");
  if (TYPEOF(counts) != INTSXP) Rf_error("'counts' must be an integer vector");
  const int nPieces = Rf_length(counts);
  const int *c = INTEGER(counts);
  R_xlen_t total = 0;
  for (int i = 0; i < nPieces; ++i) {
    if (c[i] == NA_INTEGER || c[i] < 0) Rf_error("'counts' must be non-negative");
    // Zero counts are allowed as empty pieces: counts 2, 0, 3 fit an x of length 5.
    total += c[i];
  }
  if (total != Rf_xlength(x)) Rf_error("'counts' must add up to length(x)");
}
