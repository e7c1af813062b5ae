# At weight 0 every gene weighs 1, so the multilevel chain sees a list whose
# magnitudes are all tied and makes 4 times the moves (tiedMovesScale()).
# Whether it needs them: top-k and bottom-k tails (1 / choose(N, k)) at
# weight 0 with the chain's moves as they are (4x) and scaled back to 1x
# (moves = 0.25), interleaved under the same seeds.
# Run from the package root: Rscript bench/weight-zero-moves.R [seeds] [cores]
suppressPackageStartupMessages({
  library(quillmore)
  library(parallel)
})
source("bench/exact-tail.R")
source("bench/accuracy-harness.R")
args <- commandArgs(trailingOnly = TRUE)
seeds <- if (length(args) > 0) as.integer(args[1]) else 8L
cores <- if (length(args) > 1) as.integer(args[2]) else 4L
cat(sprintf("%d worker processes of one thread, detectCores() = %d, load %s, %s\n\n", cores,
            detectCores(), paste(readLines("/proc/loadavg"), collapse = ""), format(Sys.time())))
grid <- expand.grid(k = c(10, 30), N = c(2000, 11000), side = c("top", "bottom"),
                    moves = c(1, 0.25), seed = seq_len(seeds), stringsAsFactors = FALSE)
res <- mclapply(seq_len(nrow(grid)), function(i) {
  g <- grid[i, ]
  ranked <- rep(1, g$N)  # the weights at weight 0, whatever the statistics
  case <- extremeCase(ranked, g$k, g$side)
  set.seed(g$seed)
  seconds <- system.time(r <- quillmore:::multilevelTail(case$ranked, case$k, case$es,
                                                         eps = 1e-100, moves = g$moves,
                                                         warn = FALSE))[["elapsed"]]
  c(log2p = log2(r$p), log2err = r$log2err, log2tail = case$log2tail, seconds = seconds)
}, mc.cores = cores)
res <- cbind(grid, do.call(rbind, res))
cat("| N | k | moves (x the 4x of tied lists) |", summaryHeader, "| s per run |\n")
cat("|---:|---:|---:|", paste(rep("---:|", 8), collapse = ""), "\n", sep = "")
for (N in unique(grid$N)) for (k in unique(grid$k)) for (m in c(1, 0.25)) {
  r <- res[res$N == N & res$k == k & res$moves == m, ]
  cat(sprintf("| %d | %d | %s | %s | %.2f |\n", N, k, format(m),
              formatSummary(summariseAccuracy(r$log2p, r$log2err, r$log2tail)), mean(r$seconds)))
}
