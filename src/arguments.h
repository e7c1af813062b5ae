/* Argument checks of the .Call entry point: they raise R errors, so they
 * run before anything is allocated and hold no C++ objects. */
#ifndef QUILLMORE_ARGUMENTS_H
#define QUILLMORE_ARGUMENTS_H

#define R_NO_REMAP
#include <Rinternals.h>

/* Errors unless x has at most INT_MAX elements; reads only the length, so
 * a compact sequence is never expanded. */
void checkLength(SEXP x, const char *name);

/* Errors unless every position lies in 1..n. `given` is the caller's own
 * positions object, so that a double is reported as it was given rather
 * than as the NA or truncated integer that coercion made of it. */
void checkPositions(const int *positions, int nh, int n, SEXP given);

#endif /* QUILLMORE_ARGUMENTS_H */
