/* .Call entry of the single-sample scores: every set in every sample of an
 * expression matrix. */
#include <climits>

#include "checks.h"
#include "sample_scores.h"
#include "routines.h"

/* x: genes x samples (double matrix; NA or NaN where a gene is not
 * measured); genes, starts, sizes: the sets as 1-based row indices of x,
 * set s the sizes[s] after the first starts[s], ascending; alpha: the
 * exponent of the rank weights, finite and >= 0; ties: 0 average, 1 row
 * order; threads; progress: TRUE for a progress bar. Returns the nSets x
 * nSamples scores: NA where a set has no member measured in a sample, NaN
 * where it holds every gene measured. */
extern "C" SEXP qmSampleScores(SEXP x, SEXP genes, SEXP starts, SEXP sizes, SEXP alpha,
                               SEXP ties, SEXP threads, SEXP progress) {
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  if (TYPEOF(x) != REALSXP || TYPEOF(dim) != INTSXP || Rf_length(dim) != 2)
    Rf_error("'x' must be a double matrix");
  const int nGenes = INTEGER(dim)[0], nSamples = INTEGER(dim)[1];
  /* Twice a rank, and the weight table's index, must fit an int. */
  if (nGenes > INT_MAX / 2) Rf_error("'x' may have at most %d genes", INT_MAX / 2);
  const int nSets = checkSets(genes, starts, sizes, nGenes);
  const double a = checkNumber(alpha, "alpha", -1, 1e308);
  if (a < 0) Rf_error("'alpha' must be at least 0");
  const SampleTies rule = (SampleTies)checkCount(ties, "ties", 0, 1);
  const int nThreads = checkCount(threads, "threads", 1, 1024);
  const bool showProgress = checkFlag(progress, "progress");

  SEXP scores = Rf_protect(Rf_allocMatrix(REALSXP, nSets, nSamples));
  SampleScoresInput in;
  in.x = REAL(x);
  in.nGenes = nGenes;
  in.nSamples = nSamples;
  in.genes = INTEGER(genes);
  in.starts = INTEGER(starts);
  in.sizes = INTEGER(sizes);
  in.nSets = nSets;
  in.alpha = a;
  in.ties = rule;
  in.missing = NA_REAL;
  in.threads = nThreads;
  in.progress = showProgress;
  signalRunStatus(runSampleScores(in, REAL(scores)));
  Rf_unprotect(1); /* scores */
  return scores;
}
