# Many rankings on eight workers: wall time of one many-rankings call
# serially, on MulticoreParam(8) and on SnowParam(8), and each worker's time
# line (which rankings it ran, from when to when, from
# quillmore:::lastRun$timeline). Design from the environment: QM_RANKINGS
# (50), QM_SETS (4000), QM_NPERM (10000), QM_WORKERS (8), QM_SERIAL (1: also
# the serial run); 20,000 genes, sets of 15-500. Results must be identical
# on every back-end.
# Run from the package root after R CMD INSTALL .:
#   taskset -c 0-8 Rscript bench/many-rankings-workers.R
suppressPackageStartupMessages({
  library(quillmore)
  library(BiocParallel)
})
env <- function(name, default) as.integer(Sys.getenv(name, default))
rankings <- env("QM_RANKINGS", "50")
nsets <- env("QM_SETS", "4000")
nperm <- env("QM_NPERM", "10000")
workers <- env("QM_WORKERS", "8")
cat(sprintf("%d rankings x 20,000 genes x %d sets, nperm %d, %d workers; library %s\n",
            rankings, nsets, nperm, workers, find.package("quillmore")))
cat(sprintf("load average at start: %s\n", readLines("/proc/loadavg")))
set.seed(1)
genes <- sprintf("G%05d", 1:20000)
m <- matrix(rnorm(20000 * rankings), 20000, rankings,
            dimnames = list(genes, sprintf("cluster%02d", seq_len(rankings))))
sets <- setNames(lapply(seq_len(nsets), function(i) sample(genes, sample(15:500, 1))),
                 sprintf("S%04d", seq_len(nsets)))
run <- function(BPPARAM) {
  set.seed(2)
  wall <- system.time(table <- enrichmentTable(m, sets, nperm = nperm, BPPARAM = BPPARAM))
  list(table = table, wall = wall[["elapsed"]],
       timeline = if (exists("lastRun", asNamespace("quillmore")))
         get("lastRun", asNamespace("quillmore"))$timeline)
}
timelines <- function(tl, t0) {
  tl <- tl[order(tl$start), ]
  for (pid in unique(tl$pid)) {
    mine <- tl[tl$pid == pid, ]
    cat(sprintf("  worker %d: %s; busy %.1f s, idle at end %.1f s\n", pid,
                paste(sprintf("%s %.1f-%.1f", sub("cluster", "r", mine$ranking),
                              mine$start - t0, mine$end - t0), collapse = ", "),
                sum(mine$end - mine$start), max(tl$end) - max(mine$end)))
  }
}
results <- list()
if (env("QM_SERIAL", "1") == 1) results$serial <- run(NULL)
# The workers are started before the clock, as a session that runs many
# calls would; bpstart() itself is timed apart.
for (backend in c("MulticoreParam", "SnowParam")) {
  param <- get(backend)(workers)
  startup <- system.time(bpstart(param))[["elapsed"]]
  start <- Sys.time()
  results[[backend]] <- run(param)
  results[[backend]]$start <- as.numeric(start)
  results[[backend]]$startup <- startup
  bpstop(param)
}
reference <- results[[1]]$table
for (name in names(results)) {
  r <- results[[name]]
  stopifnot(identical(r$table, reference))
  cat(sprintf("%s: %.1f s%s%s\n", name, r$wall,
              if (is.null(r$startup)) "" else sprintf(" (bpstart %.1f s apart)", r$startup),
              if (!is.null(results$serial)) sprintf(" (%.2fx serial)", results$serial$wall / r$wall)
              else ""))
  if (!is.null(r$timeline)) {
    t0 <- if (is.null(r$start)) min(r$timeline$start) else r$start
    if (name == "serial") cat(sprintf("  per ranking: median %.2f s, range %.2f-%.2f s\n",
                                      median(r$timeline$end - r$timeline$start),
                                      min(r$timeline$end - r$timeline$start),
                                      max(r$timeline$end - r$timeline$start)))
    else timelines(r$timeline, t0)
  }
}
cat(sprintf("load average at end: %s\n", readLines("/proc/loadavg")))
