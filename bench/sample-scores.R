# Single-sample scores: sampleScores() against GSVA's gsva(method = "ssgsea"),
# timed interleaved (quillmore on 1 thread, GSVA on 1, quillmore on 8, then
# again), and their agreement:
#   - the bundled myoblastExpr (11,802 genes x 40 cells, heavily tied) with
#     the 20 GO sets, ties = "rowOrder" (GSVA's rule);
#   - 8,000 genes x 60 samples x 600 sets and 20,000 x 100 x 2,000
#     (standard normal, no ties; set sizes log-uniform in 10..500).
# Needs the installed package and GSVA. From the package root:
#   taskset -c 0-12 Rscript bench/sample-scores.R [rounds]
# (rounds: timings per workload and program, 2 by default; GSVA takes about
# 2 minutes per round on the largest). Prints markdown tables.
suppressPackageStartupMessages({
  library(quillmore)
  library(GSVA)
})
rounds <- as.integer(c(commandArgs(trailingOnly = TRUE), "2")[1])

cpu <- sub("^Model name:\\s*", "", grep("^Model name", system("lscpu", intern = TRUE), value = TRUE))
cat(sprintf("machine: %s; parallel::detectCores() = %d, cores allowed: %s; %s\n", cpu,
            parallel::detectCores(), system("nproc", intern = TRUE), R.version.string))
cat(sprintf("quillmore %s, GSVA %s\n\n", packageVersion("quillmore"), packageVersion("GSVA")))

load1 <- function() {
  sub(".*load average: ([0-9.]+),.*", "\\1", system("uptime", intern = TRUE))
}

source("bench/sample-scores-workloads.R")

runGsva <- function(w, normalize = FALSE) {
  utils::capture.output(scores <- suppressWarnings(
    gsva(w$x, w$sets, method = "ssgsea", ssgsea.norm = normalize, verbose = FALSE,
         parallel.sz = 1)))
  scores
}

runOurs <- function(w, threads, normalize = FALSE) {
  sampleScores(w$x, w$sets, ties = w$ties, normalize = normalize, threads = threads,
               minSize = 1, maxSize = Inf)
}

# Elementwise |ours - GSVA| / |GSVA|: the maximum, its 99.99% quantile and
# the |score| where the maximum is; and max |ours - GSVA| / max |GSVA|.
agreement <- function(ours, theirs) {
  theirs <- theirs[rownames(ours), colnames(ours)]
  rel <- abs(ours - theirs) / abs(theirs)
  worst <- which.max(rel)
  c(maxRel = max(rel), q9999 = unname(stats::quantile(rel, 0.9999)),
    atScore = abs(theirs[worst]), scaled = max(abs(ours - theirs)) / max(abs(theirs)))
}

workloads <- list(
  "myoblastExpr (11,802 x 40), 20 GO sets" = bundledWorkload,
  "8,000 x 60, 600 sets" = function() randomWorkload(8000, 60, 600),
  "20,000 x 100, 2,000 sets" = function() randomWorkload(20000, 100, 2000))

cat("| workload | round | quillmore 1 thread s (load) | GSVA 1 thread s (load) | quillmore 8 threads s (load) | speed-up 1 thread | speed-up 8 threads |\n")
cat("|---|---:|---:|---:|---:|---:|---:|\n")
accuracy <- list()
for (name in names(workloads)) {
  w <- workloads[[name]]()
  for (round in seq_len(rounds)) {
    l1 <- load1(); t1 <- system.time(ours <- runOurs(w, 1))[["elapsed"]]
    lg <- load1(); tg <- system.time(theirs <- runGsva(w))[["elapsed"]]
    l8 <- load1(); t8 <- system.time(ours8 <- runOurs(w, 8))[["elapsed"]]
    stopifnot(identical(ours, ours8))
    cat(sprintf("| %s | %d | %.3f (%s) | %.1f (%s) | %.3f (%s) | %.0f | %.0f |\n", name, round,
                t1, l1, tg, lg, t8, l8, tg / t1, tg / t8))
  }
  accuracy[[name]] <- rbind(raw = agreement(ours, theirs),
                            normalised = agreement(runOurs(w, 8, TRUE), runGsva(w, TRUE)))
}

cat("\n| workload | scores | max rel. difference | 99.99% quantile | at |score| | max abs. difference / max |score| |\n")
cat("|---|---|---:|---:|---:|---:|\n")
for (name in names(accuracy)) for (kind in rownames(accuracy[[name]])) {
  a <- accuracy[[name]][kind, ]
  cat(sprintf("| %s | %s | %.2g | %.2g | %.3g | %.2g |\n", name, kind, a[["maxRel"]],
              a[["q9999"]], a[["atScore"]], a[["scaled"]]))
}
