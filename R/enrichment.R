#' Enrichment of one gene set in a ranked list of genes
#'
#' Ranks genes by decreasing statistic and computes the running enrichment
#' score of a gene set down that list (see [runningScore()] for its
#' definition), with the enrichment score, its peak and the leading edge.
#'
#' @section Ranking and ties: genes are ranked by decreasing `stats`; genes
#'   with equal statistics keep the order in which they appear in `stats`
#'   (a stable sort), so results never depend on the sort algorithm. The
#'   share of statistics tied with another is reported as `ties`.
#'
#' @section Set members: `set` is de-duplicated, NA and empty IDs are
#'   dropped, and members not among `names(stats)` are left out and returned
#'   as `missing`. A set with no member in the list is an error.
#'
#' @section Enrichment score and leading edge: `es` is the running score of
#'   greatest absolute value, with its sign, and `peak` the rank where it is
#'   reached. Ties are judged on the scores as computed in binary64, not as
#'   they would be in exact arithmetic: the score of greatest magnitude in
#'   binary64 wins, and only where two computed scores have exactly the same
#'   magnitude (a maximum `m` and a minimum `-m`, or one value reached twice)
#'   does the first rank win. So a tie in exact arithmetic may be settled by
#'   rounding: with `stats = c(g1 = 2, g2 = 2, g3 = 1, g4 = 1, g5 = 0)` and
#'   `set = c("g2", "g4")` the exact scores are -1/3 at rank 1 and +1/3 at
#'   ranks 2 and 4, so the first rank would win; but binary64 gives
#'   `-0.33333333333333331`, `0.33333333333333331` and, at rank 4,
#'   `1 - 2/3 = 0.33333333333333337`, the greatest magnitude: `es` is
#'   `0.33333333333333337` and `peak` is 4. With
#'   `stats = c(a = 1, b = 1, c = 1, d = 1)` and `set = c("b", "c")` the
#'   computed scores are exactly -0.5 at rank 1 and 0.5 at rank 3, and rank 1
#'   wins: `es` is -0.5. The leading edge is the members ranked at or before the peak
#'   when `es > 0`, at or after it when `es < 0`. When every member has
#'   statistic 0 the score is undefined: `es` is `NaN`, `peak` is `NA` and
#'   the leading edge is empty, with a warning.
#'
#' @section Accuracy: `es` is bit-reproducible: the binary64 value of the
#'   two running sums taken in their fixed order (see [runningScore()]), the
#'   same to the last bit on every platform, with any compiler and any number
#'   of threads. It is not the exact value of the running score: the rounding
#'   of sums of up to \eqn{N} terms puts it within about
#'   \eqn{(N + k + 2) 2^{-53}} of the exact rational score (\eqn{N} ranks,
#'   \eqn{k} members; a first-order bound, 1.4e-12 for the bundled data and
#'   500 members). Measured against the exact rational score of 1,000 random
#'   sets of 15 to 500 members of [myoblast] (`Rscript bench/es-accuracy.R
#'   1000` in the source repository, with the gmp package): at most 2.2e-13,
#'   median 9.7e-15; one binary64 running sum of hits and misses together is
#'   off by up to 8.2e-14, median 1.7e-14. Where the greatest and the least
#'   score lie that close in magnitude, the sign of `es` may differ from the
#'   exact one's (see "Enrichment score and leading edge").
#'
#' @section Overflow: the statistics' magnitudes must sum to a finite
#'   number in binary64; otherwise the sum \eqn{N_R} of [runningScore()]
#'   could overflow and every hit would weigh nothing. Such statistics are an
#'   error of class `quillmore_error_overflow`; rescale them first, e.g.
#'   `stats / max(abs(stats))`, which leaves the ranking and, up to
#'   rounding, the scores unchanged.
#'
#' @section Weight: a member's step up the running score is its weight over
#'   the sum of the members' weights, the weight being
#'   \eqn{|statistic|^{weight}}. `weight = 1` (default) is the weighted score
#'   of GSEA; `weight = 0` the unweighted, Kolmogorov-Smirnov-like one
#'   ("classic": every member weighs 1, its statistic 0 included, so such a
#'   set has a score); `1.5` and `2` the GSEA desktop tool's
#'   "weighted_p1.5" and "weighted_p2"; any finite number of at least 0 is
#'   accepted. Genes are ranked by the statistics themselves whatever the
#'   weight. The weight applies at every stage: the observed score, the
#'   permutation null, the multilevel estimates and NES. Weights for 0, 1 and
#'   2 take no library call and are the same bits on every platform (1,
#'   \eqn{|x|}, \eqn{x \cdot x} rounded once); other exponents take one `pow()` per gene from the
#'   platform's C library, so those weights, and the scores built on them,
#'   may differ between platforms in their last bits (never between threads
#'   or runs). Large exponents shrink the weights of statistics near 0
#'   towards nothing: subsets that differ only in such members then score
#'   within the tolerance for equal scores ([significance], "Equal
#'   scores") and count as ties, as statistics that small do at weight 1.
#'   Weights whose magnitudes sum to infinity (a large statistic
#'   squared) are an error of class `quillmore_error_overflow`. Results
#'   record a weight other than 1 (`weight` element, table attribute).
#'   The name is the one the Python tool uses; the preranked R tool calls it
#'   `gseaParam`.
#'
#' @param stats A named numeric vector: one statistic per gene, gene IDs as
#'   names, in any order. Names must be unique and non-empty; values finite.
#' @param set A character vector of gene IDs (a factor is converted), or a
#'   named list of one such vector, such as `readGmt(path)["GO:0006936"]`,
#'   whose name becomes the set's name; or one set in any form [asGeneSets()]
#'   converts, such as a GSEABase `GeneSet`. For many sets use
#'   [enrichmentTable()].
#' @param name The set's name, used as the plot title: `NULL` or a single
#'   string; by default the list name of `set`, if any.
#' @param nperm Random sets drawn per set size for the null (see
#'   [significance]); `0` skips the significance and returns the score only.
#' @param tail `"both"` (default) for the signed enrichment score, `"up"` for
#'   the maximum deviation only, `"down"` for the minimum only.
#' @param threads Worker threads for the null and the multilevel estimates;
#'   by default `getOption("quillmore.threads", 1)`. Results do not depend on
#'   it.
#' @param eps The smallest p-value estimated: p-values that the permutations
#'   cannot resolve are estimated by adaptive multilevel splitting down to
#'   `eps` (see [significance]); `eps = 1` keeps the permutation estimates.
#' @param weight The exponent of a member's weight, \eqn{|statistic|^{weight}}:
#'   1 (default) the weighted score, 0 the unweighted ("classic") one, 1.5
#'   or 2 as the GSEA desktop tool names them; a finite number of at least 0
#'   (see the section "Weight" of [enrichment()]).
#' @param ... None: any other argument is an error (class
#'   `quillmore_error_argument`) that names the closest known one.
#' @return An object of class `quillmore_enrichment`, a list with:
#'   \item{score}{running score at every rank, named by the ranked gene IDs}
#'   \item{es}{enrichment score: the score of greatest absolute value}
#'   \item{peak}{rank at which `es` is reached}
#'   \item{leadingEdge}{IDs of the leading-edge members, in rank order}
#'   \item{ranks}{ranks of the members found, ascending}
#'   \item{size}{number of members found in the list}
#'   \item{setSize}{number of distinct members given}
#'   \item{missing}{IDs of the members not in the list}
#'   \item{n}{length of the ranked list}
#'   \item{stats}{statistics in rank order, named}
#'   \item{ties}{share of statistics equal to another one}
#'   \item{name}{the set's name, or `NULL`}
#'   \item{weight}{the weight exponent, only where it is not 1}
#'   and, unless `nperm = 0` or `es` is undefined, its significance (see
#'   [significance]): `nes`, `pval`, `log2err`, `multilevel` (whether `pval`
#'   comes from multilevel splitting), `nMoreExtreme`, `nNull`, and the
#'   `nperm` and `tail` used. For `tail = "up"` or `"down"`, `es`, `peak` and
#'   `leadingEdge` are those of the one-tailed score.
#' @seealso [enrichmentTable()] for many sets, [plot.quillmore_enrichment()]
#'   for the enrichment plot, [significance] for NES and p.
#' @export
#' @examples
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' e <- enrichment(myoblast, sets["GO:0045214"])
#' e
#' head(e$leadingEdge)
enrichment <- function(stats, set, name = NULL, nperm = 10000, tail = c("both", "up", "down"),
                       threads = getOption("quillmore.threads", 1), eps = 1e-50, weight = 1,
                       ...) {
  request <- enrichmentRequest(stats, set, name, nperm, tail, threads, eps, weight, ...)
  stats <- request$rankings[[1]]
  set <- request$sets[[1]]
  name <- request$name
  sig <- request$settings$sig
  weight <- request$settings$weight
  # The stages of runPipeline() for one set, whose result also keeps the
  # running score and the members not found.
  ranked <- rankStats(stats)
  weighted <- hitWeights(ranked, weight)
  ranks <- match(set, names(ranked))
  missing <- set[is.na(ranks)]
  ranks <- sort(ranks[!is.na(ranks)])
  if (length(ranks) == 0)
    abortNoMatch(sprintf("none of the %d %s of 'set' %s among names(stats)", length(set),
                         plural(length(set), "member"), if (length(set) == 1) "is" else "are"),
                 set, names(ranked), "'set' holds")
  score <- .Call(getEs, weighted, ranks)
  names(score) <- names(ranked)
  label <- if (is.null(name)) "the set" else name
  row <- scoreTable(weighted, ranks, 0L, length(ranks), length(set), label, sig$tail)
  if (is.na(row$es))
    warning("every member of 'set' has statistic 0: the enrichment score is undefined",
            call. = FALSE)
  result <- structure(list(
    score = score, es = row$es, peak = row$peak, leadingEdge = row$leadingEdge[[1]],
    ranks = ranks, size = length(ranks), setSize = length(set), missing = missing,
    n = length(ranked), stats = ranked, ties = tieShare(ranked), name = name
  ), class = "quillmore_enrichment")
  if (weight != 1) result$weight <- weight
  if (sig$nperm == 0 || is.na(row$es)) return(result)
  cols <- setSignificance(row$es, row$size, label, weighted, sig)
  result[c("nes", "pval", "log2err", "multilevel", "nMoreExtreme", "nNull", "nperm", "tail")] <-
    list(cols$nes, cols$pval, cols$log2err, cols$multilevel, cols$nMoreExtreme, cols$nNull,
         sig$nperm, sig$tail)
  result
}

