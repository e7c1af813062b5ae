/* Argument checks shared by the engine's .Call entry points. Each raises an R
 * error (a longjmp), so they run first, while no C++ object is alive. */
#ifndef QUILLMORESTATS_CHECKS_H
#define QUILLMORESTATS_CHECKS_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

/* A double vector of finite values, at most INT_MAX long; returns its length. */
int checkStatsVector(SEXP stats);

/* Concatenated sets: `ranks` an integer vector, `offsets` an integer vector of
 * nSets + 1 entries from 0 to length(ranks), non-decreasing; every set
 * non-empty, its ranks strictly ascending in 1..n. Returns nSets. */
int checkSets(SEXP ranks, SEXP offsets, int n);

/* A single whole number in lo..hi. */
int checkCount(SEXP x, const char *name, int lo, int hi);

#endif /* QUILLMORESTATS_CHECKS_H */
