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

# Build the prototype into a temporary directory.
build <- tempfile("chain-")
dir.create(build)
invisible(file.copy("bench/chain-study/chain.cpp", build))
status <- system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "-o",
                  file.path(build, "chain.so"), file.path(build, "chain.cpp")),
                  stdout = FALSE, stderr = FALSE)
if (status != 0) stop("building bench/chain-study/chain.cpp failed")
dll <- dyn.load(file.path(build, "chain.so"))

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

# The chains compared: the package itself, and the prototype's settings
# (proposal 0 uniform / 1 ranked / 2 cells, step bound, alpha, bin growth,
# beta). Every chain aims at 100 accepted swaps per subset and level.
chains <- list(
  "package (today)" = NULL,
  "uniform, bound 800" = c(proposal = 0, maxSteps = 800, alpha = 0, growth = 1.1, beta = 0),
  "uniform, bound 8000" = c(proposal = 0, maxSteps = 8000, alpha = 0, growth = 1.1, beta = 0),
  "ranked, bound 800" = c(proposal = 1, maxSteps = 800, alpha = 0.1, growth = 1.1, beta = 0),
  "cells a0.1 b0.1, bound 800" = c(proposal = 2, maxSteps = 800, alpha = 0.1, growth = 1.1,
                                   beta = 0.1),
  "cells a0.3 b0.1, bound 800" = c(proposal = 2, maxSteps = 800, alpha = 0.3, growth = 1.1,
                                   beta = 0.1))

# One run: log2 p, levels, proposals and draws, accepted, floored, seconds.
runOne <- function(case, chain, seed, eps = 1e-100) {
  if (is.null(chain)) {
    set.seed(seed)
    t <- system.time(r <- quillmore:::multilevelTail(case$ranked, case$k, case$es, eps = eps,
                                                     warn = FALSE))[["elapsed"]]
    return(c(log2p = log2(r$p), levels = r$levels, steps = r$steps, accepted = NA,
             floored = r$atFloor, seconds = t, proposals = NA))
  }
  w <- abs(case$ranked)
  e <- case$es
  if (e < 0) {  # the bottom side is the top of the reversed list
    w <- rev(w)
    e <- -e
  }
  bound <- max(chain[["maxSteps"]], 20000 / case$k)
  args <- c(case$k, 101, chain[["proposal"]], e, 10 * length(w) * .Machine$double.eps, eps,
            1, bound, chain[["alpha"]], chain[["growth"]], 0, chain[["beta"]])
  t <- system.time(r <- .Call("chainTail", as.double(w), as.double(args), as.double(seed),
                              PACKAGE = "chain"))[["elapsed"]]
  c(log2p = r[1], levels = r[2], steps = r[3], accepted = r[4], floored = r[5], seconds = t,
    proposals = r[7])
}

jobs <- expand.grid(case = names(cases), chain = names(chains), seed = seq_len(seeds),
                    stringsAsFactors = FALSE)
started <- proc.time()[["elapsed"]]
res <- mclapply(seq_len(nrow(jobs)), function(i)
  runOne(cases[[jobs$case[i]]], chains[[jobs$chain[i]]], jobs$seed[i]), mc.cores = cores)
res <- cbind(jobs, do.call(rbind, res))
cat(sprintf("%d runs in %.0f s\n\n", nrow(res), proc.time()[["elapsed"]] - started))

m1 <- 51
log2errOf <- function(log2p) sqrt((floor(-log2p) + 1) * (trigamma(m1) - trigamma(102))) / log(2)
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
              if (all(is.na(r$accepted))) "-" else sprintf("%.3f", sum(r$accepted) / sum(r$proposals))))
}
saveRDS(res, file.path(tempdir(), "chain-study.rds"))