# The request of enrichment(), as tableRequest() builds that of
# enrichmentTable(): the arguments checked once, the one ranking, the one set
# (converted by the rule of the tables' sets, then cleaned) and its name, and
# the settings (every size kept).
enrichmentRequest <- function(stats, set, name, nperm, tail, threads, eps, weight, ...) {
  checkDots("enrichment", dotNames(...), known = names(formals(enrichment)))
  stats <- dropArray(stats)
  checkStats(stats)
  if (is.data.frame(set) || isS4(set)) set <- convertSets(set, names(stats), arg = "set")
  if (is.list(set)) {
    if (length(set) != 1)
      abortQuillmore(sprintf(paste("'set' must be one set, a character vector of gene IDs or a",
                                   "list of one, not %s; pass one, e.g. set[1], or use",
                                   "enrichmentTable() for several"), describeObject(set)), "type")
    if (is.null(name)) name <- names(set)
    set <- set[[1]]
  }
  if (!is.null(name) && !(is.character(name) && length(name) == 1 && !is.na(name)))
    abortQuillmore(sprintf("'name' must be NULL or a single string, not %s",
                           describeObject(name)), "type")
  settings <- pipelineSettings(1, Inf, checkSignificanceArgs(nperm, tail, threads, eps), weight)
  list(rankings = list(stats), sets = list(cleanSet(set)), name = name, settings = settings)
}

