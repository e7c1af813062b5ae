# Runs the testthat files of tests/testthat whose names match a pattern and
# prints one line "RESULT passed=N failed=M" for tools/run-tests.sh.
# Usage: Rscript tools/run-testthat.R PATTERN
args <- commandArgs(trailingOnly = TRUE)
pattern <- args[length(args)]  # Rscript passes "--args" through, R -f does not
suppressPackageStartupMessages({
  library(testthat)
  library(quillmore)
})
dir <- file.path(Sys.getenv("QUILLMORE_ROOT", "."), "tests", "testthat")
results <- as.data.frame(test_dir(dir, filter = pattern, reporter = "summary",
                                  stop_on_failure = FALSE, stop_on_warning = FALSE))
cat(sprintf("\nfiles: %s\n", paste(unique(basename(results$file)), collapse = ", ")))
cat(sprintf("RESULT passed=%d failed=%d\n", sum(results$passed),
            sum(results$failed) + sum(results$error)))
