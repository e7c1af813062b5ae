#' Single-sample scores of gene sets (ssGSEA)
#'
#' The single-sample gene set enrichment score of Barbie et al. (2009) for
#' every set in every sample: the genes are ranked within each sample by
#' their expression, and each set is scored by the sum of its running score
#' down that ranking, so a set whose genes are highly expressed in a sample,
#' relative to the sample's other genes, scores high there. No permutation
#' is made: the scores are descriptive, for comparing samples.
#'
#' @section Definition: in a sample with \eqn{n} measured genes, the gene
#'   at position \eqn{p} from the top (highest expression) has the rank
#'   \eqn{r = n - p + 1}. A set with \eqn{k} members measured in the sample
#'   gives each member the weight \eqn{w = r^\alpha}; the running score at
#'   position \eqn{j} is the share of the members' weight at positions
#'   \eqn{\le j} minus the share of the \eqn{n - k} other genes there, and
#'   the score is the sum of the running score over the \eqn{n} positions.
#'   That sum has a closed form,
#'   \deqn{\sum_i w_i r_i / \sum_i w_i - \sum_{g \notin S} r_g / (n - k),}
#'   the first sum over the members, the last over the other genes, so the
#'   running sum itself is never formed: one sort per sample and one pass
#'   per member. Scores lie between about \eqn{-n/2} and \eqn{n/2}.
#'   `alpha = 0` weighs every member alike.
#'
#'   It is computed as \eqn{\sum_i w_i d_i / \sum_i w_i + \sum_i d_i / (n -
#'   k)}, with \eqn{d = r - (n + 1)/2} the centred rank, whose terms are of
#'   the size of the score rather than of \eqn{n/2}; the sums of \eqn{w}
#'   and \eqn{w d} carry their rounding errors (compensated summation), and
#'   that of \eqn{d} is exact.
#'
#' @section Ties: genes of equal expression in a sample (frequent in counts
#'   and single-cell data) form a block of consecutive positions.
#'   * `ties = "average"` (the default): each gene of a block has the
#'     block's average rank, both as \eqn{r} and in its weight. The score is
#'     then the mean of the scores over all orders of the block's genes, so
#'     it does not depend on the order of the rows of `expr`.
#'   * `ties = "rowOrder"`: a block is walked in the order of the rows of
#'     `expr` (the first row highest), and each member weighs the whole
#'     part of the block's average rank to the power `alpha`. This is what
#'     GSVA 1.46's `gsva(method = "ssgsea")` computes, which this option
#'     reproduces (to about 1e-13); the scores then change when the rows
#'     are reordered.
#'
#'   Without ties both give the same scores.
#'
#' @section Missing values, genes in no set, sets with no member: a gene
#'   whose value is NA or NaN in a sample is not ranked in that sample: the
#'   sample's \eqn{n} counts its measured genes only, and a set is scored
#'   there on its members measured there; a set with none scores `NA` in
#'   that sample. `Inf` and `-Inf` are ranked as the highest and lowest
#'   values. Genes that are in no set are ranked like all others (they are
#'   among the \eqn{n - k} other genes of every set). Sets with no member
#'   among the rows of `expr`, or with fewer than `minSize` or more than
#'   `maxSize`, are left out, with a message that counts them. A set that
#'   holds every gene measured in a sample has no other genes there: its
#'   score is undefined, `NaN`.
#'
#' @section Normalisation: `normalize = TRUE` divides every score by the
#'   range (maximum minus minimum) of all the scores returned, NA and NaN
#'   aside, as GSVA's `ssgsea.norm = TRUE` does (its default). The
#'   normalised score of a set then depends on every other set and sample of
#'   the call; the default, `FALSE`, keeps each score a function of its
#'   sample and set alone. When the range is 0 or no score is defined, the
#'   normalised scores are `NaN`, with a warning.
#'
#' @section Reproducibility: a score depends only on the sample's values,
#'   the set's members and `alpha` (and with `ties = "rowOrder"` on the row
#'   order of tied genes): not on the other sets, their order, the order of
#'   a set's members, or `threads`; the results are identical for any
#'   number of threads. Each sum is taken in rank order, one term at a time.
#'   The weights \eqn{r^\alpha} need no libm function for `alpha` 0, 0.25
#'   (`sqrt(sqrt(r))`), 0.5, 1 and 2; for other exponents they come from
#'   the platform's `pow()`, so their last bits may differ between
#'   platforms.
#'
#' @section Comparison with GSVA: with `ties = "rowOrder"`, the scores equal
#'   `GSVA::gsva(expr, sets, method = "ssgsea", tau = alpha, ssgsea.norm =
#'   normalize)` of GSVA 1.46 within 1e-10 relative on data without NA,
#'   but for scores near 0, where GSVA's own sums round: among 20,000 genes
#'   the worst of 200,000 scores, -0.0088, differs by 1.2e-10 relative, and
#'   99.99% by less than 2.4e-12 (`bench/sample-scores.R` measures both; the
#'   double-double value agrees with ours there). GSVA differs with missing
#'   values: it ranks an NA gene below every other gene, as a non-member,
#'   returns `NA` for a set with an NA member in that sample, and `NA` for
#'   every score once normalised.
#'
#' @param expr A numeric matrix of genes x samples with unique row names
#'   (gene IDs), a sparse `dgCMatrix` (made dense), or a
#'   `SummarizedExperiment` or `ExpressionSet`; see [asExpressionMatrix()]. NA values are allowed (see "Missing values").
#' @param sets Gene sets: a named list of character vectors, or any form
#'   [asGeneSets()] converts (a data frame of set and gene IDs, a GSEABase
#'   `GeneSetCollection`); as for [enrichmentTable()].
#' @param alpha The exponent of the rank weights of a set's members, a
#'   finite number of at least 0; 0.25 as published (GSVA's `tau`).
#' @param normalize `TRUE` to divide the scores by their range (see
#'   "Normalisation").
#' @param ties `"average"` or `"rowOrder"`: how genes of equal expression
#'   are ranked (see "Ties").
#' @param minSize,maxSize Single numbers, `minSize <= maxSize`: sets whose
#'   number of members among the rows of `expr` lies outside
#'   `[minSize, maxSize]` are left out. The defaults, 15 and 500, are the
#'   GSEA desktop tool's, as in [enrichmentTable()]; `minSize = 1, maxSize
#'   = Inf` keeps every set with a member.
#' @param threads Number of threads (1..1024): the samples and sets are
#'   scored in parallel.
#' @param assay For a `SummarizedExperiment`, the assay to score, by name or
#'   number.
#' @param ...,set For a data frame `sets`: passed to [asGeneSets()], e.g.
#'   `set = "term"`; the gene column is chosen with the help of the row
#'   names of `expr`.
#' @return For a matrix or an `ExpressionSet` `expr`, a double matrix of
#'   sets x samples, in the order of `sets` and the columns of `expr`, with
#'   the attributes `size` (members among the rows of `expr`) and `setSize`
#'   (distinct members given), one per set. For a `SummarizedExperiment`,
#'   a `SummarizedExperiment` of the sets x samples with the assay
#'   `"ssgsea"`, `size` and `setSize` (and the sets' `description`, when
#'   they have one) in its `rowData`, the `colData` of `expr` and the
#'   arguments in its `metadata`.
#' @references Barbie DA, Tamayo P, Boehm JS, et al. (2009). Systematic RNA
#'   interference reveals that oncogenic KRAS-driven cancers require TBK1.
#'   Nature 462, 108-112. \doi{10.1038/nature08460}
#'
#'   Hänzelmann S, Castelo R, Guinney J (2013). GSVA: gene set variation
#'   analysis for microarray and RNA-Seq data. BMC Bioinformatics 14, 7.
#'   \doi{10.1186/1471-2105-14-7}
#' @seealso [enrichmentTable()] for one ranked list with significance.
#' @export
#' @examples
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' scores <- sampleScores(myoblastExpr, sets)
#' dim(scores)
#' # Muscle contraction is higher in the cells at 72 h.
#' tapply(scores["GO:0006936", ], myoblastTime, mean)
sampleScores <- function(expr, sets, alpha = 0.25, normalize = FALSE,
                         ties = c("average", "rowOrder"), minSize = 15, maxSize = 500,
                         threads = getOption("quillmore.threads", 1), assay = 1, ...,
                         set = NULL) {
  se <- inherits(expr, "SummarizedExperiment")
  checkSetDots("sampleScores", sets, set, dotNames(...), names(formals(sampleScores)))
  if (!se && !missing(assay))
    checkDots("sampleScores", "assay", known = "assay", only = expressionOnly)
  x <- if (se) asExpressionMatrix(expr, assay = assay) else asExpressionMatrix(expr)
  checkExpr(x, ratio = FALSE, finite = FALSE)
  if (ncol(x) == 0) abortQuillmore("'expr' has no samples (columns)", "size")
  sets <- requestSets(sets, rownames(x), set, ...)
  checkNumber(alpha, "alpha", 0, .Machine$double.xmax, range = " of at least 0, finite")
  # A score's terms reach about n^(alpha + 3), and its exact products split
  # them by 2^27: beyond binary64 the scores would be NaN.
  if (!is.finite(as.double(nrow(x))^(alpha + 3) * 2^28))
    abortQuillmore(sprintf("'alpha' is too large for %d genes: the weights overflow; it is %s",
                           nrow(x), formatValue(alpha)), "overflow")
  checkFlag(normalize, "normalize")
  ties <- checkChoice(ties, "ties", c("average", "rowOrder"))
  checkSizeRange(minSize, maxSize)
  checkNumber(threads, "threads", 1, 1024, whole = TRUE)

  matched <- matchSets(sets, rownames(x), names(sets))
  if (length(sets) > 0 && all(matched$size == 0))
    abortNoMatch(sprintf("none of the %d sets has a member among rownames(expr)", length(sets)),
                 unlist(lapply(utils::head(sets, 20), as.character)), rownames(x),
                 idsName = "rownames(expr)")
  kept <- keptBySize(matched$size, minSize, maxSize, "among rownames(expr)")
  start <- cumsum(matched$size) - matched$size
  progress <- progressWanted(ncol(x) * (2e-8 * nrow(x) + 5e-9 * sum(matched$size[kept])) /
                               threads)
  scores <- engineCall("qmSampleScores", x, matched$ranks, as.integer(start[kept]),
                       as.integer(matched$size[kept]), as.double(alpha),
                       match(ties, c("average", "rowOrder")) - 1L, as.integer(threads),
                       progress)
  dimnames(scores) <- list(names(sets)[kept], colnames(x))
  if (normalize) scores <- normalizedByRange(scores)
  sizes <- list(size = stats::setNames(matched$size[kept], names(sets)[kept]),
                setSize = stats::setNames(matched$setSize[kept], names(sets)[kept]))
  if (inherits(expr, "SummarizedExperiment"))
    return(sampleScoresExperiment(expr, scores, sizes, attr(sets, "descriptions"),
                                  list(alpha = alpha, normalize = normalize, ties = ties)))
  attr(scores, "size") <- sizes$size
  attr(scores, "setSize") <- sizes$setSize
  scores
}

# Scores over the range of all defined scores, as GSVA's ssgsea.norm does.
normalizedByRange <- function(scores) {
  defined <- scores[!is.na(scores)]
  spread <- if (length(defined) > 0) max(defined) - min(defined) else 0
  if (spread == 0 || !is.finite(spread)) {
    warning(sprintf(paste("the scores cannot be normalised: %s; the normalised scores are NaN"),
                    if (length(defined) == 0) "none is defined" else "their range is 0"),
            call. = FALSE)
    scores[] <- NaN
    return(scores)
  }
  scores / spread
}

# The scores as a SummarizedExperiment of sets x the samples of `expr`.
sampleScoresExperiment <- function(expr, scores, sizes, descriptions, arguments) {
  rows <- data.frame(size = sizes$size, setSize = sizes$setSize, row.names = rownames(scores))
  if (is.character(descriptions)) rows$description <- unname(descriptions[rownames(scores)])
  SummarizedExperiment::SummarizedExperiment(
    assays = list(ssgsea = scores), rowData = rows, colData = SummarizedExperiment::colData(expr),
    metadata = arguments)
}
