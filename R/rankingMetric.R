#' Ranking metrics of genes between two classes of samples
#'
#' The statistic of every gene of an expression matrix for the observed
#' classes of its samples, as the label mode of GSEA ranks genes
#' ([labelEnrichmentTable()]); ready for [enrichmentTable()], which ranks
#' them in the same way, so that
#' `enrichmentTable(rankingMetric(expr, classes), sets)` gives the label
#' mode's enrichment scores, to the bit.
#'
#' @section Metrics: with \eqn{\mu} and \eqn{\sigma} the mean and the sample
#'   standard deviation (\eqn{n - 1}) of a gene in class A (the numerator,
#'   the second level of `classes`) and B (the reference, the first level):
#'   * `"signal2noise"`: \eqn{(\mu_A - \mu_B) / (\sigma_A + \sigma_B)};
#'   * `"tTest"`: \eqn{(\mu_A - \mu_B) / \sqrt{\sigma_A^2 / n_A + \sigma_B^2 / n_B}};
#'   * `"diffOfClasses"`: \eqn{\mu_A - \mu_B};
#'   * `"ratioOfClasses"`: \eqn{\mu_A / \mu_B};
#'   * `"log2RatioOfClasses"`: \eqn{\log_2(\mu_A / \mu_B)};
#'   * `"pearson"`: the Pearson correlation of the gene with a numeric
#'     phenotype (or with 1 for class A and 0 for B); 0 for a gene of
#'     constant expression.
#'
#'   For `"signal2noise"` and `"tTest"`, \eqn{\sigma} is at least
#'   \eqn{0.2 |\mu|} of its class, and at least 0.2 where \eqn{\mu = 0}, as
#'   the GSEA user guide defines them: genes of near-constant expression,
#'   including constant ones, are ranked by that floor instead of dominating
#'   the list (or being dropped). The ratio metrics need expression of at
#'   least 0, and a class mean above 0 in every labelling: a gene may have
#'   zeros in fewer samples than the smaller class has.
#'
#'   Inputs the metrics cannot compute right in binary64 are refused with
#'   an error: values whose squares sum to infinity, and genes whose largest
#'   magnitude is below \eqn{2^{-500}} (about \eqn{3 \times 10^{-151}}),
#'   whose squares fall out of the normal range. A numeric phenotype is
#'   scaled by a power of two first, which changes no bit of the
#'   correlation, so that its squares neither overflow nor underflow.
#'
#' @section Arithmetic: the class sums of the values and their squares are
#'   taken over the samples in order, one term at a time, and \eqn{\sigma^2 =
#'   (\sum x^2 - (\sum x) \mu) / (n - 1)}; thanks to the floor on
#'   \eqn{\sigma}, this loses at most a few units in the last place against
#'   the two-pass formula. `"pearson"` sums the products of the phenotype,
#'   centred on its mean, with each gene's values centred on the gene's mean,
#'   so nearly constant genes stay accurate too. The same compiled function
#'   computes the metric in
#'   every permutation of [labelEnrichmentTable()], so a permuted `classes`
#'   given here gives that permutation's ranking exactly.
#'
#' @param expr A numeric matrix of genes x samples with unique row names
#'   (gene IDs), a sparse `dgCMatrix` (made dense), or a
#'   `SummarizedExperiment` or `ExpressionSet`; see [asExpressionMatrix()]. Values must be finite.
#' @param classes One entry per sample (column of `expr`): a factor,
#'   character or logical vector of exactly two groups, each with at least 2
#'   samples (3 or more for a useful null), or for `metric = "pearson"` a
#'   numeric phenotype. The first level is the reference, as in limma and
#'   DESeq2, and the second the numerator (class A): a positive metric
#'   means higher in the second level than in the first. The levels are
#'   those of a factor (unused levels dropped), [factor()] order for a
#'   character vector (so the second in alphabetical order is the
#'   numerator), and `FALSE`, `TRUE` for a logical vector (`TRUE` against
#'   `FALSE`). For a `SummarizedExperiment`, the name of a column of its
#'   `colData`. Earlier development versions made the first level the numerator:
#'   `stats::relevel()` or `contrast` give the old sign.
#' @param contrast `NULL` (default: the levels of `classes` decide), or two
#'   groups of `classes`, the numerator first and then the reference, as
#'   DESeq2's `contrast` without the factor's name: `c("treated",
#'   "control")` ranks by higher in `"treated"` than in `"control"`.
#'   `classes` may have other groups: their samples are left out, with a
#'   message that counts them. Not for a numeric phenotype.
#' @param metric One of `"signal2noise"` (default), `"tTest"`,
#'   `"diffOfClasses"`, `"ratioOfClasses"`, `"log2RatioOfClasses"`,
#'   `"pearson"`.
#' @param ... Passed to [asExpressionMatrix()]: `assay =` for a
#'   `SummarizedExperiment`, nothing for other forms; any other argument is
#'   an error (class `quillmore_error_argument`) naming the closest known one.
#'   An assay of non-negative whole numbers (raw counts) used with
#'   `"signal2noise"` or `"tTest"` gets a warning: their standard deviations
#'   grow with the counts, so use normalised log values.
#' @return A numeric vector of the metric, one per gene, named by gene, in
#'   the order of the rows of `expr`.
#' @seealso [labelEnrichmentTable()], [myoblastExpr] for an example.
#' @export
#' @examples
#' s2n <- rankingMetric(myoblastExpr, myoblastTime)
#' head(sort(s2n, decreasing = TRUE))
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' enrichmentTable(s2n, sets, minSize = 15, nperm = 0)[, c("set", "size", "es")]
rankingMetric <- function(expr, classes, metric = "signal2noise", contrast = NULL, ...) {
  checkDots("rankingMetric", dotNames(...), expressionArgs(expr),
            c(names(formals(rankingMetric)), "assay"), expressionOnly)
  input <- labelInput(expr, classes, metric, ..., contrast = contrast)
  metricOf(input, input$labels)
}

