# Paired timing of the GO biological-process table at the default eps against
# another build: Rscript bench/gobp-speed.R LIB_BEFORE LIB_AFTER [rounds]
# (run under taskset from the package root). Each round times both builds at
# 1 and 8 threads, interleaved in fresh processes, and checks that every
# table is identical() to the first build's.
args <- commandArgs(TRUE)
libs <- c(before = args[1], after = args[2])
rounds <- if (length(args) >= 3) as.integer(args[3]) else 2
one <- function(lib, threads, out) {
  code <- sprintf(paste0(
    'suppressPackageStartupMessages(library(quillmore, lib.loc = "%s")); ',
    'source("bench/gobp-sets.R"); go <- goBpSets(); set.seed(1); ',
    's <- system.time(t <- suppressWarnings(suppressMessages(enrichmentTable(myoblast, go, ',
    'minSize = 15, maxSize = 500, threads = %d))))[["elapsed"]]; saveRDS(t, "%s"); cat(s)'),
    lib, threads, out)
  as.numeric(system2("Rscript", c("-e", shQuote(code)), stdout = TRUE))
}
cat(sprintf("cores: %d; load: %s\n", parallel::detectCores(), system("uptime", intern = TRUE)))
cat("| round | threads | before (s) | after (s) | identical |\n|---:|---:|---:|---:|:--|\n")
for (r in seq_len(rounds)) for (threads in c(1, 8)) {
  f <- tempfile(c("before", "after"), fileext = ".rds")
  b <- one(libs[["before"]], threads, f[1])
  a <- one(libs[["after"]], threads, f[2])
  cat(sprintf("| %d | %d | %.2f | %.2f | %s |\n", r, threads, b, a,
              identical(readRDS(f[1]), readRDS(f[2]))))
}
cat(sprintf("load after: %s\n", system("uptime", intern = TRUE)))
