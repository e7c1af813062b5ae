# Sets of most of the list in the multilevel stage, before and after, in
# one run: builds named in QM_LIBS ("name=library ..."), each timed in its
# own R process, interleaved, one thread.
#   QM_LIBS="before=/path/a after=/path/b" Rscript bench/most-of-list.R
# 1. One set of 11,999 of 12,000 genes (t statistics with a planted top,
#    the set without the 30th gene), nperm = 3000, at eps = 1 and the
#    default: elapsed s, the table identical() across builds, and p against
#    every one of the 12,000 subsets enumerated.
# 2. The cost of a level against k: an unreachable score (0.99) and a floor
#    of 2^-4 make every run 3 levels; chains only (fresh = FALSE) and the
#    default; s per level (best of 2).
args <- commandArgs(trailingOnly = TRUE)
setup <- function() {
  set.seed(7)
  n <- 12000
  stats <- sort(rt(n, df = 5), decreasing = TRUE)
  stats[1:100] <- stats[1:100] + 6
  names(stats) <- paste0("g", seq_len(n))
  stats
}
sizes <- c(100, 300, 1000, 3000, 6000, 10000, 11000, 11500, 11999)
if (length(args) == 2 && args[1] == "child") {
  suppressPackageStartupMessages(library(quillmore))
  stats <- setup()
  set <- list(big = names(stats)[-30])
  out <- list()
  for (eps in c(1, 1e-50)) {
    set.seed(1)
    t <- system.time(tab <- suppressWarnings(
      enrichmentTable(stats, set, nperm = 3000, eps = eps, threads = 1,
                      minSize = 1, maxSize = Inf)))[["elapsed"]]
    out[[paste0("table", eps)]] <- tab
    out[[paste0("seconds", eps)]] <- t
  }
  ranked <- quillmore:::rankStats(stats)
  out$level <- t(vapply(sizes, function(k) vapply(c(FALSE, TRUE), function(fresh) min(replicate(2, {
    set.seed(2)
    t <- system.time(r <- suppressWarnings(quillmore:::multilevelTail(
      ranked, k, 0.99, eps = 2^-4, fresh = fresh)))[["elapsed"]]
    t / max(1, r$levels)
  })), 0), numeric(2)))
  saveRDS(out, args[2])
  quit(save = "no")
}
source("bench/paired-builds.R")
res <- runBuilds()
stats <- setup()
w <- abs(stats)
x <- c(0, cumsum(w))[seq_along(w)] / (sum(w) - w)  # the set without gene g: ES x or x - 1
all <- ifelse(x > 1 - x, x, x - 1)
es <- res[[1]]$`table1e-50`$es
cat(sprintf("11,999 of 12,000: es %.6f; every subset enumerated: P(ES <= es | ES < 0) = %.4g\n\n",
            es, mean(all[all < 0] <= es + 1e-12)))
cat("| build | eps = 1 (s) | default eps (s) | pval | log2err | table identical to the first |\n|---|---:|---:|---:|---:|---|\n")
for (b in names(res)) with(res[[b]], cat(sprintf("| %s | %.2f | %.2f | %.4g | %.3f | %s |\n", b, seconds1,
  `seconds1e-50`, `table1e-50`$pval, `table1e-50`$log2err,
  identical(`table1e-50`, res[[1]]$`table1e-50`) && identical(table1, res[[1]]$table1))))
cat("\n| k |", paste(sprintf("%s chains | %s default", names(res), names(res)), collapse = " | "),
    "|\n|---:|", paste(rep("---:", 2 * length(res)), collapse = "|"), "|\n")
for (i in seq_along(sizes)) cat(sprintf("| %d | %s |\n", sizes[i], paste(vapply(res, function(r)
  sprintf("%.3f | %.3f", r$level[i, 1], r$level[i, 2]), ""), collapse = " | ")))
