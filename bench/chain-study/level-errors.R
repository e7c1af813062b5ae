# Where the error of a multilevel estimate arises, level by level: each level
# of runs made with the trace build (level-trace.patch, QM_TRACE) against the
# exact tail of its score. Near the top of heavy3 (bench/accuracy-harness.R),
# the error after level t is (t + 1) log2(50 / 101) - log2 P(ES >= score_t).
# Usage, from the package root, with trace files of one set of the list:
#   git worktree add /tmp/trace-src 971e30b   (the patch applies to that commit's
#   engine, whose chain the traces of bench/README.md come from; later engines
#   moved its lines)
#   cd /tmp/trace-src && git apply bench/chain-study/level-trace.patch
#   (add -DQM_TRACE to PKG_CPPFLAGS in src/Makevars) R CMD INSTALL -l /tmp/trace .
#   (runs of multilevelTail() on one set, one Rscript per seed, stderr to
#   /tmp/tr/<seed>.txt)
#   Rscript bench/chain-study/level-errors.R /tmp/tr
# Trace lines: level, level score and u, fresh draws (1) or chains, cell
# proposal, proposals per subset, acceptance, distinct scores in the sample.
source("bench/exact-tail.R")
source("bench/accuracy-harness.R")
dir <- commandArgs(trailingOnly = TRUE)[1]
list <- blockLists$heavy3
k <- 30
tailAt <- function(e) log2(exactTail(list$n, list$w, k, e))
levels <- do.call(rbind, lapply(list.files(dir, full.names = TRUE), function(f) {
  x <- grep("^TRACE", readLines(f), value = TRUE)
  tr <- read.table(text = sub("^TRACE ", "", x),
                   col.names = c("level", "score", "u", "fresh", "cells", "steps",
                                 "acceptance", "distinct"))
  # Exact tails beyond 1/2 only, every fifth level (0.2 s each).
  tr <- tr[tr$score > 0.5 & (tr$level %% 5 == 0 | tr$level >= max(tr$level) - 3), ]
  tr$exact <- unlist(parallel::mclapply(tr$score, tailAt, mc.cores = 4))
  tr$error <- (tr$level + 1) * log2(50 / 101) - tr$exact
  tr
}))
levels$bin <- cut(levels$exact, breaks = seq(-200, 0, by = 10))
byBin <- aggregate(cbind(error, acceptance, distinct, cells, steps) ~ bin, levels, mean)
byBin$sdError <- aggregate(error ~ bin, levels, sd)$error
print(byBin, digits = 3)
