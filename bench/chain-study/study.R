# Chain proposals near the top of the list, measured against exact tails on
# hard cases: the package's multilevel run as it is, and the prototype of
# bench/chain-study/chain.cpp with today's uniform proposal (at today's step
# bound and at a larger one), with the ranked proposal and with the cell
# proposal (chain.cpp explains both). Run from the
# package root after installing the package:
#   R_LIBS=/tmp/lib Rscript bench/chain-study/study.R
# SEEDS (default 12) runs per case and chain, CORES (default 4) processes.
suppressPackageStartupMessages({
  library(quillmore)
  library(parallel)
})
source("bench/exact-tail.R")
source("bench/accuracy-harness.R")
seeds <- as.integer(Sys.getenv("SEEDS", "12"))
cores <- as.integer(Sys.getenv("CORES", "4"))
cat(sprintf("%d seeds, %d worker processes of one thread, detectCores() = %d, %s\n\n", seeds,
            cores, detectCores(), format(Sys.time())))

source("bench/chain-study/prototype.R")

# The hard cases: top-k sets of N = 11,000 normal statistics (k = 20, 30),
# the bundled list's top 10 and 12, the bottom-20 set of N = 20,000 t3
# statistics, and a set near the top of the heavy-top block list (exact tail
# by dynamic programming).
set.seed(11)
normal <- makeStats("normal", 11000)
myo <- quillmore:::rankStats(myoblast)
t3 <- makeStats("t3", 20000)
set.seed(7)
near <- nearCases(blockLists$heavy3, 30, "top", 1, range = log2(c(1e-50, 1e-40)))[[1]]
cases <- list("N 11000, k 20" = extremeCase(normal, 20, "top"),
              "N 11000, k 30" = extremeCase(normal, 30, "top"),
              "myoblast, k 10" = extremeCase(myo, 10, "top"),
              "myoblast, k 12" = extremeCase(myo, 12, "top"),
              "t3 N 20000, k 20, bottom" = extremeCase(t3, 20, "bottom"),
              "heavy3 near top, k 30" = near)

# The chains compared: the package itself and the prototype's
# (prototype.R).
chains <- c(list("package (today)" = NULL), prototypeChains)

jobs <- expand.grid(case = names(cases), chain = names(chains), seed = seq_len(seeds),
                    stringsAsFactors = FALSE)
started <- proc.time()[["elapsed"]]
res <- mclapply(seq_len(nrow(jobs)), function(i)
  runOne(cases[[jobs$case[i]]], chains[[jobs$chain[i]]], jobs$seed[i]), mc.cores = cores)
res <- cbind(jobs, do.call(rbind, res))
cat(sprintf("%d runs in %.0f s\n\n", nrow(res), proc.time()[["elapsed"]] - started))

cat("| case | log10 tail | chain |", summaryHeader,
    "| sd log2 p / log2err | proposals and draws per level | ms per level | acceptance |\n")
cat("|---|---:|---|", paste(rep("---:|", 11), collapse = ""), "\n", sep = "")
for (cs in names(cases)) for (ch in names(chains)) {
  r <- res[res$case == cs & res$chain == ch, ]
  err <- ifelse(r$floored == 1, NA, log2errOf(r$log2p))
  s <- summariseAccuracy(r$log2p, err, cases[[cs]]$log2tail)
  cat(sprintf("| %s | %.1f | %s | %s | %.2f | %.0f | %.2f | %s |\n", cs,
              cases[[cs]]$log2tail * log10(2), ch, formatSummary(s),
              sd(r$log2p) / mean(log2errOf(r$log2p)), mean(r$steps / r$levels),
              1000 * mean(r$seconds / r$levels),
              if (all(is.na(r$accepted))) "-" else
                sprintf("%.3f", sum(r$accepted) / sum(r$proposals))))
}
saveRDS(res, file.path(tempdir(), "chain-study.rds"))
