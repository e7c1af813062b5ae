# A plain-R transcription of the running score, one operation at a time in
# the order the library is defined by. It avoids R's cumsum() and abs():
# the former accumulates in extended precision, the latter drops the sign
# of -0.
runningSumRef <- function(v) {
  if (length(v) > 1) for (i in 2:length(v)) v[i] <- v[i] + v[i - 1]
  v
}

magnitudeRef <- function(x) if (!is.na(x) && x < 0) -x else x

getEsRef <- function(stats, positions) {
  stats <- as.double(stats)
  positions <- as.integer(positions)
  n <- length(stats)
  nh <- length(positions)
  nr <- 0
  for (p in positions) nr <- nr + magnitudeRef(stats[p])
  hit <- numeric(n)
  for (p in positions) hit[p] <- magnitudeRef(stats[p]) / nr
  miss <- rep(1 / as.double(n - nh), n)
  miss[positions] <- 0
  runningSumRef(hit) - runningSumRef(miss)
}

callEs <- function(stats, positions) .Call(quillmore:::getEs, stats, positions)

# Bit for bit: non-NaN doubles compared by their bits (so -0 differs from
# 0), NA and NaN each equal only to themselves.
expect_bits <- function(actual, expected) {
  show <- function(x) {
    if (is.double(x)) x <- sprintf("%a", x)
    paste(utils::head(x, 8), collapse = " ")
  }
  expect(identical(actual, expected, num.eq = FALSE),
         sprintf("bits differ\n  actual:   %s\n  expected: %s", show(actual), show(expected)))
  invisible(actual)
}

deepCopy <- function(x) unserialize(serialize(x, NULL))

# Every row of an enrichment table against enrichment() of its set, to the
# bit: score, peak, sizes and leading edge.
expectRowsMatchEnrichment <- function(table, stats, sets) {
  for (i in seq_len(nrow(table))) {
    e <- enrichment(stats, sets[[table$set[i]]], nperm = 0)
    expect_identical(table$es[i], e$es)
    expect_identical(table$peak[i], e$peak)
    expect_identical(table$size[i], e$size)
    expect_identical(table$setSize[i], e$setSize)
    expect_identical(table$leadingEdge[[i]], e$leadingEdge)
    expect_identical(table$leadingEdgeSize[i], length(e$leadingEdge))
  }
}

# The score of a tail, its first rank and the leading edge, read off the
# full running score (getEs): the first rank of greatest magnitude for
# "both", of the maximum for "up", of the minimum for "down". `ranks`
# ascending. An all-zero set has no score.
peakRef <- function(score, ranks, tail = "both") {
  if (is.na(score[[length(score)]]))
    return(list(es = NaN, peak = NA_integer_, leadingEdge = integer()))
  peak <- switch(tail, both = which.max(abs(score)), up = which.max(score),
                 down = which.min(score))
  es <- score[[peak]]
  edge <- if (es > 0) ranks[ranks <= peak] else if (es < 0) ranks[ranks >= peak] else integer()
  list(es = es, peak = peak, leadingEdge = edge)
}

# Exact scores of the subsets in the columns of a matrix of ascending ranks.
scoreColumns <- function(ranked, columns) {
  k <- nrow(columns)
  quillmore:::engineCall("qmScoreSets", as.double(ranked), as.vector(columns),
                         as.integer(k * (seq_len(ncol(columns)) - 1)),
                         rep(as.integer(k), ncol(columns)), 0L)$es
}
