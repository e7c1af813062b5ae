#' Collapse redundant significant sets
#'
#' Many significant sets of a collection say the same thing: a GO term and
#' its parent, two pathways that share their strongest genes. This keeps a
#' set only if it stays significant when tested conditionally on each more
#' significant kept set that overlaps it, and assigns each dropped set to
#' the kept set that explains it.
#'
#' @section Method: the significant sets (`padj` at most `alpha`) are taken
#'   in order of p-value (then greatest |NES|). The first is kept. Each
#'   later set S is tested against every kept set K that shares members
#'   with it: S without the shared members is scored in the ranked list
#'   without K's members (those genes are removed from the list, not given
#'   statistic 0), by [enrichment()] with `nperm` permutations and
#'   multilevel splitting down to `eps = alpha / 10` (enough to tell p from
#'   `alpha`, and what gives a p-value to a sign that random sets rarely
#'   take). S
#'   stays only if every such conditional test gives a score of S's own sign
#'   with p-value at most `alpha`; otherwise it is dropped and assigned to
#'   the kept set whose conditional test gave the largest p-value. A set
#'   with no members left (a subset of K) is explained by K. This is the
#'   conditional test by which the preranked tool of Korotkevich et al.
#'   (2021) collapses its pathways, in the spirit of the "conditional"
#'   analysis of overlapping sets of the leading-edge literature: a set
#'   significant only through the genes it shares with a stronger one is
#'   folded into it; two sets with signals of their own are both kept.
#'
#'   Each conditional test draws from its own seed, made from one number
#'   drawn from R's generator and the two sets' IDs (as the rankings of
#'   [enrichmentTable()] do), so a pair's result does not depend on the
#'   order of the tests; the caller's random stream moves by that one draw.
#'   Cost: one permutation test per overlapping pair of significant sets.
#'
#' @param table A table from [enrichmentTable()] of one ranking with
#'   significance columns (`nperm > 0`); the ranked statistics and members
#'   it keeps are what the sets are tested on.
#' @param alpha Significance level: of `padj` for the sets considered and of
#'   the conditional p-values.
#' @param nperm Permutations of each conditional test.
#' @param threads As for [enrichment()].
#' @param ... None: any other argument is an error (class
#'   `quillmore_error_argument`) that names the closest known one.
#' @return The significant rows of `table` in the order considered, with two
#'   columns added: `collapsedInto`, `NA` for a kept set, else the ID of the
#'   kept set that explains it; and `conditionalPval`, the largest p-value of
#'   its conditional tests (`NA` when no kept set overlapped it; `1` when
#'   none of its own members was left or its score changed sign).
#' @references Korotkevich G, Sukhov V, Budin N, Shpak B, Artyomov MN,
#'   Sergushichev A (2021). Fast gene set enrichment analysis. bioRxiv
#'   060012. \doi{10.1101/060012}
#' @export
#' @examples
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' set.seed(1)
#' table <- enrichmentTable(myoblast, sets, minSize = 15, nperm = 1000)
#' collapsed <- collapseSets(table, nperm = 500)
#' collapsed[, c("set", "padj", "collapsedInto", "conditionalPval")]
collapseSets <- function(table, alpha = 0.05, nperm = 1000,
                         threads = getOption("quillmore.threads", 1), ...) {
  checkDots("collapseSets", dotNames(...), known = names(formals(collapseSets)))
  checkNumber(alpha, "alpha", 0, 1)
  checkNumber(nperm, "nperm", 1, Inf, whole = TRUE)
  stats <- attr(table, "stats")
  members <- attr(table, "memberRanks")
  if (!inherits(table, "quillmore_table") || inherits(table, "quillmore_rankings") ||
      is.null(stats) || is.null(members))
    abortQuillmore(sprintf(paste("'table' must be a table of enrichmentTable() for one ranking",
                                 "(or rows of it), which keeps its statistics and members, not",
                                 "%s"), describeObject(table)), "type")
  if (!all(c("pval", "padj", "nes") %in% names(table)))
    abortQuillmore("'table' has no significance columns: compute it with nperm > 0", "value")
  tail <- attr(table, "tail")
  if (is.null(tail)) tail <- "both"
  weight <- tableWeight(table)
  significant <- which(!is.na(table$padj) & table$padj <= alpha)
  significant <- significant[order(table$pval[significant], -abs(table$nes[significant]))]
  ids <- as.character(table$set[significant])
  genes <- lapply(ids, function(id) names(stats)[members[[id]]])
  names(genes) <- ids
  draw <- drawRankingsSeed()
  kept <- character()
  into <- stats::setNames(rep(NA_character_, length(ids)), ids)
  worst <- stats::setNames(rep(NA_real_, length(ids)), ids)
  for (s in ids) {
    sign <- table$es[match(s, table$set)] >= 0
    p <- vapply(kept, function(k) {
      if (!any(genes[[s]] %in% genes[[k]])) return(NA_real_)
      conditionalPval(stats, genes[[s]], genes[[k]], sign, rankingSeeds(draw, pairId(s, k)),
                      nperm, tail, threads, alpha, weight)
    }, 0)
    tested <- !is.na(p)
    if (any(tested)) worst[s] <- max(p[tested])
    if (any(tested) && worst[s] > alpha) into[s] <- kept[tested][which.max(p[tested])]
    else kept <- c(kept, s)
  }
  result <- table[significant, ]
  result$collapsedInto <- unname(into)
  result$conditionalPval <- unname(worst)
  result
}

# The pair's name in its seed: two IDs cannot run into one another.
pairId <- function(s, k) paste0(nchar(s), ":", s, k)

# p-value of `set` without the members of `parent`, in the list without
# them; 1 when nothing is left or the score changes sign.
conditionalPval <- function(stats, set, parent, rising, seed, nperm, tail, threads, alpha,
                            weight) {
  own <- setdiff(set, parent)
  if (length(own) == 0) return(1)
  rest <- stats[!names(stats) %in% parent]
  # Its warnings (a p floored at eps, few null scores of a sign) are about a
  # test the user did not call; the p it gives is all that is used.
  e <- withEngineSeed(seed, withCallingHandlers(
    enrichment(rest, own, nperm = nperm, tail = tail, threads = threads, eps = alpha / 10,
               weight = weight),
    warning = function(w) invokeRestart("muffleWarning")))
  if (is.na(e$es) || (e$es >= 0) != rising || is.null(e$pval) || is.na(e$pval)) return(1)
  e$pval
}
