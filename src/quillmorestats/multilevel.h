/* Tail probabilities of enrichment scores by adaptive multilevel splitting.
 *
 * For a set size k and an observed score e, the null is the score of a
 * uniformly random k-subset of the ranked list. One side at a time: for
 * e >= 0 the score of a subset is its signed ES, for e < 0 its negated
 * signed ES, and the tail is P(score >= |e|), that is P(ES >= e) or
 * P(ES <= e).
 *
 * A sample of n subsets (n = 2m + 1) is drawn and scored. Each
 * subset carries an independent uniform u, and subsets are ordered by the
 * pair (score, u) lexicographically: a continuous order even when scores tie,
 * so that the median pair has exactly m pairs above it and each level keeps
 * a conditional probability whose law is Beta(m + 1, m + 1), mean 1/2,
 * however discrete the scores are. At each level the median pair L becomes
 * the level; the m subsets above it are kept, each is copied once and one
 * at random twice, and every subset then takes a fixed number of steps of a
 * Metropolis chain on k-subsets that leaves the uniform law above L
 * invariant: swap a random member for a random non-member, draw a fresh u',
 * accept only if (score', u') > L. When the median score reaches |e| the run
 * stops with tail (m/n)^levels * (share of the sample with score >= |e|),
 * the unbiased estimate (each level keeps m of n).
 *
 * Scores: every score in a run (the sample, the chain's proposals) comes
 * from one scorer, a deterministic function of the subset, so the chain's
 * target is exactly the uniform law above the level for that function. The
 * default scorer keeps per subset the cumulative weights S_i and the misses
 * M_i of its members in rank order, with the weights |stat| rounded to
 * integers at a scale 2^p fixed per set size (the k largest sum to at most
 * 2^52): every S is then an exact sum, a swap updates S and M by constants
 * over three segments, and the score is the largest S_i - c M_i or the
 * smallest S_(i-1) - c M_i, c = NR / (n - k), over the members, divided by
 * NR: one vectorised pass without a dependency chain
 * (multilevel_swap_pass.h). When the two extremes are too close to tell
 * apart, the exact scorer decides, as in the permutation null. Scores are
 * compared with the observed one with the null's tolerance: a score within
 * nullTolerance(n) of |e| counts as reaching it (see multilevel.cpp for the
 * error bound). With `exact` set, every score is the exact one instead
 * (scoreAtMembers' arithmetic), the slow reference.
 *
 * One run serves every set of a size and side: the levels do not depend
 * on the observed score, which only decides where a set's estimate is taken.
 *
 * Fresh draws: while the region above a level is likely, the n - m subsets
 * beyond the m kept are drawn afresh, uniformly at random and by rejection
 * above the level, instead of copied and moved: an exact independent sample,
 * chosen when its expected cost is below the chains'.
 *
 * Bounds: the run stops at the floor eps once (m/n)^(levels + 1) <= eps
 * (levels <= ceil(log(eps) / log(m/n)) <= ceil(-log2 eps)); a level takes at
 * most maxSteps proposals per subset, or as many fresh draws in all. Work per
 * run is therefore at most ceil(-log2 eps) * n * maxSteps scorings of k
 * members.
 */
#ifndef QUILLMORESTATS_MULTILEVEL_H
#define QUILLMORESTATS_MULTILEVEL_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "rng.h"

struct MultilevelSettings {
  int sampleSize;      /* n, odd, >= 3 */
  double eps;          /* floor of the tail probability, in (0, 1] */
  double moves;        /* scale of the accepted moves per subset and level:
                          multilevelMoves(moves, k) of them */
  int minSteps;        /* proposals per subset and level: at least */
  int maxWork;         /* ... and at most max(8 * moves, maxWork / k) */
  bool exact;          /* score every subset exactly and sequentially (the
                          slow reference) instead of incrementally */
  bool freshDraws;     /* refill likely levels with fresh draws (default) */
};

/* The result of a run for one set; as initialised, no result (NaN). */
struct MultilevelResult {
  double log2p = NAN;   /* log2 of the tail probability (NaN when e is NaN) */
  int levels = 0;       /* levels completed */
  bool atFloor = false; /* stopped at eps: log2p is log2(eps) */
  bool atBound = false; /* on some level the chain made fewer accepted moves
                           than there are subsets (held at its step bound, or
                           unable to move), or the sample held repeated points
                           at the median: the error estimate is optimistic */
  double steps = 0;     /* proposals and fresh draws made, over all levels and
                           subsets, up to the set's own level */
};

/* Accepted chain moves wanted per subset and level for sets of size k:
 * moves * max(100, k / 4), rounded up: what real data need for the spread
 * of the estimates to match log2err (bench/README.md). */
long long multilevelMoves(double moves, int k);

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
  std::vector<double> chain;     /* S and M of the current subset and a proposal */
  std::vector<int> chainRanks;   /* a proposal's ranks, for the exact scorer */
};

/* The swap-and-score pass (multilevel_swap_pass.h): from the cumulative
 * weights cs and misses cm of k members (cs[-1] = 0), writes those of the
 * subset without member a (weight qa) and with a new member of weight qx and
 * misses mx at index b into ns, nm (ns[-1] = 0), and the extremes of its
 * running score times NR, c = NR / (n - k), into *hi and *lo. */
typedef void (*SwapKernel)(const double *cs, const double *cm, double *ns, double *nm, int k,
                           int a, int b, double qa, double qx, double mx, double c, double *hi,
                           double *lo);

/* The pass of the instruction set simdChosen() names (simd.h); every set
 * gives the same results. */
SwapKernel swapKernel();

/* Every pass this processor can run, plain C++ first, for tests. */
std::vector<SwapKernel> swapKernels();

/* Runs the method once for `count` sets of k members (1 <= k <= n) whose
 * observed scores es (none NaN) lie on one side (all >= 0 or all < 0): the
 * levels do not depend on the observed score, so one run serves every set of
 * a size and side, each set taking the estimate of the level at which its
 * own score is reached (out[j] for es[j]); each estimate has the law of a
 * run of its own. mag holds the magnitudes of the statistics in rank order,
 * as kernelAbsolute() gives them. Compute code only: never calls the R API.
 * Polls runStopRequested() between subsets and returns early when it is set
 * (the results are then meaningless). */
void multilevelTail(const double *mag, int n, int k, const double *es, int count,
                    const MultilevelSettings &settings, Rng &rng, MultilevelWorkspace &work,
                    MultilevelResult *out);

#endif /* QUILLMORESTATS_MULTILEVEL_H */
