#' Enrichment of many gene sets by permutation of the sample labels
#'
#' The label (phenotype permutation) mode of GSEA: genes are ranked by a
#' metric of two classes of samples ([rankingMetric()]), every set in `sets`
#' is scored in that ranking exactly as [enrichmentTable()] scores it, and
#' each score is judged against the scores the same set gets when the class
#' labels are permuted, which keeps the correlation between genes that a
#' gene-set permutation breaks.
#'
#' A separate function rather than a method of [enrichmentTable()]: its
#' first argument is a different kind of data (samples, not one statistic per
#' gene), it needs `classes` and `metric`, and its null, NES and FDR follow
#' other definitions.
#'
#' @section The null: each permutation gives the samples uniformly random
#'   labels with the same class sizes (for a numeric phenotype, a random
#'   permutation of its values), recomputes the metric of every gene,
#'   ranks the genes and scores every set with the exact scorer, each member
#'   weighing \eqn{|metric|^{weight}} as in the observed ranking. When the
#'   number of distinct splits of the samples into the two classes,
#'   `choose(nA + nB, nA)`, is at most `nperm`, all of them are enumerated
#'   instead: every split but the observed one is scored, and the observed
#'   split joins that null as one of the splits in every column (the means
#'   behind NES, p, the pooled FDR and the FWER, so that p and FWER are
#'   never below \eqn{1 / choose(nA + nB, nA)}). The p-values are then exact,
#'   a message says so and the attribute `exact` is `TRUE`. Splits are not halved for equal class
#'   sizes. `metric = "pearson"` is never enumerated, with two classes as
#'   with a numeric phenotype: it always draws `nperm` random permutations.
#'
#'   Permutation \eqn{p} draws from its own random stream, seeded from one
#'   number taken from R's generator: `set.seed()` fixes the result, and it
#'   is identical for any number of `threads`. A run can be interrupted; it
#'   shows a progress bar in interactive sessions when it is expected to
#'   take more than a few seconds (`options(quillmore.progress = FALSE)`
#'   turns it off). Memory per thread is a few vectors of the genes and one
#'   of the sets' members; the null scores of all sets are kept (8 bytes per
#'   set and permutation) for the pooled FDR and FWER.
#'
#' @section Definitions: with \eqn{v} the null scores of a set:
#'   * `nes`: for \eqn{ES \ge 0}, \eqn{ES / mean(v : v \ge 0)}; for \eqn{ES <
#'     0}, \eqn{ES / mean(|v| : v < 0)}. Every null score is normalised in
#'     the same way by its own set's mean, giving the null NES.
#'   * `pval`: sign-conditional as in the preranked mode,
#'     \eqn{(1 + \#\{v \ge ES\}) / (1 + \#\{v \ge 0\})}, mirrored for \eqn{ES <
#'     0}; `nMoreExtreme` and `nNull` are the two counts. No floor of null
#'     counts applies: `nNull` shows what a p-value rests on.
#'   * `padj`: Benjamini-Hochberg over the sets.
#'   * `fdr`: the GSEA desktop tool's NES-based q-value, pooling the null NES
#'     of all sets and permutations: for \eqn{NES^* \ge 0}, the share of null
#'     NES \eqn{\ge NES^*} among all null NES \eqn{\ge 0}, over the share of
#'     observed NES \eqn{\ge NES^*} among the observed NES \eqn{\ge 0}; for
#'     \eqn{NES^* < 0} the same with \eqn{\le} and \eqn{< 0}; at most 1.
#'   * `fwer`: \eqn{(1 + r) / (1 + nperm)}, \eqn{r} the permutations whose
#'     most extreme null NES of the same sign over all sets reaches
#'     \eqn{NES^*} (\eqn{\ge NES^*} for \eqn{NES^* \ge 0}, \eqn{\le NES^*}
#'     otherwise): the observed labelling counts as the `1 +`, as in `pval`.
#'     With every split enumerated, the share of all splits, the observed one
#'     included.
#'   * `log2err`: the binomial standard deviation of \eqn{\log_2 p}, 0 when
#'     the p-values are exact.
#'
#'   Null scores are exact, but each comes from its own ranking, so scores
#'   equal in exact arithmetic (a set of every gene scores 1 in every
#'   labelling) can differ by rounding: in `pval` a null score within the
#'   tolerance of the preranked mode (see "Equal scores" in
#'   [significance]) counts as equal to the observed one. Sets whose score
#'   is undefined (all members with metric 0) are left out of the counts.
#'
#'   With random permutations, NES needs the mean of at least 20 null scores
#'   of the set's sign, as in the preranked mode: below that (always when
#'   `nperm` is below 20) `nes` and `fdr` are `NA`, with a warning naming
#'   the sets, while `pval` and `fwer`, with their `1 +`, are kept.
#'
#'   `fdr` is computed per sign, the positive and the negative NES each
#'   against the null NES of their own sign, as the desktop tool does; it is
#'   an estimate, not a controlled rate: under the complete null (10 + 10
#'   samples of independent normal genes, 20 sets of 25 of 500 genes,
#'   `nperm = 1000`, 400 calls) some set had `fdr <= 0.05` in 10.5% of the
#'   calls, and in 10.7% with genes correlated 0.5 in blocks of 25
#'   (`bench/label-null-calibration.R`). `fwer` is per sign too: its
#'   family is the sets of one sign, so across both signs up to twice the
#'   level (11.0% of those calls had some `fwer <= 0.05`, 12.8% with
#'   correlated genes).
#'
#' @inheritParams rankingMetric
#' @inheritParams enrichmentTable
#' @section Which side is up: the first level of `classes` is the reference,
#'   as in limma and DESeq2, and a positive ES or NES means the set's genes
#'   are higher in the second level than in the first; `contrast =
#'   c("treated", "control")` says it explicitly (see [rankingMetric()]).
#'
#' @param nperm Number of permutations of the labels, a whole number of at
#'   least 1; or fewer, all distinct splits, when there are no more (see
#'   "The null").
#' @return A table of the class of [enrichmentTable()]'s (so `plot()` and
#'   `[` work) with its columns and `fdr` and `fwer`; `tail` is `"both"`.
#'   Attributes: `metric`; `classes`, the two class names, numerator first,
#'   then the reference (`NULL` for a numeric phenotype); `nperm`, the
#'   permutations made; `exact`. Printing it says which side is up, e.g.
#'   "positive NES: higher in '72h' than in '0h'".
#' @seealso [rankingMetric()], [enrichmentTable()] for a ranked list.
#' @export
#' @examples
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' set.seed(1)
#' table <- labelEnrichmentTable(myoblastExpr, sets, myoblastTime, nperm = 200,
#'                               minSize = 15)
#' table[order(table$fdr), c("set", "size", "es", "nes", "pval", "fdr", "fwer")]
labelEnrichmentTable <- function(expr, sets, classes, metric = "signal2noise", nperm = 1000,
                                 minSize = 15, maxSize = 500,
                                 threads = getOption("quillmore.threads", 1), weight = 1,
                                 contrast = NULL, ...) {
  request <- labelRequest(expr, sets, classes, metric, nperm, minSize, maxSize, threads, weight,
                          contrast, ...)
  input <- request$input
  sig <- request$settings$sig
  # The observed table: the metric's ranking through the same pipeline as
  # enrichmentTable()'s, without a gene-set null.
  table <- asExprErrors(runPipeline(request$rankings[[1]], request$sets, request$settings))
  plan <- labelPlan(input, sig$nperm)
  null <- labelNull(input, request$sets[table$set], plan, sig$threads,
                    weight = request$settings$weight)
  table <- addLabelSignificance(table, null$null, plan$exact, nrow(input$x),
                                sig$threads)
  attr(table, "tail") <- "both"
  attr(table, "nperm") <- plan$nperm
  attr(table, "metric") <- input$metric
  attr(table, "classes") <- input$levels
  attr(table, "exact") <- plan$exact
  class(table) <- c("quillmore_label_table", class(table))
  table
}

