# A few full tables of enrichmentTable() with significance, from fixed seeds,
# on the bundled myoblast data and its 20 GO sets (multilevel p-values
# included), saved with the name of the instruction set the engine used.
# tools/run-tests.sh runs this once per instruction set the processor has
# (QUILLMORE_SIMD), then compares: the null's insertion pass and the chain's
# swap pass must give the same bits whichever set runs them. Needs the
# installed package.
#   Rscript tools/simd-tables.R OUT.rds
#   Rscript tools/simd-tables.R --compare SET=FILE.rds SET=FILE.rds ...
args <- commandArgs(trailingOnly = TRUE)
suppressPackageStartupMessages(library(quillmore))

makeTables <- function(out) {
  sets <- readGmt(system.file("extdata", "myoblast-go.gmt", package = "quillmore"))
  runs <- list(both = list(tail = "both", nperm = 2000, threads = 1),
               up = list(tail = "up", nperm = 1000, threads = 2),
               down = list(tail = "down", nperm = 1000, threads = 3))
  tables <- lapply(runs, function(run) {
    set.seed(17)
    suppressWarnings(enrichmentTable(myoblast, sets, minSize = 5, nperm = run$nperm,
                                     tail = run$tail, threads = run$threads))
  })
  saveRDS(list(simd = quillmore:::simdVariants()$chosen, tables = tables), out)
}

# Every file must come from the set it is named for and hold the first
# file's tables exactly.
compareTables <- function(pairs) {
  expected <- sub("=.*", "", pairs)
  runs <- lapply(sub("^[^=]*=", "", pairs), readRDS)
  ok <- TRUE
  for (i in seq_along(runs)) {
    same <- identical(runs[[i]]$tables, runs[[1]]$tables)
    cat(sprintf("%-7s ran %-7s tables %s\n", expected[i], runs[[i]]$simd,
                if (same) "identical" else "DIFFERENT"))
    ok <- ok && same && identical(runs[[i]]$simd, expected[i])
  }
  ok
}

if (length(args) >= 1 && args[1] == "--compare") {
  quit(status = if (compareTables(args[-1])) 0 else 1)
} else {
  makeTables(args[1])
}
