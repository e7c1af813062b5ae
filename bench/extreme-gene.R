# One extreme statistic among 8,000 normal ones and the deep tail of a set
# that does not contain it: the top 40 (or the bottom 40), whose exact tail
# is 1 / choose(N, 40), about 2^-359. Per case, independent multilevel runs:
# the share within 3 log2err of the exact log2 tail, the worst z, and how
# often the chain warning (atBound) fires, on all runs and on the bad ones
# (3 log2err or more off), for lists without the gene, with a moderate one
# and with the extreme ones. z is that of the run's own estimate (mean z over
# the runs above the floor); the reported p is raised to the bound
# 1 / choose(N, 40) where the estimate falls below it.
#
# Rscript bench/extreme-gene.R [runs] [cores]  (defaults 24, 4; from the
# package root after installing it)
suppressPackageStartupMessages(library(quillmore))
args <- as.numeric(commandArgs(trailingOnly = TRUE))
runs <- if (length(args) >= 1) args[1] else 24
cores <- if (length(args) >= 2) args[2] else 4
set.seed(3109)
x <- stats::rnorm(8000)
cases <- list(list(name = "none", gene = NULL, side = "top"),
              list(name = "-1e6", gene = -1e6, side = "top"),
              list(name = "-1e16", gene = -1e16, side = "top"),
              list(name = "+1e300", gene = 1e300, side = "bottom"))
cat(sprintf("cores %d (%d used); %s\n\n", parallel::detectCores(), cores,
            trimws(system("uptime", intern = TRUE))))
cat("| gene | set | runs | within 3 log2err | worst z | mean z | at floor | chain warning | warning on bad runs | below 1 / choose(N, 40) | reported within 3 log2err | s per run |\n")
cat("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n")
for (case in cases) {
  y <- c(x, case$gene)
  ranked <- unname(sort(y, decreasing = TRUE))
  n <- length(ranked)
  ranks <- if (case$side == "top") which(ranked %in% sort(x, decreasing = TRUE)[1:40]) else
    which(ranked %in% sort(x)[1:40])
  stopifnot(length(ranks) == 40)
  es <- quillmore:::scoreSets(ranked, ranks, 0L, 40L, "both")$es
  exact <- -lchoose(n, 40) / log(2)
  t0 <- proc.time()[["elapsed"]]
  out <- parallel::mclapply(seq_len(runs), function(seed) {
    set.seed(seed)
    r <- suppressWarnings(quillmore:::multilevelTail(ranked, 40, es, eps = 1e-200))
    raw <- if (is.null(r$log2estimate)) log2(r$p) else r$log2estimate
    c(z = (raw - exact) / r$log2err, bound = r$atBound, least = raw < exact,
      reported = (log2(r$p) - exact) / r$log2err)
  }, mc.cores = cores)
  seconds <- (proc.time()[["elapsed"]] - t0) * cores / runs
  out <- do.call(rbind, out)
  # A run at the floor eps (2^-664) has no log2err: it counts as bad.
  floored <- is.na(out[, "z"])
  out[floored, "z"] <- -Inf
  out[floored, "reported"] <- -Inf
  bad <- abs(out[, "z"]) >= 3
  cat(sprintf("| %s | %s 40 | %d | %.0f%% | %+.1f | %+.2f | %d | %d | %d of %d | %d | %.0f%% | %.1f |\n",
              case$name, case$side, runs, 100 * mean(!bad), out[which.max(abs(out[, "z"])), "z"],
              mean(out[!floored, "z"]), sum(floored), sum(out[, "bound"]), sum(out[bad, "bound"]), sum(bad),
              sum(out[, "least"]), 100 * mean(abs(out[, "reported"]) < 3), seconds))
}
