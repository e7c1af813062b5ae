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
    enrichmentTable(myoblast, sets, nperm = 10000, threads = 1)))[["elapsed"]]
  cat(sprintf("| %d | %d | %.1f |\n", length(sets), max(table$size), seconds))
}
