/* Uniformly random k-subsets of the ranks 1..n, ascending: the fresh draws
 * of the multilevel stage and the null draws of the permutation stage for
 * sizes scored on their own. Compute code only (no R API). */
#ifndef QUILLMORESTATS_SUBSET_DRAW_H
#define QUILLMORESTATS_SUBSET_DRAW_H

#include <cstdint>
#include <vector>

#include "rng.h"

/* A partial Fisher-Yates shuffle of perm (which holds 1..n in order, as it
 * does again afterwards), its k first ranks into out in order, read off
 * the all-clear bit set `seen` ((n >> 6) + 1 words). O(n). */
void drawSubset(int n, int k, Rng &rng, std::vector<int> &perm, uint64_t *seen, int *out);

/* For 2k <= n: distinct ranks by rejection, marked in the all-clear bit set
 * `seen` ((n >> 6) + 1 words), then read off in order, which clears the set
 * again. O(k + n / 64). */
void drawSparse(int n, int k, Rng &rng, uint64_t *seen, int *out);

/* For 2k > n: the n - k ranks left out by rejection, marked in `seen` as in
 * drawSparse, and the ranks not marked read off in order. O(n). */
void drawComplement(int n, int k, Rng &rng, uint64_t *seen, int *out);

/* drawSparse or drawComplement, whichever draws fewer ranks. */
inline void drawByBits(int n, int k, Rng &rng, uint64_t *seen, int *out) {
  if (2 * k <= n) drawSparse(n, k, rng, seen, out);
  else drawComplement(n, k, rng, seen, out);
}

#endif /* QUILLMORESTATS_SUBSET_DRAW_H */
