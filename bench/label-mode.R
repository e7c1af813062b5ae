# Speed of the label mode (labelEnrichmentTable()): 20,000 genes x 40
# samples (20 + 20, standard normal, a shift of 1 in 200 genes), 4,000 sets of
# 15-500 genes (uniform sizes), 1,000 permutations, on 1 and 8 threads; the
# cost per permutation split into metric, sort, walk and scoring; and how it grows
# with genes, samples and sets (200 permutations, 1 thread). Needs the
# installed package. From the package root:
#   Rscript bench/label-mode.R
# Prints markdown tables.
suppressPackageStartupMessages(library(quillmore))

cpu <- sub("^Model name:\\s*", "", grep("^Model name", system("lscpu", intern = TRUE), value = TRUE))
cat(sprintf("machine: %s, parallel::detectCores() = %d; %s\n\n", cpu, parallel::detectCores(),
            R.version.string))

labelWorkload <- function(nGenes = 20000, nSamples = 40, nSets = 4000, shifted = 200,
                          seed = 1) {
  set.seed(seed)
  ids <- paste0("g", seq_len(nGenes))
  expr <- matrix(stats::rnorm(nGenes * nSamples), nGenes, nSamples,
                 dimnames = list(ids, paste0("s", seq_len(nSamples))))
  classes <- factor(rep(c("A", "B"), each = nSamples / 2), levels = c("B", "A"))  # A up, the numerator
  up <- sample(nGenes, shifted)
  expr[up, classes == "A"] <- expr[up, classes == "A"] + 1
  sizes <- sample(15:500, nSets, replace = TRUE)
  sets <- stats::setNames(lapply(sizes, function(k) sample(ids, k)), paste0("s", seq_len(nSets)))
  list(expr = expr, classes = classes, sets = sets, members = sum(sizes))
}

# Best elapsed seconds of `times` calls of f() (the machine is shared).
best <- function(f, times = 2) {
  min(vapply(seq_len(times), function(i) system.time(f())[["elapsed"]], 0))
}

# The engine's own split of one run: thread-seconds in metric, sort, the walk
# that puts each set's members in rank order, and scoring.
engineSplit <- function(w, nperm, threads) {
  input <- quillmore:::labelInput(w$expr, w$classes, "signal2noise")
  set.seed(42)
  null <- quillmore:::labelNull(input, w$sets, list(nperm = as.integer(nperm), exact = FALSE),
                                as.integer(threads))
  null$seconds
}

w <- labelWorkload()
cat("## 20,000 genes x 40 samples, 4,000 sets of 15-500, 1,000 permutations\n\n")
cat(sprintf("total members: %d\n\n", w$members))
cat("| threads | labelEnrichmentTable() s | engine thread-s: metric | sort | walk | scoring | µs per permutation: metric | sort | walk | scoring | speed-up |\n")
cat("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n")
one <- NA
for (threads in c(1, 8)) {
  seconds <- best(function() {
    set.seed(42)
    labelEnrichmentTable(w$expr, w$sets, w$classes, nperm = 1000, threads = threads)
  })
  if (threads == 1) one <- seconds
  split <- engineSplit(w, 1000, threads)
  cat(sprintf("| %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.0f | %.0f | %.0f | %.0f | %.1f |\n",
              threads, seconds, split[1], split[2], split[3], split[4], 1e3 * split[1],
              1e3 * split[2], 1e3 * split[3], 1e3 * split[4], one / seconds))
}

cat("\n## Growth: 200 permutations, 1 thread (µs per permutation)\n\n")
cat("| genes | samples | sets | members | metric | sort | walk | scoring | total |\n")
cat("|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n")
grid <- list(c(10000, 40, 4000), c(20000, 40, 4000), c(40000, 40, 4000),
             c(20000, 20, 4000), c(20000, 80, 4000), c(20000, 40, 1000), c(20000, 40, 8000))
for (g in grid) {
  wg <- labelWorkload(g[1], g[2], g[3])
  split <- engineSplit(wg, 200, 1) / 200 * 1e6
  cat(sprintf("| %d | %d | %d | %d | %.0f | %.0f | %.0f | %.0f | %.0f |\n", g[1], g[2], g[3],
              wg$members, split[1], split[2], split[3], split[4], sum(split)))
}
