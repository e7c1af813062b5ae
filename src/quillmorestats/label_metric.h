/* Ranking metrics of genes between two classes of samples (or against a
 * numeric phenotype) for one labelling of the samples. The same function
 * computes the observed metric and every permutation's, so both are the same
 * binary64 values for the same labelling. Compute code: no R API. */
#ifndef QUILLMORESTATS_LABEL_METRIC_H
#define QUILLMORESTATS_LABEL_METRIC_H

/* In the order of the metric names of rankingMetric() in R. */
enum class LabelMetric {
  signal2noise = 0,
  tTest = 1,
  diffOfClasses = 2,
  ratioOfClasses = 3,
  log2RatioOfClasses = 4,
  pearson = 5
};

/* A genes x samples matrix, column-major, and what every labelling shares. */
struct MetricData {
  const double *x;     /* nGenes x nSamples */
  int nGenes, nSamples;
  LabelMetric metric;
  /* pearson only: each gene's mean and sum of squares about it, and the
   * phenotype's sum of squares about its mean. */
  const double *mean, *sxx;
  double syy;
};

/* Genes handled together: their class sums stay in the first-level cache
 * while the columns stream past. */
const int metricBlock = 256;

/* The labels as the metric reads them: for two classes, 1 for a sample of
 * the first (numerator) class and 0 for the second; for pearson, the
 * phenotype centred on its mean, as labelMetricCentre() gives it. */

/* Centres a phenotype: y - mean(y), the mean and the sum of squares taken
 * over the values in ascending order, so that any permutation of y gives the
 * same mean and sum of squares, to the bit. `sortedWork` holds m doubles.
 * Returns the sum of squares. */
double labelMetricCentre(const double *y, int m, double *centred, double *sortedWork);

/* pearson: each gene's mean and sum of squares about it (nGenes each). */
void labelMetricGeneSquares(const double *x, int nGenes, int nSamples, double *means,
                            double *sxx);

/* The metric of every gene for one labelling, into out (nGenes). `work`
 * holds 4 * metricBlock doubles. Class sums run over the samples in
 * ascending order, one term at a time. */
void labelMetric(const MetricData &data, const double *labels, double *work, double *out);

#endif /* QUILLMORESTATS_LABEL_METRIC_H */
