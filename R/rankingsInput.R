# The forms of many rankings that enrichmentTable() accepts, turned into one
# named numeric vector per ranking (NA statistics dropped: the gene is
# absent from that ranking), in the order the rankings are given.

# A numeric vector without dimensions is one ranking; a matrix, a list or a
# data frame holds many.
isManyRankings <- function(stats) {
  is.list(stats) || (is.numeric(stats) && length(dim(stats)) == 2)
}

rankingsFrom <- function(stats) {
  rankings <- if (is.list(stats)) rankingsFromList(stats) else rankingsFromMatrix(stats)
  checkRankingNames(names(rankings), rankings)
  lapply(rankings, function(r) r[!is.na(r)])
}

rankingsFromMatrix <- function(stats) {
  if (is.null(rownames(stats)))
    abortQuillmore("'stats' is a matrix without row names: give gene IDs as row names", "names")
  if (is.null(colnames(stats)))
    abortQuillmore(paste("'stats' is a matrix without column names: name its columns by",
                         "ranking, e.g. colnames(stats) <- c(\"0h\", \"24h\")"), "names")
  rankings <- lapply(seq_len(ncol(stats)), function(j) stats[, j, drop = TRUE])
  # A one-row matrix drops its row names with drop = TRUE.
  if (nrow(stats) == 1) rankings <- lapply(rankings, stats::setNames, rownames(stats))
  stats::setNames(rankings, colnames(stats))
}

rankingsFromList <- function(stats) {
  if (length(stats) == 0)
    abortQuillmore("'stats' is an empty list: give at least one ranking", "value")
  if (is.null(names(stats)))
    abortQuillmore(paste("'stats' is a list without names: name every ranking, e.g.",
                         "list(\"0h\" = stats0, \"24h\" = stats24)"), "names")
  stats <- lapply(stats, dropArray)
  bad <- which(!vapply(stats, function(r) is.numeric(r) && is.null(dim(r)), NA))
  if (length(bad) > 0)
    abortQuillmore(sprintf("ranking '%s' of 'stats' must be a named numeric vector, not %s",
                           names(stats)[bad[1]], describeObject(stats[[bad[1]]])), "type")
  stats
}

checkRankingNames <- function(ids, rankings) {
  blank <- which(is.na(ids) | ids == "")
  if (length(blank) > 0)
    abortQuillmore(sprintf("'stats' has %d %s without a name; the first is number %d",
                           length(blank), plural(length(blank), "ranking"), blank[1]), "names")
  repeated <- unique(ids[duplicated(ids)])
  if (length(repeated) > 0)
    abortQuillmore(sprintf("'stats' has %d duplicated ranking %s: %s; every ranking needs its own name",
                           length(repeated), plural(length(repeated), "name"),
                           listFew(repeated)), "names")
}

# Each ranking's statistics checked as a single ranking's are, the error
# naming the ranking; rankings without any statistic, or with fewer genes
# than `minSize` (checked already), are left out with a message naming them.
keepRankings <- function(rankings, minSize) {
  for (id in names(rankings))
    withRankingName(checkStats(rankings[[id]]), id)
  genes <- lengths(rankings)
  empty <- genes == 0
  if (any(empty))
    message(sprintf("left out %d %s without any statistic (all NA): %s", sum(empty),
                    plural(sum(empty), "ranking"), listFew(names(rankings)[empty])))
  small <- !empty & genes < minSize
  if (any(small))
    message(sprintf("left out %d %s with fewer genes than 'minSize' (%s): %s", sum(small),
                    plural(sum(small), "ranking"), formatValue(minSize),
                    listFew(sprintf("%s (%d)", names(rankings)[small], genes[small]),
                            quote = FALSE)))
  kept <- rankings[!empty & !small]
  if (length(kept) == 0)
    abortQuillmore(sprintf("none of the %d %s of 'stats' has genes enough to score",
                           length(rankings), plural(length(rankings), "ranking")), "empty_set")
  kept
}

# Runs `code`; an error it raises is raised again, of the same classes,
# with the names of the rankings it concerns in front of its message.
withRankingName <- function(code, ids) {
  tryCatch(code, error = function(e) raiseForRankings(e, ids))
}

raiseForRankings <- function(e, ids) {
  e$message <- sprintf("in %s %s: %s", plural(length(ids), "ranking"), listFew(ids),
                       conditionMessage(e))
  e$call <- NULL
  stop(e)
}
