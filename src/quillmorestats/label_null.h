/* The sample-label permutation null: for each permutation of the class
 * labels, the metric of every gene, its ranking, and the exact enrichment
 * score of every set in that ranking. Compute code: no R API. */
#ifndef QUILLMORESTATS_LABEL_NULL_H
#define QUILLMORESTATS_LABEL_NULL_H

#include <cstdint>

#include "label_metric.h"

/* The miss sums of a set size as a few runs of equal steps: entries
 * from..(next run's from - 1) of fillMissTable(n, k) are value + t * step,
 * t = m - from, each product and sum exact in binary64, so that any
 * evaluation gives the table's bits. About 3 runs per binade of the sums. */
struct MissRun {
  int from;
  double value, step;
};

/* The runs of fillMissTable(n, k) into out (at most capacity); `table`
 * holds n - k + 1 doubles of work space. Returns the number of runs, or -1
 * when more than capacity are needed. */
int buildMissRuns(int n, int k, double *table, MissRun *out, int capacity);

/* Writes into `table` the entries of fillMissTable(n, k) that the exact
 * scorer reads for a set of k members at `ranks` (ascending): 0, 1, the
 * misses before each member and n - k. */
void fillMissEntries(const MissRun *runs, int nRuns, int n, const int *ranks, int k,
                     double *table);

/* One ranking of n genes: by decreasing metric, ties in gene order (as
 * rankStats() in R orders them). order[r] is the 0-based gene at rank r + 1.
 * work holds 4 * n 64-bit words, counts rankPasses << rankDigitBits ints. */
const int rankDigitBits = 11, rankPasses = 6;
void rankByMetric(const double *metric, int n, uint64_t *work, int *counts, int *order);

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
 * on their number. Returns 0 when done, 1 when interrupted, 2 on failure. */
int runLabelNull(const LabelNullInput &in, const LabelNullOutput &out);

/* The labelling of the two classes at index t (0-based) in lexicographic
 * order of the first class's samples: labels[j] = 1 for them, else 0. */
void unrankSplit(double t, int m, int na, double *labels);

/* The lexicographic index of a labelling of two classes. */
double rankSplit(const double *labels, int m);

#endif /* QUILLMORESTATS_LABEL_NULL_H */
