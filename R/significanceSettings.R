# The significance settings of a request, shared by the stages of the
# gene-set null and by the label mode.

# Least null count on a set's side for NES and p: below it p could never go
# under 1 / 21 and the null mean rests on a handful of values.
minNullCount <- 20L

# The significance settings of a request, checked: `nperm`, `tail`,
# `threads`, `eps`; `multilevel`, the one rule for when the multilevel stage
# runs (the signed score, eps < 1); `null`, "sets" for the gene-set
# permutation null of runPipeline(), "labels" where the caller permutes
# labels instead and the pipeline only scores.
checkSignificanceArgs <- function(nperm, tail, threads, eps = 1e-50, null = "sets") {
  checkNumber(eps, "eps", 2^-1000, 1, range = " in [2^-1000, 1]")
  checkNumber(nperm, "nperm", 0, .Machine$integer.max, whole = TRUE)
  if (identical(tail, c("both", "up", "down"))) tail <- "both"
  if (!is.character(tail) || length(tail) != 1 || !tail %in% c("both", "up", "down"))
    abortQuillmore(sprintf("'tail' must be one of \"both\", \"up\" or \"down\", not %s",
                           showValue(tail)),
                   if (is.character(tail) && length(tail) == 1) "value" else "type")
  checkNumber(threads, "threads", 1, 1024, whole = TRUE)
  multilevel <- tail == "both" && eps < 1
  # NES divides by the mean of at least minNullCount null scores of the
  # set's side: with fewer permutations no set can have one, unless the
  # multilevel stage estimates it.
  if (nperm > 0 && nperm < minNullCount && !multilevel)
    warning(sprintf(paste("'nperm' is %s, below %d: NES needs the mean of at least %d null",
                          "scores of a set's side, so 'nes' is NA for every set; use",
                          "nperm >= %d (the default is 10000)"),
                    formatValue(nperm), minNullCount, minNullCount, minNullCount), call. = FALSE)
  list(nperm = as.integer(nperm), tail = tail, threads = as.integer(threads),
       eps = as.double(eps), multilevel = multilevel, null = null)
}

tailCode <- function(tail) match(tail, c("both", "up", "down")) - 1L
