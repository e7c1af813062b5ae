/* The permutation null of enrichment scores: for a set of k members, the
 * scores of uniformly random k-subsets of the ranks of the same list.
 *
 * Compute code only (no R API): it runs on worker threads.
 *
 * One random sample serves every set size at once. It is a random sequence
 * of K distinct ranks (K the largest size); its first k ranks are a uniform
 * k-subset, so after each of them is inserted into a sorted prefix, the
 * prefix is scored as the null draw of size k when sets of that size exist.
 * Sets of the same size share their draws.
 */
#ifndef QUILLMORESTATS_NULL_H
#define QUILLMORESTATS_NULL_H

#include <cstdint>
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

  void clear();
  int size() const { return k_; }

  /* Inserts rank r (1-based, not in the prefix yet). When score is true,
   * sets *hi and *lo to the maximum and the minimum of the running score of
   * the enlarged prefix (NaN when its weights are all zero). */
  void insert(int r, bool score, double *hi, double *lo);

  /* The prefix's ranks, ascending, into out (size() of them). */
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

/* The bound on |null score - exact score| + |observed score - exact score|
 * for a list of n ranks: two scores that are equal in exact arithmetic never
 * differ by more, so the null counts them as equal. */
double nullTolerance(int n);

/* What the null run counts, per set; sets are given in size order. */
struct NullInput {
  const double *stats;   /* in rank order */
  int n;
  int nSets;
  const int *size;       /* per set */
  const double *score;   /* observed score per set (NaN: not counted) */
  Tail tail;
  int nperm;             /* samples per size */
  uint64_t seed;
  int threads;
};

struct NullOutput {
  double *nMoreExtreme;  /* per set: null scores at least as extreme */
  double *nNull;         /* per set: null scores of the set's sign (both) or all */
  double *nullMean;      /* per set: mean of those, negated on the negative side */
  double *nDefined;      /* per set: null scores defined (weights not all 0) */
};

/* The number of samples per task: fixed by nperm and the number of
 * distinct sizes alone, never by the number of threads. */
int nullChunkSize(int nperm, int nSizes);

/* Runs the null on input.threads threads; returns 0 when done, 1 when
 * interrupted, 2 when out of memory (the RunStatus of the run). */
int runNull(const NullInput &input, const NullOutput &output);

#endif /* QUILLMORESTATS_NULL_H */
