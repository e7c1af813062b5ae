# Two builds of the label mode side by side: labelEnrichmentTable() on 20,000
# genes x 40 samples, 4,000 sets of 15-500 genes, 1,000 permutations, on 1 and
# 8 threads, each build in its own R process, the runs interleaved (before,
# after, before, ...) so that both see the same load; the tables must be
# identical(). From the package root, with the cores to pin to:
#   Rscript bench/label-speed.R /work/lib/label-before /work/lib/label-speed 4-11 [rounds]
# Prints one markdown table (best elapsed seconds of the rounds per build).
args <- commandArgs(trailingOnly = TRUE)
libs <- c(before = args[1], after = args[2])
cores <- if (length(args) >= 3) args[3] else "0-7"
rounds <- if (length(args) >= 4) as.integer(args[4]) else 3

one <- function(lib, threads, out) {
  code <- sprintf('
suppressPackageStartupMessages(library(quillmore, lib.loc = "%s"))
set.seed(1)
nGenes <- 20000; nSamples <- 40; nSets <- 4000
ids <- paste0("g", seq_len(nGenes))
expr <- matrix(rnorm(nGenes * nSamples), nGenes, nSamples,
               dimnames = list(ids, paste0("s", seq_len(nSamples))))
classes <- factor(rep(c("A", "B"), each = nSamples / 2), levels = c("A", "B"))
up <- sample(nGenes, 200)
expr[up, classes == "A"] <- expr[up, classes == "A"] + 1
sizes <- sample(15:500, nSets, replace = TRUE)
sets <- setNames(lapply(sizes, function(k) sample(ids, k)), paste0("s", seq_len(nSets)))
set.seed(42)
t <- system.time(tab <- labelEnrichmentTable(expr, sets, classes, nperm = 1000,
                                             threads = %d))[["elapsed"]]
saveRDS(tab, "%s")
cat(t, "\\n")', lib, threads, out)
  file <- tempfile(fileext = ".R")
  writeLines(code, file)
  as.numeric(system2("taskset", c("-c", cores, "Rscript", file), stdout = TRUE))
}

cat(sprintf("cores %s (taskset), nproc %d, load before: %s\n\n", cores, parallel::detectCores(),
            sub(".*load average: ", "", system("uptime", intern = TRUE))))
cat("| threads | before s | after s | speed-up | identical() |\n|---:|---:|---:|---:|:--|\n")
for (threads in c(1, 8)) {
  times <- list(before = numeric(), after = numeric())
  for (r in seq_len(rounds)) for (b in names(libs)) {
    times[[b]] <- c(times[[b]], one(libs[[b]], threads, file.path(tempdir(), paste0(b, ".rds"))))
  }
  same <- identical(readRDS(file.path(tempdir(), "before.rds")),
                    readRDS(file.path(tempdir(), "after.rds")))
  cat(sprintf("| %d | %.2f | %.2f | %.2f | %s |\n", threads, min(times$before), min(times$after),
              min(times$before) / min(times$after), same))
}
cat(sprintf("\nload after: %s\n", sub(".*load average: ", "", system("uptime", intern = TRUE))))
