# Full enrichment tables under fixed seeds, for comparing builds of the
# package made with different compilers and flags (tools/run-tests.sh): every
# column must be the same bits from every build.
# Usage: Rscript tools/build-tables.R OUT.rds        computes and saves them
#        Rscript tools/build-tables.R --compare A.rds B.rds ...
# The second form prints "RESULT passed=N failed=M", one test per table and build.
args <- commandArgs(trailingOnly = TRUE)
if (args[1] == "--compare") {
  runs <- lapply(args[-1], readRDS)
  passed <- failed <- 0L
  for (i in seq_along(runs)[-1]) for (name in names(runs[[1]])) {
    same <- identical(runs[[i]][[name]], runs[[1]][[name]])
    if (!same) cat(sprintf("%s differs between %s and %s\n", name, args[i + 1], args[2]))
    passed <- passed + same
    failed <- failed + !same
  }
  cat(sprintf("RESULT passed=%d failed=%d\n", passed, failed))
  quit(save = "no", status = failed > 0)
}
suppressPackageStartupMessages(library(quillmore))
go <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
set.seed(20261221)
ranked <- names(sort(myoblast, decreasing = TRUE))
random <- lapply(sample(15:200, 40, replace = TRUE), function(k) sample(names(myoblast), k))
sets <- c(go, stats::setNames(random, paste0("random", seq_along(random))),
          list(top = ranked[seq(1, 150, by = 5)], bottom = rev(ranked)[seq(1, 100, by = 4)]))
# Sets above the null's insertion prefix, on both sides of its limits, whose
# null is scored on the batch prefix.
large <- lapply(c(501, 520, 700, 1500, 2500, 6000), function(k) sample(names(myoblast), k))
names(large) <- paste0("large", seq_along(large))
run <- function(seed, ...) {
  set.seed(seed)
  suppressWarnings(suppressMessages(enrichmentTable(myoblast, sets, maxSize = 600, nperm = 1000,
                                                    threads = 2, ...)))
}
tables <- list(both = run(1), up = run(2, tail = "up"), down = run(3, tail = "down"),
               chains = run(4, eps = 1e-30),
               # Other weight exponents; 1.5 takes libm's pow(), the same
               # library under every build here.
               weight0 = run(5, weight = 0), weight2 = run(6, weight = 2),
               weight1.5 = run(7, weight = 1.5, eps = 1))
set.seed(8)
tables$large <- suppressWarnings(suppressMessages(
  enrichmentTable(myoblast, large, maxSize = Inf, nperm = 1000, threads = 2, eps = 1)))
saveRDS(tables, args[1])
