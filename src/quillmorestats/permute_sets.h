/* The permutation stage: for sets of k members with observed scores, the
 * scores of uniformly random k-subsets of the same ranked list, counted
 * against each set's score. Compute code only (no R API); runs on worker
 * threads.
 *
 * One random sample serves every set size at once: a random sequence of K
 * distinct ranks (K the largest size), whose first k ranks are a uniform
 * k-subset. Sizes up to nullInsertMaxSize are scored on a PrefixScorer
 * (null.h), which takes the ranks one at a time and scores the prefix
 * after each insertion whose size occurs among the sets: O(K^2) for K
 * ranks, cheap for small sizes, which real collections have many of.
 * Larger sizes are scored on a BatchPrefix (null_batch.h), which takes the
 * ranks drawn since the last size it scored in one batch, O(k + n / 64) a
 * size, on the list's weights as exact integers. Where those integers
 * would be too coarse for the list (null_batch.h, ExactUnits), the
 * insertion prefix serves sizes up to nullPrefixMaxSize and each larger
 * size draws its own k-subsets, from streams keyed by the size, scored by
 * the exact scorer, O(k + n / 64) per draw. Sets of one size share their
 * draws. */
#ifndef QUILLMORESTATS_PERMUTE_SETS_H
#define QUILLMORESTATS_PERMUTE_SETS_H

#include <cstdint>

#include "engine.h"
#include "parallel.h"

/* The largest set size scored on the insertion prefix where the list's
 * weights have usable exact units (null_batch.h); larger sizes are scored
 * on the batch prefix. Constants, never taken from the sets, so that a
 * set's draws and scores do not depend on the other sets' sizes. */
const int nullInsertMaxSize = 500;

/* Where the units are not usable: the largest size scored on the insertion
 * prefix; larger ones draw on their own. Why 2000: bench/README.md, "Sets
 * far larger than the rest". */
const int nullPrefixMaxSize = 2000;

/* What the permutation stage counts against, per set, in any order. */
struct NullInput {
  const double *stats;   /* in rank order */
  int n;
  int nSets;
  const int *size;       /* per set, in 1..n */
  const double *score;   /* observed score per set, for the tail (NaN: not counted) */
  Tail tail;
  int nperm;             /* samples per size */
  uint64_t seed;
  int threads;
  bool progress;         /* draw a progress bar of the chunks done */
};

/* Per set; NaN where the set's score is NaN or nperm is 0. */
struct NullOutput {
  double *nMoreExtreme;  /* null scores at least as extreme as the set's */
  double *nNull;         /* null scores of the set's sign (tail both) or all defined ones */
  double *nullMean;      /* their mean, a magnitude on the negative side */
  double *nDefined;      /* null scores defined (weights not all 0) */
};

/* The number of samples per task: fixed by nperm and the number of
 * distinct sizes alone, never by the number of threads. */
int nullChunkSize(int nperm, int nSizes);

/* Runs the stage on input.threads threads. */
RunStatus runNull(const NullInput &input, const NullOutput &output);

#endif /* QUILLMORESTATS_PERMUTE_SETS_H */
