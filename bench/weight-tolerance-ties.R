# Why top-k tails at weight 2 on long heavy-tailed lists exceed 1 / choose(N, k)
# (bench/multilevel-accuracy.R with WEIGHT=2, N = 20,000, t3): squared, the
# statistics nearest 0 weigh ~1e-10 of the top ones, so a subset that swaps
# one top member for such a gene scores within nullTolerance(N) = 10 N eps of
# the top k's score and counts as equal to it. This counts those subsets for
# k = 3 ({1, 2, j}, {1, 3, j} over every j, {1, j, l} over the 200 smallest
# weights) and sets the multilevel estimate beside the count.
# Run from the package root: Rscript bench/weight-tolerance-ties.R  (seconds)
suppressPackageStartupMessages(library(quillmore))
source("bench/exact-tail.R")
source("bench/accuracy-harness.R")
weigh <- function(x, w) ifelse(x < 0, -1, 1) * abs(x)^w
score <- function(ranked, cols) {
  k <- nrow(cols)
  quillmore:::engineCall("qmScoreSets", as.double(ranked), as.integer(as.vector(cols)),
                         as.integer(k * (seq_len(ncol(cols)) - 1)), rep(as.integer(k), ncol(cols)),
                         0L)$es
}
cat("| seed | k-subsets tied with the top 3 | log2 of that count | multilevel log2(p) - log2(1 / choose(N, 3)) | log2err |\n")
cat("|---:|---:|---:|---:|---:|\n")
for (seed in 1:6) {
  k <- 3
  set.seed(1000 * seed + k)  # the harness's list of this cell
  ranked <- weigh(makeStats("t3", 20000), 2)
  N <- length(ranked)
  es <- score(ranked, matrix(1:3))
  tol <- 10 * N * .Machine$double.eps
  small <- order(abs(ranked))[1:200]
  pairs <- utils::combn(sort(small[small > 3]), 2)
  tied <- 1 + sum(score(ranked, rbind(1, 2, 4:N)) >= es - tol) +
    sum(score(ranked, rbind(1, 3, 4:N)) >= es - tol) + sum(score(ranked, rbind(1, pairs)) >= es - tol)
  set.seed(seed)
  r <- quillmore:::multilevelTail(ranked, k, es, eps = 1e-100, warn = FALSE)
  cat(sprintf("| %d | %d | %.2f | %.2f | %.2f |\n", seed, tied, log2(tied),
              log2(r$p) + lchoose(N, k) / log(2), r$log2err))
}
