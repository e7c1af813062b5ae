# The near-top rows of bench/multilevel-accuracy.R (the same sets: set.seed(20)
# and the same seven groups), with more seeds and a chain scale: for measuring
# one row well. Run from the package root after installing:
#   GRP=1 SEEDS=100 R_LIBS=/tmp/lib Rscript bench/near-top.R
# GRP: comma-separated rows of the harness's list (1 = heavy3, k 30, top);
# SEEDS (default 8), CORES (default 4); MOVES the moves argument (default 1);
# PERSET=1 adds the mean and sd of the error per set.
suppressPackageStartupMessages({
  library(quillmore)
  library(parallel)
})
source("bench/exact-tail.R")
source("bench/accuracy-harness.R")
near <- list(list("heavy3", 30, "top"), list("heavy3", 30, "bottom"), list("heavy3", 20, "top"),
             list("two", 30, "top"), list("two", 15, "top"), list("small3", 20, "top"),
             list("small3", 20, "bottom"))
groups <- as.integer(strsplit(Sys.getenv("GRP", "1"), ",")[[1]])
seeds <- as.integer(Sys.getenv("SEEDS", "8"))
cores <- as.integer(Sys.getenv("CORES", "4"))
moves <- as.numeric(Sys.getenv("MOVES", "1"))
set.seed(20)
cases <- lapply(near, function(g) nearCases(blockLists[[g[[1]]]], g[[2]], g[[3]], 6))
jobs <- do.call(rbind, lapply(groups, function(g)
  expand.grid(group = g, set = seq_along(cases[[g]]), seed = seq_len(seeds))))
started <- proc.time()[["elapsed"]]
res <- mclapply(seq_len(nrow(jobs)), function(i) {
  case <- cases[[jobs$group[i]]][[jobs$set[i]]]
  set.seed(jobs$seed[i])
  seconds <- system.time(r <- quillmore:::multilevelTail(case$ranked, case$k, case$es,
                                                         eps = 1e-100, warn = FALSE,
                                                         moves = moves))[["elapsed"]]
  c(log2p = log2(r$p), log2err = r$log2err, log2tail = case$log2tail, seconds = seconds)
}, mc.cores = cores)
res <- cbind(jobs, do.call(rbind, res))
cat(sprintf("%d runs, %.0f s on %d processes, moves = %g\n\n", nrow(res),
            proc.time()[["elapsed"]] - started, cores, moves))
cat("| list | k | side |", summaryHeader, "| s per run |\n")
cat("|---|---:|---|", paste(rep("---:|", 8), collapse = ""), "\n", sep = "")
for (g in groups) {
  r <- res[res$group == g, ]
  cat(sprintf("| %s | %d | %s | %s | %.2f |\n", near[[g]][[1]], near[[g]][[2]], near[[g]][[3]],
              formatSummary(summariseAccuracy(r$log2p, r$log2err, r$log2tail)),
              mean(r$seconds)))
}
if (Sys.getenv("PERSET") == "1") {
  res$error <- res$log2p - res$log2tail
  perSet <- aggregate(cbind(error, log2err, log2tail) ~ group + set, res, mean)
  perSet$sdError <- aggregate(error ~ group + set, res, sd)$error
  print(perSet, digits = 3)
}
