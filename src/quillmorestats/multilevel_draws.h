/* The fresh draws of a multilevel run: the first sample, and the levels
 * refilled by rejection while the region above them is likely. Templates
 * over the scorer (multilevel_scorers.h); compute code only, internal to the
 * stage. */
#ifndef QUILLMORESTATS_MULTILEVEL_DRAWS_H
#define QUILLMORESTATS_MULTILEVEL_DRAWS_H

#include <algorithm>

#include "multilevel_levels.h"
#include "subset_draw.h"

namespace multilevel {

/* Rough costs in ns, to choose between fresh draws and chains for a level
 * (bench/README.md): a draw and its scoring, and a chain's proposal. */
inline double drawCost(int n, int k) { return 40.0 + 12.0 * k + 0.5 * n / 64.0; }
inline double proposalCost(int k) { return 60.0 + 0.4 * k; }

/* A fresh uniformly random subset into r, scored as every subset is. */
template <class Chain>
double drawScored(Run &run, Chain &chain, int *r) {
  if (2 * run.k <= run.n) drawSparse(run.n, run.k, run.rng, run.work.drawn.data(), r);
  else drawSubset(run.n, run.k, run.rng, run.work.perm, run.work.drawn.data(), r);
  return chain.score(r);
}

/* The first sample: `size` random subsets, each with its uniform. */
template <class Chain>
void drawSample(Run &run, Chain &chain) {
  for (int i = 0; i < run.size; ++i) {
    run.work.score[i] = drawScored(run, chain, run.work.ranks.data() + (size_t)i * run.k);
    run.work.u[i] = run.rng.uniform();
  }
}

/* While the region above the level is likely, fresh random subsets above it
 * are cheaper than chains and exactly what the chains approximate: the m
 * kept are independent draws above the level already (the order is
 * continuous), so n - m fresh draws above it, by rejection, make an
 * independent sample of the law above the level. Chosen when the expected
 * draws cost less than the chains would (drawCost), within a cap of four
 * times the expected draws and of the chains' proposals, so that the bound
 * on a level's work holds. Returns true when the next sample is filled so;
 * false at the cap (chains after all) or when stopped. */
template <class Chain>
bool refillFresh(Run &run, Chain &chain, const Pair &level, long long steps) {
  const int size = run.size, half = run.half, k = run.k;
  const double pAbove = run.pKept * ((double)half / size);
  const double expectedDraws = (size - half) / pAbove;
  const double chainCost = (double)size * (double)steps * proposalCost(k);
  if (!run.settings.freshDraws || !(expectedDraws * drawCost(run.n, k) < chainCost)) return false;
  const double cap = std::min(4 * expectedDraws + 1000, (double)size * (double)steps);
  int filled = 0;
  for (; filled < half; ++filled) place(run, filled, run.work.order[filled]);
  double draws = 0;
  while (filled < size && draws < cap) {
    if (run.stop.stopRequested()) return false;
    const double s2 = drawScored(run, chain, run.work.spare.data() + (size_t)filled * k);
    const double v2 = run.rng.uniform();
    draws += 1;
    if (above(s2, v2, level)) {
      run.work.spareScore[filled] = s2;
      run.work.spareU[filled] = v2;
      ++filled;
    }
  }
  run.result.steps += draws;
  return filled == size;
}

}  // namespace multilevel

#endif /* QUILLMORESTATS_MULTILEVEL_DRAWS_H */
