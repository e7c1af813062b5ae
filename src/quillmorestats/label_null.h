/* The sample-label permutation null: for each permutation of the class
 * labels, the metric of every gene, its ranking, and the exact enrichment
 * score of every set in that ranking. Compute code: no R API. */
#ifndef QUILLMORESTATS_LABEL_NULL_H
#define QUILLMORESTATS_LABEL_NULL_H

#include "parallel.h"

#include <cstdint>

#include "label_metric.h"
#include "label_rank.h"

struct LabelNullInput {
  MetricData data;
  const double *labels;  /* the observed labels, as labelMetric() reads them */
  /* Sets as 1-based gene (row) indices, ascending: set s is the sizes[s]
   * after the first starts[s] of genes. */
  const int *genes, *starts, *sizes;
  int nSets;
  int total;     /* length of genes; the slices do not overlap */
  int nperm;     /* permutations to score */
  bool exact;    /* enumerate every other split of the two classes */
  uint64_t seed; /* from R's generator; permutation p draws Rng(seed, p) */
  int threads;
  bool progress;
  double weight; /* the hits' weight exponent (hit_weight.h) */
};

struct LabelNullOutput {
  double *null;      /* nSets x nperm: column p holds permutation p's scores */
  int *permutations; /* nSamples x nperm, or nullptr: in column p, the sample
                        (1-based) whose label sample j takes */
  int *nonFinite;    /* nperm: genes whose metric is not finite */
  double *seconds;   /* 4: time in the metric, the sort, the walk that puts
                        each set's members in rank order, and the scoring,
                        summed over the workers (for the benchmarks) */
};

/* Runs every permutation on `threads` workers; the result does not depend
 * on their number. */
RunStatus runLabelNull(const LabelNullInput &in, const LabelNullOutput &out);

#endif /* QUILLMORESTATS_LABEL_NULL_H */