# Decreasing statistic; ties keep their input order.
rankStats <- function(stats) {
  stats[order(-stats, seq_along(stats), method = "radix")]
}

tieShare <- function(stats) {
  if (length(stats) == 0) return(0)
  mean(duplicated(stats) | duplicated(stats, fromLast = TRUE))
}

#' @export
print.quillmore_enrichment <- function(x, digits = 3, ...) {
  cat("Gene set enrichment", if (!is.null(x$name)) paste0(": ", x$name), "\n", sep = "")
  cat(sprintf("  ES %s at rank %s of %d; leading edge %d %s\n",
              format(x$es, digits = digits), format(x$peak), x$n,
              length(x$leadingEdge), plural(length(x$leadingEdge), "gene")))
  cat(sprintf("  members: %d found of %d given", x$size, x$setSize))
  if (length(x$missing) > 0) cat(sprintf(" (%d not in the list)", length(x$missing)))
  cat("\n")
  if (!is.null(x$pval)) {
    label <- switch(x$tail, both = "", up = " (up: maximum deviation)",
                    down = " (down: minimum deviation)")
    how <- if (isTRUE(x$multilevel))
      sprintf("multilevel splitting, log2err %s; ", format(x$log2err, digits = 2)) else ""
    cat(sprintf("  NES %s, p %s (%s%d of %d null scores as extreme; %d permutations)%s\n",
                format(x$nes, digits = digits), format(x$pval, digits = digits), how,
                x$nMoreExtreme, x$nNull, x$nperm, label))
  }
  if (!is.null(x$weight))
    cat(sprintf("  weight: members weigh |statistic|^%s\n", formatValue(x$weight)))
  if (x$ties > 0)
    cat(sprintf("  ties: %s of the statistics are tied; tied genes keep their input order\n",
                formatPercent(x$ties)))
  invisible(x)
}

formatPercent <- function(share) paste0(format(100 * share, digits = 2), "%")
