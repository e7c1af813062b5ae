# The permutation null of a long-tailed collection: 2,000 random sets of the
# bundled myoblast statistics with log-normal sizes around 40 (sdlog 1.5, at
# least 15, at most 11,000), nperm = 10,000, one thread: the whole table,
# and the null alone in µs per sample (nperm = 1000) for the sizes on the
# shared prefix (up to 2,000) and those drawn on their own (above).
# Run from the package root with the library to time:
#   R_LIBS=<lib> Rscript bench/long-tail-null.R
suppressPackageStartupMessages(library(quillmore))
cat(sprintf("quillmore %s; cores: %d; load %s\n", utils::packageVersion("quillmore"),
            parallel::detectCores(), paste(readLines("/proc/loadavg"), collapse = "")))
set.seed(42)
genes <- names(myoblast)
sizes <- pmin(11000, pmax(15, round(rlnorm(2000, log(40), 1.5))))
cat(sprintf("sizes: median %d; %d above 500 (%d distinct), %d above 2,000 (%s)\n", median(sizes),
            sum(sizes > 500), length(unique(sizes[sizes > 500])), sum(sizes > 2000),
            paste(sort(sizes[sizes > 2000]), collapse = ", ")))
ranked <- sort(myoblast, decreasing = TRUE)
null <- function(sz, nperm = 1000L) {
  set.seed(1)
  system.time(quillmore:::permuteSets(ranked, as.integer(sz), rep(0.3, length(sz)), nperm,
                                      "both", 1L))[["elapsed"]] / nperm * 1e6
}
cat("\n| null of | µs per sample |\n|---|---:|\n")
cat(sprintf("| every size | %.0f |\n| sizes up to 500 | %.0f |\n| sizes up to 2,000 (the prefix) | %.0f |\n| sizes above 2,000 (own draws) | %.0f |\n",
            null(sizes), null(sizes[sizes <= 500]), null(sizes[sizes <= 2000]), null(sizes[sizes > 2000])))
sets <- lapply(sizes, function(k) sample(genes, k))
names(sets) <- paste0("set", seq_along(sets))
set.seed(1)
seconds <- system.time(suppressWarnings(
  enrichmentTable(myoblast, sets, nperm = 10000, threads = 1,
                  minSize = 1, maxSize = Inf)))[["elapsed"]]
cat(sprintf("\nenrichmentTable(nperm = 10000, threads = 1): %.1f s; load after %s\n", seconds,
            paste(readLines("/proc/loadavg"), collapse = "")))
