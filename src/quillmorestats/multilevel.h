/* Tail probabilities of enrichment scores by adaptive multilevel splitting.
 *
 * For a set size k and an observed score e, the null is the score of a
 * uniformly random k-subset of the ranked list. One side at a time: for
 * e >= 0 the score of a subset is its signed ES, for e < 0 its negated
 * signed ES, and the tail is P(score >= |e|), that is P(ES >= e) or
 * P(ES <= e).
 *
 * A sample of n subsets (n = 2m + 1) is drawn and scored exactly. Each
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
 * stops with tail 2^-levels * (share of the sample with score >= |e|).
 *
 * Bounds: the run stops at the floor eps once 2^-(levels + 1) <= eps
 * (levels <= ceil(-log2 eps)); the chain takes at most maxSteps proposals per
 * subset per level. Work per set is therefore at most
 * ceil(-log2 eps) * n * maxSteps exact scorings of k members.
 */
#ifndef QUILLMORESTATS_MULTILEVEL_H
#define QUILLMORESTATS_MULTILEVEL_H

#include <cstdint>
#include <vector>

#include "rng.h"

struct MultilevelSettings {
  int sampleSize;      /* n, odd, >= 3 */
  double eps;          /* floor of the tail probability, in (0, 1] */
  double movesPerMember; /* accepted moves per subset and level, per member */
  int minSteps;        /* proposals per subset and level: at least */
  int maxWork;         /* ... and at most max(8 * movesPerMember * k, maxWork / k) */
  const double *stats; /* non-null: chain steps score through scoreAtMembers()
                          on these statistics (the benchmark's reference) */
};

struct MultilevelResult {
  double log2p;     /* log2 of the tail probability (NaN when e is NaN) */
  int levels;       /* levels completed */
  bool atFloor;     /* stopped at eps: log2p is log2(eps) */
  bool atBound;     /* on some level the chain made fewer accepted moves than
                       there are subsets (held at its step bound, or unable
                       to move), or the sample held repeated points at the
                       median: the error estimate is optimistic */
  double steps;     /* proposals made, over all levels and subsets */
};

/* Scratch space reused between runs on one worker thread. */
struct MultilevelWorkspace {
  std::vector<int> perm;        /* 1..n, restored after every draw */
  std::vector<double> missTable;
  int tableSize = -1;           /* k of missTable */
  std::vector<int> ranks, spare; /* sample x k */
  std::vector<double> score, u, spareScore, spareU;
  std::vector<int> order;
};

/* Runs the method for one set of k members (1 <= k <= n) with observed score
 * es; mag holds the magnitudes of the statistics in rank order, as
 * kernelAbsolute() gives them. Compute code only: never calls the
 * R API. Polls runStopRequested() between subsets and returns early when it
 * is set (the result is then meaningless). */
MultilevelResult multilevelTail(const double *mag, int n, int k, double es,
                                const MultilevelSettings &settings, Rng &rng,
                                MultilevelWorkspace &work);

#endif /* QUILLMORESTATS_MULTILEVEL_H */
