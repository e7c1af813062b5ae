/* The multilevel stage. Stages of one run (multilevelTail): draw a sample,
 * find the median level, resolve the sets whose score the level reaches,
 * keep the half above it, refill the rest by fresh draws or by copies moved
 * by chains, and go on to the next level. The chains and every score of a
 * run come from one scorer type, the exact or the incremental one, through
 * one loop (moveByChains). */
#include "multilevel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "multilevel_chains.h"
#include "multilevel_complement.h"
#include "multilevel_draws.h"
#include "multilevel_levels.h"
#include "multilevel_scorers.h"

namespace multilevel {

namespace {

/* The levels of a run, until every set is resolved or the floor. */
template <class Chain>
void runLevels(Run &run, Chain &chain) {
  drawSample(run, chain);
  for (;;) {
    const Pair level = medianLevel(run);
    if (resolveTargets(run, level)) {
      if (run.settings.meanSweeps > 0) sweepRegion(run, chain);
      return;
    }
    keepAbove(run, level);
    const long long steps = levelSteps(run);
    const bool fresh = refillFresh(run, chain, level, steps);
    if (run.stop.stopRequested()) return;
    if (!fresh) copyParents(run);
    nextSample(run);
    run.pKept *= (double)run.half / run.size;
    if (!fresh) {
      fitProposal(run);
      const long long accepted = moveByChains(run, chain, level, steps);
      if (accepted < 0) return;
      run.result.steps += (double)steps * run.size;
      run.acceptance = (double)accepted / ((double)steps * run.size);
      /* Not one accepted move: the next sample is the kept subsets and
       * their copies, and the levels above are not independent halvings.
       * (A level with only a few moves is common, and harmless, at the
       * top of a list, where the region above the level holds a handful of
       * subsets.) */
      if (accepted == 0) markBound(run.result);
    }
    ++run.result.levels;
    run.stop.advance();
  }
}

}  // namespace

}  // namespace multilevel

/* The entries below run the stage's internals. */
using namespace multilevel;

long long multilevelMoves(double moves, int k) {
  /* With fewer, copies of one parent stay measurably correlated on real data
   * (DEVELOPING.md, "Multilevel p-values"). */
  const double perLevel = std::max((double)chain::minMoves, k / (double)chain::membersPerMove);
  return std::max(1LL, (long long)std::ceil(moves * perLevel));
}

double tiedMovesScale(const double *mag, int n) {
  /* Equal statistics sit at neighbouring ranks, so do their magnitudes. */
  int tied = 0;
  for (int i = 0; i < n; ++i)
    tied += (i > 0 && mag[i] == mag[i - 1]) || (i + 1 < n && mag[i] == mag[i + 1]);
  const double excess = (double)tied / n - chain::tiedFrom;
  if (!(excess > 0)) return 1;
  return 1 + (chain::tiedScale - 1) * excess / (1 - chain::tiedFrom);
}

void multilevelTail(const double *mag, int n, int k, const double *es, int count,
                    const MultilevelSettings &settings, Rng &rng, MultilevelWorkspace &work,
                    const StopToken &stop, MultilevelResult *out) {
  for (int j = 0; j < count; ++j) out[j] = MultilevelResult();
  if (count == 0) return;
  if (k >= n) {
    /* One subset only: the observed one, reached by the whole sample. */
    for (int j = 0; j < count; ++j) out[j].reached = settings.sampleSize;
    return;
  }
  Run run(mag, n, k, settings, rng, work, stop, es, count, out);
  prepareRun(run);
  const double *missTable = work.missTable.data();
  if (settings.exact || !work.weightsHold) {
    ExactChain chain(mag, n, k, missTable, run.side);
    runLevels(run, chain);
    return;
  }
  /* QUILLMORE_MEMBER_ORDER_CHAIN: the test hook that compares both scorers. */
  if (ComplementChain::pays(n, k) && !std::getenv("QUILLMORE_MEMBER_ORDER_CHAIN")) {
    ComplementChain chain(mag, n, k, missTable, run.side, run.tol, work.weights.data(),
                          work.chainRanks.data());
    if (chain.exactSums()) {
      runLevels(run, chain);
      return;
    }
  }
  IncrementalChain chain(mag, n, k, missTable, run.side, run.tol, work);
  runLevels(run, chain);
}
