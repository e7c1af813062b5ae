# NES and p assembled from the null's counts and the multilevel estimates,
# the warning for too few null scores, and the table columns they give.

# NES, nominal p and the counts behind them, from the observed scores and
# their permuteSets() counts; NA where the set's side has fewer than
# minNullCount null scores, and where the score itself is undefined.
significanceColumns <- function(es, null) {
  few <- !is.na(null$nNull) & null$nNull < minNullCount
  nes <- es / null$nullMean
  pval <- (1 + null$nMoreExtreme) / (1 + null$nNull)
  nes[few | is.na(es)] <- NA_real_
  pval[few] <- NA_real_
  list(nes = nes, pval = pval, nMoreExtreme = as.integer(null$nMoreExtreme),
       nNull = as.integer(null$nNull), few = few)
}

# The warning for sets whose side has too few null scores, once per call.
# With tail "both" that is a sign the null rarely gives: with eps < 1 the
# multilevel stage has estimated every such sign but those less likely than
# signFloor(eps), and otherwise it or the one-tailed scores are the remedies; with "up"
# or "down" every draw counts, so only a larger 'nperm' helps. Where the
# multilevel stage cannot help and nperm is below minNullCount,
# checkSignificanceArgs() has said so already.
warnFewNull <- function(few, es, setIds, sig) {
  nperm <- sig$nperm
  if (!any(few) || (nperm < minNullCount && !sig$multilevel)) return(invisible())
  sets <- countedSets(few, setIds)
  if (sig$tail != "both") {
    warning(sprintf(paste("NES and p are NA for %s: fewer than %d of %d random sets of the same",
                          "size have a score (their members all have statistic 0); raise 'nperm'"),
                    sets, minNullCount, nperm), call. = FALSE)
    return(invisible())
  }
  side <- if (all(es[few] < 0)) "a negative" else if (all(es[few] >= 0))
    "a positive" else "their"
  if (sig$multilevel) {
    warning(sprintf(paste0(
      "NES and p are NA for %s: random sets of the same size score with %s sign with ",
      "probability below %g; use tail = \"up\" or \"down\" to score one tail of every set"),
      sets, side, signFloor(sig$eps)), call. = FALSE)
    return(invisible())
  }
  warning(sprintf(paste0(
    "NES and p are NA for %s: fewer than %d of %d random sets of the same size ",
    "scored with %s sign, as the statistics are unbalanced; use eps < 1 (the default is ",
    "1e-50) to estimate them by multilevel splitting, tail = \"up\" or \"down\" to score ",
    "one tail of every set, or raise 'nperm'"),
    sets, minNullCount, nperm, side), call. = FALSE)
}

# The significance of observed scores `es` of sets of sizes `size`, named
# `setIds` in warnings: the permutation stage, then the multilevel stage
# where it is needed; nes, pval, padj, log2err, multilevel, nMoreExtreme,
# nNull.
setSignificance <- function(es, size, setIds, ranked, sig) {
  null <- permuteSets(ranked, size, es, sig$nperm, sig$tail, sig$threads)
  cols <- refineSignificance(significanceColumns(es, null), es, null, ranked, size, sig, setIds)
  warnFewNull(cols$few, es, setIds, sig)
  cols$padj <- stats::p.adjust(cols$pval, method = "BH")
  cols
}

# An enrichment table with the significance of its scores: nes, pval, padj,
# log2err, nMoreExtreme and nNull, and the attributes tail and nperm; as it
# is for nperm = 0.
addSignificance <- function(table, ranked, sig) {
  if (sig$nperm == 0) return(table)
  cols <- setSignificance(table$es, table$size, table$set, ranked, sig)
  for (col in c("nes", "pval", "padj", "log2err", "nMoreExtreme", "nNull"))
    table[[col]] <- cols[[col]]
  attr(table, "tail") <- sig$tail
  attr(table, "nperm") <- sig$nperm
  table
}
