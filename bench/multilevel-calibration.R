# The spread of multilevel estimates against plain sampling at moderate tails:
# 18 GO biological-process sets of the bundled myoblast statistics with
# permutation p-values of about 1e-4 to 1e-3 (three per size class), their
# tails from 400,000 random sets, and 40 independent calls of the multilevel
# method per setting; the ratio of the spread of log2(p) to log2err (nominal
# 1) by chain length (moves = 1, the default, is 200 accepted swaps per level
# below 100 members and 100 from 100 on; moves scales both) and with and
# without the fresh draws of the first levels. Run from the package root,
# after installing it: Rscript bench/multilevel-calibration.R (about 2 min).
suppressPackageStartupMessages(library(quillmore))
source("bench/gobp-sets.R")
go <- goBpSets()
if (is.null(go)) quit(save = "no")
threads <- min(15L, parallel::detectCores())
cat(sprintf("cores: %d\n\n", parallel::detectCores()))
set.seed(1)
table <- suppressWarnings(suppressMessages(enrichmentTable(myoblast, go, minSize = 15,
                                                           maxSize = 500, eps = 1,
                                                           threads = threads)))
near <- which(!is.na(table$nMoreExtreme) & table$nMoreExtreme >= 2 &
                table$nMoreExtreme <= 25 & table$nNull >= 2000)
bySize <- split(near, cut(table$size[near], c(14, 25, 40, 70, 120, 200, 500)))
pick <- unlist(lapply(bySize, function(i) head(i[order(table$nMoreExtreme[i])], 3)))
set.seed(2)
truth <- suppressWarnings(suppressMessages(enrichmentTable(myoblast, go[table$set[pick]],
                                                           nperm = 400000, eps = 1,
                                                           threads = threads,
                                                           minSize = 1, maxSize = Inf)))
truth <- truth[match(table$set[pick], truth$set), ]
tail <- truth$nMoreExtreme / 400000
ranked <- quillmore:::rankStats(myoblast)
cat(sprintf("%d sets of %d to %d members, tails %.1e to %.1e\n\n", nrow(truth),
            min(truth$size), max(truth$size), min(tail), max(tail)))
cat("| moves | fresh draws | elapsed (s) | mean log2 error | spread / log2err | under 100 members | 100 and more |\n")
cat("|---:|---|---:|---:|---:|---:|---:|\n")
for (fresh in c(FALSE, TRUE)) for (moves in c(0.5, 1, 2)) {
  set.seed(3)
  seconds <- system.time(runs <- lapply(1:40, function(i) suppressWarnings(
    quillmore:::multilevelTail(ranked, truth$size, truth$es, threads = threads, moves = moves,
                               fresh = fresh))))[["elapsed"]]
  off <- sapply(runs, function(r) log2(r$p)) - log2(tail)
  ratio <- apply(off, 1, sd) / rowMeans(sapply(runs, function(r) r$log2err))
  cat(sprintf("| %g | %s | %.1f | %.2f | %.2f | %.2f | %.2f |\n", moves, if (fresh) "yes" else "no",
              seconds, mean(off), mean(ratio), mean(ratio[truth$size < 100]),
              mean(ratio[truth$size >= 100])))
}
