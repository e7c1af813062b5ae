# Accuracy of multilevel tail probabilities at the extremes, against exact
# answers, and the behaviour of the eps floor, of extreme statistics and of
# the order of the sets. Run from the package root after installing:
#   R CMD INSTALL -l /tmp/lib . && R_LIBS=/tmp/lib Rscript bench/multilevel-accuracy.R
# QUICK=1 for a short version (about two minutes on 4 cores); CORES (default
# 4) worker processes, each run on one thread. WEIGHT (default 1): the hits'
# weight exponent of parts 1 and 2, whose lists then hold the signed weights
# sign(x) |x|^WEIGHT (the tails of top-k sets stay 1 / choose(N, k); the
# block lists' exact tails are computed on the weights). CHAIN="<name>" measures parts
# 1 and 2 with a chain of the prototype in bench/chain-study/ instead
# (names in bench/chain-study/prototype.R), and skips part 3.
#
# 1. Top-k and bottom-k sets of lists of distinct statistics: the tail is
#    1 / choose(N, k) (the only k-subset reaching the score).
# 2. Sets near but not at the top or bottom of lists with two or three
#    distinct statistics: exact tails by dynamic programming
#    (bench/exact-tail.R).
# 3. p against eps (a rare sign; eps above the permutation estimate), one
#    extreme statistic, and the order of the sets, on the bundled data.
suppressPackageStartupMessages({
  library(quillmore)
  library(parallel)
})
source("bench/exact-tail.R")
source("bench/accuracy-harness.R")
quick <- Sys.getenv("QUICK") == "1"
cores <- as.integer(Sys.getenv("CORES", "4"))
weight <- as.numeric(Sys.getenv("WEIGHT", "1"))
weigh <- function(x) if (weight == 1) x else ifelse(x < 0, -1, 1) * abs(x)^weight
blockLists <- lapply(blockLists, function(l) { l$w <- weigh(l$w); l })
multilevelTail <- quillmore:::multilevelTail
cat(sprintf("QUICK = %s, WEIGHT = %s, %d worker processes of one thread, detectCores() = %d, %s\n\n",
            quick, format(weight), cores, detectCores(), format(Sys.time())))

chain <- Sys.getenv("CHAIN")
if (nzchar(chain)) {
  source("bench/chain-study/prototype.R")
  if (!chain %in% names(prototypeChains)) stop("CHAIN must be one of ",
                                               paste(names(prototypeChains), collapse = ", "))
  cat(sprintf("Chain: the prototype's \"%s\"\n\n", chain))
}

# One multilevel run of a case under a seed: log2 p, log2err, atBound.
runCase <- function(case, seed, eps = 1e-100) {
  if (nzchar(chain)) {
    r <- runOne(case, prototypeChains[[chain]], seed, eps)
    return(c(log2p = r[["log2p"]], log2err = if (r[["floored"]] == 1) NA else
      log2errOf(r[["log2p"]]), atBound = r[["atBound"]], steps = r[["steps"]],
      levels = r[["levels"]]))
  }
  set.seed(seed)
  r <- multilevelTail(case$ranked, case$k, case$es, eps = eps, warn = FALSE)
  c(log2p = log2(r$p), log2err = r$log2err, atBound = r$atBound, steps = r$steps,
    levels = r$levels)
}

## 1. Top-k and bottom-k.
grid <- if (quick) expand.grid(k = c(10, 30), N = c(2000, 11000)) else
  expand.grid(k = c(3, 10, 20, 30, 50), N = c(1000, 2000, 5000, 11000, 20000))
grid$log10tail <- -lchoose(grid$N, grid$k) / log(10)
grid <- grid[grid$log10tail >= -90, ]
seeds <- if (quick) 4 else 15
kinds <- c("normal", "t3", "heavytop")
jobs <- expand.grid(cell = seq_len(nrow(grid)), kind = kinds, side = c("top", "bottom"),
                    seed = seq_len(seeds), stringsAsFactors = FALSE)
started <- proc.time()[["elapsed"]]
res <- mclapply(seq_len(nrow(jobs)), function(i) {
  job <- jobs[i, ]
  set.seed(1000 * job$seed + job$cell)
  ranked <- weigh(makeStats(job$kind, grid$N[job$cell]))
  case <- extremeCase(ranked, grid$k[job$cell], job$side)
  seconds <- system.time(out <- runCase(case, job$seed))[["elapsed"]]
  c(out, log2tail = case$log2tail, seconds = seconds)
}, mc.cores = cores)
res <- cbind(jobs, do.call(rbind, res))
cat(sprintf("## Top-k and bottom-k, eps = 1e-100 (%d runs, %.0f s on %d processes)\n\n",
            nrow(res), proc.time()[["elapsed"]] - started, cores))
