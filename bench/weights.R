# The weight exponent: the time of the bundled GO table (one thread, the
# default nperm and eps) at weights 0, 1, 1.5 and 2, interleaved, and the
# cost of the weights themselves (qmHitWeights) at 10^6 genes, where 1.5 is
# one pow() per gene and 0, 1 and 2 none.
# Run from the package root: Rscript bench/weights.R [repeats]  (about a minute)
suppressPackageStartupMessages(library(quillmore))
args <- commandArgs(trailingOnly = TRUE)
repeats <- if (length(args) > 0) as.integer(args[1]) else 3L
sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
weights <- c(0, 1, 1.5, 2)
cat(sprintf("cores: %d; load: %s; %s\n\n", parallel::detectCores(),
            paste(readLines("/proc/loadavg", warn = FALSE), collapse = ""), R.version.string))

seconds <- matrix(NA_real_, repeats, length(weights))
tables <- list()
for (r in seq_len(repeats)) for (j in seq_along(weights)) {
  set.seed(1)
  seconds[r, j] <- system.time(tables[[j]] <- suppressMessages(suppressWarnings(
    enrichmentTable(myoblast, sets, minSize = 15, maxSize = 500, threads = 1,
                    weight = weights[j]))))[["elapsed"]]
}
cat("| weight | table, s (median of", repeats, ") | sets with nMoreExtreme < 10 | min p | NES of GO:0006260 |\n")
cat("|---:|---:|---:|---:|---:|\n")
for (j in seq_along(weights)) {
  t <- tables[[j]]
  cat(sprintf("| %s | %.2f | %d | %.2g | %.2f |\n", format(weights[j]), stats::median(seconds[, j]),
              sum(t$nMoreExtreme < 10, na.rm = TRUE), min(t$pval, na.rm = TRUE),
              t$nes[t$set == "GO:0006260"]))
}

x <- stats::rnorm(1e6)
cat("\n| weight | qmHitWeights at 10^6 genes, ms (median of 20) |\n|---:|---:|\n")
for (w in weights) {
  ms <- stats::median(replicate(20, system.time(
    quillmore:::engineCall("qmHitWeights", x, w))[["elapsed"]])) * 1000
  cat(sprintf("| %s | %.1f |\n", format(w), ms))
}