labelMetrics <- c("signal2noise", "tTest", "diffOfClasses", "ratioOfClasses",
                  "log2RatioOfClasses", "pearson")

# The metric of every gene for one vector of labels, named by gene.
metricOf <- function(input, labels) {
  stats <- engineCall("qmLabelMetric", input$x, labels, input$code)
  names(stats) <- rownames(input$x)
  stats
}

# The checked matrix, the labels as the engine reads them (1 for class A, 0
# for B; the phenotype for pearson), the metric and its code, and the classes.
labelInput <- function(expr, classes, metric, ..., contrast = NULL) {
  if (!is.character(metric) || length(metric) != 1 || !metric %in% labelMetrics)
    abortQuillmore(sprintf("'metric' must be one of %s, not %s",
                           paste0("\"", labelMetrics, "\"", collapse = ", "),
                           showValue(metric)), "value")
  se <- inherits(expr, "SummarizedExperiment")
  if (se) classes <- colDataClasses(expr, classes)
  x <- asExpressionMatrix(expr, ...)
  cls <- classLabels(classes, ncol(x), metric, contrast)
  if (!is.null(cls$keep)) x <- x[, cls$keep, drop = FALSE]
  cls$keep <- NULL
  checkExpr(x, ratio = metric %in% c("ratioOfClasses", "log2RatioOfClasses"))
  if (se && metric %in% c("signal2noise", "tTest")) warnCounts(x, list(...)[["assay"]], metric)
  checkMetricRange(x, metric, cls$labels, is.null(cls$levels))
  c(list(x = x, metric = metric, code = match(metric, labelMetrics) - 1L), cls)
}

# Inputs a metric cannot compute right in binary64, for any labelling of
# the samples: refused rather than ranked by a silently wrong metric.
checkMetricRange <- function(x, metric, labels, phenotype) {
  # The squares of a gene's values (sigma, the correlation) fall below the
  # normal range, and lose their bits, when its largest magnitude is below
  # 2^-500.
  largest <- apply(abs(x), 1, max)
  tiny <- largest > 0 & largest < 2^-500
  if (any(tiny))
    abortQuillmore(sprintf(paste("'expr' has %d %s whose largest magnitude is below 2^-500",
                                 "(about 3.1e-151), too small for the metrics' squares in",
                                 "binary64: %s; rescale them"),
                           sum(tiny), plural(sum(tiny), "gene"), listFew(rownames(x)[tiny])),
                   "value")
  if (!metric %in% c("ratioOfClasses", "log2RatioOfClasses") || phenotype) return(invisible())
  # A class of only zeros has mean 0, which a ratio cannot divide by (nor
  # take the logarithm of): some labelling gives one when a gene has as many
  # zeros as the smaller class has samples.
  smaller <- min(sum(labels == 1), sum(labels == 0))
  zeros <- rowSums(x == 0) >= smaller
  if (any(zeros))
    abortQuillmore(sprintf(paste("'expr' has %d %s with %d or more zeros, as many as the",
                                 "smaller class has samples, so some labelling gives a class",
                                 "mean of 0, which ratio metrics cannot divide by: %s"),
                           sum(zeros), plural(sum(zeros), "gene"), smaller,
                           listFew(rownames(x)[zeros])), "value")
  invisible()
}

