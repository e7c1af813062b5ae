/* The sorted prefix of a permutation sample on exact integer weights, grown
 * by batches of new members and scored after each (null_batch.cpp). Compute
 * code only (no R API): it runs on worker threads. */
#ifndef QUILLMORESTATS_NULL_BATCH_H
#define QUILLMORESTATS_NULL_BATCH_H

#include <cstdint>
#include <vector>

#include "null.h"

/* The weights of a list as exact integers: round(|w| 2^p), with 2^p the
 * largest power of two for which the magnitudes sum to at most 2^52, so
 * that any sum of them is exact in binary64, in any order. */
struct ExactUnits {
  std::vector<double> units;  /* per rank */
  double total = 0;           /* their sum, below 2^53 */
  /* Whether the null may be scored on these units: the magnitudes are not
   * all 0 and their mean square is at most 100 times their squared mean
   * (a coefficient of variation up to about 10), so that a random subset of
   * more than 500 weights seldom averages so little that the rounding of
   * the units could reach the null's tolerance (such a draw is rescored
   * exactly). Above that a few genes hold most of the weight. */
  bool usable = false;
};
ExactUnits exactUnits(const double *weights, int n);

/* The passes of BatchPrefix (null_batch_pass.h) for one instruction set. */
typedef void (*BatchInsertKernel)(double *s, double *m, int k, const int *rank, const int *place,
                                  const double *cum, int d);
typedef int (*BatchReadKernel)(uint64_t *members, uint64_t *fresh, int words, const double *units,
                               int *rank, int *place, double *cum);
typedef int (*BatchRebuildKernel)(uint64_t *members, uint64_t *fresh, int words,
                                  const double *units, double *s, double *m);
typedef void (*ScoreKernel)(const double *s, const double *m, int k, double c, double *hi,
                            double *lo);
struct BatchKernels {
  BatchInsertKernel insert;
  BatchReadKernel read;
  BatchRebuildKernel rebuild;
  ScoreKernel score;
};

/* For the prefix's members i = 0..k-1 in rank order, S_i the sum of their
 * units over members 0..i and M_i the misses before member i, the running
 * score times NR = S_{k-1} is S_i - c M_i at member i and S_{i-1} - c M_i
 * just before it, with c = NR / (n - k), as in PrefixScorer (null.h). As
 * every S_i is exact, the arrays and scores depend on the members alone,
 * never on the batches they came in: so a batch costs O(k + n / 64), one
 * pass that shifts the old members up past the new ones and one that
 * scores, and the sizes a sample scores need not be near each other. */
class BatchPrefix {
 public:
  /* units: exact integer weights in rank order, n of them; maxSize: the
   * largest prefix. */
  BatchPrefix(int n, int maxSize, const double *units);
  /* The same with the passes of another instruction set (batchKernels()). */
  BatchPrefix(int n, int maxSize, const double *units, const BatchKernels &kernels);
  BatchPrefix(const BatchPrefix &) = delete;
  BatchPrefix &operator=(const BatchPrefix &) = delete;

  void clear();

  /* Adds the d ranks (1-based, distinct, none in the prefix yet, in any
   * order), then sets *hi and *lo to the maximum and the minimum of the
   * running score (NaN when the units are all 0) and *nr to NR. */
  void add(const int *ranks, int d, double *hi, double *lo, double *nr);

  /* The prefix's ranks, ascending, into out (as many as were added). */
  void ranks(int *out) const;

  /* The extremes of the running score of the prefix's members with their
   * weights |weights[r - 1]| (not the units), added in rank order: for a
   * draw whose units are too coarse. NaN when those weights are all 0. */
  void scoreOnWeights(const double *weights, double *hi, double *lo);

 private:
  void placeFew(const int *ranks, int d);
  void placeMany(const int *ranks, int d);
  void markFresh(const int *ranks, int d);

  int n_;
  const double *units_;
  std::vector<double> buffer_;
  double *s_, *m_;
  int k_;
  std::vector<uint64_t> members_, fresh_;  /* bit sets over ranks - 1 */
  std::vector<int> newRank_, newPlace_;    /* a batch, ascending; its old places */
  std::vector<double> newCum_;             /* the running sum of its units */
  std::vector<double> scratch_;            /* s and m of scoreOnWeights() */
  BatchKernels kernels_;
  InsertKernels insertKernels_;
};

/* Every set of passes this processor can run (simdAvailable(), plain C++
 * first); all give the same results. BatchPrefix uses simdChosen()'s. */
std::vector<BatchKernels> batchKernels();

#endif /* QUILLMORESTATS_NULL_BATCH_H */
