/* Argument checks of the engine's .Call entry points. Each raises an R
 * error (a longjmp), so they run first, while no C++ object is alive. */
#ifndef QUILLMORESTATS_CHECKS_H
#define QUILLMORESTATS_CHECKS_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

/* A double vector of finite values, at most INT_MAX long; returns its length. */
int checkStatsVector(SEXP stats);

/* Sets as slices of one integer vector `ranks`: set i is the sizes[i] ranks
 * after the first starts[i] (both integer vectors of one length); every set
 * non-empty and inside `ranks`, its ranks strictly ascending in 1..n.
 * Returns the number of sets. */
int checkSets(SEXP ranks, SEXP starts, SEXP sizes, int n);

/* Set sizes: an integer vector of values in 1..n; returns its length. */
int checkSizes(SEXP sizes, int n);

/* Observed scores, one per set: a double vector of length nSets (NaN: the
 * set's score is undefined). */
void checkScores(SEXP scores, int nSets);

/* A single whole number in lo..hi. */
int checkCount(SEXP x, const char *name, int lo, int hi);

/* A single number x with lo < x <= hi. */
double checkNumber(SEXP x, const char *name, double lo, double hi);

/* A weight exponent: a single finite double of at least 0. */
double checkExponent(SEXP x, const char *name);

/* A single TRUE or FALSE. */
bool checkFlag(SEXP x, const char *name);

/* Gene sets to match: `sets` a list of character vectors, `ids` a character
 * vector, each at most INT_MAX long, and at most INT_MAX members in all. */
struct SetList {
  int nSets, nIds;
  long long total, maxLength;  /* members in all; of the longest set */
};
SetList checkSetList(SEXP sets, SEXP ids);

/* A character or integer vector x and non-negative integer counts of its
 * consecutive pieces, adding up to its length. */
void checkPieces(SEXP x, SEXP counts);

#endif /* QUILLMORESTATS_CHECKS_H */
