#' Enrichment of many gene sets in one ranked list
#'
#' Ranks `stats` once, exactly as [enrichment()] does, and computes the
#' enrichment score, peak and leading edge of every set in `sets`. Members
#' are de-duplicated and matched as in [enrichment()]; all sets are matched
#' against the list in one pass, so thousands of sets take about a second.
#'
#' @inheritParams enrichment
#' @param sets A named list of character vectors of gene IDs (factors are
#'   converted), such as [readGmt()] returns. Names must be unique and
#'   non-empty; or any form [asGeneSets()] converts: a data frame of set and
#'   gene IDs, a GSEABase `GeneSetCollection`.
#' @param ...,set For a data frame `sets`: passed to [asGeneSets()], e.g.
#'   `set = "term"` or `descriptions = FALSE`; the gene column is then chosen
#'   with the help of the gene IDs of `stats`, of all its rankings together
#'   for many (see [asGeneSets()]), so every form of `stats` reads the sets
#'   alike. `set` is matched
#'   only by its full name. `gene` and `descriptions` are the only other
#'   arguments `...` takes, and none of them applies to sets of another form:
#'   any other is an error (class `quillmore_error_argument`) naming the
#'   closest known argument. Where `sets` is not a data frame, `gene` names
#'   the gene column of a data frame `stats` (section "Tables and DE
#'   results").
#' @param minSize,maxSize Single numbers, `minSize <= maxSize`. Sets whose
#'   number of members found in the list lies outside `[minSize, maxSize]`
#'   are left out, with a message that counts them. The defaults, 15 and
#'   500, are the GSEA desktop tool's (Subramanian et al. 2005; the GSEA
#'   user guide): smaller sets give noisy scores, larger ones broad,
#'   unspecific categories. `minSize = 1, maxSize = Inf` keeps every set
#'   with a member in the list.
#' @section No match: when no set has a member among `names(stats)`, the
#'   error (class `quillmore_error_empty_set`) shows a few IDs of each side
#'   and, where it can tell, the likely cause: IDs that differ only in case
#'   or in version suffixes, or gene symbols against Entrez or Ensembl IDs.
#' @section Enrichment score and peak: as in [enrichment()], `es` is the
#'   running score of greatest magnitude as computed in binary64, ties
#'   judged on those computed values; only where two computed scores have
#'   exactly the same magnitude does the first rank, `peak`, win. A tie in
#'   exact arithmetic may thus be settled by rounding; see the section
#'   "Enrichment score and leading edge" of [enrichment()] for an example.
#'   `es` is bit-reproducible, not exact: within 2.2e-13 of the exact
#'   rational score on random sets of the bundled data (section "Accuracy"
#'   of [enrichment()]).
#'   Statistics whose magnitudes sum to infinity are an error of class
#'   `quillmore_error_overflow`.
#'
#' @return A data frame with one row per set kept, in the order of `sets`:
#'   \item{set}{the set's name}
#'   \item{description}{the set's description, where the sets came with
#'     them (as from [readGmt()] or a `GeneSetCollection`); also the
#'     attribute `descriptions`}
#'   \item{size}{members found in the list}
#'   \item{setSize}{distinct members given}
#'   \item{es}{enrichment score; for `tail = "up"` or `"down"` the one-tailed
#'     score (see [significance])}
#'   \item{peak}{rank at which `es` is reached}
#'   \item{leadingEdgeSize}{number of leading-edge members}
#'   \item{leadingEdge}{a list column (of class `c("quillmore_ids",
#'     "list")`): `leadingEdge[[i]]` holds set i's leading-edge IDs in rank
#'     order}
#'   and, unless `nperm = 0`, the significance of `es` (see [significance]):
#'   \item{nes}{normalised enrichment score}
#'   \item{pval}{nominal p-value, one-sided: from the permutations, or from
#'     multilevel splitting where fewer than 10 null scores are as extreme}
#'   \item{padj}{Benjamini-Hochberg adjusted p-value over the sets with a `pval`}
#'   \item{log2err}{standard deviation of `log2(pval)`: binomial for a
#'     permutation p-value, from the splitting otherwise; `NA` at the floor
#'     `eps`}
#'   \item{nMoreExtreme}{null scores at least as extreme as `es`}
#'   \item{nNull}{null scores the permutation p-value is counted among: it is
#'     at least `1 / (nNull + 1)`}
#'   The table's attributes `tail` and `nperm` record how it was computed,
#'   and `weight` the weight exponent where it is not 1.
#' @section Printing and export: `print()` shows the table as a data frame
#'   does, except that each list column (the leading edge, and any other
#'   column of IDs) shows as a count and its first `genes` IDs:
#'   `17: MYH3, ITGB1, TNNT3, ...`. `as.data.frame()` gives a plain data
#'   frame with each list column made one string per row, the IDs joined by
#'   `sep`, `";"` by default: it is neither the separator of CSV files nor a
#'   character of gene IDs, so the column stays one field and
#'   `strsplit(x, ";", fixed = TRUE)` gives the IDs back. [write.csv()] and
#'   [write.table()] write the table itself the same way, each joined
#'   column quoted, so that IDs with commas, quotes or spaces read back
#'   with [read.csv()] as they were written; so does `openxlsx::write.xlsx()`,
#'   one cell per set. `as.list()` of the table (and so [lapply()] over
#'   it) gives those joined strings too: that is what lets `write.table()`
#'   see them as text. [data.frame()] and [cbind()] of a table call
#'   `as.data.frame()`, so they give plain data frames of strings as well;
#'   `[`, [rbind()], [transform()], [merge()], dplyr verbs,
#'   `tibble::as_tibble()` and `data.table::as.data.table()` keep the
#'   leading edges as a list column (the class inherits from `"list"`, which
#'   vctrs takes as a list of vectors).
#' @seealso [significance] for the null, NES and p-values.
#' @export
#' @examples
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' table <- enrichmentTable(myoblast, sets, minSize = 15, maxSize = 500)
#' table[order(table$padj, -abs(table$nes)), c("set", "size", "es", "nes", "padj")]
#' write.csv(table, tempfile(fileext = ".csv"), row.names = FALSE)
enrichmentTable <- function(stats, sets, minSize = 15, maxSize = 500, nperm = 10000,
                            tail = c("both", "up", "down"),
                            threads = getOption("quillmore.threads", 1), eps = 1e-50,
                            BPPARAM = NULL, padjust = c("ranking", "all"), weight = 1, ...,
                            set = NULL, ranking = NULL, statistic = NULL, coef = NULL) {
  request <- tableRequest(stats, sets, minSize, maxSize, nperm, tail, threads, eps, weight,
                          BPPARAM, padjust, set, ranking, statistic, coef, ...)
  if (request$many) manyRankingsTable(request) else
    runPipeline(request$rankings[[1]], request$sets, request$settings)
}

