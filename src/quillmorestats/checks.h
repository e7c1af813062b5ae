/* Argument checks shared by the engine's .Call entry points. Each raises an R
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

/* A single whole number in lo..hi. */
int checkCount(SEXP x, const char *name, int lo, int hi);

/* A single TRUE or FALSE. */
bool checkFlag(SEXP x, const char *name);

/* A list of n protected items named by names; unprotects nothing. */
SEXP namedList(SEXP *items, const char **names, int n);

/* The indices of the sets in order of size, stable (a counting sort):
 * sets of one size share a miss table when visited together. Allocates with
 * R_alloc; sizes lie in 1..n. */
int *orderBySize(const int *size, int nSets, int n);

/* The exact scores of the sets, in set order, into the four vectors of the
 * entry points' results (es, peak with NA for an undefined score, edgeFrom,
 * edgeTo); the vectors are protected by the caller. Returns the order by size
 * in which they were computed, as orderBySize() gives it. */
const int *scoreSetsInto(const double *stats, int n, const int *ranks, const int *starts,
                         const int *sizes, int nSets, int tail, SEXP es, SEXP peak,
                         SEXP edgeFrom, SEXP edgeTo);

#endif /* QUILLMORESTATS_CHECKS_H */
