/* What the engine's .Call entry points share besides their checks: building
 * results and drawing seeds from R's generator. R API; R thread only. */
#ifndef QUILLMORESTATS_ENTRY_SUPPORT_H
#define QUILLMORESTATS_ENTRY_SUPPORT_H

#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

/* A list of n protected items named by names; unprotects nothing. */
SEXP namedList(SEXP *items, const char **names, int n);

/* One 64-bit seed from R's generator, so that set.seed() fixes a run; or,
 * while qmSeedStream() has set one, the next seed of that stream. */
uint64_t seedFromR();

#endif /* QUILLMORESTATS_ENTRY_SUPPORT_H */
