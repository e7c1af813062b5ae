#include "label_metric.h"

#include <algorithm>
#include <cmath>

/* The class sums take a product and a sum as two roundings on every build:
 * GCC would otherwise contract them into a multiply-add where the processor
 * has one, and the metric would differ between builds. */
#if defined(__GNUC__) && !defined(__clang__)
#define QM_METRIC_NO_CONTRACT __attribute__((optimize("fp-contract=off")))
#else
#define QM_METRIC_NO_CONTRACT
#endif

namespace {

/* A class's standard deviation (n - 1), raised to the minimum of the GSEA
 * user guide: at least 0.2 * |mu|, and 0.2 where mu is 0, so that genes of
 * near-constant expression cannot dominate the ranking. From the sums s and
 * q of the values and their squares; a variance that rounding takes below 0
 * is 0. */
QM_METRIC_NO_CONTRACT inline double classSigma(double s, double q, int n, double mu) {
  double var = (q - s * mu) / (double)(n - 1);
  if (!(var > 0)) var = 0;
  const double sigma = std::sqrt(var);
  const double least = mu == 0 ? 0.2 : 0.2 * std::fabs(mu);
  return sigma < least ? least : sigma;
}

QM_METRIC_NO_CONTRACT inline double twoClassMetric(LabelMetric metric, double sa, double qa, int na, double sb,
                             double qb, int nb) {
  const double muA = sa / (double)na;
  const double muB = sb / (double)nb;
  switch (metric) {
    case LabelMetric::signal2noise:
      return (muA - muB) / (classSigma(sa, qa, na, muA) + classSigma(sb, qb, nb, muB));
    case LabelMetric::tTest: {
      const double sigA = classSigma(sa, qa, na, muA);
      const double sigB = classSigma(sb, qb, nb, muB);
      return (muA - muB) / std::sqrt(sigA * sigA / (double)na + sigB * sigB / (double)nb);
    }
    case LabelMetric::diffOfClasses:
      return muA - muB;
    case LabelMetric::ratioOfClasses:
      return muA / muB;
    case LabelMetric::log2RatioOfClasses:
      return std::log2(muA / muB);
    default:
      return NAN;
  }
}

/* s[i] += col[i] and, with squares, q[i] += col[i]^2, for one sample. A
 * whole block has a fixed count, which lets R's default -O2 vectorise the
 * loops (the additions stay one per gene and sample, in sample order). */
template <int Len>
QM_METRIC_NO_CONTRACT inline void addColumnFixed(const double *__restrict col, bool squares,
                                                 double *__restrict s, double *__restrict q) {
  for (int i = 0; i < Len; ++i) s[i] = s[i] + col[i];
  if (!squares) return;
  for (int i = 0; i < Len; ++i) {
    const double square = col[i] * col[i];
    q[i] = q[i] + square;
  }
}

QM_METRIC_NO_CONTRACT void addColumn(const double *__restrict col, int len, bool squares,
                                     double *__restrict s, double *__restrict q) {
  if (len == metricBlock) return addColumnFixed<metricBlock>(col, squares, s, q);
  for (int i = 0; i < len; ++i) s[i] = s[i] + col[i];
  if (!squares) return;
  for (int i = 0; i < len; ++i) {
    const double square = col[i] * col[i];
    q[i] = q[i] + square;
  }
}

QM_METRIC_NO_CONTRACT void twoClassBlock(const MetricData &d, const double *labels, int g0, int len, int na,
                   double *work, double *out) {
  const bool squares =
      d.metric == LabelMetric::signal2noise || d.metric == LabelMetric::tTest;
  double *sa = work, *qa = work + metricBlock, *sb = work + 2 * metricBlock,
         *qb = work + 3 * metricBlock;
  std::fill(work, work + 4 * metricBlock, 0.0);
  for (int j = 0; j < d.nSamples; ++j) {
    const double *col = d.x + (size_t)j * d.nGenes + g0;
    if (labels[j] != 0) addColumn(col, len, squares, sa, qa);
    else addColumn(col, len, squares, sb, qb);
  }
  const int nb = d.nSamples - na;
  for (int i = 0; i < len; ++i)
    out[g0 + i] = twoClassMetric(d.metric, sa[i], qa[i], na, sb[i], qb[i], nb);
}

/* sxy[i] += (col[i] - mean[i]) * y, for a whole block (Len > 0) or len
 * genes. Centring each gene keeps genes of nearly constant expression
 * accurate. */
template <int Len>
QM_METRIC_NO_CONTRACT inline void addProducts(const double *__restrict col,
                                              const double *__restrict mean, double y,
                                              double *__restrict sxy, int len = Len) {
  for (int i = 0; i < (Len > 0 ? Len : len); ++i) {
    const double product = (col[i] - mean[i]) * y;
    sxy[i] = sxy[i] + product;
  }
}

/* Pearson correlation of each gene with the centred phenotype: the sum of
 * (x - gene mean) * y over the samples in order, over sqrt(sxx * syy); 0 for
 * a gene of constant expression. */
QM_METRIC_NO_CONTRACT void pearsonBlock(const MetricData &d, const double *y, int g0, int len,
                                        double *sxy, double *out) {
  std::fill(sxy, sxy + len, 0.0);
  for (int j = 0; j < d.nSamples; ++j) {
    const double *col = d.x + (size_t)j * d.nGenes + g0;
    const double *mean = d.mean + g0;
    if (len == metricBlock) addProducts<metricBlock>(col, mean, y[j], sxy);
    else addProducts<0>(col, mean, y[j], sxy, len);
  }
  for (int i = 0; i < len; ++i) {
    const double sxx = d.sxx[g0 + i];
    out[g0 + i] = sxx > 0 ? sxy[i] / std::sqrt(sxx * d.syy) : 0.0;
  }
}

}  // namespace