# The scoring stage: the engine's score, peak and leading-edge bounds of
# many sets for `tail`; set j is the slice of `size[j]` ranks after the first
# `start[j]` of `sorted`, ascending.
scoreSets <- function(ranked, sorted, start, size, tail) {
  engineCall("qmScoreSets", as.double(ranked), as.integer(sorted), as.integer(start),
             as.integer(size), tailCode(tail))
}

# The table of scored sets, one row per set, without significance: what
# enrichmentTable() shows for its kept sets and enrichment() for its one.
scoreTable <- function(ranked, sorted, start, size, setSize, setIds, tail) {
  scores <- scoreSets(ranked, sorted, start, size, tail)
  leadingEdge <- leadingEdges(names(ranked), sorted, start, scores)
  list2DF(list(
    set = as.character(setIds),
    size = size,
    setSize = setSize,
    es = scores$es,
    peak = scores$peak,
    leadingEdgeSize = lengths(leadingEdge, use.names = FALSE),
    leadingEdge = unname(leadingEdge)
  ))
}

# The leading-edge IDs of every scored set, as a list in set order: members
# edgeFrom..edgeTo of the set's slice of `sorted`.
leadingEdges <- function(ids, sorted, start, scores) {
  count <- pmax(scores$edgeTo - scores$edgeFrom + 1L, 0L)
  members <- ids[sorted[sequence(count, from = start + scores$edgeFrom)]]
  engineCall("qmSplitByCounts", members, count)
}
