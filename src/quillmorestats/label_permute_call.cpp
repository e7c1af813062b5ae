/* .Call entries of the label mode: the ranking metric of one labelling, the
 * sample-label permutation null of many sets and its significance
 * columns. */
#include <climits>
#include <cmath>
#include <cstdint>

#include "checks.h"
#include "engine.h"
#include "entry_support.h"
#include "label_metric.h"
#include "label_null.h"
#include "label_significance.h"
#include "parallel.h"
#include "routines.h"

#include <R_ext/Random.h>

namespace {

/* The expression matrix: a finite double matrix of at least one gene and two
 * samples. */
void checkExpr(SEXP x, int *nGenes, int *nSamples) {
  if (TYPEOF(x) != REALSXP) Rf_error("'x' must be a double matrix, not of type %s",
                                     Rf_type2char(TYPEOF(x)));
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  if (TYPEOF(dim) != INTSXP || Rf_length(dim) != 2) Rf_error("'x' must be a matrix");
  *nGenes = INTEGER(dim)[0];
  *nSamples = INTEGER(dim)[1];
  if (*nGenes < 1 || *nSamples < 2)
    Rf_error("'x' must have at least 1 gene and 2 samples; it has %d and %d", *nGenes,
             *nSamples);
  const double *v = REAL(x);
  const R_xlen_t len = Rf_xlength(x);
  for (R_xlen_t i = 0; i < len; ++i)
    if (!std::isfinite(v[i])) Rf_error("'x' must be finite; element %.0f is not", (double)i + 1);
}

/* The labels: one finite double per sample; for two classes 1 (numerator)
 * or 0, at least 2 of each; for pearson, not all equal. */
void checkLabels(SEXP labels, int nSamples, LabelMetric metric) {
  if (TYPEOF(labels) != REALSXP || Rf_length(labels) != nSamples)
    Rf_error("'labels' must be a double vector of length %d", nSamples);
  const double *v = REAL(labels);
  int na = 0;
  for (int j = 0; j < nSamples; ++j) {
    if (!std::isfinite(v[j])) Rf_error("'labels' must be finite; element %d is not", j + 1);
    if (metric != LabelMetric::pearson && v[j] != 0 && v[j] != 1)
      Rf_error("'labels' must be 0 or 1 for two classes; element %d is not", j + 1);
    na += v[j] != 0;
    if (metric == LabelMetric::pearson && v[j] != v[0]) na = -INT_MAX;
  }
  if (metric == LabelMetric::pearson && na >= 0)
    Rf_error("'labels' must not all be equal for 'pearson'");
  if (metric != LabelMetric::pearson && (na < 2 || nSamples - na < 2))
    Rf_error("each class needs at least 2 samples; they have %d and %d", na, nSamples - na);
}

/* What every labelling shares; allocated with R_alloc. For pearson, the
 * labels are replaced by the centred phenotype (into *labels). */
MetricData prepareMetric(SEXP x, int nGenes, int nSamples, LabelMetric metric,
                         const double **labels) {
  MetricData data;
  data.x = REAL(x);
  data.nGenes = nGenes;
  data.nSamples = nSamples;
  data.metric = metric;
  data.mean = nullptr;
  data.sxx = nullptr;
  data.syy = 0;
  if (metric == LabelMetric::pearson) {
    double *mean = (double *)R_alloc(nGenes, sizeof(double));
    double *sxx = (double *)R_alloc(nGenes, sizeof(double));
    double *centred = (double *)R_alloc(nSamples, sizeof(double));
    double *sorted = (double *)R_alloc(nSamples, sizeof(double));
    labelMetricGeneSquares(data.x, nGenes, nSamples, mean, sxx);
    data.syy = labelMetricCentre(*labels, nSamples, centred, sorted);
    data.mean = mean;
    data.sxx = sxx;
    *labels = centred;
  }
  return data;
}

/* Enumeration: two classes, and no more permutations than the other splits. */
void checkSplits(SEXP labels, int nSamples, int np, LabelMetric metric) {
  if (metric == LabelMetric::pearson) Rf_error("'exact' needs two classes, not 'pearson'");
  int na = 0;
  for (int j = 0; j < nSamples; ++j) na += REAL(labels)[j] != 0;
  double splits = 1;
  for (int i = 1; i <= na; ++i) splits = splits * (double)(nSamples - na + i) / (double)i;
  if ((double)np > splits - 1)
    Rf_error("'nperm' (%d) exceeds the %.0f other splits of the classes", np, splits - 1);
}

}  // namespace

