# Calibration of pval under the null: random gene sets of the bundled
# myoblast statistics, so every set is null and P(p <= a) should not exceed
# a, and the false discovery proportion of BH at level q (1 for a call with
# any discovery, all being null) should average at most q. Pooled over many
# calls, each with its own seed and its own random sets; the sets of one
# call share their null draws and multilevel runs, as in real use.
#
# Rscript bench/null-calibration.R [calls] [setsPerCall] [nperm] [threads] [eps]
# (defaults 192 1000 10000 4 1e-50; run from the package root after
# installing it). The test-multilevel-calibration.R test is a small fixed-seed
# version of this design.
suppressPackageStartupMessages(library(quillmore))
args <- as.numeric(commandArgs(trailingOnly = TRUE))
arg <- function(i, default) if (length(args) >= i && !is.na(args[i])) args[i] else default
calls <- arg(1, 192); setsPerCall <- arg(2, 1000); nperm <- arg(3, 10000)
threads <- arg(4, 4); eps <- arg(5, 1e-50)
levels <- c(0.001, 0.005, 0.01, 0.05)
qs <- c(0.05, 0.01)

genes <- names(myoblast)
oneCall <- function(call) {
  set.seed(call)
  sizes <- sample(15:200, setsPerCall, replace = TRUE)
  sets <- lapply(sizes, function(k) sample(genes, k))
  names(sets) <- paste0("r", seq_along(sets))
  table <- suppressWarnings(enrichmentTable(myoblast, sets, nperm = nperm, eps = eps,
                                            threads = threads, minSize = 1, maxSize = Inf))
  p <- table$pval[!is.na(table$pval)]
  list(below = vapply(levels, function(a) sum(p <= a), 0), n = length(p),
       fdp = vapply(qs, function(q) as.numeric(any(stats::p.adjust(p, "BH") <= q)), 0))
}
seconds <- system.time(runs <- lapply(seq_len(calls), oneCall))[["elapsed"]]
n <- sum(vapply(runs, `[[`, 0, "n"))
below <- rowSums(vapply(runs, `[[`, numeric(length(levels)), "below"))
fdp <- vapply(runs, `[[`, numeric(length(qs)), "fdp")
fdp <- matrix(fdp, nrow = length(qs))
cat(sprintf("%d calls of %d random sets (15-200 genes), nperm = %g, eps = %g, %g threads: %.0f s\n",
            calls, setsPerCall, nperm, eps, threads, seconds))
cat(sprintf("cores %d; %s\n\n", parallel::detectCores(), trimws(system("uptime", intern = TRUE))))
cat("| a | P(p <= a) | binomial se | z |\n|---:|---:|---:|---:|\n")
se <- sqrt(levels * (1 - levels) / n)
cat(sprintf("| %g | %.5f | %.5f | %+.2f |\n", levels, below / n, se, (below / n - levels) / se),
    sep = "")
cat("\n| q | mean FDP | se | z against q |\n|---:|---:|---:|---:|\n")
m <- rowMeans(fdp)
s <- sqrt(m * (1 - m) / calls)
cat(sprintf("| %g | %.4f | %.4f | %+.2f |\n", qs, m, s, (m - qs) / s), sep = "")
