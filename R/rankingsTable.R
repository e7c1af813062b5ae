# The long table of many rankings: the rankings' tables one after the other,
# with a column `ranking` first; per ranking the list length and the sets'
# ranks, which the tables keep for their plots.
combineRankings <- function(tables, ids) {
  rows <- vapply(tables, nrow, 0L)
  columns <- list(ranking = rep(ids, rows))
  for (column in names(tables[[1]]))
    columns[[column]] <- do.call(c, lapply(tables, function(t) t[[column]]))
  table <- markIdColumns(structure(columns, class = "data.frame",
                                   row.names = c(NA_integer_, -sum(rows))))
  first <- tables[[1]]
  structure(table, class = c("quillmore_rankings", "quillmore_table", "data.frame"),
            n = stats::setNames(vapply(tables, function(t) as.integer(attr(t, "n")), 0L), ids),
            memberRanks = stats::setNames(lapply(tables, attr, "memberRanks"), ids),
            stats = stats::setNames(lapply(tables, attr, "stats"), ids),
            descriptions = attr(first, "descriptions"), tail = attr(first, "tail"),
            nperm = attr(first, "nperm"))
}

#' @export
`[.quillmore_rankings` <- function(x, ...) {
  plain <- x
  class(plain) <- "data.frame"
  result <- plain[...]
  if (!is.data.frame(result) || !all(c("ranking", "set") %in% names(result))) return(result)
  present <- unique(result$ranking)
  for (a in c("descriptions", "tail", "nperm", "padjust", "seed", "weight"))
    attr(result, a) <- attr(x, a)
  attr(result, "n") <- attr(x, "n")[present]
  attr(result, "memberRanks") <- attr(x, "memberRanks")[present]
  attr(result, "stats") <- attr(x, "stats")[present]
  attr(result, "seeds") <- attr(x, "seeds")[present]
  class(result) <- class(x)
  result
}
