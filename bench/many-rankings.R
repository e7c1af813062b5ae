# Many rankings: 50 rankings x 20,000 genes x 4,000 sets of 15-500, default
# settings (nperm = 10000, eps = 1e-50, one thread per worker). Wall time of
# 50 separate enrichmentTable() calls (the loop a user would write) against
# one many-rankings call in this session, on MulticoreParam(8) and on
# SnowParam(8); the results must be identical on every back-end. Memory per
# worker: what a worker receives (serialised), and the peak resident size
# of each worker process (VmHWM) after the run.
# Run from the package root after R CMD INSTALL .:  Rscript bench/many-rankings.R
suppressPackageStartupMessages({
  library(quillmore)
  library(BiocParallel)
})
rankings <- as.integer(Sys.getenv("QM_RANKINGS", "50"))
workers <- as.integer(Sys.getenv("QM_WORKERS", "8"))
cat(sprintf("cores: %d; %s; BiocParallel %s\n", parallel::detectCores(), R.version.string,
            packageVersion("BiocParallel")))

set.seed(1)
genes <- sprintf("G%05d", 1:20000)
m <- matrix(rnorm(20000 * rankings), 20000, rankings,
            dimnames = list(genes, sprintf("cluster%02d", seq_len(rankings))))
sets <- setNames(lapply(1:4000, function(i) sample(genes, sample(15:500, 1))),
                 sprintf("S%04d", 1:4000))

wall <- function(expr) system.time(expr)[["elapsed"]]
peakMb <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmHWM", status, value = TRUE))) / 1024
}

# The loop and the serial call alternate twice, each keeping its faster
# run: other work on the machine moves single runs by about 10%.
loadAverage <- function() readLines("/proc/loadavg")
cat(sprintf("load average at start: %s\n", loadAverage()))
many <- NULL
loop <- serialRuns <- gcSerial <- numeric()
for (round in 1:2) {
  set.seed(2)
  gc0 <- gc.time()[1]
  serialRuns[round] <- wall(many <- enrichmentTable(m, sets, minSize = 1, maxSize = Inf))
  gcSerial[round] <- gc.time()[1] - gc0
  seeds <- attr(many, "seeds")
  singles <- numeric(rankings)
  for (j in seq_len(rankings)) {
    set.seed(seeds[[j]])
    singles[j] <- wall(one <- enrichmentTable(m[, j], sets, minSize = 1, maxSize = Inf))
    if (j == 1) stopifnot(identical(one$nes, many$nes[many$ranking == colnames(m)[1]]))
  }
  loop[round] <- sum(singles)
}
serial <- min(serialRuns)
figures <- list(c("50 separate calls (loop)", min(loop)), c("serial (BPPARAM = NULL)", serial))
memory <- list()
for (backend in c("MulticoreParam", "SnowParam")) {
  param <- get(backend)(workers)
  bpstart(param)
  set.seed(2)
  elapsed <- wall(table <- enrichmentTable(m, sets, BPPARAM = param, minSize = 1, maxSize = Inf))
  stopifnot(identical(table, many))
  memory[[backend]] <- unlist(bplapply(seq_len(workers), function(i) peakMb(), BPPARAM = param))
  bpstop(param)
  figures[[length(figures) + 1]] <- c(sprintf("%s(%d)", backend, workers), elapsed)
}

cat(sprintf("\n## %d rankings x 20,000 genes x 4,000 sets of 15-500, default settings\n\n",
            rankings))
cat("| run | wall | speed-up vs serial | per ranking |\n|---|---:|---:|---:|\n")
for (f in figures) {
  t <- as.numeric(f[2])
  cat(sprintf("| %s | %.1f s | %.2fx | %.2f s |\n", f[1], t, serial / t, t / rankings))
}
cat(sprintf(paste("\nper-ranking overhead of the serial many-rankings call over a single call:",
                  "%+.1f%% (runs: loop %s s; serial %s s, of which GC %s s)\n"),
            100 * (serial / min(loop) - 1), paste(sprintf("%.1f", loop), collapse = ", "),
            paste(sprintf("%.1f", serialRuns), collapse = ", "),
            paste(sprintf("%.1f", gcSerial), collapse = ", ")))
cat(sprintf("single calls: median %.2f s, range %.2f-%.2f s\n", median(singles),
            min(singles), max(singles)))

# What one worker receives: its chunk of rankings and the sets of their
# universes (here one universe), as runRankings() cuts them.
perWorker <- ceiling(rankings / workers)
chunk <- list(stats = lapply(seq_len(perWorker), function(j) m[, j]), sets = sets)
cat(sprintf("\nreceived per worker (%d rankings and the sets, serialised): %.1f MB\n", perWorker,
            length(serialize(chunk, NULL)) / 2^20))
cat(sprintf("peak resident size of this session: %.0f MB\n", peakMb()))
cat(sprintf("load average at end: %s\n", loadAverage()))
cat("(MulticoreParam workers are forked from this session: their peak counts the pages they share with it)\n")
for (backend in names(memory))
  cat(sprintf("peak resident size per %s worker: median %.0f MB, max %.0f MB\n", backend,
              median(memory[[backend]]), max(memory[[backend]])))
