# Speed of the gene-set permutation null (enrichmentTable(..., nperm)):
# two workloads at 1 and 8 threads, and the cost per sample as the largest
# set grows; permutation p-values only (eps = 1), without multilevel
# refinement. Needs the installed package. From the package root:
#   Rscript bench/significance.R
# Prints markdown tables.
suppressPackageStartupMessages(library(quillmore))

cpu <- sub("^Model name:\\s*", "", grep("^Model name", system("lscpu", intern = TRUE), value = TRUE))
cat(sprintf("machine: %s, parallel::detectCores() = %d; %s\n\n", cpu, parallel::detectCores(),
            R.version.string))

randomWorkload <- function(nGenes, nSets, minSize = 15, maxSize = 500, seed = 1) {
  set.seed(seed)
  stats <- stats::setNames(stats::rnorm(nGenes), paste0("g", seq_len(nGenes)))
  sizes <- sample(minSize:maxSize, nSets, replace = TRUE)
  sets <- stats::setNames(lapply(sizes, function(k) sample(names(stats), k)),
                          paste0("s", seq_len(nSets)))
  list(stats = stats, sets = sets, sizes = sizes)
}

# Elapsed seconds of enrichmentTable(), best of `times` (the machine is shared).
timeTable <- function(w, nperm, threads, times = 2) {
  best <- Inf
  for (i in seq_len(times)) {
    set.seed(42)
    t <- system.time(table <- enrichmentTable(w$stats, w$sets, nperm = nperm, threads = threads,
                                              eps = 1, minSize = 1, maxSize = Inf))
    best <- min(best, t[["elapsed"]])
  }
  list(seconds = best, table = table)
}

workloads <- list(
  list(name = "586 sets of 15-500, 12,000 genes", genes = 12000, sets = 586, nperm = 117200),
  list(name = "6,000 sets of 15-500, 20,000 genes", genes = 20000, sets = 6000, nperm = 10000)
)
cat("| workload | nperm per size | distinct sizes | threads | enrichmentTable() s | of which the null s | null µs per sample | null ns per scored prefix | null speed-up |\n")
cat("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n")
for (wl in workloads) {
  w <- randomWorkload(wl$genes, wl$sets)
  sizes <- sort(unique(w$sizes))
  # The table without the null: matching and exact scores, the same in both.
  base <- timeTable(w, 0, 1)$seconds
  one <- timeTable(w, wl$nperm, 1)
  eight <- timeTable(w, wl$nperm, 8)
  stopifnot(identical(one$table, eight$table))
  nullOne <- one$seconds - base
  for (run in list(list(1, one), list(8, eight))) {
    s <- run[[2]]$seconds
    null <- s - base
    cat(sprintf("| %s | %s | %d | %d | %.2f | %.2f | %.1f | %.0f | %s |\n", wl$name,
                format(wl$nperm, big.mark = ","), length(sizes), run[[1]], s, null,
                null / wl$nperm * 1e6, null / (wl$nperm * length(sizes)) * 1e9,
                if (run[[1]] == 1) "" else sprintf("%.1f×", nullOne / null)))
  }
}

# Growth with the largest size K: one set of each size 15..K on 20,000
# genes, so every prefix size is scored; cost per sample against K^2.
cat("\n| largest size K | sizes scored | µs per sample (1 thread) | ns per K² | ns per scored prefix |\n")
cat("|---:|---:|---:|---:|---:|\n")
for (K in c(100, 250, 500, 1000, 2000)) {
  set.seed(3)
  stats <- stats::setNames(stats::rnorm(20000), paste0("g", 1:20000))
  sets <- stats::setNames(lapply(15:K, function(k) sample(names(stats), k)), paste0("s", 15:K))
  nperm <- max(200, round(2e4 * (500 / K)^2))
  best <- Inf
  for (i in 1:2) best <- min(best, system.time(enrichmentTable(stats, sets, nperm = nperm,
                                                               eps = 1,
                                                               minSize = 1, maxSize = Inf))[["elapsed"]])
  perSample <- best / nperm
  cat(sprintf("| %d | %d | %.1f | %.3f | %.0f |\n", K, K - 14, perSample * 1e6,
              perSample * 1e9 / K^2, perSample * 1e9 / (K - 14)))
}
