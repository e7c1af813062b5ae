# Many sets: enrichmentTable() on the engine against the per-set route it
# replaced (one getEs curve per set), the parts of the table's time, and the
# engine's cost per set against set size; scores only (nperm = 0).
# Run from the package root: Rscript bench/many-sets.R (bash bench/run.sh runs it too).
suppressPackageStartupMessages({
  library(quillmore)
  library(bench)
})
cat(sprintf("cores: %d; %s\n\n", parallel::detectCores(), R.version.string))

set.seed(1)
genes <- sprintf("G%05d", 1:20000)
stats <- setNames(rnorm(20000), genes)
sets <- setNames(lapply(1:10000, function(i) sample(genes, sample(15:500, 1))),
                 sprintf("S%05d", 1:10000))

# The route before the engine: clean and match each set, then the full
# running score with getEs and its peak.
perSetTable <- function(stats, sets) {
  ranked <- stats[order(-stats, seq_along(stats), method = "radix")]
  ids <- names(ranked)
  peaks <- lapply(sets, function(set) {
    ranks <- sort(match(unique(set[!is.na(set) & set != ""]), ids))
    score <- .Call(quillmore:::getEs, ranked, ranks)
    score[[which.max(abs(score))]]
  })
  vapply(peaks, identity, 0, USE.NAMES = FALSE)
}

m <- mark(
  "per set (getEs curve)" = perSetTable(stats, sets),
  "engine (enrichmentTable)" = enrichmentTable(stats, sets, nperm = 0,
                                               minSize = 1, maxSize = Inf)$es,
  check = TRUE, iterations = 5, memory = TRUE)
cat("## 10,000 random sets of 15-500 genes on 20,000 genes\n\n")
cat("| route | median | mem_alloc | gc per run |\n|---|---:|---:|---:|\n")
for (i in seq_len(nrow(m)))
  cat(sprintf("| %s | %s | %s | %.1f |\n", as.character(m$expression[i]), format(m$median[i]),
              format(m$mem_alloc[i]), m$n_gc[i] / m$n_itr[i]))

# The parts of the engine route.
ranked <- quillmore:::rankStats(stats)
ids <- names(ranked)
matched <- quillmore:::matchSets(sets, ids, names(sets))
start <- cumsum(matched$size) - matched$size
scores <- quillmore:::scoreSets(ranked, matched$ranks, start, matched$size, "both")
parts <- mark(
  "check and rank the statistics" = { quillmore:::checkStats(stats); quillmore:::rankStats(stats) },
  "match the sets (and sort their ranks)" = quillmore:::matchSets(sets, ids, names(sets)),
  "score at the members" = quillmore:::scoreSets(ranked, matched$ranks, start, matched$size, "both"),
  "leading edges" = quillmore:::leadingEdges(ids, matched$ranks, start, scores),
  "whole table" = enrichmentTable(stats, sets, nperm = 0, minSize = 1, maxSize = Inf),
  check = FALSE, iterations = 10)
cat("\n## Parts of enrichmentTable()\n\n| part | median |\n|---|---:|\n")
for (i in seq_len(nrow(parts)))
  cat(sprintf("| %s | %s |\n", as.character(parts$expression[i]), format(parts$median[i])))

# Cost per set against size: 2,000 sets of each size, scoring only.
cat("\n## Scoring cost per set against set size (2,000 sets of each size, N = 20,000)\n\n")
cat("| members | per set | per member |\n|---:|---:|---:|\n")
for (k in c(15, 50, 150, 500)) {
  ranksK <- unlist(lapply(1:2000, function(i) sort(sample.int(20000, k))))
  startK <- as.integer((0:1999) * k)
  sizeK <- rep(as.integer(k), 2000)
  t <- mark(quillmore:::scoreSets(ranked, ranksK, startK, sizeK, "both"), iterations = 20)$median
  cat(sprintf("| %d | %.2f µs | %.1f ns |\n", k, as.numeric(t) / 2000 * 1e6,
              as.numeric(t) / 2000 / k * 1e9))
}
