/* The level stages of a multilevel run: the workspace, the median level,
 * the sets it resolves, the kept half, the step count of the chains, the
 * copies of the kept subsets and the choice of the chains' proposal. */
#include "multilevel_levels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "multilevel_scorers.h"
#include "score_at_members.h"

namespace multilevel {

/* Sizes the workspace for a run and orders its sets by score: their
 * thresholds are met in increasing order. */
void prepareRun(Run &run) {
  MultilevelWorkspace &work = run.work;
  const int n = run.n, k = run.k, size = run.size;
  work.targets.resize(run.count);
  int *targets = work.targets.data();
  for (int j = 0; j < run.count; ++j) targets[j] = j;
  std::sort(targets, targets + run.count,
            [&](int a, int b) { return run.es[a] * run.side < run.es[b] * run.side; });
  if ((int)work.perm.size() != n) {
    work.perm.resize(n);
    for (int i = 0; i < n; ++i) work.perm[i] = i + 1;
  }
  if (work.tableSize != k) {
    work.missTable.resize((size_t)n + 1);
    fillMissTable(n, k, work.missTable.data());
    work.tableSize = k;
  }
  if (!run.settings.exact && work.weightSize != k) fillWeights(run.mag, n, k, work);
  work.ranks.resize((size_t)size * k);
  work.spare.resize((size_t)size * k);
  work.score.resize(size);
  work.u.resize(size);
  work.spareScore.resize(size);
  work.spareU.resize(size);
  work.order.resize(size);
  work.chainRanks.resize(k);
  work.drawn.assign(((size_t)n >> 6) + 1, 0);
  run.cells = 2 * k <= n;
  if (run.cells) work.member.assign((size_t)n + 1, 0);
  run.moves = multilevelMoves(run.settings.moves * tiedMovesScale(run.mag, n), k);
  run.maxSteps = std::max(8 * run.moves, (long long)chain::maxWork / k);
}

/* The median pair, the (m + 1)-th largest, with work.order holding the m
 * above it first. The order is total (ties of the pair broken by index), so
 * the kept subsets do not depend on how nth_element permutes. */
Pair medianLevel(Run &run) {
  int *order = run.work.order.data();
  const double *score = run.work.score.data(), *u = run.work.u.data();
  for (int i = 0; i < run.size; ++i) order[i] = i;
  auto before = [&](int a, int b) {
    if (score[a] != score[b]) return score[a] > score[b];
    if (u[a] != u[b]) return u[a] > u[b];
    return a < b;
  };
  std::nth_element(order, order + run.half, order + run.size, before);
  return {score[order[run.half]], u[order[run.half]]};
}

/* Gives every set whose score the level reaches its result: the levels so
 * far and the subsets of this sample at its score (within the tolerance of
 * the exact observed score; see the incremental scorer). At the floor, the
 * rest get atFloor. Returns true when the run is over. */
bool resolveTargets(Run &run, const Pair &level) {
  const int *targets = run.work.targets.data();
  const double *score = run.work.score.data();
  for (; run.resolved < run.count; ++run.resolved) {
    const int j = targets[run.resolved];
    const double threshold = run.side * run.es[j] - run.tol;
    if (!(level.score >= threshold)) break;
    int reached = 0;
    for (int i = 0; i < run.size; ++i) reached += score[i] >= threshold;
    run.out[j] = run.result;
    run.out[j].reached = reached;
  }
  if (run.resolved == run.count) return true;
  if (run.result.levels + 1 < run.settings.maxLevels) return false;
  for (; run.resolved < run.count; ++run.resolved) {
    const int j = targets[run.resolved];
    run.out[j] = run.result;
    run.out[j].atFloor = true;
  }
  return true;
}

/* Sorts the m kept subsets into index order; a kept pair equal to the
 * level means copies that never moved apart. */
void keepAbove(Run &run, const Pair &level) {
  int *order = run.work.order.data();
  std::sort(order, order + run.half);
  for (int j = 0; j < run.half; ++j)
    if (!above(run.work.score[order[j]], run.work.u[order[j]], level)) markBound(run.result);
}

/* Proposals per subset for a level of chains: enough for `moves` accepted
 * moves at the previous level's acceptance rate, within the bounds. The
 * region above the level only shrinks, so after a level without a single
 * accepted move more proposals would be wasted: the least is made. */
long long levelSteps(const Run &run) {
  if (!(run.acceptance > 0)) return chain::minSteps;
  const double wanted = std::ceil((double)run.moves / run.acceptance);
  return wanted > (double)run.maxSteps ? run.maxSteps
                                       : std::max((long long)wanted, (long long)chain::minSteps);
}

/* Subset `parent` of this sample as subset i of the next. */
void place(Run &run, int i, int parent) {
  MultilevelWorkspace &w = run.work;
  std::memcpy(w.spare.data() + (size_t)i * run.k, w.ranks.data() + (size_t)parent * run.k,
              sizeof(int) * (size_t)run.k);
  w.spareScore[i] = w.score[parent];
  w.spareU[i] = w.u[parent];
}

/* The next sample as copies: each kept subset once, one of them chosen at
 * random a second time. */
void copyParents(Run &run) {
  const int extra = (int)run.rng.below((uint32_t)run.half);
  const int *order = run.work.order.data();
  for (int i = 0; i < run.size; ++i)
    place(run, i, order[i < 2 * run.half ? i % run.half : extra]);
}

/* The acceptance of a level of uniform proposals below which the next
 * levels propose from the cell density. Far from the top of the list the
 * uniform proposal accepts often and costs half as much per proposal; the
 * choice rests on the previous levels only, so each level's chain keeps
 * the uniform law above its level. */
constexpr double cellAcceptance = 0.2;

/* Chooses the level's proposal and fits the cell density to the kept
 * subsets, the first m of the copied sample (built at the first level that
 * uses it). */
void fitProposal(Run &run) {
  run.useCells = run.cells && (run.useCells || run.acceptance < cellAcceptance);
  if (!run.useCells) return;
  if (!run.cellsBuilt) run.work.proposal.build(run.mag, run.n, run.side);
  run.cellsBuilt = true;
  run.work.proposal.fit(run.work.ranks.data(), run.half, run.k);
}

/* Swaps the next sample (spare) in as the current one. */
void nextSample(Run &run) {
  run.work.ranks.swap(run.work.spare);
  run.work.score.swap(run.work.spareScore);
  run.work.u.swap(run.work.spareU);
}

}  // namespace multilevel
