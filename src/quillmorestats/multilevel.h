/* The multilevel stage: tail probabilities of observed enrichment scores by
 * adaptive multilevel splitting, far below what permutations resolve.
 * Compute code only (no R API); runs on worker threads. The method is
 * described in ?significance (the user's account) and DEVELOPING.md (the
 * maintainer's); the comments in multilevel.cpp and the stage's files it
 * includes (levels, draws, chains, scorers) give the why of each step.
 *
 * A run returns counts only: the levels passed and how many subsets of the
 * last sample reach the set's score. R turns them into a probability,
 * (m / n)^levels * reached / n for a sample of n = 2m + 1. */
#ifndef QUILLMORESTATS_MULTILEVEL_H
#define QUILLMORESTATS_MULTILEVEL_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine.h"
#include "multilevel_proposal.h"
#include "multilevel_swap.h"
#include "parallel.h"
#include "rng.h"

/* The chain's length rule, defined here only (R reads it through
 * qmChainSettings): a subset should make multilevelMoves() accepted swaps
 * per level, moves * max(minMoves, k / membersPerMove); the proposals per
 * subset and level are that over the previous level's acceptance rate,
 * within minSteps..max(8 * moves, maxWork / k).
 *
 * On lists of heavily tied statistics moves is scaled by tiedMovesScale():
 * 1 while at most tiedFrom of the ranks share their magnitude with a
 * neighbouring rank, rising linearly to tiedScale when all do. Near the top
 * of such a list a subset's score depends on little but how many members
 * each block of equal statistics holds and where the last of them lies, most
 * accepted swaps leave those as they are, and copies of one parent stay
 * alike: with 100 moves, estimates there spread up to 1.8 times their log2err
 * and read low (bench/README.md, "Near the top of tied lists"). */
namespace chain {
constexpr int minMoves = 100;
constexpr int membersPerMove = 4;
constexpr int minSteps = 10;
constexpr int maxWork = 20000;
constexpr double tiedFrom = 0.1;
constexpr double tiedScale = 4;
}  // namespace chain

struct MultilevelSettings {
  int sampleSize;      /* n, odd, >= 3 */
  int maxLevels;       /* the floor: a run stops once levels + 1 reach it */
  double moves;        /* scale of the accepted moves per subset and level */
  bool exact;          /* score every subset exactly and sequentially (the
                          slow reference) instead of incrementally */
  bool freshDraws;     /* refill likely levels with fresh draws (default) */
  int meanSweeps = 0;  /* levels of chains held at the last set's score, to
                          estimate the mean score there (regionMean); 0: none */
};

/* The result of a run for one set; as initialised, no result (NaN). */
struct MultilevelResult {
  int levels = 0;       /* levels completed */
  double reached = NAN; /* subsets of the last sample at the set's score */
  bool atFloor = false; /* stopped at the floor before reaching the score */
  bool atBound = false; /* on some level the chain accepted no move at all,
                           or the sample held repeated points at the median:
                           the estimate may be wrong */
  int boundLevel = -1;  /* the levels completed at the first such level */
  double steps = 0;     /* proposals and fresh draws made, over all levels and
                           subsets, up to the set's own level */
  double regionMean = NAN;   /* with meanSweeps: the mean side score of the
                                subsets at or beyond the set's score */
  double regionMeanSe = NAN; /* and its standard error */
};

/* Accepted chain moves wanted per subset and level for sets of size k. */
long long multilevelMoves(double moves, int k);

/* The scale of the moves for the n magnitudes mag in rank order (chain). */
double tiedMovesScale(const double *mag, int n);

/* Scratch space reused between runs on one worker thread. */
struct MultilevelWorkspace {
  std::vector<int> perm;        /* 1..n, restored after every draw */
  std::vector<uint64_t> drawn;  /* bit set of a sparse draw, clear between draws */
  std::vector<double> missTable;
  int tableSize = -1;           /* k of missTable */
  std::vector<int> ranks, spare; /* sample x k */
  std::vector<double> score, u, spareScore, spareU;
  std::vector<int> order;
  std::vector<int> targets;      /* the sets of a run, by score */
  std::vector<double> groupScores;            /* the observed scores of a run's sets */
  std::vector<MultilevelResult> groupResults; /* and their results */
  std::vector<double> sortedMag; /* the magnitudes, decreasing (once per run) */
  std::vector<double> weights;   /* the magnitudes as integers, for size weightSize */
  int weightSize = -1;
  bool weightsHold = true;       /* the integers keep the typical weight (fillWeights) */
  std::vector<double> chain;     /* S and M of the current subset and a proposal */
  std::vector<int> chainRanks;   /* a proposal's ranks, for the exact scorer */
  CellProposal proposal;         /* the non-members' proposal density of a run */
  std::vector<unsigned char> member;  /* 1 at the ranks of the chain's subset (n + 1) */
  std::vector<double> chainSums; /* per subset, its scores summed over the sweeps */
};

/* Runs the method once for `count` sets of k members (1 <= k <= n) whose
 * observed scores es (none NaN) lie on one side (all >= 0 or all < 0): the
 * levels do not depend on the observed score, so one run serves every set of
 * a size and side, each set taking the result of the level at which its own
 * score is reached (out[j] for es[j]); each has the law of a run of its own.
 * mag holds the magnitudes of the statistics in rank order, as
 * kernelAbsolute() gives them. Returns early when `stop` is set (the
 * results are then meaningless). */
void multilevelTail(const double *mag, int n, int k, const double *es, int count,
                    const MultilevelSettings &settings, Rng &rng, MultilevelWorkspace &work,
                    const StopToken &stop, MultilevelResult *out);

#endif /* QUILLMORESTATS_MULTILEVEL_H */