cat("Each row: 3 kinds of statistics (normal, t3, heavy top) x both sides x",
    seeds, "seeds.\n\n")
cat("| N | k | log10 tail |", summaryHeader, "| atBound | s per run |\n")
cat("|---:|---:|---:|", paste(rep("---:|", 9), collapse = ""), "\n", sep = "")
for (cell in seq_len(nrow(grid))) {
  r <- res[res$cell == cell, ]
  s <- summariseAccuracy(r$log2p, r$log2err, r$log2tail)
  cat(sprintf("| %d | %d | %.1f | %s | %.0f%% | %.2f |\n", grid$N[cell], grid$k[cell],
              grid$log10tail[cell], formatSummary(s), 100 * mean(r$atBound), mean(r$seconds)))
}
cat("\nBy kind and side (all cells):\n\n| kind | side |", summaryHeader, "|\n")
cat("|---|---|", paste(rep("---:|", 7), collapse = ""), "\n", sep = "")
for (kind in kinds) for (side in c("top", "bottom")) {
  r <- res[res$kind == kind & res$side == side, ]
  cat(sprintf("| %s | %s | %s |\n", kind, side,
              formatSummary(summariseAccuracy(r$log2p, r$log2err, r$log2tail))))
}
saveRDS(res, file.path(tempdir(), "extreme.rds"))

## 2. Near the top and bottom, exact tails by dynamic programming.
near <- if (quick) list(list("heavy3", 30, "top"), list("heavy3", 30, "bottom"),
                        list("small3", 20, "top")) else
  list(list("heavy3", 30, "top"), list("heavy3", 30, "bottom"), list("heavy3", 20, "top"),
       list("two", 30, "top"), list("two", 15, "top"), list("small3", 20, "top"),
       list("small3", 20, "bottom"))
setsPer <- if (quick) 3 else 6
nearSeeds <- if (quick) 3 else 8
started <- proc.time()[["elapsed"]]
set.seed(20)
cases <- lapply(near, function(g) nearCases(blockLists[[g[[1]]]], g[[2]], g[[3]], setsPer))
nearJobs <- do.call(rbind, lapply(seq_along(cases), function(g)
  expand.grid(group = g, set = seq_along(cases[[g]]), seed = seq_len(nearSeeds))))
nearRes <- mclapply(seq_len(nrow(nearJobs)), function(i) {
  job <- nearJobs[i, ]
  case <- cases[[job$group]][[job$set]]
  c(runCase(case, job$seed), log2tail = case$log2tail)
}, mc.cores = cores)
nearRes <- cbind(nearJobs, do.call(rbind, nearRes))
cat(sprintf("\n## Near the top or bottom, exact tails by dynamic programming (%.0f s)\n\n",
            proc.time()[["elapsed"]] - started))
cat("Lists: heavy3 = 150 x 8, 10,650 x 1, 200 x -4; two = 500 x 3, 4,500 x 1;",
    "small3 = 100 x 5, 1,700 x 1, 200 x -2. Each set: half or more of its members",
    "from the top (bottom) block, the rest anywhere;", nearSeeds, "seeds per set.\n\n")
cat("| list | k | side | sets | log10 tails |", summaryHeader, "| atBound |\n")
cat("|---|---:|---|---:|---|", paste(rep("---:|", 8), collapse = ""), "\n", sep = "")
for (g in seq_along(near)) {
  r <- nearRes[nearRes$group == g, ]
  if (nrow(r) == 0) next
  cat(sprintf("| %s | %d | %s | %d | %.1f..%.1f | %s | %.0f%% |\n", near[[g]][[1]],
              near[[g]][[2]], near[[g]][[3]], length(cases[[g]]),
              min(r$log2tail) * log10(2), max(r$log2tail) * log10(2),
              formatSummary(summariseAccuracy(r$log2p, r$log2err, r$log2tail)),
              100 * mean(r$atBound)))
}

## 3. eps, extreme statistics and the order of the sets, on the bundled data.
if (!nzchar(chain) && weight == 1) source("bench/multilevel-behaviour.R")