QM_METRIC_NO_CONTRACT double labelMetricCentre(const double *y, int m, double *centred,
                                               double *sortedWork) {
  std::copy(y, y + m, sortedWork);
  std::sort(sortedWork, sortedWork + m);
  double sum = 0.0;
  for (int j = 0; j < m; ++j) sum = sum + sortedWork[j];
  const double mean = sum / (double)m;
  double squares = 0.0;
  for (int j = 0; j < m; ++j) {
    const double dev = sortedWork[j] - mean;
    const double square = dev * dev;
    squares = squares + square;
  }
  for (int j = 0; j < m; ++j) centred[j] = y[j] - mean;
  return squares;
}

QM_METRIC_NO_CONTRACT void labelMetricGeneSquares(const double *x, int nGenes, int nSamples,
                                                  double *means, double *sxx) {
  for (int g = 0; g < nGenes; ++g) {
    double sum = 0.0;
    for (int j = 0; j < nSamples; ++j) sum = sum + x[(size_t)j * nGenes + g];
    const double mean = sum / (double)nSamples;
    double squares = 0.0;
    for (int j = 0; j < nSamples; ++j) {
      const double dev = x[(size_t)j * nGenes + g] - mean;
      const double square = dev * dev;
      squares = squares + square;
    }
    means[g] = mean;
    sxx[g] = squares;
  }
}

void labelMetric(const MetricData &data, const double *labels, double *work, double *out) {
  int na = 0;
  if (data.metric != LabelMetric::pearson)
    for (int j = 0; j < data.nSamples; ++j) na += labels[j] != 0;
  for (int g0 = 0; g0 < data.nGenes; g0 += metricBlock) {
    const int len = std::min(metricBlock, data.nGenes - g0);
    if (data.metric == LabelMetric::pearson) pearsonBlock(data, labels, g0, len, work, out);
    else twoClassBlock(data, labels, g0, len, na, work, out);
  }
}
