/* The state of a multilevel run and its level stages (multilevel_levels.cpp):
 * the sample's order, the median level, the sets it resolves, the kept half
 * and its copies. Compute code only (no R API); internal to the stage. */
#ifndef QUILLMORESTATS_MULTILEVEL_LEVELS_H
#define QUILLMORESTATS_MULTILEVEL_LEVELS_H

#include "multilevel.h"

namespace multilevel {

/* A point of the sample in the order the levels use: by score, then by the
 * attached uniform. */
struct Pair {
  double score;
  double u;
};

inline bool above(double score, double u, const Pair &level) {
  return score > level.score || (score == level.score && u > level.u);
}

/* One run's state, shared by its stages. */
struct Run {
  Run(const double *mag_, int n_, int k_, const MultilevelSettings &settings_, Rng &rng_,
      MultilevelWorkspace &work_, const StopToken &stop_, const double *es_, int count_,
      MultilevelResult *out_)
      : mag(mag_), n(n_), k(k_), settings(settings_), rng(rng_), work(work_), stop(stop_),
        es(es_), count(count_), out(out_), size(settings_.sampleSize),
        half(settings_.sampleSize / 2), side(es_[0] < 0 ? -1.0 : 1.0), tol(nullTolerance(n_)) {}
  const double *mag;
  int n, k;
  const MultilevelSettings &settings;
  Rng &rng;
  MultilevelWorkspace &work;
  const StopToken &stop;
  const double *es;
  int count;
  MultilevelResult *out;
  int size, half;       /* n and m of the sample */
  double side, tol;
  int resolved = 0;     /* sets resolved so far, in the order of work.targets */
  MultilevelResult result;  /* the run so far, copied into out[j] when set j is resolved */
  long long moves = 0, maxSteps = 0;
  double acceptance = 0.5;  /* of the previous level of chains; a guess for the first */
  bool cells = false;   /* the cell density may be used (2k <= n) */
  bool cellsBuilt = false, useCells = false;  /* built; used on this level */
  double pKept = 1;     /* (m / n)^levels, by repeated products (no libm) */
};

/* A level whose chain could not move, and the first level it happened at
 * (R judges from its depth whether it matters). */
inline void markBound(MultilevelResult &result) {
  if (!result.atBound) result.boundLevel = result.levels;
  result.atBound = true;
}

/* Sizes the workspace for a run and orders its sets by score. */
void prepareRun(Run &run);
/* The median pair, with work.order holding the m above it first. */
Pair medianLevel(Run &run);
/* Resolves the sets the level reaches; true when the run is over. */
bool resolveTargets(Run &run, const Pair &level);
/* Sorts the m kept subsets into index order. */
void keepAbove(Run &run, const Pair &level);
/* Proposals per subset for a level of chains. */
long long levelSteps(const Run &run);
/* Subset `parent` of this sample as subset i of the next. */
void place(Run &run, int i, int parent);
/* The next sample as copies of the kept subsets. */
void copyParents(Run &run);
/* Chooses the level's proposal and fits the cell density. */
void fitProposal(Run &run);
/* Swaps the next sample (spare) in as the current one. */
void nextSample(Run &run);

}  // namespace multilevel

#endif /* QUILLMORESTATS_MULTILEVEL_LEVELS_H */