# The request of labelEnrichmentTable(), as tableRequest() builds that of
# enrichmentTable(): the arguments checked once, the observed metric as its
# one ranking, the sets converted by requestSets() with the metric's gene IDs,
# and settings whose null is the labels' (`nperm` permutations of them).
labelRequest <- function(expr, sets, classes, metric, nperm, minSize, maxSize, threads, weight,
                         contrast, ...) {
  checkDots("labelEnrichmentTable", dotNames(...), expressionArgs(expr),
            c(names(formals(labelEnrichmentTable)), "assay"), expressionOnly)
  input <- labelInput(expr, classes, metric, ..., contrast = contrast)
  sig <- checkSignificanceArgs(nperm, "both", threads, null = "labels")
  weight <- checkWeight(weight)
  if (sig$nperm < 1)
    abortQuillmore(sprintf("'nperm' must be at least 1, not %s", formatValue(nperm)), "value")
  settings <- pipelineSettings(minSize, maxSize, sig, weight)
  stats <- metricOf(input, input$labels)
  asExprErrors(checkStats(stats))
  list(rankings = list(stats), many = FALSE, sets = asExprErrors(requestSets(sets, names(stats))),
       settings = settings, input = input)
}

# Errors on the metric, which name its 'stats', name
# the user's 'expr' instead: the metric's names are the row names of 'expr'.
asExprErrors <- function(code) {
  withCallingHandlers(code, quillmore_error = function(e) {
    e$message <- gsub("names(stats)", "the row names of 'expr'", conditionMessage(e), fixed = TRUE)
    e$message <- gsub("'stats'", "'expr'", conditionMessage(e), fixed = TRUE)
    stop(e)
  })
}

