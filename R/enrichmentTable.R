#' Enrichment of many gene sets in one ranked list
#'
#' Ranks `stats` once, exactly as [enrichment()] does, and computes the
#' enrichment score, peak and leading edge of every set in `sets`. Members
#' are de-duplicated and matched as in [enrichment()]; all sets are matched
#' against the list in one pass, so thousands of sets take about a second.
#'
#' @inheritParams enrichment
#' @param sets A named list of character vectors of gene IDs (factors are
#'   converted), such as [readGmt()] returns.
#' @param minSize,maxSize Sets whose number of members found in the list
#'   lies outside `[minSize, maxSize]` are left out, with a message that
#'   counts them.
#' @return A data frame with one row per set kept, in the order of `sets`:
#'   \item{set}{the set's name}
#'   \item{size}{members found in the list}
#'   \item{setSize}{distinct members given}
#'   \item{es}{enrichment score; for `tail = "up"` or `"down"` the one-tailed
#'     score (see [significance])}
#'   \item{peak}{rank at which `es` is reached}
#'   \item{leadingEdgeSize}{number of leading-edge members}
#'   \item{leadingEdge}{a list column: the leading-edge IDs in rank order}
#'   and, unless `nperm = 0`, the significance of `es` (see [significance]):
#'   \item{nes}{normalised enrichment score}
#'   \item{pval}{nominal p-value, one-sided}
#'   \item{padj}{Benjamini-Hochberg adjusted p-value over the sets with a `pval`}
#'   \item{nMoreExtreme}{null scores at least as extreme as `es`}
#'   \item{nNull}{null scores `pval` is counted among: `pval` is at least
#'     `1 / (nNull + 1)`}
#'   The table's attributes `tail` and `nperm` record how it was computed.
#' @seealso [significance] for the null, NES and p-values.
#' @export
#' @examples
#' sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
#' table <- enrichmentTable(myoblast, sets, minSize = 15, maxSize = 500)
#' table[order(table$padj, -abs(table$nes)), c("set", "size", "es", "nes", "padj")]
enrichmentTable <- function(stats, sets, minSize = 1, maxSize = Inf, nperm = 10000,
                            tail = c("both", "up", "down"),
                            threads = getOption("quillmore.threads", 1)) {
  checkStats(stats)
  if (!is.list(sets) || is.data.frame(sets))
    stop(sprintf("'sets' must be a named list of character vectors, not %s",
                 describeType(sets)), call. = FALSE)
  setIds <- names(sets)
  if (length(sets) > 0 && (is.null(setIds) || anyNA(setIds) || any(setIds == "")))
    stop("'sets' must be a named list: every set needs a name", call. = FALSE)
  if (!is.numeric(minSize) || !is.numeric(maxSize) || length(minSize) != 1 ||
      length(maxSize) != 1 || is.na(minSize) || is.na(maxSize))
    stop("'minSize' and 'maxSize' must be single numbers", call. = FALSE)

  sig <- checkSignificanceArgs(nperm, tail, threads)

  ranked <- rankStats(stats)
  ids <- names(ranked)
  matched <- matchSets(sets, ids, setIds)
  sorted <- matched$ranks
  size <- matched$size
  setSize <- matched$setSize
  start <- cumsum(size) - size

  keep <- size >= minSize & size <= maxSize & size > 0
  if (any(!keep))
    message(sprintf("left out %d of %d sets with fewer than %s or more than %s members in the list",
                    sum(!keep), length(sets), format(max(minSize, 1)), format(maxSize)))

  kept <- which(keep)
  scores <- scoreSets(ranked, sorted, start[kept], size[kept])
  undefined <- is.na(scores$es)
  if (any(undefined))
    warning(sprintf("%d %s only members with statistic 0: %s undefined (NaN): %s",
                    sum(undefined), if (sum(undefined) == 1) "set has" else "sets have",
                    if (sum(undefined) == 1) "its score is" else "their scores are",
                    listFew(setIds[keep][undefined])), call. = FALSE)
  leadingEdge <- leadingEdges(ids, sorted, start[kept], scores)
  table <- data.frame(
    set = as.character(setIds[keep]),
    size = size[keep],
    setSize = setSize[keep],
    es = scores$es,
    peak = scores$peak,
    leadingEdgeSize = lengths(leadingEdge, use.names = FALSE),
    stringsAsFactors = FALSE
  )
  table$leadingEdge <- unname(leadingEdge)
  rownames(table) <- NULL
  addSignificance(table, ranked, sorted, start[kept], size[kept], sig$nperm, sig$tail,
                  sig$threads)
}

# Exact scores of many sets with the engine: `sorted` holds the ranks of all
# sets, each set's ascending; set j of the result is the slice of `size[j]`
# ranks after `start[j]`.
scoreSets <- function(ranked, sorted, start, size) {
  if (length(size) == 0)
    return(list(es = double(), peak = integer(), edgeFrom = integer(), edgeTo = integer()))
  slices <- sequence(size, from = start + 1L)
  engineCall("qmScoreSets", as.double(ranked), sorted[slices], c(0L, cumsum(size)))
}

# The leading-edge IDs of every scored set, as a list in set order: members
# edgeFrom..edgeTo of the set's slice of `sorted`.
leadingEdges <- function(ids, sorted, start, scores) {
  count <- pmax(scores$edgeTo - scores$edgeFrom + 1L, 0L)
  members <- ids[sorted[sequence(count, from = start + scores$edgeFrom)]]
  unname(split(members, factor(rep.int(seq_along(count), count), levels = seq_along(count))))
}
