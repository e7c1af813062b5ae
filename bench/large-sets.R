# One set far larger than the rest: 2,000 random sets of 15-500 genes of the
# bundled myoblast statistics, with and without one random set of 11,000
# genes, at nperm = 10,000 on one thread (maxSize = Inf, the default). The
# large set used to make every null sample as long as itself; it now draws
# its own subsets. Run from the package root with the library to time:
#   R_LIBS=<lib> Rscript bench/large-sets.R
suppressPackageStartupMessages(library(quillmore))
cat(sprintf("quillmore %s; cores: %d; %s\n\n", utils::packageVersion("quillmore"),
            parallel::detectCores(), R.version.string))
set.seed(42)
genes <- names(myoblast)
ordinary <- lapply(sample(15:500, 2000, replace = TRUE), function(k) sample(genes, k))
names(ordinary) <- paste0("set", seq_along(ordinary))
large <- list(large = sample(genes, 11000))
cat("| sets | largest | elapsed (s) |\n|---|---:|---:|\n")
for (sets in list(ordinary, c(ordinary, large))) {
  set.seed(1)
  seconds <- system.time(table <- suppressWarnings(
    enrichmentTable(myoblast, sets, nperm = 10000, threads = 1,
                    minSize = 1, maxSize = Inf)))[["elapsed"]]
  cat(sprintf("| %d | %d | %.1f |\n", length(sets), max(table$size), seconds))
}

# The null alone, in µs per sample (nperm = 2000, best of 3): one size at a
# time, every size from 2,001 to 3,000 (the worst case of the sizes drawn on
# their own, above the prefix's 2,000), and every GO BP term of 15 or more
# genes (bench/gobp-sets.R; skipped without its packages). The sizes above
# the prefix cost about 13 ns per member each.
ranked <- sort(myoblast, decreasing = TRUE)
null <- function(sizes, nperm = 2000L) {
  args <- list(ranked, as.integer(sizes), rep(0.3, length(sizes)), nperm, "both", 1L)
  min(replicate(3, {
    set.seed(1)
    system.time(do.call(quillmore:::permuteSets, args))[["elapsed"]]
  })) / nperm * 1e6
}
cat("\n| null sizes | µs per sample |\n|---|---:|\n")
for (k in c(250, 500, 1000, 2000, 3000, 4000, 11000))
  cat(sprintf("| %d | %.0f |\n", k, null(k)))
cat(sprintf("| 2001-3000 (all) | %.0f |\n", null(2001:3000, 200L)))
source("bench/gobp-sets.R")
go <- goBpSets()
if (!is.null(go)) {
  size <- quillmore:::matchSets(go, names(ranked), names(go))$size
  size <- size[size >= 15]
  cat(sprintf("| GO BP, %d terms of 15-%d | %.0f |\n", length(size), max(size), null(size, 1000L)))
}
