/* Single-sample scores (ssGSEA): every set scored in every sample of an
 * expression matrix, the genes ranked within each sample. Compute code: no
 * R API. */
#ifndef QUILLMORESTATS_SAMPLE_SCORES_H
#define QUILLMORESTATS_SAMPLE_SCORES_H

#include "parallel.h"

/* How genes of equal expression in a sample are ranked. */
enum class SampleTies {
  average = 0, /* each weighs its block's average rank and stands at the
                  block's middle: the mean score over all orders of the block */
  rowOrder = 1 /* walked in row order, each weighing the whole part of the
                  block's average rank (GSVA 1.46) */
};

struct SampleScoresInput {
  const double *x; /* nGenes x nSamples, column-major; NaN: not measured */
  int nGenes, nSamples;
  /* Sets as 1-based gene (row) indices, strictly ascending: set s is the
   * sizes[s] after the first starts[s] of genes. */
  const int *genes, *starts, *sizes;
  int nSets;
  double alpha;          /* a hit weighs its rank to this power */
  SampleTies ties;
  double missing;        /* the score of a set with no member measured */
  int threads;
  bool progress;
};

/* Fills scores (nSets x nSamples, column-major). The result does not depend
 * on the number of threads. */
RunStatus runSampleScores(const SampleScoresInput &in, double *scores);

/* The weight of average rank q / 2, q >= 2: (q / 2)^alpha, with no libm
 * call for alpha 0, 0.25, 0.5, 1 and 2 (sqrt is correctly rounded
 * everywhere; pow follows the platform's libm). */
double rankWeight(long long q, double alpha);

#endif /* QUILLMORESTATS_SAMPLE_SCORES_H */
