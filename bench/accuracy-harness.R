# Cases with exact tail probabilities and the summary of estimates against
# them, shared by bench/multilevel-accuracy.R (the package's multilevel run)
# and bench/chain-study/study.R (prototype chains). Sourced from the package
# root; needs bench/exact-tail.R.

# A list of N distinct statistics in decreasing order, of one kind: "normal",
# "t3" (heavy tails on both sides) or "heavytop" (top 150 about 8, bottom 200
# about -4, the middle standard normal).
makeStats <- function(kind, N) {
  x <- switch(kind,
    normal = rnorm(N),
    t3 = rt(N, 3),
    heavytop = c(8 + runif(150), rnorm(N - 350), -4 - runif(200)))
  sort(x + runif(N, 0, 1e-9), decreasing = TRUE)
}

# The top-k (side "top") or bottom-k ("bottom") set of a list: the only
# k-subset that reaches its score (1 or -1), so its tail is 1 / choose(N, k).
extremeCase <- function(ranked, k, side) {
  N <- length(ranked)
  ranks <- if (side == "top") seq_len(k) else (N - k + 1):N
  list(ranked = ranked, k = k, es = runningEs(abs(ranked), ranks),
       log2tail = -lchoose(N, k) / log(2))
}

# Lists of statistics with two or three distinct values in blocks of ranks
# (sizes n, signed values w in rank order): the lists of the near-top cases.
blockLists <- list(
  heavy3 = list(n = c(150, 10650, 200), w = c(8, 1, -4)),
  two = list(n = c(500, 4500), w = c(3, 1)),
  small3 = list(n = c(100, 1700, 200), w = c(5, 1, -2)))

# Sets near but not at the top (or bottom) of a block list: `inner` members
# drawn from the first (last) `span` ranks, the rest from the whole list;
# kept when the score exceeds 1/2 in magnitude and its exact tail lies in
# 2^range; at most `count` sets, each with its exact log2 tail.
nearCases <- function(list, k, side, count, range = log2(c(1e-60, 1e-10)), tries = 400) {
  w <- rep(list$w, list$n)
  N <- length(w)
  span <- if (side == "top") list$n[1] else list$n[length(list$n)]
  out <- list()
  for (t in seq_len(tries)) {
    if (length(out) == count) break
    inner <- sample(ceiling(k / 2):k, 1)
    pool <- if (side == "top") seq_len(span) else (N - span + 1):N
    ranks <- sort(c(sample(pool, inner), sample(setdiff(seq_len(N), pool), k - inner)))
    es <- runningEs(abs(w), ranks)
    if (abs(es) <= 0.5 || (es > 0) != (side == "top")) next
    tail <- exactTail(list$n, list$w, k, es)
    if (tail <= 0 || log2(tail) < range[1] || log2(tail) > range[2]) next
    out[[length(out) + 1]] <- list(ranked = w, k = k, es = es, log2tail = log2(tail))
  }
  out
}

# The accuracy of estimates of one group of cases: log2p and log2err (NA
# where floored) against the exact log2tail. A floored run counts as outside
# ±3 log2err and enters the mean and median error at the floor (its error is
# at least that large), not the sd of z. z = error / log2err; an
# unbiased estimate of p has E[log2 p-hat] below log2 p by about
# (ln 2 / 2) log2err^2, shown as "bias if unbiased".
summariseAccuracy <- function(log2p, log2err, log2tail) {
  err <- log2p - log2tail
  ok <- !is.na(log2err)
  z <- err[ok] / log2err[ok]
  c(runs = length(err), floored = sum(!ok), within3 = mean(ok & abs(err) <= 3 * log2err),
    sdZ = if (sum(ok) > 1) sd(z) else NA, meanErr = mean(err), medianErr = median(err),
    unbiasedErr = -log(2) / 2 * mean(log2err[ok]^2))
}

# One markdown row of a summary.
formatSummary <- function(s) {
  sprintf("%d | %d | %.0f%% | %.2f | %.2f | %.2f | %.2f", s[["runs"]], s[["floored"]],
          100 * s[["within3"]], s[["sdZ"]], s[["meanErr"]], s[["medianErr"]],
          s[["unbiasedErr"]])
}
summaryHeader <- paste("runs | floored | within ±3 log2err | sd z | mean log2 error |",
                       "median log2 error | bias if unbiased")
