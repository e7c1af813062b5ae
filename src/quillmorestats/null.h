/* The sorted prefix of a permutation sample, scored after each insertion
 * (null_prefix.cpp): the inner loop of the permutation stage. Compute code
 * only (no R API): it runs on worker threads. */
#ifndef QUILLMORESTATS_NULL_H
#define QUILLMORESTATS_NULL_H

#include <vector>

#include "engine.h"

/* A sorted prefix of a random sample and the extremes of its running score.
 *
 * For the prefix's members i = 0..k-1 in rank order, with weight w_i = |r|,
 * S_i the sum of w over members 0..i (S_{-1} = 0) and M_i the misses before
 * member i (its rank - 1 - i), the running score times NR = S_{k-1} is
 * S_i - c M_i at member i and S_{i-1} - c M_i just before it, with
 * c = NR / (n - k). Inserting a rank shifts the members after it by one
 * place, adds w to their S and removes one miss from their M: one
 * vectorised pass, fused with the pass that scores the prefix.
 *
 * The S are sums of the same weights in the order of insertion, not in
 * rank order, so a score differs from the exact one (scoreAtMembers) by
 * rounding only; see nullTolerance(). */
class PrefixScorer {
 public:
  /* weights: |stats| in rank order, n of them; maxSize: the largest prefix. */
  PrefixScorer(int n, int maxSize, const double *weights);
  /* Not copyable: s_ and m_ point into the object's own buffer. */
  PrefixScorer(const PrefixScorer &) = delete;
  PrefixScorer &operator=(const PrefixScorer &) = delete;

  void clear();

  /* Inserts rank r (1-based, not in the prefix yet). When score is true,
   * sets *hi and *lo to the maximum and the minimum of the running score of
   * the enlarged prefix (NaN when its weights are all zero). */
  void insert(int r, bool score, double *hi, double *lo);

  /* The prefix's ranks, ascending, into out (as many as were inserted). */
  void ranks(int *out) const;

 private:
  int n_;
  const double *weights_;
  std::vector<double> buffer_;
  double *s_, *m_;
  int k_;
};

/* The insert pass of PrefixScorer (null_insert_pass.h) on arrays s, m of k
 * members (s[-1] = 0): inserts a member of weight w and misses missesNew at
 * place p, and the `scored` pass also writes the extremes of the running
 * score times NR, c = NR / (n - k - 1), into *hi and *lo. */
typedef void (*InsertKernel)(double *s, double *m, int k, int p, double w, double missesNew,
                             double c, double *hi, double *lo);
struct InsertKernels {
  InsertKernel plain, scored;
};

/* Every pair of passes this processor can run (simdAvailable(), plain C++
 * first); all give the same results. PrefixScorer uses simdChosen()'s. */
std::vector<InsertKernels> insertKernels();

/* The pair of simdChosen(). */
const InsertKernels &chosenInsertKernels();

#endif /* QUILLMORESTATS_NULL_H */