/* x: genes x samples (double matrix); labels: per sample, 1 or 0 for the
 * two classes (1 the numerator) or the phenotype for pearson; metric: 0..5
 * in the order of LabelMetric. Returns the metric of every gene. */
extern "C" SEXP qmLabelMetric(SEXP x, SEXP labels, SEXP metric) {
  int nGenes, nSamples;
  checkExpr(x, &nGenes, &nSamples);
  const LabelMetric mt = (LabelMetric)checkCount(metric, "metric", 0, 5);
  checkLabels(labels, nSamples, mt);
  const double *lab = REAL(labels);
  const MetricData data = prepareMetric(x, nGenes, nSamples, mt, &lab);
  double *work = (double *)R_alloc(4 * metricBlock, sizeof(double));
  SEXP out = Rf_protect(Rf_allocVector(REALSXP, nGenes));
  labelMetric(data, lab, work, REAL(out));
  Rf_unprotect(1); /* out */
  return out;
}

/* x, labels, metric: as for qmLabelMetric; genes, starts, sizes: the sets as
 * 1-based row indices of x, set s the sizes[s] after the first starts[s],
 * ascending, the slices not overlapping; nperm: permutations (when exact,
 * at most the number of splits of the two classes minus 1, the observed);
 * exact: TRUE to enumerate the splits in lexicographic order, skipping the
 * observed, instead of drawing them; threads; keep: TRUE to return the
 * permutations too; progress: TRUE for a progress bar; weight: the hits'
 * weight exponent, applied to the metric after ranking.
 *
 * Returns list(null, permutations, nonFinite, seconds): the nSets x nperm
 * scores (column p permutation p; NaN where a set's score is undefined), the
 * nSamples x nperm permutations (or NULL; sample j takes the label of sample
 * permutations[j, p]), the number of genes with a non-finite
 * metric (or weight) in each permutation, and the seconds spent in the metric, the sort,
 * the walk of the genes in rank order and the scoring, summed over the
 * threads. One 64-bit seed is drawn from R's generator. */