# For a SummarizedExperiment, `classes` may be the name of a column of its
# colData (one string, where there is more than one sample).
colDataClasses <- function(expr, classes) {
  if (!(is.character(classes) && length(classes) == 1 && !is.na(classes) && ncol(expr) > 1))
    return(classes)
  columns <- names(SummarizedExperiment::colData(expr))
  if (!classes %in% columns)
    abortQuillmore(sprintf(paste("'classes' (\"%s\") must name a column of colData(expr) (%s),",
                                 "or give one entry per sample (%d)"), classes,
                           if (length(columns) > 0) listFew(columns) else "it has none",
                           ncol(expr)), "value")
  SummarizedExperiment::colData(expr)[[classes]]
}

# Means and standard deviations of raw counts grow together, so a metric
# that divides one by the other ranks genes by their depth as much as by
# their difference: an assay of non-negative whole numbers gets a warning.
warnCounts <- function(x, assay, metric) {
  if (!(all(x >= 0) && any(x > 0) && all(x == trunc(x)))) return(invisible())
  warning(sprintf(paste("assay %s of 'expr' holds non-negative whole numbers, as raw counts do:",
                        "%s divides mean differences by standard deviations, which grow with",
                        "the counts; use normalised log values, e.g. a 'logcounts' assay or",
                        "log2 counts per million, and choose it with assay ="),
                  if (is.null(assay)) "1" else showValue(assay), metric), call. = FALSE)
}

# `finite = FALSE` checks the gene IDs only, for uses that need just the
# order of each sample's values.
checkExpr <- function(x, ratio, finite = TRUE) {
  if (nrow(x) == 0)
    abortQuillmore("'expr' has no genes (rows)", "size")
  ids <- rownames(x)
  if (is.null(ids))
    abortQuillmore("'expr' must have row names: gene IDs", "names")
  blank <- which(is.na(ids) | ids == "")
  if (length(blank) > 0)
    abortQuillmore(sprintf("'expr' has %d NA or empty row %s; the first is row %d",
                           length(blank), plural(length(blank), "name"), blank[1]), "names")
  dup <- unique(ids[duplicated(ids)])
  if (length(dup) > 0)
    abortQuillmore(sprintf("'expr' has %d duplicated row %s: %s; every gene needs its own ID",
                           length(dup), plural(length(dup), "name"), listFew(dup)), "names")
  if (!finite) return(invisible(x))
  abortAt(!is.finite(x), x, "NA, NaN or infinite %s", "value")
  if (ratio) abortAt(x < 0, x, "negative %s, which ratio metrics cannot use", "value")
  if (any(!is.finite(rowSums(x * x))))
    abortQuillmore(paste("'expr' has values whose squares sum to infinity (overflow in",
                         "binary64); rescale them"), "overflow")
  invisible(x)
}

# An error counting the entries of `x` where `bad` is TRUE and naming the
# first, by gene and sample.
abortAt <- function(bad, x, what, kind) {
  count <- sum(bad)
  if (count == 0) return(invisible())
  at <- which(bad, arr.ind = TRUE)[1, ]
  sample <- if (is.null(colnames(x))) sprintf("sample %d", at[2]) else
    sprintf("sample '%s'", colnames(x)[at[2]])
  abortQuillmore(sprintf(paste0("'expr' has %d ", what, "; the first is for gene '%s', %s"),
                         count, plural(count, "value"), rownames(x)[at[1]], sample), kind)
}
