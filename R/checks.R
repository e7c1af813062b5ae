# Validation shared by the exported functions. Messages follow
# R's style: a lower-case fragment naming the argument, saying what was wrong
# and where.

checkStats <- function(stats) {
  if (!is.numeric(stats) || is.factor(stats) || length(dim(stats)) > 1)
    stop(sprintf("'stats' must be a named numeric vector, not %s", describeType(stats)),
         call. = FALSE)
  ids <- names(stats)
  if (is.null(ids))
    stop("'stats' must be named: gene IDs as names", call. = FALSE)
  blank <- which(is.na(ids) | ids == "")
  if (length(blank) > 0)
    stop(sprintf("'stats' has %d NA or empty %s; the first is element %d",
                 length(blank), plural(length(blank), "name"), blank[1]), call. = FALSE)
  dup <- unique(ids[duplicated(ids)])
  if (length(dup) > 0)
    stop(sprintf("'stats' has %d duplicated %s: %s", length(dup), plural(length(dup), "name"),
                 listFew(dup)), call. = FALSE)
  bad <- which(!is.finite(stats))
  if (length(bad) > 0)
    stop(sprintf("'stats' has %d NA, NaN or infinite %s; the first is for '%s'",
                 length(bad), plural(length(bad), "value"), ids[bad[1]]), call. = FALSE)
  invisible(stats)
}

# A set as gene IDs: a factor becomes its labels; NA and empty IDs are
# dropped and duplicates removed, keeping first occurrences.
cleanSet <- function(set, what = "'set'") {
  if (is.factor(set)) set <- as.character(set)
  if (!is.character(set))
    stop(sprintf("%s must be a character vector of gene IDs, not %s", what, describeType(set)),
         call. = FALSE)
  unique(set[!is.na(set) & set != ""])
}

describeType <- function(x) {
  if (is.factor(x)) "a factor" else if (is.null(x)) "NULL" else paste("of type", typeof(x))
}

plural <- function(n, word) if (n == 1) word else paste0(word, "s")

listFew <- function(x, few = 5, quote = is.character(x)) {
  q <- if (quote) "'" else ""
  shown <- paste0(q, utils::head(x, few), q, collapse = ", ")
  if (length(x) > few) paste0(shown, " and ", length(x) - few, " more") else shown
}