extern "C" SEXP qmLabelNull(SEXP x, SEXP labels, SEXP metric, SEXP genes, SEXP starts,
                            SEXP sizes, SEXP nperm, SEXP exact, SEXP threads, SEXP keep,
                            SEXP progress, SEXP weight) {
  int nGenes, nSamples;
  checkExpr(x, &nGenes, &nSamples);
  const LabelMetric mt = (LabelMetric)checkCount(metric, "metric", 0, 5);
  checkLabels(labels, nSamples, mt);
  const int nSets = checkSets(genes, starts, sizes, nGenes);
  const int np = checkCount(nperm, "nperm", 1, INT_MAX);
  const bool enumerate = checkFlag(exact, "exact");
  const int nThreads = checkCount(threads, "threads", 1, 1024);
  const bool keepLabels = checkFlag(keep, "keep");
  const bool showProgress = checkFlag(progress, "progress");
  const double exponent = checkExponent(weight, "weight");
  const int *from = INTEGER(starts);
  const int *size = INTEGER(sizes);
  for (int s = 1; s < nSets; ++s)
    if (from[s] < from[s - 1] + size[s - 1])
      Rf_error("the sets must not overlap in 'genes'; set %d starts inside set %d", s + 1, s);
  if (enumerate) checkSplits(labels, nSamples, np, mt);
  const double *lab = REAL(labels);
  const MetricData data = prepareMetric(x, nGenes, nSamples, mt, &lab);

  SEXP null = Rf_protect(Rf_allocMatrix(REALSXP, nSets, np));
  SEXP permuted = Rf_protect(keepLabels ? Rf_allocMatrix(INTSXP, nSamples, np) : R_NilValue);
  SEXP nonFinite = Rf_protect(Rf_allocVector(INTSXP, np));
  SEXP seconds = Rf_protect(Rf_allocVector(REALSXP, 4));


  LabelNullInput in;
  in.data = data;
  in.labels = lab;
  in.genes = INTEGER(genes);
  in.starts = from;
  in.sizes = size;
  in.nSets = nSets;
  in.total = Rf_length(genes);
  in.nperm = np;
  in.exact = enumerate;
  in.seed = seedFromR();
  in.threads = nThreads;
  in.progress = showProgress;
  in.weight = exponent;
  LabelNullOutput out;
  out.null = REAL(null);
  out.permutations = keepLabels ? INTEGER(permuted) : nullptr;
  out.nonFinite = INTEGER(nonFinite);
  out.seconds = REAL(seconds);
  signalRunStatus(runLabelNull(in, out));

  SEXP items[] = {null, permuted, nonFinite, seconds};
  const char *names[] = {"null", "permutations", "nonFinite", "seconds"};
  SEXP result = Rf_protect(namedList(items, names, 4));
  Rf_unprotect(5); /* null, permuted, nonFinite, seconds, result */
  return result;
}

/* null: the sets x permutations matrix of null scores (double; NaN where a
 * score is undefined); es: the observed score of every set; genes: the
 * number of genes ranked (the tolerance of equal scores); threads.
 * Returns list(nes, nMore, nNull, fdr, fwer), one double per set, NA where
 * ?labelEnrichmentTable leaves them undefined. */
extern "C" SEXP qmLabelSignificance(SEXP null, SEXP es, SEXP genes, SEXP threads) {
  SEXP dim = Rf_getAttrib(null, R_DimSymbol);
  if (TYPEOF(null) != REALSXP || TYPEOF(dim) != INTSXP || Rf_length(dim) != 2)
    Rf_error("'null' must be a double matrix");
  const int nSets = INTEGER(dim)[0], np = INTEGER(dim)[1];
  if (TYPEOF(es) != REALSXP || Rf_length(es) != nSets)
    Rf_error("'es' must be a double vector of length %d (the rows of 'null')", nSets);
  if (np < 1) Rf_error("'null' must have at least 1 permutation");
  const int nGenes = checkCount(genes, "genes", 1, INT_MAX);
  const int nThreads = checkCount(threads, "threads", 1, 1024);
  const char *names[] = {"nes", "nMore", "nNull", "fdr", "fwer"};
  SEXP items[5];
  for (int i = 0; i < 5; ++i) items[i] = Rf_protect(Rf_allocVector(REALSXP, nSets));
  /* Each permutation's scores come from its own ranking, so scores equal in
   * exact arithmetic differ by rounding: compared as the gene-set null
   * compares them. */
  LabelSignificanceInput in = {REAL(null), REAL(es), nSets, np, nThreads,
                               nullTolerance(nGenes)};
  LabelSignificanceOutput out = {REAL(items[0]), REAL(items[1]), REAL(items[2]),
                                 REAL(items[3]), REAL(items[4])};
  signalRunStatus(labelSignificance(in, out));
  /* R's NA where a value is undefined, as the table shows it. */
  for (int i = 0; i < 5; ++i)
    for (int s = 0; s < nSets; ++s)
      if (std::isnan(REAL(items[i])[s]) && (i < 3 || std::isnan(out.nes[s])))
        REAL(items[i])[s] = NA_REAL;
  SEXP result = Rf_protect(namedList(items, names, 5));
  Rf_unprotect(6); /* the five items, result */
  return result;
}