# Random permutations, or every other split when there are at most `nperm`
# splits of two classes (not for pearson, whose engine labels are the
# centred phenotype, even for two classes).
labelPlan <- function(input, nperm) {
  nA <- sum(input$labels == 1)
  splits <- choose(length(input$labels), nA)
  exact <- !is.null(input$levels) && input$metric != "pearson" && splits <= nperm
  if (exact) {
    message(sprintf("enumerating all %.0f splits of the samples into the classes: exact p-values",
                    splits))
    nperm <- splits - 1
  }
  list(nperm = as.integer(nperm), exact = exact)
}

# The engine's null for the sets (a list in table order): a sets x nperm
# matrix of scores, with the permuted labels when `keep`; `weight` the hits'
# weight exponent, applied to each permutation's metric after ranking.
labelNull <- function(input, sets, plan, threads, keep = FALSE, weight = 1) {
  matched <- matchSets(sets, rownames(input$x), names(sets))
  start <- cumsum(matched$size) - matched$size
  work <- as.double(plan$nperm) * (length(input$x) + 10 * length(matched$ranks))
  progress <- progressWanted(work / threads / 1e9)
  null <- engineCall("qmLabelNull", input$x, input$labels, input$code, matched$ranks,
                     as.integer(start), as.integer(matched$size), plan$nperm, plan$exact,
                     threads, keep, progress, as.double(weight))
  bad <- which(null$nonFinite > 0)
  if (length(bad) > 0)
    abortQuillmore(sprintf(paste("the metric%s is not finite for some genes in %d of %d",
                                 "permutations (the first: %d genes); check 'expr' for",
                                 "extreme values"),
                           if (weight != 1) " or its weight" else "",
                           length(bad), plan$nperm, null$nonFinite[bad[1]]), "value")
  null
}

#' @export
print.quillmore_label_table <- function(x, ...) {
  classes <- attr(x, "classes")
  what <- if (is.null(classes)) "correlation with the phenotype" else
    sprintf("positive NES: higher in '%s' than in '%s'", classes[1], classes[2])
  cat(sprintf("Label permutation: %s, %s; %d permutations%s\n", attr(x, "metric"), what,
              attr(x, "nperm"), if (isTRUE(attr(x, "exact"))) " (every split: exact p-values)"
              else ""))
  NextMethod()
}

#' @export
`[.quillmore_label_table` <- function(x, ...) {
  result <- NextMethod()
  if (inherits(result, "quillmore_label_table"))
    for (a in c("metric", "classes", "exact")) attr(result, a) <- attr(x, a)
  result
}
