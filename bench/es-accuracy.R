# How far the enrichment scores of enrichmentTable() lie from the exact
# rational running score, on random sets of the bundled myoblast data.
# The statistics are binary64 numbers, so every running score is a rational
# number, computed here exactly with gmp. The extremes of the running score
# lie at a member (the maximum) or just before one (the minimum), so only
# those ranks are scored. Run from anywhere with the package installed:
#   Rscript bench/es-accuracy.R [number of sets]
suppressPackageStartupMessages({ library(quillmore); library(gmp) })
args <- commandArgs(trailingOnly = TRUE)
nsets <- if (length(args)) as.integer(args[1]) else 1000L

set.seed(1)
ranked <- myoblast[order(-myoblast, seq_along(myoblast), method = "radix")]
n <- length(ranked)
sizes <- sample(15:500, nsets, replace = TRUE)
sets <- lapply(sizes, function(k) names(ranked)[sort(sample.int(n, k))])
names(sets) <- paste0("set", seq_len(nsets))
table <- enrichmentTable(myoblast, sets, nperm = 0, minSize = 1, maxSize = Inf)

# The exact score of greatest magnitude of one set (members' ranks `pos`).
exactEs <- function(pos) {
  k <- length(pos)
  hits <- cumsum(abs(as.bigq(ranked[pos])))
  nr <- hits[k]
  missesBefore <- as.bigq(pos - seq_len(k), n - k)
  top <- hits / nr - missesBefore
  bottom <- c(as.bigq(0), hits[-k]) / nr - missesBefore
  hi <- max(top)
  lo <- min(bottom)
  if (abs(lo) > abs(hi)) lo else hi
}
# The same score in binary64 with hits and misses in one running sum (the
# textbook loop), for comparison: a different order of the same operations.
# Reduce() adds in binary64; R's cumsum() adds in long double (on x86-64),
# a third figure.
interleavedEs <- function(pos, sum = function(x) Reduce(`+`, x, accumulate = TRUE)) {
  step <- rep(-1 / (n - length(pos)), n)
  step[pos] <- abs(ranked[pos]) / base::sum(abs(ranked[pos]))
  run <- sum(step)
  run[which.max(abs(run))]
}
# Distance in units in the last place of the exact score.
ulps <- function(err, exact) err / 2^(floor(log2(abs(exact))) - 52)
measure <- vapply(seq_len(nsets), function(j) {
  pos <- match(sets[[j]], names(ranked))
  exact <- exactEs(pos)
  c(es = as.double(abs(as.bigq(table$es[j]) - exact)),
    interleaved = as.double(abs(as.bigq(interleavedEs(pos)) - exact)),
    longDouble = as.double(abs(as.bigq(interleavedEs(pos, cumsum)) - exact)),
    magnitude = abs(as.double(exact)))
}, numeric(4))
report <- function(label, err) {
  cat(sprintf("%-26s max %.2g, median %.2g, 99th percentile %.2g; in ulps: max %.0f, median %.0f\n",
              label, max(err), median(err), quantile(err, 0.99),
              max(ulps(err, measure["magnitude", ])), median(ulps(err, measure["magnitude", ]))))
}
cat(sprintf("%d random sets of 15..500 members over %d ranks (seed 1); |score - exact|:\n", nsets, n))
report("enrichmentTable() es", measure["es", ])
report("one binary64 running sum", measure["interleaved", ])
report("R's cumsum (long double)", measure["longDouble", ])
