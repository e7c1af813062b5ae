# sampleScores() alone, for comparing two builds: the median, minimum and
# maximum (which shows stalls) of `reps` calls on each workload of
# bench/sample-scores.R, at 1 and 8 threads, and a digest of the scores
# (equal digests: identical scores). Run it alternately with each build's
# library, e.g. from the package root:
#   for i in 1 2 3; do for lib in OLD NEW; do
#     R_LIBS=$lib taskset -c 7-14 Rscript bench/sample-scores-paired.R 21; done; done
suppressPackageStartupMessages(library(quillmore))
reps <- as.integer(c(commandArgs(trailingOnly = TRUE), "21")[1])

source("bench/sample-scores-workloads.R")
workloads <- list(
  myoblast = bundledWorkload(),
  "8000x60x600" = randomWorkload(8000, 60, 600),
  "20000x100x2000" = randomWorkload(20000, 100, 2000))
load1 <- sub(".*load average: ([0-9.]+),.*", "\\1", system("uptime", intern = TRUE))
for (name in names(workloads)) for (threads in c(1, 8)) {
  w <- workloads[[name]]
  times <- vapply(seq_len(reps), function(i)
    system.time(sampleScores(w$x, w$sets, ties = w$ties, threads = threads, minSize = 1,
                             maxSize = Inf))[["elapsed"]], 0)
  file <- tempfile()
  scores <- sampleScores(w$x, w$sets, ties = w$ties, minSize = 1, maxSize = Inf)
  writeBin(serialize(unclass(scores)[, ], NULL), file)
  cat(sprintf("%s %s threads=%d median_ms=%.1f min_ms=%.1f max_ms=%.1f load=%s digest=%s\n",
              .libPaths()[1], name, threads, 1000 * stats::median(times), 1000 * min(times),
              1000 * max(times), load1,
              substr(unname(tools::md5sum(file)), 1, 8)))
}
